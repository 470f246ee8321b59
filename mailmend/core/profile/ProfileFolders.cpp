/*
 * Finds the mail folder files of a mail profile and builds names for showing them.
 * AccountDirectories reads each account's directory from prefs.js, preferring the relative form
 * and falling back to the absolute one, or takes the subdirectories of Mail and ImapMail when
 * prefs.js yields nothing usable. MailFoldersBelow walks a directory, keeping files that
 * IsMailFolderFile accepts and descending into ".sbd" subfolder directories down to
 * MaxFolderDepth. ProfileMailFolders merges the results, using FolderKey to drop duplicates. The
 * remaining functions test whether a file belongs to a profile and build relative display names
 * and titles.
 */
#include "mailmend/core/profile/ProfileFolders.h"

#include "foundation/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace mailmend {

using namespace foundation;

namespace {

// The two values an account can give for its directory.
struct TAccountPrefs
{
    // The account name captured between "mail.server." and ".directory".
    QString Key;
    QString Relative; // "directory-rel" without its "[ProfD]"
    bool HasRelative = false;
    QString Absolute; // "directory"
};

// A JavaScript string literal's text without its quotes: \\, \", \n, \t
// and \uXXXX are what the preferences writer produces.
QString UnescapeJsString(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash that is the last character is kept as it is.
        if (c != u'\\' || i + 1 == text.size()) {
            result += c;
            continue;
        }
        const QChar next = text[++i];
        if (next == u'n') {
            result += u'\n';
        } else if (next == u't') {
            result += u'\t';
        } else if (next == u'u' && i + 4 < text.size()) {
            bool ok = false;
            const ushort unit = text.mid(i + 1, 4).toUShort(&ok, 16);
            if (ok) {
                result += QChar(unit);
                i += 4;
            } else {
                result += next;
            }
        } else {
            result += next;
        }
    }
    return result;
}

// "[ProfD]" followed by a path with "/" separators, relative to the profile.
constexpr QLatin1StringView ProfileDirPrefix("[ProfD]");

QString ResolveRelative(const QString &value, const QString &profileFolder)
{
    // A value without the prefix, or with an empty or absolute rest, gives an empty result.
    // Otherwise the result is the cleaned join with the profile folder, e.g. "[ProfD]Mail/Local
    // Folders" becomes <profile>/Mail/Local Folders.
    if (!value.startsWith(ProfileDirPrefix))
        return {};
    const QString relative = value.mid(ProfileDirPrefix.size());
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return {};
    return QDir::cleanPath(QDir(profileFolder).filePath(relative));
}

// Names compared as the file system compares them.
QString FolderKey(const QString &path)
{
    // Existing paths resolve links through the canonical path; paths that do not exist use the
    // cleaned absolute path. On Windows and macOS the key is case-folded, matching the usual
    // case-insensitive file systems there.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString key = canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
#if defined(_WIN32) || defined(__APPLE__)
    return key.toCaseFolded();
#else
    return key;
#endif
}

bool IsIndexFileName(const QString &name)
{
    return name.endsWith(QStringLiteral(".msf"), Qt::CaseInsensitive);
}

// Files Thunderbird keeps beside the folders of an account; none of them has
// an index file, but a user's folder may happen to share a name pattern.
bool IsThunderbirdDataFile(const QString &name)
{
    static const QStringList DataFiles{QStringLiteral("msgFilterRules.dat"), QStringLiteral("popstate.dat"),
                                       QStringLiteral("filterlog.html"),     QStringLiteral("junklog.html"),
                                       QStringLiteral("rules.dat"),          QStringLiteral("feeds.json"),
                                       QStringLiteral("feeditems.json"),     QStringLiteral("feeds.rdf"),
                                       QStringLiteral("feeditems.rdf"),      QStringLiteral("virtualFolders.dat")};
    return DataFiles.contains(name, Qt::CaseInsensitive);
}

