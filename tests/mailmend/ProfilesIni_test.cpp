/*
 * Tests reading profiles.ini into a TProfileList through LoadProfiles, and the TMemIniFile reader
 * beneath it. Each test writes an ini text and creates profile folders with Prepare, then calls
 * Load and checks the names, paths, detected encoding and chosen default. The fixture keeps the
 * list and the TThunderbirdFiles between calls, so one test can load several files in turn. A
 * parameterised suite runs a table of default-profile cases through the same load. A last test
 * drives TProfileList by hand to show how a chosen default survives Clear.
 */
#include "mailmend/core/profile/ProfilesIni.h"

#include "foundation/PathUtils.h"
#include "support/TempDir.h"

#include <QDir>

using namespace foundation;
using namespace mailmend;

namespace {

class ProfilesIniTest : public TempDirTest
{
protected:
    // Writes profiles.ini into the test folder (Thunderbird's folder) and
    // creates the given profile folders below it.
    void Prepare(const QByteArray &ini, const QStringList &folders)
    {
        // Each call overwrites profiles.ini, but folders made by earlier calls stay, so a later
        // Prepare with no folders can still rely on them.
        writeFile(QStringLiteral("profiles.ini"), ini);
        for (const QString &folder : folders)
            QDir(dir()).mkpath(folder);
    }

    bool Load()
    {
        // A fresh TThunderbirdFiles for each load, so TbEnc tells the encoding of the latest file
        // only.
        files = TThunderbirdFiles(dir());
        // The list is not cleared here: the tests expect a successful load to replace its entries
        // and a failed one to leave them.
        return LoadProfiles(list, files);
    }

    QStringList Names() const
    {
        QStringList names;
        // Names come in list order, so the tests check both which entries were kept and their
        // order.
        for (int i = 0; i < list.Count(); ++i)
            names.append(list.Name(i));
        return names;
    }

    TProfileList list;
    TThunderbirdFiles files;
};

TEST_F(ProfilesIniTest, ReadsEveryNumberedSectionInNumberOrder)
{
    // Eleven profiles and more: Profile10 and later count too, in the order
    // of their numbers; gaps are allowed, leading zeros and other names are
    // not profile sections.
    Prepare("[Profile10]\nName=k\nPath=Profiles/k\n"
            "[Profile0]\nName=a\nPath=Profiles/a\n"
            "[profile2]\nName=c\nPath=Profiles/c\n"
            "[Profile123456789012345678901]\nName=huge\nPath=Profiles/a\n"
            "[Profile9]\nName=i\nPath=Profiles/a\n"
            "[Profile01]\nName=zero\nPath=Profiles/a\n"
            "[Profile]\nName=none\nPath=Profiles/a\n"
            "[Profile3x]\nName=x\nPath=Profiles/a\n",
            {QStringLiteral("Profiles/a"), QStringLiteral("Profiles/c"), QStringLiteral("Profiles/k")});
    // Trace: Profile0 gives a, profile2 gives c (the section word is matched in any case),
    // Profile9 gives i, Profile10 gives k, and the 21-digit number comes last. Profile01, Profile
    // and Profile3x are dropped. Two entries share the folder Profiles/a and are both kept.
    EXPECT_TRUE(Load());
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("i"), QStringLiteral("k"),
                                    QStringLiteral("huge")}));
}

TEST_F(ProfilesIniTest, EmptyPathIsSkipped)
{
    // An empty Path= and a section with no Path key both drop the profile.
    Prepare("[Profile0]\nName=empty\nPath=\n[Profile1]\nName=missing\n[Profile2]\nName=real\nPath=Profiles/r\n",
            {QStringLiteral("Profiles/r")});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Names(), QStringList{QStringLiteral("real")});
}

TEST_F(ProfilesIniTest, RelativePathMarkedAbsoluteStaysBelowThunderbird)
{
    // The current folder holds a folder of the same name; it must not be taken.
    QDir(dir()).mkpath(QStringLiteral("cwd/Profiles/rel"));
    // The current folder is changed for the load and restored before any assert, so a failure
    // cannot leave it changed for later tests.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(path(QStringLiteral("cwd")));
    Prepare("[Profile0]\nName=p\nIsRelative=0\nPath=Profiles/rel\n", {QStringLiteral("Profiles/rel")});
    const bool loaded = Load();
    QDir::setCurrent(previous);
    ASSERT_TRUE(loaded);
    // IsRelative=0 with a relative path is still joined to the Thunderbird folder, not to the
    // current one.
    EXPECT_EQ(list.GetFullPath(QStringLiteral("p")), AddBackslash(dir()) + QStringLiteral("Profiles/rel"));
}

