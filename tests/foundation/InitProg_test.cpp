/*
 * Tests the start-up rules that decide the program's name and folder, the settings file and the
 * language. The option tests call IsAbbreviation and MatchOption, which accept any leading part of
 * a keyword in any case and split an argument at its first colon. The command-line table runs
 * ReadCommandLine and SettleConfigFile for Windows and POSIX path styles with fixed folders, so no
 * system state is involved. The InitProgram tests work on this system: a fixture points the config
 * home into a temporary folder, clears the locale variables, resets the start-up values to a fake
 * executable and restores everything afterwards.
 */
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <clocale>
#include <ostream>

using namespace foundation;

// Lets googletest print QString values in failure messages as quoted UTF-8.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// ---- Option names -----------------------------------------------------------

struct AbbreviationCase
{
    const char *text;
    const char *keyword;
    bool expected;
};

// An empty text abbreviates any keyword; a text longer than the keyword, a different letter or a
// leading blank does not.
constexpr AbbreviationCase AbbreviationCases[] = {
    {"", "lang", true},          {"l", "lang", true},        {"LA", "lang", true},
    {"Lang", "lang", true},      {"langs", "lang", false},   {"lg", "lang", false},
    {"p", "portable", true},     {"PORTABLE", "portable", true}, {"portablex", "portable", false},
    {"i", "ini", true},          {"x", "ini", false},        {" l", "lang", false},
};

class IsAbbreviationTest : public ::testing::TestWithParam<AbbreviationCase>
{
};

TEST_P(IsAbbreviationTest, MatchesLeadingPartInAnyCase)
{
    const AbbreviationCase &c = GetParam();
    EXPECT_EQ(IsAbbreviation(QString::fromUtf8(c.text), QString::fromUtf8(c.keyword)), c.expected)
        << c.text << " / " << c.keyword;
}

INSTANTIATE_TEST_SUITE_P(Cases, IsAbbreviationTest, ::testing::ValuesIn(AbbreviationCases));

// One MatchOption call: the argument passed, the keyword, the expected match, and the argument as
// left afterwards.
struct MatchCase
{
    const char *argument;
    const char *keyword;
    bool expected;
    const char *argumentAfter;
};

// On a match the argument is cut down to the text after the first colon; without a match it is
// left unchanged, even when it has no colon.
constexpr MatchCase MatchCases[] = {
    {"lang:de", "lang", true, "de"},
    {"L:de", "lang", true, "de"},
    {":de", "lang", true, "de"},
    {"ini:C:\\x\\y.ini", "ini", true, "C:\\x\\y.ini"}, // only the first ":" separates
    {"ini:", "ini", true, ""},
    {"lang", "lang", false, "lang"},                 // no ":"
    {"x:1", "lang", false, "x:1"},
    {"langx:de", "lang", false, "langx:de"},
};

class MatchOptionTest : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(MatchOptionTest, ReducesArgumentToValueOnMatch)
{
    const MatchCase &c = GetParam();
    QString argument = QString::fromUtf8(c.argument);
    EXPECT_EQ(MatchOption(argument, QString::fromUtf8(c.keyword)), c.expected) << c.argument;
    EXPECT_EQ(argument, QString::fromUtf8(c.argumentAfter));
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchOptionTest, ::testing::ValuesIn(MatchCases));

// ---- Command line and settings location -------------------------------------

// Both path forms with the values InitProgram would have formed before reading
// the command line.
struct StyleSetup
{
    // Path style, program folder and current folder used for one platform's cases.
    TPathStyle style;
    const char *programFolder;
    const char *currentFolder;
};

constexpr StyleSetup Windows{WindowsPathStyle, "C:\\Prog\\", "C:\\Work"};
constexpr StyleSetup Posix{PosixPathStyle, "/opt/prog/", "/work"};

struct CommandLineCase
{
    const char *name;
    const StyleSetup *setup;
    // The default settings path before the command line is applied.
    const char *configFile; // as formed from appFolder and configFileName
    // Up to three arguments; unused entries are null and are skipped.
    const char *arguments[3];
    const char *expectedConfig;
    const char *expectedLanguage;
};

constexpr const char *WinMail = "C:\\Users\\u\\AppData\\Roaming\\mailmend.cfg";
constexpr const char *WinPack = "C:\\Users\\u\\AppData\\Roaming\\Vaultkeep6\\Vaultkeep.cfg";
constexpr const char *PosixMail = "/home/u/.config/mailmend.cfg";
constexpr const char *PosixPack = "/home/u/.config/Vaultkeep6/Vaultkeep.cfg";

