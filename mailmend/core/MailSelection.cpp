/*
 * Builds and queries the set of mail numbers to recover. A selection is either the All state or a
 * sorted, duplicate-free vector of numbers; Numbers sets up that order, and Intersected, Contains,
 * CountIn and FirstMissing rely on it through set_intersection, binary_search and upper_bound.
 * Parse turns text such as "2,5-7" into 2, 5, 6, 7 through ReadNumber, with a cap on how many
 * numbers it collects.
 */
#include "mailmend/core/MailSelection.h"

#include "foundation/LangUtils.h"
#include "foundation/StringUtils.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace mailmend {

using namespace foundation;

namespace {

// A selection of more numbers than this is surely a typing mistake (a range
// such as 1-99999999999); it would only fill the memory.
constexpr qint64 MaxSelectedNumbers = qint64(1) << 24;

bool ReadNumber(const QString &text, qint64 &number)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Only digits after trimming, so "+3", "-3" and "1 2" are refused; a number too long for
    // qint64 fails toLongLong, and 0 fails the check below.
    for (const QChar c : trimmed) {
        if (c < u'0' || c > u'9')
            return false;
    }
    bool ok = false;
    number = trimmed.toLongLong(&ok);
    return ok && number >= 1;
}

} // namespace

TMailSelection TMailSelection::Numbers(std::vector<qint64> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    TMailSelection selection;
    selection.FAll = false;
    selection.FNumbers = std::move(numbers);
    return selection;
}

std::optional<TMailSelection> TMailSelection::Parse(const QString &list, QString *error)
{
    // The part that is wrong, or the whole list where that part is empty.
    const auto fail = [&](const QString &part) -> std::optional<TMailSelection> {
        // For "2,,5" the faulty part is empty, so the whole list is shown in the message instead.
        const QString shown = part.trimmed().isEmpty() ? list.trimmed() : part.trimmed();
        if (error)
            *error = SafeFormat(Translate("\"%s\" is not a list of mail numbers such as 2,5-7."), shown);
        return std::nullopt;
    };
    std::vector<qint64> numbers;
    for (const QString &part : list.split(u',')) {
        // Split at the first dash only; in "5-7-9" the right side "7-9" then fails ReadNumber.
        const qsizetype dash = part.indexOf(u'-');
        qint64 first = 0;
        qint64 last = 0;
        if (dash < 0) {
            if (!ReadNumber(part, first))
                return fail(part);
            last = first;
        } else if (!ReadNumber(part.left(dash), first) || !ReadNumber(part.mid(dash + 1), last) || last < first) {
            return fail(part);
        }
        // Checked before any push: a range adds last - first + 1 numbers, so with 10 numbers
        // already collected the range must stay below 2^24 - 10; duplicates still count here,
        // since Numbers removes them only at the end.
        if (last - first >= MaxSelectedNumbers - qint64(numbers.size()))
            return fail(part);
        for (qint64 n = first; n <= last; ++n)
            numbers.push_back(n);
    }
    return Numbers(std::move(numbers));
}

TMailSelection TMailSelection::Intersected(const TMailSelection &other) const
{
    // All acts as the identity, so intersecting with it returns the other selection unchanged.
    if (FAll)
        return other;
    if (other.FAll)
        return *this;
    std::vector<qint64> both;
    std::set_intersection(FNumbers.begin(), FNumbers.end(), other.FNumbers.begin(), other.FNumbers.end(),
                          std::back_inserter(both));
    return Numbers(std::move(both));
}

bool TMailSelection::Contains(qint64 number) const
{
    return FAll || std::binary_search(FNumbers.begin(), FNumbers.end(), number);
}

qint64 TMailSelection::CountIn(qint64 count) const
{
    if (FAll)
        return count;
    // Counts the chosen numbers not above count: {2,5,9} with count 6 gives 2.
    return qint64(std::upper_bound(FNumbers.begin(), FNumbers.end(), count) - FNumbers.begin());
}

std::optional<qint64> TMailSelection::FirstMissing(qint64 count) const
{
    if (FAll)
        return std::nullopt;
    // Numbers below 1 can come only from Numbers, since Parse refuses them; such a number is
    // reported first, e.g. {0,3} gives 0.
    if (!FNumbers.empty() && FNumbers.front() < 1)
        return FNumbers.front();
    // The smallest number above count: {2,5,9} with count 6 gives 9.
    const auto beyond = std::upper_bound(FNumbers.begin(), FNumbers.end(), count);
    if (beyond == FNumbers.end())
        return std::nullopt;
    return *beyond;
}

} // namespace mailmend
