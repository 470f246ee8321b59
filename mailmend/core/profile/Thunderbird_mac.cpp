/*
 * Gives the one macOS profile folder candidate, under the home Library folder, and two executable
 * names.
 */
#include "mailmend/core/profile/Thunderbird.h"

#include <QDir>

namespace mailmend {

QStringList ThunderbirdFolderCandidates()
{
    return {QDir::homePath() + QStringLiteral("/Library/Thunderbird")};
}

QStringList ThunderbirdExecutableNames()
{
    return {QStringLiteral("thunderbird"), QStringLiteral("thunderbird-bin")};
}

} // namespace mailmend