// An ini file name alone is only used together with portable, in either order; its extension
// becomes .cfg. A relative ini path with a folder is resolved against the current folder, or
// against the program folder when portable. An ini value ending in a delimiter is kept as written,
// and a bare name without portable changes nothing. A lone "-" or "/" counts as portable.
// Languages are lower-cased and cut to two letters: "german" gives "ge". On POSIX a slash starts a
// path, not an option, and "D:" is no drive.
constexpr CommandLineCase CommandLineCases[] = {
    {"WinNoArguments", &Windows, WinMail, {}, WinMail, ""},
    {"WinPortable", &Windows, WinMail, {"/portable"}, "C:\\Prog\\mailmend.cfg", ""},
    {"WinPortableKeepsConfigName", &Windows, WinPack, {"-P"}, "C:\\Prog\\Vaultkeep.cfg", ""},
    {"WinIniFileNameNotUsed", &Windows, WinMail, {"/ini:D:\\conf\\my.ini"}, "D:\\conf\\mailmend.cfg", ""},
    {"WinIniWithPortable", &Windows, WinMail, {"/portable", "/ini:D:\\conf\\my.ini"}, "D:\\conf\\my.cfg", ""},
    {"WinPortableAfterIniKeepsIt", &Windows, WinMail, {"/ini:D:\\conf\\my.ini", "/p"}, "D:\\conf\\my.cfg", ""},
    {"WinPortableRelativeSub", &Windows, WinMail, {"/portable", "/ini:sub\\my.ini"}, "C:\\Prog\\sub\\my.cfg", ""},
    {"WinPortableRelativeName", &Windows, WinMail, {"/portable", "/ini:my.ini"}, "C:\\Prog\\my.cfg", ""},
    {"WinIniFolderAsWritten", &Windows, WinMail, {"/ini:sub\\"}, "sub\\mailmend.cfg", ""},
    {"WinIniFolderAsWrittenPortable", &Windows, WinPack, {"/portable", "/ini:sub\\"}, "sub\\Vaultkeep.cfg", ""},
    {"WinIniRelativeWithFolder", &Windows, WinMail, {"/ini:sub\\my.ini"}, "C:\\Work\\sub\\mailmend.cfg", ""},
    {"WinIniBareNameKeepsFolder", &Windows, WinMail, {"/ini:my.ini"}, WinMail, ""},
    {"WinLoneSlashIsPortable", &Windows, WinMail, {"/"}, "C:\\Prog\\mailmend.cfg", ""},
    {"WinLoneDashIsPortable", &Windows, WinMail, {"-"}, "C:\\Prog\\mailmend.cfg", ""},
    {"WinUnknownOptionIgnored", &Windows, WinMail, {"/x:1", "portable"}, WinMail, ""},
    {"WinLangCut", &Windows, WinMail, {"/lang:german"}, WinMail, "ge"},
    {"WinLangEmptyName", &Windows, WinMail, {"/:de"}, WinMail, "de"},
    {"WinLangUpper", &Windows, WinMail, {"-LANG:de"}, WinMail, "de"},
    {"WinLangLaterWins", &Windows, WinMail, {"/La:de", "/l:fr"}, WinMail, "fr"},
    {"WinLongOptionNotClassic", &Windows, WinMail, {"--lang:de", "--portable"}, WinMail, ""},

    {"PosixNoArguments", &Posix, PosixMail, {}, PosixMail, ""},
    {"PosixPortable", &Posix, PosixMail, {"-portable"}, "/opt/prog/mailmend.cfg", ""},
    {"PosixSlashIsAPath", &Posix, PosixMail, {"/portable", "/lang:de"}, PosixMail, ""},
    {"PosixIniAbsolute", &Posix, PosixPack, {"-ini:/etc/conf/my.ini"}, "/etc/conf/Vaultkeep.cfg", ""},
    {"PosixIniAbsolutePortable", &Posix, PosixMail, {"-p", "-ini:/etc/conf/my.ini"}, "/etc/conf/my.cfg", ""},
    {"PosixPortableRelativeSub", &Posix, PosixMail, {"-portable", "-ini:sub/my.ini"}, "/opt/prog/sub/my.cfg", ""},
    {"PosixIniRelativeWithFolder", &Posix, PosixMail, {"-ini:sub/my.ini"}, "/work/sub/mailmend.cfg", ""},
    {"PosixIniFolderAsWritten", &Posix, PosixMail, {"-ini:sub/"}, "sub/mailmend.cfg", ""},
    {"PosixColonIsNoDrive", &Posix, PosixMail, {"-ini:D:my.ini"}, PosixMail, ""},
    {"PosixLoneDashIsPortable", &Posix, PosixMail, {"-"}, "/opt/prog/mailmend.cfg", ""},
    {"PosixLang", &Posix, PosixMail, {"-l:de_DE"}, PosixMail, "de"},
    {"PosixDoubleDashNotClassic", &Posix, PosixMail, {"--"}, PosixMail, ""},
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase>
{
};

TEST_P(CommandLineTest, SettlesSettingsFileAndLanguage)
{
    const CommandLineCase &c = GetParam();
    const StyleSetup &setup = *c.setup;
    // The first argument is the program name, which ReadCommandLine never reads as an option.
    QStringList arguments{QStringLiteral("prog")};
    for (const char *argument : c.arguments) {
        if (argument)
            arguments.append(QString::fromUtf8(argument));
    }
    // Leaves the ini value unchanged so the table sees the paths as written.
    const auto noPlaceholders = [](const QString &text) { return text; };
    const StartupRules::TCommandLine commandLine = StartupRules::ReadCommandLine(
        arguments, setup.style, QString::fromUtf8(setup.programFolder), noPlaceholders);
    EXPECT_EQ(commandLine.languageCode, QString::fromUtf8(c.expectedLanguage));
    EXPECT_EQ(StartupRules::SettleConfigFile(QString::fromUtf8(c.configFile), commandLine,
                                             setup.style, QString::fromUtf8(setup.programFolder),
                                             QString::fromUtf8(setup.currentFolder)),
              QString::fromUtf8(c.expectedConfig));
}

// Names each instance after its case, so failures read as the case name.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(CommandLineCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLineRulesTest, ProgramNameIsNeverAnOption)
{
    // A lone "-portable" is taken as the program name, so neither portable nor an ini value is
    // set.
    const StartupRules::TCommandLine commandLine = StartupRules::ReadCommandLine(
        {QStringLiteral("-portable")}, PosixPathStyle, QStringLiteral("/opt/prog/"),
        [](const QString &text) { return text; });
    EXPECT_FALSE(commandLine.portable);
    EXPECT_TRUE(commandLine.settings.isEmpty());
}

TEST(CommandLineRulesTest, IniValueHasItsPlaceholdersExpanded)
{
    // Replaces one placeholder to show the expander is applied to the ini value before it is
    // stored.
    const auto expand = [](const QString &text) {
        return QString(text).replace(QStringLiteral("%cfg%"), QStringLiteral("/etc/x"));
    };
    const StartupRules::TCommandLine commandLine = StartupRules::ReadCommandLine(
        {QStringLiteral("prog"), QStringLiteral("-ini:%cfg%/")}, PosixPathStyle,
        QStringLiteral("/opt/prog/"), expand);
    EXPECT_EQ(commandLine.settings, QStringLiteral("/etc/x/"));
}

TEST(CommandLineRulesTest, ClassicOptionsStartWithOneDashOrOnWindowsASlash)
{
    for (const TPathStyle &style : {PosixPathStyle, WindowsPathStyle}) {
        EXPECT_TRUE(StartupRules::IsClassicOption(QStringLiteral("-lang:de"), style));
        EXPECT_TRUE(StartupRules::IsClassicOption(QStringLiteral("-"), style));
        EXPECT_FALSE(StartupRules::IsClassicOption(QStringLiteral("--help"), style));
        EXPECT_FALSE(StartupRules::IsClassicOption(QStringLiteral("file.gz"), style));
        EXPECT_FALSE(StartupRules::IsClassicOption(QString(), style));
        // A leading slash marks an option only in Windows style.
        EXPECT_EQ(StartupRules::IsClassicOption(QStringLiteral("/portable"), style), style.windows);
    }
    // The overload without a style uses the native one.
    EXPECT_EQ(IsClassicOption(QStringLiteral("/ini:x")), NativePathStyle.windows);
    EXPECT_TRUE(IsClassicOption(QStringLiteral("-ini:x")));
    EXPECT_FALSE(IsClassicOption(QStringLiteral("--report")));
}

// ---- InitProgram on this system ------------------------------------------------

// Start-up values, the environment and the message locale are process-wide:
// every test starts from a known state and leaves the one it found.
class InitProgramTest : public TempDirTest
{
protected:
    // Saves the variables and message locale before overwriting them, so TearDown can restore
    // them.
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (const char *name : SavedVariables)
            FSaved.append(qgetenv(name));
#ifdef LC_MESSAGES
        FMessageLocale = std::setlocale(LC_MESSAGES, nullptr);
#endif
        // Points the user config folder into the temporary folder, so nothing outside it is
        // touched.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
        qputenv("LANGUAGE", "");
        qputenv("LC_ALL", "");
        qputenv("LC_MESSAGES", "");
        // Empty LANGUAGE, LC_ALL and LC_MESSAGES with LANG=C leave no language chosen from the
        // environment.
        qputenv("LANG", "C");
        ResetTranslationForTesting();
        // Starts each test as if the executable were bin/mailmend inside the temporary folder.
        ResetStartupValuesForTesting(path(QStringLiteral("bin/mailmend")));
    }

    void TearDown() override
    {
        // Restores by index, so FSaved must keep the order of SavedVariables.
        for (qsizetype i = 0; i < FSaved.size(); ++i)
            qputenv(SavedVariables[i], FSaved[i]);
#ifdef LC_MESSAGES
        std::setlocale(LC_MESSAGES, FMessageLocale.constData());
#endif
        ResetTranslationForTesting();
        ResetStartupValuesForTesting();
    }

    QString configFolder() const { return path(QStringLiteral("config")) + PathDelim; }
    QString programFolder() const { return path(QStringLiteral("bin")) + PathDelim; }

private:
    static constexpr const char *SavedVariables[] = {"XDG_CONFIG_HOME", "LANGUAGE", "LC_ALL",
                                                     "LC_MESSAGES", "LANG"};
    QList<QByteArray> FSaved;
    QByteArray FMessageLocale;
};

