#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The mail folders of a Thunderbird profile: every mbox folder file of its
// accounts.
//
// Each account keeps its folders in one directory. The profile's prefs.js
// names it ("mail.server.<key>.directory-rel", relative to the profile as
// "[ProfD]Mail/Local Folders", or "mail.server.<key>.directory", an absolute
// path that may lie outside the profile); a profile without such entries has
// its accounts in the folders below "Mail" and "ImapMail". A folder's
// subfolders lie in the directory "<name>.sbd" beside its file.

namespace mailmend {

// Only this much of a prefs.js is read; a real one has some 100 KiB.
inline constexpr qint64 MaxPrefsJsSize = qint64(16) << 20;

// Subfolders nested deeper than this are not looked at (a link that leads
// back up would otherwise never end).
inline constexpr int MaxFolderDepth = 64;

// The account directories that the text of a prefs.js names, in the order of
// their first entry: per account the "directory-rel" value (resolved against
// profileFolder) when it has one, else its "directory" value. Directories
// that do not exist are left out, and so is a second mention of one.
QStringList AccountDirectoriesFromPrefs(const QByteArray &prefsText, const QString &profileFolder);

// The account directories of a profile: those of its prefs.js, or when it
// names none that exists, every folder below "Mail" and "ImapMail".
QStringList AccountDirectories(const QString &profileFolder);

// Whether a file of a mail directory is a mail folder file: a regular file
// (links followed) without extension, or one that has an index file
// "<name>.msf" beside it. Index files and Thunderbird's own data files
// (msgFilterRules.dat, popstate.dat, filterlog.html, ...) are not.
bool IsMailFolderFile(const QString &path);

// Every mail folder file of a directory and, depth first, of the subfolders
// in its "<name>.sbd" directories: a folder's file comes before its
// subfolders, names sorted without regard to letter case.
QStringList MailFoldersBelow(const QString &directory);

// Every mail folder file of a profile: MailFoldersBelow of each of its
// account directories, with native separators. A file reached twice (two
// accounts naming one directory) is listed once.
QStringList ProfileMailFolders(const QString &profileFolder);

// Whether a folder file belongs to the profile: it lies in the profile's
// folder or in one of its account directories (links followed).
bool IsFolderOfProfile(const QString &folderFile, const QString &profileFolder);

// How a folder of a profile is shown: its path relative to the profile
// folder ("Mail/Local Folders/Inbox", native separators), or the full path
// for one outside it.
QString FolderDisplayName(const QString &folderFile, const QString &profileFolder);

// The title of a folder as Thunderbird shows it: the account directory and
// the folder names, without "Mail/" or "ImapMail/" in front and without the
// ".sbd" of parent folders ("Local Folders/Archives/2023"); "/" between
// them on every platform.
QString FolderTitle(const QString &folderFile, const QString &profileFolder);

} // namespace mailmend
