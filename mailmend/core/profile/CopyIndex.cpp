/*
 * Builds a compact set of mail identity keys, each paired with a folder number, so a lookup can
 * tell whether a mail still exists somewhere. MailKeyOfHeader reads the first Message-ID, Date,
 * From and Subject of a header block, unfolding continuation lines, and hashes either the
 * normalised Message-ID or the other three fields into a 128-bit key. TCopyIndex collects keys
 * through AddLive, must be sorted and deduplicated by Finish, and then answers HasCopy and
 * FoldersHolding by binary search.
 */
#include "mailmend/core/profile/CopyIndex.h"

#include <QHashFunctions>

#include <algorithm>
#include <limits>

namespace mailmend {

namespace {

// Two independent hashes of the library's make one 128-bit key.
constexpr size_t SeedHigh = 0x9e3779b97f4a7c15ull;
// Two different seeds make the two qHashBits calls give two separate halves of the key.
constexpr size_t SeedLow = 0xc2b2ae3d27d4eb4full;

TMailKey KeyOf(const QByteArray &text)
{
    TMailKey key;
    key.High = quint64(qHashBits(text.constData(), size_t(text.size()), SeedHigh));
    key.Low = quint64(qHashBits(text.constData(), size_t(text.size()), SeedLow));
    // An all-zero key means no identity. A real hash that happens to be all zero is changed to Low
    // = 1, so it is never taken for a missing identity.
    if (!key.IsValid())
        key.Low = 1; // zero means "no identity"
    return key;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The fields a key is made of, unfolded, the first of each name.
struct THeaderFields
{
    QByteArray MessageId, Date, From, Subject;
    bool HasMessageId = false, HasDate = false, HasFrom = false, HasSubject = false;
};

// The field of a header line when it is one of the four, else nullptr.
QByteArray *FieldOf(THeaderFields &fields, QByteArrayView name, bool *&seen)
{
    // Header names compare case-insensitively, so "message-id" matches "Message-ID".
    const auto is = [&](const char *wanted) { return name.compare(QByteArrayView(wanted), Qt::CaseInsensitive) == 0; };
    if (is("Message-ID")) {
        seen = &fields.HasMessageId;
        return &fields.MessageId;
    }
    if (is("Date")) {
        seen = &fields.HasDate;
        return &fields.Date;
    }
    if (is("From")) {
        seen = &fields.HasFrom;
        return &fields.From;
    }
    if (is("Subject")) {
        seen = &fields.HasSubject;
        return &fields.Subject;
    }
    return nullptr;
}

THeaderFields ReadFields(QByteArrayView block)
{
    THeaderFields fields;
    QByteArray *current = nullptr; // the field whose folded lines follow
    qsizetype pos = 0;
    while (pos < block.size()) {
        qsizetype end = block.indexOf('\n', pos);
        if (end < 0)
            end = block.size();
        QByteArrayView line = block.sliced(pos, end - pos);
        pos = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        // The first empty line ends the header block; nothing after it is read.
        if (line.isEmpty())
            break;
        // A line starting with a blank continues the previous field and is appended after a single
        // space, but only while that field is one being collected.
        if (IsBlank(line.front())) {
            if (current)
                current->append(' ').append(line.data(), line.size());
            continue;
        }
        // Any new header line ends folding for the previous field.
        current = nullptr;
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or with one in the first position, is not a header line and is
        // skipped.
        if (colon <= 0)
            continue;
        bool *seen = nullptr;
        QByteArray *field = FieldOf(fields, line.first(colon).trimmed(), seen);
        // A repeated field is ignored, and so are its folded lines, because current stays null.
        // The first occurrence wins.
        if (!field || *seen)
            continue;
        *seen = true;
        current = field;
        current->append(line.sliced(colon + 1).data(), line.size() - colon - 1);
    }
    return fields;
}

} // namespace

QByteArray NormalisedMessageId(QByteArrayView value)
{
    QByteArray compact;
    compact.reserve(value.size());
    for (const char c : value) {
        if (!IsBlank(c))
            compact.append(c);
    }
    // E.g. " <abc@x>\r\n" gives "abc@x". "<>" is kept whole, because the closing bracket must come
    // at least two places after the opening one.
    const qsizetype open = compact.indexOf('<');
    if (open >= 0) {
        const qsizetype close = compact.indexOf('>', open + 1);
        if (close > open + 1)
            return compact.mid(open + 1, close - open - 1);
    }
    return compact;
}

TMailKey MailKeyOfHeader(QByteArrayView headerBlock)
{
    const THeaderFields fields = ReadFields(headerBlock);
    const QByteArray id = NormalisedMessageId(fields.MessageId);
    if (!id.isEmpty())
        return KeyOf(QByteArrayLiteral("I:") + id);
    const QByteArray date = fields.Date.simplified();
    const QByteArray from = fields.From.simplified();
    const QByteArray subject = fields.Subject.simplified();
    // A mail with none of the fields gets the zero key, which AddLive never stores.
    if (date.isEmpty() && from.isEmpty() && subject.isEmpty())
        return {};
    // NUL separators keep Date/From/Subject "a b","c" apart from "a","b c".
    return KeyOf(QByteArrayLiteral("F:") + date + '\0' + from + '\0' + subject);
}

void TCopyIndex::AddLive(const TMailKey &key, int folder)
{
    if (key.IsValid())
        FEntries.push_back({key, folder});
}

void TCopyIndex::Finish()
{
    // Sorting orders by key, then folder. Unique drops repeated key/folder pairs, so
    // FoldersHolding lists each folder once, in ascending order.
    std::sort(FEntries.begin(), FEntries.end());
    FEntries.erase(std::unique(FEntries.begin(), FEntries.end()), FEntries.end());
    FEntries.shrink_to_fit();
}

std::vector<int> TCopyIndex::FoldersHolding(const TMailKey &key) const
{
    std::vector<int> folders;
    if (!key.IsValid())
        return folders;
    // The smallest possible folder number makes lower_bound land on the first entry of that key.
    auto it = std::lower_bound(FEntries.begin(), FEntries.end(), TEntry{key, std::numeric_limits<int>::min()});
    for (; it != FEntries.end() && it->Key == key; ++it)
        folders.push_back(it->Folder);
    return folders;
}

bool TCopyIndex::HasCopy(const TMailKey &key) const
{
    if (!key.IsValid())
        return false;
    const auto it = std::lower_bound(FEntries.begin(), FEntries.end(), TEntry{key, std::numeric_limits<int>::min()});
    return it != FEntries.end() && it->Key == key;
}

} // namespace mailmend