TEST_F(InitProgramTest, ProgramFolderAndNameComeFromTheExecutable)
{
    // The folder of the executable ends in a delimiter; the settings file, subfolder and language
    // stay empty until InitProgram runs.
    EXPECT_EQ(ProgramFolder(), programFolder());
    EXPECT_EQ(ProgramName(), QStringLiteral("mailmend"));
    EXPECT_TRUE(ConfigFile().isEmpty());
    EXPECT_TRUE(AppSubFolder().isEmpty());
    EXPECT_TRUE(LanguageCode().isEmpty());

    ResetStartupValuesForTesting(path(QStringLiteral("bin/my.tool.exe")));
    // Only the last extension is removed: "my.tool.exe" gives "my.tool".
    EXPECT_EQ(ProgramName(), QStringLiteral("my.tool"));

    // The real executable: this test program.
    ResetStartupValuesForTesting();
    EXPECT_EQ(ProgramName(), QStringLiteral("foundation_InitProg_test"));
    EXPECT_TRUE(ProgramFolder().endsWith(PathDelim));
#ifdef _WIN32
    EXPECT_TRUE(QFileInfo::exists(ProgramFolder() + ProgramName() + QStringLiteral(".exe")));
#else
    EXPECT_TRUE(QFileInfo::exists(ProgramFolder() + ProgramName()));
#endif
}

