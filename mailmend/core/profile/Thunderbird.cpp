/*
 * Locates Thunderbird's folder and decides whether Thunderbird is running for a mail folder file.
 * Candidate folders are ranked by the time their profiles.ini was last written, and
 * FindThunderbirdFolder takes the first of them. IsThunderbirdRunningFor checks in this order: the
 * process names, then the lock of the profile that ProfileFolderOf finds above the file, and for a
 * hard-linked file the locks of every profile that AnyProfileLocked reads afresh from
 * profiles.ini.
 */
#include "mailmend/core/profile/Thunderbird.h"

#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/WinApiUtils.h"
#include "mailmend/core/MailFileIo.h"
#include "mailmend/core/profile/ProfilesIni.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace mailmend {

using namespace foundation;

QStringList ThunderbirdFoldersWithProfiles()
{
    struct TFound
    {
        QString Folder;
        QDateTime Written;
    };
    std::vector<TFound> found;
    for (const QString &folder : ThunderbirdFolderCandidates()) {
        const QFileInfo ini(JoinPath(folder, QStringLiteral("profiles.ini")));
        // Each folder is stored with a trailing separator; the stable sort below keeps the
        // candidate order among equal times.
        if (ini.isFile())
            found.push_back({AddBackslash(folder), ini.lastModified()});
    }
    // Thunderbird rewrites its profiles.ini whenever it starts a profile; an
    // old copy left by another installation keeps its old time.
    std::stable_sort(found.begin(), found.end(),
                     [](const TFound &a, const TFound &b) { return a.Written > b.Written; });
    QStringList folders;
    for (const TFound &entry : found)
        folders.append(entry.Folder);
    return folders;
}

QString FindThunderbirdFolder(const QString &overrideFolder)
{
    if (!overrideFolder.isEmpty())
        return AddBackslash(QDir::cleanPath(QFileInfo(overrideFolder).absoluteFilePath()));
    const QStringList inUse = ThunderbirdFoldersWithProfiles();
    if (!inUse.isEmpty())
        return inUse.first();
    const QStringList candidates = ThunderbirdFolderCandidates();
    for (const QString &folder : candidates) {
        if (QFileInfo(folder).isDir())
            return AddBackslash(folder);
    }
    // With no candidate at all the result is empty.
    return candidates.isEmpty() ? QString() : AddBackslash(candidates.first());
}

QString NoProfilesFoundText(const QString &overrideFolder)
{
    QStringList lookedIn;
    // With an override, only the folder it resolves to is listed.
    for (const QString &folder : overrideFolder.isEmpty() ? ThunderbirdFolderCandidates()
                                                          : QStringList{FindThunderbirdFolder(overrideFolder)})
        lookedIn.append(QStringLiteral("  ") + QDir::toNativeSeparators(JoinPath(folder, QStringLiteral("profiles.ini"))));
    return Translate("No Thunderbird profiles found!") + QStringLiteral("\r\n")
           + Translate("Looked for Thunderbird's profile list in:") + QStringLiteral("\r\n")
           + lookedIn.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")
           + Translate("Start the program with --thunderbird DIR to name another Thunderbird folder.");
}

QString ProfileFolderOf(const QString &path)
{
    // The search starts at the folder holding path, so for a profile folder itself it begins one
    // level up.
    QDir folder = QFileInfo(path).absoluteDir();
    for (int depth = 0; depth < 64; ++depth) {
        for (const char *marker : {".parentlock", "parent.lock", "lock", "prefs.js"}) {
            // isSymLink covers a "lock" link whose target does not exist, which exists() reports
            // as missing.
            if (QFileInfo(folder.filePath(QLatin1String(marker))).exists()
                || QFileInfo(folder.filePath(QLatin1String(marker))).isSymLink())
                return folder.absolutePath();
        }
        // cdUp fails at the root; the limit of 64 levels also ends the walk on a deep path.
        if (!folder.cdUp())
            break;
    }
    return {};
}

bool AnyProfileLocked(const QString &thunderbirdFolder)
{
    TThunderbirdFiles files(FindThunderbirdFolder(thunderbirdFolder));
    TProfileList list;
    // No profiles.ini or no usable profile: nothing counts as locked.
    if (!LoadProfiles(list, files))
        return false;
    for (int i = 0; i < list.Count(); ++i) {
        if (IsProfileLocked(list.Profile(i).FullPath))
            return true;
    }
    return false;
}

bool IsThunderbirdRunningFor(const QString &folderFile, const QString &thunderbirdFolder)
{
    for (const QString &name : ThunderbirdExecutableNames()) {
        if (IsProgramRunning(name, false))
            return true;
    }
    // The profile that holds the file itself, not the folder of a link to it.
    const QString real = QFileInfo(folderFile).canonicalFilePath();
    const QString profile = ProfileFolderOf(real.isEmpty() ? folderFile : real);
    if (!profile.isEmpty() && IsProfileLocked(profile))
        return true;
    // A hard link has no "real" place: the same file may be a folder of any
    // profile, so any running profile of Thunderbird's folder counts.
    return HardLinkCountOf(folderFile) > 1 && AnyProfileLocked(thunderbirdFolder);
}

} // namespace mailmend