void CollectFolders(const QString &directory, int depth, QSet<QString> &visited, QStringList &folders)
{
    // The depth limit and the visited set, keyed by FolderKey, stop endless walks through
    // directory links that loop back.
    if (depth > MaxFolderDepth || visited.contains(FolderKey(directory)))
        return;
    visited.insert(FolderKey(directory));
    QDir dir(directory);
    QStringList names = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    // Case-insensitive order with an exact comparison as tie-break gives "Inbox" and "inbox" a
    // fixed order, and the output list follows this order.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    const QSet<QString> present(names.begin(), names.end());
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (!IsMailFolderFile(path))
            continue;
        folders.append(path);
        // "Inbox" leads to "Inbox.sbd" right after the file itself, so each folder's subfolders
        // follow it directly in the list.
        const QString subfolders = name + QStringLiteral(".sbd");
        if (present.contains(subfolders) && QFileInfo(dir.filePath(subfolders)).isDir())
            CollectFolders(dir.filePath(subfolders), depth + 1, visited, folders);
    }
    // A ".sbd" directory without a file of its own (the folder's file was
    // removed, its subfolders stayed) still holds folders.
    for (const QString &name : names) {
        // Skips names that are not ".sbd" and those whose base name exists, because the first pass
        // already handled those.
        if (!name.endsWith(QStringLiteral(".sbd")) || present.contains(name.chopped(4)))
            continue;
        if (QFileInfo(dir.filePath(name)).isDir())
            CollectFolders(dir.filePath(name), depth + 1, visited, folders);
    }
}

QStringList SubdirectoriesOf(const QString &directory)
{
    QStringList result;
    const QDir dir(directory);
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &name : names)
        result.append(dir.filePath(name));
    return result;
}

} // namespace

QStringList AccountDirectoriesFromPrefs(const QByteArray &prefsText, const QString &profileFolder)
{
    // Matches user_pref("mail.server.<key>.directory-rel" or ".directory", "<value>"), where the
    // value may contain backslash escapes; group 3 is the still-escaped text.
    static const QRegularExpression Entry(
        QStringLiteral(R"re(^\s*user_pref\(\s*"mail\.server\.([^"]+)\.(directory-rel|directory)"\s*,\s*"((?:[^"\\]|\\.)*)"\s*\))re"));
    std::vector<TAccountPrefs> accounts;
    // Only the first MaxPrefsJsSize bytes are examined.
    const QString text = QString::fromUtf8(prefsText.left(MaxPrefsJsSize));
    for (const QStringView line : QStringView(text).split(u'\n')) {
        // A cheap substring test skips most lines before the regular expression runs.
        if (!line.contains(u"mail.server."))
            continue;
        const QRegularExpressionMatch match = Entry.match(line.toString());
        if (!match.hasMatch())
            continue;
        const QString key = match.captured(1);
        // Lines for an account that was already seen update that account, so a later value
        // replaces an earlier one of the same kind.
        auto account = std::find_if(accounts.begin(), accounts.end(), [&](const TAccountPrefs &a) { return a.Key == key; });
        if (account == accounts.end()) {
            accounts.push_back({key, {}, false, {}});
            account = accounts.end() - 1;
        }
        const QString value = UnescapeJsString(match.captured(3));
        if (match.captured(2) == QStringLiteral("directory-rel")) {
            account->Relative = value;
            account->HasRelative = true;
        } else {
            account->Absolute = value;
        }
    }
    QStringList directories;
    QSet<QString> seen;
    for (const TAccountPrefs &account : accounts) {
        // The relative value is used when it resolves to an existing directory; otherwise the
        // absolute one is used, and that must itself be an absolute path to an existing directory.
        QString directory = account.HasRelative ? ResolveRelative(account.Relative, profileFolder) : QString();
        if (directory.isEmpty() || !QFileInfo(directory).isDir())
            directory = account.Absolute.isEmpty() ? QString() : QDir::cleanPath(account.Absolute);
        if (directory.isEmpty() || !QDir::isAbsolutePath(directory) || !QFileInfo(directory).isDir())
            continue;
        const QString key = FolderKey(directory);
        // Accounts pointing at the same directory are reported once, in the order they first
        // appear in prefs.js.
        if (!seen.contains(key)) {
            seen.insert(key);
            directories.append(directory);
        }
    }
    return directories;
}

