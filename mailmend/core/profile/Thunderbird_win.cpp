/*
 * Gives the Windows profile folder candidate and executable name, and tests a profile's lock by
 * opening its parent.lock with no sharing allowed.
 */
#include "mailmend/core/profile/Thunderbird.h"

#include "foundation/PathUtils.h"

#include <QDir>

#include <windows.h>

namespace mailmend {

using namespace foundation;

QStringList ThunderbirdFolderCandidates()
{
    const QString appData = GetAppDataFolder();
    // An unknown application data folder gives no candidates, not a relative path.
    return appData.isEmpty() ? QStringList() : QStringList{JoinPath(appData, QStringLiteral("Thunderbird"))};
}

QStringList ThunderbirdExecutableNames()
{
    return {QStringLiteral("Thunderbird.exe")};
}

bool IsProfileLocked(const QString &profileFolder)
{
    // A running Thunderbird keeps parent.lock open without sharing.
    const std::wstring name = QDir::toNativeSeparators(JoinPath(profileFolder, QStringLiteral("parent.lock"))).toStdWString();
    // Share mode 0 asks for sole access; if the open succeeds, nobody holds the file, and the
    // handle is closed at once.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    // Only a sharing violation counts as locked; a missing file, denied access or any other
    // failure counts as unlocked.
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

} // namespace mailmend
