/*
 * Decides which entries of a profile's mail directory are listed as mail folders, tells whether a
 * folder file lies below a directory named "ImapMail", and builds the warning shown for such a
 * file. The three functions share no state; the warning puts the folder heading before a
 * translated message.
 */
#include "mailmend/core/FolderFiles.h"

#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "mailmend/core/MailRecovery.h"

#include <QFileInfo>

namespace mailmend {

using namespace foundation;

namespace {

// The "ImapMail" part is matched case-insensitively on Windows and macOS and exactly elsewhere.
constexpr Qt::CaseSensitivity FolderNameCase =
#if defined(_WIN32) || defined(__APPLE__)
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

} // namespace

bool IsListedFolderItem(const QString &path, bool isFolder)
{
    if (isFolder)
        return true;
    // With no separator lastIndexOf gives -1, so the whole path is the name; "Local
    // Folders/Archive.2023" gives "Archive.2023".
    const QString name = path.mid(path.lastIndexOf(PathDelim) + 1);
    if (name.indexOf(u'.') < 0)
        return true;
    // A folder whose name has a dot ("Archive.2023") is known by the index
    // file Thunderbird keeps beside it.
    return !name.endsWith(QStringLiteral(".msf"), Qt::CaseInsensitive)
           && QFileInfo(path + QStringLiteral(".msf")).isFile();
}

bool IsImapFolderFile(const QString &path)
{
    // Skipping empty parts ignores leading or doubled separators; the loop stops before the last
    // part, so a file itself named "ImapMail" does not count.
    const QStringList parts = path.split(PathDelim, Qt::SkipEmptyParts);
    // The last part is the folder file itself.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].compare(QStringLiteral("ImapMail"), FolderNameCase) == 0)
            return true;
    }
    return false;
}

QString ImapFolderWarningText(const QString &path)
{
    return FolderHeading(path) + QStringLiteral("\r\n")
           + Translate("This folder is Thunderbird's offline copy of a folder on a mail server (IMAP).\r\n"
                       "At the next synchronisation the server's state wins, and mails recovered\r\n"
                       "here disappear again. Recover them on the server instead.");
}

} // namespace mailmend
