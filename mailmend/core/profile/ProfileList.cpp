/*
 * Keeps Thunderbird's profiles in the order they were added, and each entry owns its TMailProfile.
 * Every lookup by name goes through IndexOf, which ignores letter case and takes the first match.
 * DefProfile is state that the methods share: AddProfile fills it from the first profile flagged
 * default when it is empty, DisplayName shows a name equal to it as "Default user", and
 * DefaultProfile chooses the default and records it through SetDefault.
 */
#include "mailmend/core/profile/ProfileList.h"

#include "foundation/LangUtils.h"

namespace mailmend {

using namespace foundation;

TMailProfile::TMailProfile(const QString &AProfileName, const QString &APath, const QString &AFull,
                           bool ARelative, bool ADefault)
    : ProfileName(AProfileName), Path(APath), FullPath(AFull), Default(ADefault), Relative(ARelative)
{
}

void TProfileList::Clear()
{
    FEntries.clear();
}

int TProfileList::IndexOf(const QString &AProfile) const
{
    // A linear scan: of two entries whose names differ only in letter case, only the first is ever
    // found by name.
    for (size_t i = 0; i < FEntries.size(); ++i) {
        if (FEntries[i].Name.compare(AProfile, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString TProfileList::DisplayName(const QString &name) const
{
    if (name.compare(DefProfile, Qt::CaseInsensitive) == 0)
        return Translate("Default user");
    return name;
}

int TProfileList::AddProfile(const QString &AProfile, const QString &APath, const QString &AFull,
                             bool ARelative, bool ADefault)
{
    // A default remembered from an earlier load wins over the flag of this one; the display name
    // below is computed after this, so the profile that just became default is stored as "Default
    // user".
    if (DefProfile.isEmpty() && ADefault)
        DefProfile = AProfile;
    FEntries.push_back(
        {AProfile, std::make_unique<TMailProfile>(DisplayName(AProfile), APath, AFull, ARelative, ADefault)});
    return int(FEntries.size()) - 1;
}

QString TProfileList::GetProfileName(const QString &AProfile) const
{
    const int i = IndexOf(AProfile);
    return i < 0 ? AProfile : DisplayName(FEntries[size_t(i)].Profile->ProfileName);
}

QString TProfileList::GetPathName(const QString &AProfile) const
{
    const int i = IndexOf(AProfile);
    if (i < 0)
        return {};
    const TMailProfile &profile = *FEntries[size_t(i)].Profile;
    // For instance a relative Path "Profiles/abc.default" is shown as
    // "<Thunderbird>/Profiles/abc.default".
    return profile.Relative ? QLatin1String(ThunderbirdPathPrefix) + profile.Path : profile.Path;
}

QString TProfileList::GetFullPath(const QString &AProfile) const
{
    const int i = IndexOf(AProfile);
    return i < 0 ? QString() : FEntries[size_t(i)].Profile->FullPath;
}

void TProfileList::SetDefault(const QString &AProfile)
{
    const int i = IndexOf(AProfile);
    // When the name is listed, every other flag is cleared first, so only that entry carries
    // Default; DefProfile is stored either way.
    if (i >= 0) {
        for (TEntry &entry : FEntries)
            entry.Profile->Default = false;
        FEntries[size_t(i)].Profile->Default = true;
    }
    DefProfile = AProfile;
}

namespace {

// The extension from the last dot, provided no backslash or colon follows it.
QString PathExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    const QString extension = path.mid(dot);
    if (extension.contains(u'\\') || extension.contains(u':'))
        return {};
    return extension;
}

} // namespace

// Order of choice: the only entry; a listed DefProfile; the first [Install...] path that an
// entry's Path equals; an entry named "default" in any letter case; the first Path ending in
// ".default"; the first entry.
QString TProfileList::DefaultProfile()
{
    QString result;
    if (FEntries.empty())
        return result;
    if (FEntries.size() == 1) {
        result = FEntries.front().Name;
    } else if (!DefProfile.isEmpty() && IsInList(DefProfile)) {
        // A default that names no profile any more (left from an earlier
        // reading) would select nothing; the rules below choose then.
        result = DefProfile;
    } else {
        for (const QString &path : InstallDefaults) {
            for (const TEntry &entry : FEntries) {
                if (result.isEmpty() && entry.Profile->Path == path)
                    result = entry.Name;
            }
        }
        if (result.isEmpty() && IsInList(QStringLiteral("default")))
            result = FEntries[size_t(IndexOf(QStringLiteral("default")))].Name;
        for (size_t i = 0; result.isEmpty() && i < FEntries.size(); ++i) {
            if (PathExtension(FEntries[i].Profile->Path).compare(QStringLiteral(".default"), Qt::CaseInsensitive) == 0)
                result = FEntries[i].Name;
        }
        if (result.isEmpty())
            result = FEntries.front().Name;
    }
    SetDefault(result);
    return result;
}

} // namespace mailmend