TEST_F(InitProgramTest, DefaultSettingsFileLiesInRoamingFolder)
{
    // With no folder and no file name, the settings file is the program name with .cfg in the
    // config folder.
    InitProgram(QString(), QString(), {}, {QStringLiteral("mailmend")});
    EXPECT_EQ(ConfigFile(), configFolder() + QStringLiteral("mailmend.cfg"));
    EXPECT_TRUE(AppSubFolder().isEmpty());
    // Nothing is created at start-up.
    EXPECT_FALSE(QFileInfo::exists(configFolder()));
}

TEST_F(InitProgramTest, SubFolderAndOwnFileName)
{
    const QString sub = QStringLiteral("Vaultkeep6") + PathDelim;
    // A relative subfolder goes under the config folder and is kept as the app subfolder.
    InitProgram(sub, QStringLiteral("Vaultkeep.cfg"), {}, {QStringLiteral("packprobe")});
    EXPECT_EQ(ConfigFile(), configFolder() + sub + QStringLiteral("Vaultkeep.cfg"));
    EXPECT_EQ(AppSubFolder(), sub);
}

TEST_F(InitProgramTest, AbsoluteAppFolderIsUsedAsGiven)
{
    const QString folder = path(QStringLiteral("elsewhere"));
    // An absolute folder is used as is, with a delimiter added, and is not recorded as a
    // subfolder.
    InitProgram(folder, QStringLiteral("x.cfg"), {}, {QStringLiteral("mailmend")});
    EXPECT_EQ(ConfigFile(), folder + PathDelim + QStringLiteral("x.cfg"));
    EXPECT_TRUE(AppSubFolder().isEmpty());
}

