/*
 * Tests for finding a Thunderbird profile's mail folder files: ProfileMailFolders takes a profile
 * directory and returns native-separator paths of folder files in a fixed order. Without a usable
 * prefs.js it walks the profile's Mail and ImapMail directories. Account directories named in
 * prefs.js are used instead, and AccountDirectoriesFromPrefs reads those entries from the prefs
 * text. A table-driven test builds each layout in a temporary directory and compares the full
 * ordered list. A POSIX-only test covers a FIFO and a symbolic link that leads back into its own
 * account.
 */
#include "mailmend/core/profile/ProfileFolders.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace mailmend;

namespace {

// A profile laid out from a table: files to create (a name ending in "/" is
// a directory) and a prefs.js, and the folder files expected, relative to
// the test's folder, in order.
struct TDiscoveryCase
{
    const char *name;
    const char *prefs; // nullptr: no prefs.js
    // Every file gets the content "From a\n".
    std::vector<const char *> files;
    std::vector<const char *> expected;
};

// Index files, the .dat and .html data files, notes.txt and a bare .sbd directory are left out,
// while a name with a dot such as Archive.2023 stays. An .sbd directory's folders follow their
// parent, even without a parent file. A [ProfD] directory-rel entry wins over the absolute one
// unless its directory is gone. Prefs that name nothing existing fall back to walking Mail, and
// two entries naming the same directory list it once. @OUT@ stands for the test's out directory.
const TDiscoveryCase DiscoveryCases[] = {
    {"MailAndImapMailWithoutPrefs",
     nullptr,
     {"p/Mail/Local Folders/Inbox", "p/Mail/Local Folders/Inbox.msf", "p/Mail/Local Folders/Trash",
      "p/Mail/pop.example.org/Inbox", "p/ImapMail/imap.example.org/INBOX", "p/ImapMail/imap.example.org/INBOX.msf"},
     {"p/Mail/Local Folders/Inbox", "p/Mail/Local Folders/Trash", "p/Mail/pop.example.org/Inbox",
      "p/ImapMail/imap.example.org/INBOX"}},
    {"NestedSubfoldersFollowTheirParent",
     nullptr,
     {"p/Mail/Local Folders/Archives", "p/Mail/Local Folders/Archives.sbd/2023",
      "p/Mail/Local Folders/Archives.sbd/2023.sbd/March", "p/Mail/Local Folders/Archives.sbd/2024",
      "p/Mail/Local Folders/Inbox", "p/Mail/Local Folders/Orphan.sbd/Kept"},
     {"p/Mail/Local Folders/Archives", "p/Mail/Local Folders/Archives.sbd/2023",
      "p/Mail/Local Folders/Archives.sbd/2023.sbd/March", "p/Mail/Local Folders/Archives.sbd/2024",
      "p/Mail/Local Folders/Inbox", "p/Mail/Local Folders/Orphan.sbd/Kept"}},
    {"NamesWithDotsBesideAnIndexAndDataFilesLeftOut",
     nullptr,
     {"p/Mail/Local Folders/Archive.2023", "p/Mail/Local Folders/Archive.2023.msf", "p/Mail/Local Folders/notes.txt",
      "p/Mail/Local Folders/msgFilterRules.dat", "p/Mail/Local Folders/popstate.dat",
      "p/Mail/Local Folders/filterlog.html", "p/Mail/Local Folders/Inbox.msf", "p/Mail/Local Folders/Plain.sbd/"},
     {"p/Mail/Local Folders/Archive.2023"}},
    {"PrefsInsideTheProfile",
     "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
     "user_pref(\"mail.server.server1.directory\", \"/nowhere/Local Folders\");\n"
     "user_pref(\"mail.server.server2.directory-rel\", \"[ProfD]ImapMail/imap.example.org\");\n",
     {"p/Mail/Local Folders/Inbox", "p/ImapMail/imap.example.org/INBOX", "p/Mail/unused account/Inbox"},
     {"p/Mail/Local Folders/Inbox", "p/ImapMail/imap.example.org/INBOX"}},
    {"PrefsOutsideTheProfile",
     "user_pref(\"mail.server.server3.directory\", \"@OUT@/shared mail\");\n"
     "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n",
     {"out/shared mail/Inbox", "p/Mail/Local Folders/Trash"},
     {"out/shared mail/Inbox", "p/Mail/Local Folders/Trash"}},
    {"RelativeEntryThatIsGoneFallsBackToTheAbsoluteOne",
     "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/moved\");\n"
     "user_pref(\"mail.server.server1.directory\", \"@OUT@/real\");\n",
     {"out/real/Inbox"},
     {"out/real/Inbox"}},
    {"PrefsNamingNothingThatExistsFallBackToMail",
     "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/gone\");\n",
     {"p/Mail/Local Folders/Inbox"},
     {"p/Mail/Local Folders/Inbox"}},
    {"TwoAccountsNamingOneDirectory",
     "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
     "user_pref(\"mail.server.server2.directory\", \"@OUT@/../p/Mail/Local Folders\");\n",
     {"p/Mail/Local Folders/Inbox"},
     {"p/Mail/Local Folders/Inbox"}},
};

class ProfileFolderDiscovery : public TempDirTest, public ::testing::WithParamInterface<TDiscoveryCase>
{
};

TEST_P(ProfileFolderDiscovery, FindsEveryFolderFile)
{
    const TDiscoveryCase &c = GetParam();
    // Created for every case, so @OUT@ paths point into a directory that exists even when a case
    // puts no files there.
    QDir(dir()).mkpath(QStringLiteral("out"));
    for (const char *file : c.files) {
        const QString name = QString::fromUtf8(file);
        if (name.endsWith(u'/'))
            QDir(dir()).mkpath(name);
        else
            writeFile(name, "From a\n");
    }
    if (c.prefs) {
        QByteArray prefs(c.prefs);
        // Substituted as encoded file-name bytes, because prefs.js holds bytes.
        prefs.replace("@OUT@", QFile::encodeName(path(QStringLiteral("out"))));
        writeFile(QStringLiteral("p/prefs.js"), prefs);
    }
    QStringList expected;
    for (const char *file : c.expected)
        expected.append(QDir::toNativeSeparators(path(QString::fromUtf8(file))));
    EXPECT_EQ(ProfileMailFolders(path(QStringLiteral("p"))), expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ProfileFolderDiscovery, ::testing::ValuesIn(DiscoveryCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AccountPrefs, EscapedValuesAndOtherEntries)
{
    QTemporaryDir temp;
    // The directory must exist, since the expected result names it.
    QDir(temp.path()).mkpath(QStringLiteral("a \"quoted\" name"));
    // Only the server1 directory counts. The comment line and the name entry are not directories,
    // a directory-rel value without the [ProfD] prefix is not taken, and a relative plain
    // directory value is not taken either.
    const QByteArray prefs = "// comment\n"
                             "user_pref(\"mail.server.server1.name\", \"Local Folders\");\n"
                             "user_pref(\"mail.server.server1.directory\", \""
                             + QFile::encodeName(temp.path()) + "/a \\\"quoted\\\" name\");\n"
                             "user_pref(\"mail.server.server2.directory-rel\", \"Mail/without prefix\");\n"
                             "user_pref(\"mail.server.server3.directory\", \"relative/not/taken\");\n";
    // The escaped quotes come back unescaped, and the path keeps forward slashes.
    EXPECT_EQ(AccountDirectoriesFromPrefs(prefs, temp.path()),
              QStringList{temp.path() + QStringLiteral("/a \"quoted\" name")});
}

#ifndef _WIN32
TEST_F(TempDirTest, SpecialFilesAndLinksThatLeadBackAreNoFolders)
{
    writeFile(QStringLiteral("p/Mail/Local Folders/Inbox"), "From a\n");
    // A FIFO named like a folder must not be listed.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("p/Mail/Local Folders/Pipe"))).constData(), 0600), 0);
    QDir(dir()).mkpath(QStringLiteral("p/Mail/Local Folders/Inbox.sbd"));
    // A subfolder directory that links back to its own account: walked once.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("p/Mail/Local Folders")),
                            path(QStringLiteral("p/Mail/Local Folders/Inbox.sbd/Loop.sbd"))));
    writeFile(QStringLiteral("p/Mail/Local Folders/Inbox.sbd/Loop"), "From b\n");
    // Neither the FIFO nor any path reached through Loop.sbd appears, so the only files listed are
    // Inbox and the real Loop file.
    EXPECT_EQ(ProfileMailFolders(path(QStringLiteral("p"))),
              (QStringList{path(QStringLiteral("p/Mail/Local Folders/Inbox")),
                           path(QStringLiteral("p/Mail/Local Folders/Inbox.sbd/Loop"))}));
}
#endif

} // namespace