TEST_F(ProfilesIniTest, ManyKeysAreReadWithTheFirstOccurrenceWinning)
{
    // A section with tens of thousands of keys, most of them repeated in other
    // letter case, and many sections.
    QByteArray text = "[Profile0]\nName=first\nPath=Profiles/a\n";
    // Each NAME=later repeats the Name key in other letter case; the expected name "first" shows
    // that keys match without regard to case and that the first one counts.
    for (int i = 0; i < 30000; ++i)
        text.append("Key").append(QByteArray::number(i)).append("=v\nNAME=later").append(QByteArray::number(i)).append('\n');
    for (int i = 0; i < 2000; ++i)
        text.append("[Other").append(QByteArray::number(i)).append("]\nx=1\n");
    Prepare(text, {QStringLiteral("Profiles/a")});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Names(), QStringList{QStringLiteral("first")});
    // The same text is parsed again on its own, and lookups of section and key in any letter case
    // find their values.
    const TMemIniFile ini(QString::fromLatin1(text));
    EXPECT_EQ(ini.ReadString(QStringLiteral("profile0"), QStringLiteral("key29999"), QString()), QStringLiteral("v"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("OTHER1999"), QStringLiteral("X"), QString()), QStringLiteral("1"));
}

TEST_F(ProfilesIniTest, RelativeAndAbsolutePaths)
{
    const QString absolute = path(QStringLiteral("elsewhere/x"));
    Prepare("[Profile0]\nName=rel\nPath=Profiles/abcd.default\n"
            "[Profile1]\nName=abs\nIsRelative=0\nPath=" + absolute.toUtf8() + "\n",
            {QStringLiteral("Profiles/abcd.default"), QStringLiteral("elsewhere/x")});
    ASSERT_TRUE(Load());
    // Profiles are looked up by name in any case: "REL" finds rel.
    EXPECT_EQ(list.GetFullPath(QStringLiteral("REL")), AddBackslash(dir()) + QStringLiteral("Profiles/abcd.default"));
    // A relative profile is shown with the <Thunderbird> prefix, while an absolute one is shown as
    // its full path.
    EXPECT_EQ(list.GetPathName(QStringLiteral("rel")), QStringLiteral("<Thunderbird>/Profiles/abcd.default"));
    EXPECT_EQ(list.GetFullPath(QStringLiteral("abs")), absolute);
    EXPECT_EQ(list.GetPathName(QStringLiteral("abs")), absolute);
    // An unknown name gives an empty path, and GetProfileName gives the name back unchanged.
    EXPECT_EQ(list.GetPathName(QStringLiteral("none")), QString());
    EXPECT_EQ(list.GetProfileName(QStringLiteral("none")), QStringLiteral("none"));
}

TEST_F(ProfilesIniTest, MissingFoldersAndDuplicateNamesAreLeftOut)
{
    Prepare("[Profile0]\nName=Gone\nPath=Profiles/missing\n"
            "[Profile1]\nName=gone\nPath=Profiles/there\n"
            "[Profile2]\nName=GONE\nPath=Profiles/also\n",
            {QStringLiteral("Profiles/there"), QStringLiteral("Profiles/also")});
    ASSERT_TRUE(Load());
    // Gone is dropped because its folder is missing, and GONE because it repeats gone in other
    // case.
    EXPECT_EQ(Names(), QStringList{QStringLiteral("gone")});
    // Path keeps the text written in the ini, not the resolved full path.
    EXPECT_EQ(list.Profile(0).Path, QStringLiteral("Profiles/there"));
}

TEST_F(ProfilesIniTest, IniRules)
{
    // Keys before the first section and comments are ignored; blanks are
    // trimmed; the first occurrence of a section and of a key counts; flags
    // are decimal or 0x hexadecimal, other text gives the default.
    Prepare("Name=outside\n; comment\n"
            "  [ Profile0 ]  \r\n  name = First  \r\nName=Second\rPath=Profiles/p=q\nIsRelative=0x1\nDefault=yes\n"
            "[profile0]\nName=Again\n",
            {QStringLiteral("Profiles/p=q")});
    ASSERT_TRUE(Load());
    // Trace: "  name = First  " is trimmed to First, and Name=Second is ignored as a repeat. A
    // lone \r still ends a line, so Path is read, and the duplicate [profile0] section with Again
    // is ignored.
    EXPECT_EQ(Names(), QStringList{QStringLiteral("First")});
    EXPECT_TRUE(list.Profile(0).Relative);
    // Only the first '=' splits key from value, so the path keeps "p=q".
    EXPECT_EQ(list.Profile(0).Path, QStringLiteral("Profiles/p=q"));

    const TMemIniFile ini(QStringLiteral("[s]\na=0x1F\nb=-3\nc=12x\nd=\n"));
    // Trace: 0x1F gives 31, -3 is kept, "12x" and an empty value give the default 7.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("A"), 7), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("b"), 7), -3);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("c"), 7), 7);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("d"), 7), 7);
    // An empty value still counts as present, even though ReadInteger falls back to the default.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("s"), QStringLiteral("d")));
}