TEST_F(InitProgramTest, CommandLineExpandsProgramPathPlaceholder)
{
    // %PROGPATH% expands to the program folder, so the settings file lies beside the executable.
    InitProgram(QString(), QString(), {},
                {QStringLiteral("mailmend"), QStringLiteral("-ini:%PROGPATH%") + PathDelim});
    EXPECT_EQ(ConfigFile(), programFolder() + QStringLiteral("mailmend.cfg"));
}

TEST_F(InitProgramTest, PortableAndLanguageFromCommandLine)
{
    // "-p" is portable; "-la:FR" is lower-cased to "fr".
    InitProgram(QString(), QString(), {},
                {QStringLiteral("mailmend"), QStringLiteral("-p"), QStringLiteral("-la:FR")});
    EXPECT_EQ(ConfigFile(), programFolder() + QStringLiteral("mailmend.cfg"));
    EXPECT_EQ(LanguageCode(), QStringLiteral("fr"));
}

#ifdef _WIN32
// The real program's folder: with -portable the settings file lies beside the
// .exe, named with its drive letter and backslashes.
TEST_F(InitProgramTest, WindowsPortableSettingsLieBesideTheExe)
{
    // Uses the real executable so the folder carries a drive letter and backslashes.
    ResetStartupValuesForTesting();
    InitProgram(QString(), QString(), {}, {QStringLiteral("tool"), QStringLiteral("-portable")});
    const QString exeFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + u'\\';
    EXPECT_EQ(ProgramFolder().compare(exeFolder, Qt::CaseInsensitive), 0) << ProgramFolder().toStdString();
    EXPECT_EQ(ConfigFile(), ProgramFolder() + ProgramName() + QStringLiteral(".cfg"));
    // Drive letter, colon, backslash, then no forward slash anywhere.
    EXPECT_TRUE(ConfigFile().contains(QRegularExpression(QStringLiteral("^[A-Za-z]:\\\\[^/]*$"))))
        << ConfigFile().toStdString();
}
#endif

TEST_F(InitProgramTest, RegistersLibraryDomainsInOrder)
{
    InitProgram(QString(), QString(), {QStringLiteral("qtbase"), QStringLiteral("units")},
                {QStringLiteral("mailmend")});
    // Library domains are kept in the order given.
    EXPECT_EQ(LibraryDomains(), QStringList({"qtbase", "units"}));
}

TEST_F(InitProgramTest, UserAppFolderIsCreatedOnRequest)
{
    const QString sub = QStringLiteral("Vaultkeep6");
    // Without the create flag the path is returned and no folder is made.
    EXPECT_EQ(GetUserAppFolder(sub, false), configFolder() + sub + PathDelim);
    EXPECT_FALSE(QFileInfo::exists(configFolder() + sub));
    EXPECT_EQ(GetUserAppFolder(sub, true), configFolder() + sub + PathDelim);
    EXPECT_TRUE(QFileInfo(configFolder() + sub).isDir());
    // An empty subfolder yields the config folder itself.
    EXPECT_EQ(GetUserAppFolder(QString(), false), configFolder());
}

TEST_F(InitProgramTest, UserAppFolderFallsBackToProgramFolderWhenItCannotBeCreated)
{
    // A file where the folder should be.
    writeFile(QStringLiteral("config/Vaultkeep6"), "not a folder");
    // When a file blocks the folder, the program folder is returned instead.
    EXPECT_EQ(GetUserAppFolder(QStringLiteral("Vaultkeep6"), true), programFolder());
}

TEST_F(InitProgramTest, UserFoldersUseAppSubFolder)
{
    const QString sub = QStringLiteral("Vaultkeep6") + PathDelim;
    InitProgram(sub, QStringLiteral("Vaultkeep.cfg"), {}, {QStringLiteral("packprobe")});
    QString appFolder;
    QString documentsFolder;
    // Fills both folders; the app folder is the config folder plus the subfolder and exists
    // afterwards.
    GetUserFolders(appFolder, documentsFolder);
    EXPECT_EQ(appFolder, configFolder() + sub);
    EXPECT_TRUE(QFileInfo(appFolder).isDir());
    EXPECT_EQ(documentsFolder, AddBackslash(GetDocumentsFolder()));
}

} // namespace