QStringList AccountDirectories(const QString &profileFolder)
{
    QFile prefs(JoinPath(profileFolder, QStringLiteral("prefs.js")));
    QByteArray text;
    if (prefs.open(QIODevice::ReadOnly))
        text = prefs.read(MaxPrefsJsSize);
    QStringList directories = AccountDirectoriesFromPrefs(text, profileFolder);
    // The Mail and ImapMail fallback is used only when prefs.js is missing or yields no usable
    // directory.
    if (!directories.isEmpty())
        return directories;
    for (const char *top : {"Mail", "ImapMail"})
        directories += SubdirectoriesOf(JoinPath(profileFolder, QLatin1String(top)));
    return directories;
}

bool IsMailFolderFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false; // folders, FIFOs, sockets, devices, broken links
    const QString name = info.fileName();
    if (IsIndexFileName(name) || IsThunderbirdDataFile(name))
        return false;
    // A name without a dot is a folder. A dotted name counts only when a sibling ".msf" file
    // exists, e.g. "old.mails" needs "old.mails.msf".
    return !name.contains(u'.') || QFileInfo(path + QStringLiteral(".msf")).isFile();
}

QStringList MailFoldersBelow(const QString &directory)
{
    QStringList folders;
    QSet<QString> visited;
    CollectFolders(directory, 0, visited, folders);
    return folders;
}

QStringList ProfileMailFolders(const QString &profileFolder)
{
    QStringList folders;
    QSet<QString> seen;
    for (const QString &directory : AccountDirectories(profileFolder)) {
        for (const QString &folder : MailFoldersBelow(directory)) {
            const QString key = FolderKey(folder);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            // Paths are returned with native separators, and a folder reached through two accounts
            // appears once.
            folders.append(QDir::toNativeSeparators(folder));
        }
    }
    return folders;
}

namespace {

bool LiesBelow(const QString &fileKey, const QString &directory)
{
    QString directoryKey = FolderKey(directory);
    // The trailing slash keeps "/p/Mail2/x" from counting as below "/p/Mail".
    if (!directoryKey.endsWith(u'/'))
        directoryKey += u'/';
    return fileKey.startsWith(directoryKey);
}

} // namespace

bool IsFolderOfProfile(const QString &folderFile, const QString &profileFolder)
{
    if (profileFolder.isEmpty())
        return false;
    const QString key = FolderKey(folderFile);
    // Account directories may lie outside the profile folder, so they are checked too.
    if (LiesBelow(key, profileFolder))
        return true;
    const QStringList accounts = AccountDirectories(profileFolder);
    return std::any_of(accounts.begin(), accounts.end(),
                       [&](const QString &account) { return LiesBelow(key, account); });
}

QString FolderDisplayName(const QString &folderFile, const QString &profileFolder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folderFile).absoluteFilePath());
    if (!profileFolder.isEmpty()) {
        const QString relative = QDir(profileFolder).relativeFilePath(absolute);
        // A relative path that does not climb out with ".." lies inside the profile and is shown
        // relative; anything else is shown absolute.
        if (!relative.startsWith(QStringLiteral("..")) && !QDir::isAbsolutePath(relative))
            return QDir::toNativeSeparators(relative);
    }
    return QDir::toNativeSeparators(absolute);
}

QString FolderTitle(const QString &folderFile, const QString &profileFolder)
{
    QStringList parts = QDir::fromNativeSeparators(FolderDisplayName(folderFile, profileFolder)).split(u'/');
    // E.g. "Mail/Local Folders/Inbox.sbd/Work" becomes "Local Folders/Inbox/Work". The last part
    // is never shortened, so a folder file named "x.sbd" keeps its name.
    if (parts.size() > 2 && (parts.front() == QStringLiteral("Mail") || parts.front() == QStringLiteral("ImapMail")))
        parts.removeFirst();
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].endsWith(QStringLiteral(".sbd")))
            parts[i].chop(4);
    }
    return parts.join(u'/');
}

} // namespace mailmend
