/*
 * Reads Thunderbird's profiles.ini into a TProfileList. DecodeIniText turns the bytes into text by
 * their byte-order mark and records the encoding in TThunderbirdFiles::TbEnc, TMemIniFile parses
 * that text in one pass into sections and keys, ProfileSections orders the [ProfileN] sections,
 * and ReadProfilesIni filters them and adds them to the list. LoadProfiles repeats the read as
 * UTF-8 when the 8-bit reading looks like misread UTF-8, then lets the list choose its default.
 */
#include "mailmend/core/profile/ProfilesIni.h"

#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TextEncoding.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace mailmend {

using namespace foundation;

// TbProf is built from TbApp, which is declared and so initialised before it.
TThunderbirdFiles::TThunderbirdFiles(const QString &thunderbirdFolder)
    : TbApp(AddBackslash(thunderbirdFolder)), TbProf(TbApp + QStringLiteral("profiles.ini"))
{
}

// ---------------------------------------------------------------------------

TMemIniFile::TMemIniFile(const QString &text)
{
    TSection *current = nullptr;
    bool ignoreSection = true; // lines before the first section
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QString line = text.mid(pos, end - pos).trimmed();
        // One "\r", one "\n" or one "\r\n" ends a line; the line is trimmed before any test.
        pos = end;
        if (pos < text.size() && text[pos] == u'\r')
            ++pos;
        if (pos < text.size() && text[pos] == u'\n')
            ++pos;

        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            const QString folded = name.toCaseFolded();
            // A repeated section, such as a second [General] or a [general], is skipped with all
            // its keys; current still points at the earlier section, but ignoreSection stops its
            // use.
            ignoreSection = FSectionIndex.contains(folded); // the first occurrence counts
            if (!ignoreSection) {
                FSectionIndex.insert(folded, FSections.size());
                FSections.push_back({name, {}, {}});
                // Taken after the push, since push_back can move the sections already stored.
                current = &FSections.back();
            }
            continue;
        }
        if (ignoreSection || !current)
            continue;
        // Split at the first "=": "Path=a=b" gives key "Path" and value "a=b"; a line without "="
        // is dropped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString folded = key.toCaseFolded();
        if (!current->KeyIndex.contains(folded)) {
            current->KeyIndex.insert(folded, current->Keys.size());
            current->Keys.emplace_back(key, line.mid(eq + 1).trimmed());
        }
    }
}

const TMemIniFile::TSection *TMemIniFile::Find(const QString &section) const
{
    const auto it = FSectionIndex.constFind(section.toCaseFolded());
    // The pointer stays valid because FSections does not change after construction.
    return it == FSectionIndex.constEnd() ? nullptr : &FSections[*it];
}

const QString *TMemIniFile::FindValue(const QString &section, const QString &key) const
{
    const TSection *s = Find(section);
    if (!s)
        return nullptr;
    const auto it = s->KeyIndex.constFind(key.toCaseFolded());
    return it == s->KeyIndex.constEnd() ? nullptr : &s->Keys[*it].second;
}

QStringList ProfileSections(const TMemIniFile &ini)
{
    static const QString Prefix = QStringLiteral("Profile");
    std::vector<std::pair<QString, QString>> numbered; // digits, section
    for (const QString &section : ini.Sections()) {
        // The prefix is matched in any letter case, so "profile3" counts; a bare "Profile" does
        // not.
        if (!section.startsWith(Prefix, Qt::CaseInsensitive) || section.size() == Prefix.size())
            continue;
        const QString digits = section.mid(Prefix.size());
        const bool decimal = std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        // Leading zeros are rejected: "Profile0" counts, "Profile01" and "Profile1a" do not.
        if (decimal && (digits.size() == 1 || digits[0] != u'0'))
            numbered.emplace_back(digits, section);
    }
    // Numbers of any length: shorter is smaller, else the digits decide.
    std::sort(numbered.begin(), numbered.end(), [](const auto &a, const auto &b) {
        // Example: "10" sorts after "9" by its length, "12" before "13" by its digits; folded
        // section names are unique, so no two entries tie.
        return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
    });
    QStringList sections;
    for (const auto &entry : numbered)
        sections.append(entry.second);
    return sections;
}

QStringList TMemIniFile::Sections() const
{
    QStringList names;
    for (const TSection &s : FSections)
        names.append(s.Name);
    return names;
}

QString TMemIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const QString *value = FindValue(section, key);
    return value ? *value : def;
}

bool TMemIniFile::ValueExists(const QString &section, const QString &key) const
{
    return FindValue(section, key) != nullptr;
}

