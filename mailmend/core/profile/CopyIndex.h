#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <compare>
#include <vector>

// The index of the mails of a profile that are not deleted, by which a
// deleted mail that still exists (in another folder, or twice in its own)
// is told apart from one that is lost.
//
// A mail is known by its Message-ID, normalised; a mail without one by a
// fingerprint of its Date, From and Subject fields. The index keeps a
// 128-bit hash of that text and the folder of the mail, never the text, so
// that a million mails take some 24 MB.

namespace mailmend {

// The hash of a mail's identity; all zero for a mail that has none (no
// Message-ID and none of Date, From, Subject).
struct TMailKey
{
    quint64 High = 0;
    quint64 Low = 0;

    bool IsValid() const { return High != 0 || Low != 0; }
    auto operator<=>(const TMailKey &) const = default;
};

// A Message-ID value as compared: folding white space removed, the text
// between the first "<" and the next ">" when there is one. Empty when
// nothing is left.
QByteArray NormalisedMessageId(QByteArrayView value);

// The key of a mail from its raw header block (the lines after the "From "
// separator up to the empty line; 8-bit or UTF-8, CR LF or LF): its
// normalised Message-ID, else its Date, From and Subject with white space
// runs made one blank.
TMailKey MailKeyOfHeader(QByteArrayView headerBlock);

class TCopyIndex
{
public:
    // The folders are known by their number in the profile's folder list.
    void AddLive(const TMailKey &key, int folder);
    // Sorts the index; call once after the last AddLive and before lookups.
    void Finish();

    // The folders (ascending, each once) that hold a mail of that key which
    // is not deleted; empty for an invalid key.
    std::vector<int> FoldersHolding(const TMailKey &key) const;
    bool HasCopy(const TMailKey &key) const;
    qint64 Size() const { return qint64(FEntries.size()); }

private:
    struct TEntry
    {
        TMailKey Key;
        int Folder = 0;
        auto operator<=>(const TEntry &) const = default;
    };
    std::vector<TEntry> FEntries;
};

} // namespace mailmend
