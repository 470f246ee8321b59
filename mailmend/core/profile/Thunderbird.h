#pragma once

#include <QString>
#include <QStringList>

namespace mailmend {

// Where Thunderbird lives on this platform and whether it is running.

// The folders that may hold Thunderbird's profiles.ini, most likely first
// (Linux: ~/.thunderbird, $XDG_CONFIG_HOME/thunderbird, the snap and the two
// flatpak folders; Windows: %APPDATA%\Thunderbird; macOS:
// ~/Library/Thunderbird).
QStringList ThunderbirdFolderCandidates();

// The candidates that hold a profiles.ini, each with a trailing separator,
// the one whose profiles.ini was written last first: the installation in use
// (of a classic, a snap and a flatpak one, the others are old copies).
QStringList ThunderbirdFoldersWithProfiles();

// Thunderbird's folder with a trailing separator: overrideFolder when given;
// else the first of ThunderbirdFoldersWithProfiles, else the first
// candidate that exists, else the first candidate.
QString FindThunderbirdFolder(const QString &overrideFolder = QString());

// What the program says when it finds no profile: "No Thunderbird profiles
// found!", the profiles.ini files it looked for (in overrideFolder, else in
// every candidate folder) and that --thunderbird DIR names another folder.
QString NoProfilesFoundText(const QString &overrideFolder);

// The executable names of Thunderbird's processes on this platform.
QStringList ThunderbirdExecutableNames();

// The profile folder that holds path: the nearest folder above it that has a
// profile lock file or a prefs.js. Empty when there is none.
QString ProfileFolderOf(const QString &path);

// True when a running Thunderbird holds the lock of the profile folder
// (Linux/macOS: a live fcntl lock on ".parentlock", or a "lock" link naming a
// live process; Windows: "parent.lock" that cannot be opened).
bool IsProfileLocked(const QString &profileFolder);

// True when a profile listed in the profiles.ini of Thunderbird's folder
// (FindThunderbirdFolder of thunderbirdFolder) is locked.
bool AnyProfileLocked(const QString &thunderbirdFolder = QString());

// The running test before a folder is written: a Thunderbird process by its
// executable name, or a live lock on the profile that holds the folder file;
// for a file with more than one hard link, a live lock on any profile of
// Thunderbird's folder.
bool IsThunderbirdRunningFor(const QString &folderFile, const QString &thunderbirdFolder = QString());

} // namespace mailmend