TEST_F(ProfilesIniTest, NoFileLeavesTheListAlone)
{
    files = TThunderbirdFiles(dir());
    // An entry added by hand, to see that a missing profiles.ini leaves it in place.
    list.AddProfile(QStringLiteral("kept"), QStringLiteral("p"), QStringLiteral("/p"), false, false);
    EXPECT_FALSE(LoadProfiles(list, files));
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(ProfilesIniTest, Utf8WithoutMarkIsReadAgainAsUtf8)
{
    Prepare("[Profile0]\nName=J\xC3\xB6rg\nDefault=1\nPath=Profiles/k\xC3\xB6ln\n"
            "[Profile1]\nName=other\nPath=Profiles/other\n",
            {QStringLiteral("Profiles/k\u00F6ln"), QStringLiteral("Profiles/other")});
    ASSERT_TRUE(Load());
    // Bytes without a mark that decode as UTF-8 switch the encoding to Utf8.
    EXPECT_EQ(files.TbEnc, TIniEncoding::Utf8);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("J\u00F6rg"), QStringLiteral("other")}));
    // The garbled name of the first reading does not stay the default.
    EXPECT_EQ(list.DefProfile, QStringLiteral("J\u00F6rg"));
    // The default profile is shown as "Default user" rather than by its name.
    EXPECT_EQ(list.GetProfileName(QStringLiteral("J\u00F6rg")), QStringLiteral("Default user"));
}

TEST_F(ProfilesIniTest, EightBitAndUtf16Files)
{
    // Windows-1252 text without a mark: 0xE9 is e acute, 0x80 the euro sign.
    Prepare("[Profile0]\nName=Ren\xE9" "e\x80\nPath=Profiles/p\n", {QStringLiteral("Profiles/p")});
    ASSERT_TRUE(Load());
    // Bytes without a mark that are not valid UTF-8 are read as the 8-bit Ansi encoding.
    EXPECT_EQ(files.TbEnc, TIniEncoding::Ansi);
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Ren\u00E9e\u20AC")});

    const QString text = QStringLiteral("[Profile0]\r\nName=\u00DCber\r\nPath=Profiles/p\r\n");
    for (const bool big : {false, true}) {
        // UTF-16 text is built by hand with a byte-order mark. For example, U+00DC becomes DC 00
        // in little-endian and 00 DC in big-endian.
        QByteArray bytes = big ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (const QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            bytes.append(big ? hi : lo).append(big ? lo : hi);
        }
        // No folders are passed: Profiles/p from the first Prepare still exists, so the profile is
        // kept.
        Prepare(bytes, {});
        ASSERT_TRUE(Load());
        EXPECT_EQ(files.TbEnc, big ? TIniEncoding::Utf16BE : TIniEncoding::Utf16LE);
        EXPECT_EQ(Names(), QStringList{QStringLiteral("\u00DCber")});
    }
}

// ---------------------------------------------------------------------------
// Which profile is the default

struct TDefaultCase
{
    // Used as the test's name suffix.
    const char *name;
    const char *ini;
    const char *expected;       // entry name DefaultProfile gives
    const char *shownAsDefault; // entry whose GetProfileName is "Default user"
};