qint64 TMemIniFile::ReadInteger(const QString &section, const QString &key, qint64 def) const
{
    const QString *value = FindValue(section, key);
    if (!value)
        return def;
    bool ok = false;
    qint64 number = 0;
    // "0x1F" gives 31; "0x" alone or a word such as "true" fails to convert and gives def, so
    // ReadBool returns its default for it.
    if (value->startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        number = value->mid(2).toLongLong(&ok, 16);
    else
        number = value->toLongLong(&ok, 10);
    return ok ? number : def;
}

// ---------------------------------------------------------------------------

QString DecodeIniText(const QByteArray &bytes, bool forceUtf8, TIniEncoding &encoding)
{
    const TByteOrderMark mark = DetectByteOrderMark(bytes);
    const QByteArray text = bytes.mid(ByteOrderMarkSize(mark));
    if (forceUtf8) {
        encoding = TIniEncoding::Utf8;
        // Only a UTF-8 mark is cut off here; the bytes of any other mark are decoded with the
        // rest.
        return QString::fromUtf8(mark == TByteOrderMark::Utf8 ? text : bytes);
    }
    switch (mark) {
    case TByteOrderMark::Utf8:
        encoding = TIniEncoding::Utf8;
        return QString::fromUtf8(text);
    case TByteOrderMark::Utf16LE:
    case TByteOrderMark::Utf16BE: {
        const bool big = mark == TByteOrderMark::Utf16BE;
        encoding = big ? TIniEncoding::Utf16BE : TIniEncoding::Utf16LE;
        QStringDecoder decoder(big ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                               QStringConverter::Flag::Stateless);
        return decoder(text);
    }
    case TByteOrderMark::None:
        break;
    }
    // No mark: every byte is taken as Windows-1252, and ReadProfilesIni then checks the result for
    // misread UTF-8.
    encoding = TIniEncoding::Ansi;
    return Cp1252ToUnicode(bytes);
}

namespace {

// One usable profile section as read, before it joins the list.
struct TProfileSection
{
    QString Name;
    QString Path;
    QString Full;
    bool Relative = true;
    bool Default = false;
};

// The first profile (by the order of the [Install...] sections) that such a
// section names as the one in use; -1 when none names a listed profile.
int InstallDefaultIndex(const std::vector<TProfileSection> &profiles, const QStringList &installDefaults)
{
    // The order of the [Install...] sections decides, not the order of the profiles; Paths are
    // compared exactly as written.
    for (const QString &path : installDefaults) {
        for (size_t i = 0; i < profiles.size(); ++i) {
            if (profiles[i].Path == path)
                return int(i);
        }
    }
    return -1;
}

} // namespace

bool ReadProfilesIni(TProfileList &list, TThunderbirdFiles &files, bool forceUtf8)
{
    QByteArray bytes;
    QFile file(files.TbProf);
    // A file that cannot be opened reads as empty and yields an empty list; only the first
    // MaxProfilesIniSize bytes are read.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(MaxProfilesIniSize);
    const TMemIniFile ini(DecodeIniText(bytes, forceUtf8, files.TbEnc));

    // Clear keeps DefProfile, so a default chosen before survives the reload.
    list.Clear();
    list.InstallDefaults.clear();
    for (const QString &section : ini.Sections()) {
        if (section.startsWith(QStringLiteral("Install"), Qt::CaseInsensitive)) {
            const QString path = ini.ReadString(section, QStringLiteral("Default"), QString());
            if (!path.isEmpty())
                list.InstallDefaults.append(path);
        }
    }
    bool result = true;
    const bool eightBit = files.TbEnc == TIniEncoding::Ansi;
    std::vector<TProfileSection> found;
    for (const QString &section : ProfileSections(ini)) {
        TProfileSection profile;
        // A section without "Name" is the profile "default".
        profile.Name = ini.ReadString(section, QStringLiteral("Name"), QStringLiteral("default"));
        profile.Path = ini.ReadString(section, QStringLiteral("Path"), QString());
        // The reading goes on when the text looks misread; the false result lets LoadProfiles read
        // it again as UTF-8.
        if (eightBit && (IsMisreadUtf8(profile.Name) || IsMisreadUtf8(profile.Path)))
            result = false;
        if (profile.Path.isEmpty())
            continue; // else the Thunderbird folder itself would pass as the profile
        profile.Relative = ini.ReadBool(section, QStringLiteral("IsRelative"), true);
        profile.Default = ini.ReadBool(section, QStringLiteral("Default"), false);
        // A relative path is relative to the Thunderbird folder even when the
        // file says it is not, never to the current folder.
        const bool belowThunderbird = profile.Relative || QDir::isRelativePath(profile.Path);
        // For example TbApp "/home/u/.thunderbird/" and Path "abc.default" give
        // "/home/u/.thunderbird/abc.default"; each "/" of the file becomes the platform separator.
        profile.Full = belowThunderbird ? files.TbApp + ReplaceChar(profile.Path, u'/', PathDelim) : profile.Path;
        // Profiles whose folder does not exist are left out of the list.
        if (!QFileInfo(profile.Full).isDir())
            continue;
        // Of two sections with the same Name in any letter case, the first is kept.
        if (std::none_of(found.begin(), found.end(), [&](const TProfileSection &other) {
                return other.Name.compare(profile.Name, Qt::CaseInsensitive) == 0;
            }))
            found.push_back(profile);
    }
    // The profile Thunderbird itself starts is the one its [Install...]
    // section names; an old profile may still carry the Default flag. Only
    // when no such section names a listed profile does the flag count.
    const int installed = InstallDefaultIndex(found, list.InstallDefaults);
    for (size_t i = 0; i < found.size(); ++i) {
        const TProfileSection &profile = found[i];
        // Example: A is flagged Default and an [Install...] section names B; B becomes default and
        // A does not. With no such section, A's flag decides.
        const bool isDefault = installed >= 0 ? int(i) == installed : profile.Default;
        list.AddProfile(profile.Name, profile.Path, profile.Full, profile.Relative, isDefault);
    }
    return result;
}

bool LoadProfiles(TProfileList &list, TThunderbirdFiles &files)
{
    // Without profiles.ini the list is not touched and keeps what an earlier load found.
    if (!QFileInfo(files.TbProf).isFile())
        return false;
    // The default remembered before this load; a misread first reading must
    // not leave its garbled name as the default of the second one.
    const QString previousDefault = list.DefProfile;
    if (!ReadProfilesIni(list, files, false)) {
        // The result of the UTF-8 reading is not checked; its list replaces the list of the first
        // reading.
        list.DefProfile = previousDefault;
        ReadProfilesIni(list, files, true);
    }
    // DefaultProfile picks the default and flags it in the list.
    if (!list.IsEmpty())
        list.DefaultProfile();
    return !list.IsEmpty();
}

} // namespace mailmend
