/*
 * Lists the folders where the mail client's profiles may lie on Linux, in a fixed order, and the
 * executable names to look for. XDG_CONFIG_HOME is used only when set and non-empty; otherwise the
 * config folder falls back to ~/.config.
 */
#include "mailmend/core/profile/Thunderbird.h"

#include <QDir>

namespace mailmend {

QStringList ThunderbirdFolderCandidates()
{
    const QString home = QDir::homePath();
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = home + QStringLiteral("/.config");
    // The candidates are fixed paths, checked nowhere here: the home dot folder, the config
    // folder, then the snap and .var/app install paths.
    return {home + QStringLiteral("/.thunderbird"), config + QStringLiteral("/thunderbird"),
            home + QStringLiteral("/snap/thunderbird/common/.thunderbird"),
            home + QStringLiteral("/.var/app/org.mozilla.Thunderbird/.thunderbird"),
            home + QStringLiteral("/.var/app/net.thunderbird.Thunderbird/.thunderbird")};
}

QStringList ThunderbirdExecutableNames()
{
    return {QStringLiteral("thunderbird"), QStringLiteral("thunderbird-bin")};
}

} // namespace mailmend