// Taken together, these cases show that the first [Install...] section naming a listed path beats
// Default=1, that the first Default=1 beats a .default path, and that an entry named default in
// any case beats a .default path. A missing Name counts as "default", .default-release paths don't
// count, and failing all of these the first entry is taken.
constexpr TDefaultCase DefaultCases[] = {
    {"SingleProfile", "[Profile0]\nName=only\nPath=a.x\n", "only", "only"},
    {"DefaultFlag", "[Profile0]\nName=one\nPath=a.default\n[Profile1]\nName=two\nPath=b.x\nDefault=1\n", "two", "two"},
    {"FirstFlagWins", "[Profile0]\nName=one\nPath=a.x\nDefault=1\n[Profile1]\nName=two\nPath=b.x\nDefault=1\n", "one", "one"},
    {"InstallSection", "[Profile0]\nName=default\nPath=a.default\n[Profile1]\nName=two\nPath=b.default-release\n"
                       "[InstallABC]\nDefault=b.default-release\n", "two", "two"},
    // What Thunderbird writes today: the profile it starts is named by its
    // [Install...] section, while an old profile may keep Default=1.
    {"InstallBeforeFlag", "[Profile0]\nName=one\nPath=a.x\nDefault=1\n[Profile1]\nName=two\nPath=b.x\n"
                          "[InstallABC]\nDefault=b.x\nLocked=1\n", "two", "two"},
    {"InstallNamingNoListedProfile", "[Profile0]\nName=one\nPath=a.x\n[Profile1]\nName=two\nPath=b.x\nDefault=1\n"
                                     "[InstallABC]\nDefault=gone.default\n[InstallDEF]\nDefault=missing\n",
     "two", "two"},
    {"FirstInstallNamingAListedProfile", "[Profile0]\nName=one\nPath=a.x\nDefault=1\n[Profile1]\nName=two\nPath=b.x\n"
                                         "[InstallABC]\nDefault=gone\n[InstallDEF]\nDefault=b.x\n",
     "two", "two"},
    {"NamedDefault", "[Profile0]\nName=one\nPath=a.default\n[Profile1]\nName=DEFAULT\nPath=b.x\n", "DEFAULT", "DEFAULT"},
    {"MissingNameIsDefault", "[Profile0]\nName=one\nPath=a.x\n[Profile1]\nPath=b.x\n", "default", "default"},
    {"DotDefaultExtension", "[Profile0]\nName=one\nPath=a.default-release\n[Profile1]\nName=two\nPath=b.DEFAULT\n", "two", "two"},
    {"FirstEntry", "[Profile0]\nName=one\nPath=a.default-release\n[Profile1]\nName=two\nPath=b.x\n", "one", "one"},
};

class ProfileDefault : public ProfilesIniTest, public ::testing::WithParamInterface<TDefaultCase>
{
};

TEST_P(ProfileDefault, FollowsTheRules)
{
    // Every path any case uses is created, so no profile is dropped for a missing folder.
    Prepare(GetParam().ini, {QStringLiteral("a.x"), QStringLiteral("b.x"), QStringLiteral("a.default"),
                             QStringLiteral("b.default-release"), QStringLiteral("a.default-release"),
                             QStringLiteral("b.DEFAULT")});
    ASSERT_TRUE(Load());
    const QString expected = QLatin1String(GetParam().expected);
    EXPECT_EQ(list.DefProfile, expected);
    EXPECT_EQ(list.DefaultProfile(), expected);
    // Exactly the expected entry carries the Default flag and is shown as "Default user".
    for (int i = 0; i < list.Count(); ++i) {
        const bool isDefault = list.Name(i) == QLatin1String(GetParam().shownAsDefault);
        EXPECT_EQ(list.Profile(i).Default, isDefault) << list.Name(i).toStdString();
        EXPECT_EQ(list.GetProfileName(list.Name(i)) == QStringLiteral("Default user"), isDefault)
            << list.Name(i).toStdString();
    }
}

// The case's name becomes the test's name, so a failure names its rule.
INSTANTIATE_TEST_SUITE_P(Rules, ProfileDefault, ::testing::ValuesIn(DefaultCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ProfileList, KeepsTheChosenDefaultAcrossReloadsButNotAVanishedOne)
{
    TProfileList list;
    list.AddProfile(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("/a"), false, false);
    list.AddProfile(QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("/b"), false, false);
    // SetDefault finds "b" from "B" regardless of case and flags it at once.
    list.SetDefault(QStringLiteral("B"));
    EXPECT_TRUE(list.Profile(1).Default);
    list.Clear();
    list.AddProfile(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("/a"), false, false);
    list.AddProfile(QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("/b"), false, false);
    // After Clear, the chosen default is kept as written ("B") and applies again once a profile of
    // that name is added.
    EXPECT_EQ(list.DefaultProfile(), QStringLiteral("B"));
    // The flag and shown name are set as the matching profile is added.
    EXPECT_EQ(list.Profile(1).ProfileName, QStringLiteral("Default user"));

    list.Clear();
    list.AddProfile(QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("/c"), false, false);
    list.AddProfile(QStringLiteral("d"), QStringLiteral("d"), QStringLiteral("/d"), false, false);
    // With no profile b after the reload, the default falls to the first entry.
    EXPECT_EQ(list.DefaultProfile(), QStringLiteral("c"));
}

} // namespace
