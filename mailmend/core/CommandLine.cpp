/*
 * Parses the program's arguments into one mode with its options, checks how they combine, and runs
 * that mode, with results on the io's output stream and messages on its error stream.
 * ParseArguments fills TOptions, keeps only the first error, de-duplicates folders and then
 * applies CheckOptions; RunCommandLine dispatches on the mode and returns that mode's exit code.
 * Modes that compare deleted mails with the rest of a profile first build a TCopySearch, which
 * scans each profile involved before any folder is handled. ListDeleted streams its rows through
 * TDeletedMailPrinter as the scan finds mails. Recovery questions go through TTerminalPrompter.
 */
#include "mailmend/core/CommandLine.h"

#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/StringUtils.h"
#include "mailmend/core/MailExport.h"
#include "mailmend/core/MailPreview.h"
#include "mailmend/core/MailRecovery.h"
#include "mailmend/core/RecoveryJournal.h"
#include "mailmend/core/profile/ProfilesIni.h"
#include "mailmend/core/RecoveryRun.h"
#include "mailmend/core/profile/ProfileFolders.h"
#include "mailmend/core/scan/ProfileScan.h"
#include "mailmend/core/profile/Thunderbird.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace mailmend {

using namespace foundation;

namespace {

// None means no mode was named; RunCommandLine then returns NoCommandLineMode, and
// HasCommandLineMode is false unless an error was recorded.
enum class TMode { None, Help, Version, ListProfiles, Scan, ListDeleted, Recover, Export, Show, Undo };

// The parsed command line. Parsing goes on after an error so that later flags are still recorded,
// but Error keeps only the first problem found.
struct TOptions
{
    TMode Mode = TMode::None;
    bool Unread = false;
    bool Yes = false;
    bool Json = false;
    QString Only; // the --only list as typed
    // Set as soon as --only appears, even when its value is missing, so that CheckOptions can
    // reject --only with the wrong mode whatever Only holds.
    bool HasOnly = false;
    bool LostOnly = false;
    QString Profile; // --profile NAME; empty: the default profile
    // --thunderbird DIR; empty lets FindThunderbirdFolder choose. ThunderbirdFolderOption reads it
    // on its own.
    QString Thunderbird;
    QString ExportFolder; // --export DIR
    QString ShowNumber;   // --show N
    // Positional arguments, and everything after "--"; UniqueFolders thins them out once parsing
    // is done.
    QStringList Folders;
    // Written only while empty, so the first problem is the one reported.
    QString Error;
};

// The value of an option given as "--option VALUE" or "--option=VALUE".
bool TakeValue(const QStringList &arguments, qsizetype &index, const QString &option, QString &value,
               QString &error)
{
    // index may be advanced to the value's argument, and the caller's loop then steps past it.
    // Example: arguments {"prog", "--show", "5"} at index 1 give value "5" and leave index at 2.
    const QString &argument = arguments.at(index);
    const QString prefix = option + QLatin1Char('=');
    if (argument.startsWith(prefix))
        value = argument.mid(prefix.size());
    else if (argument == option && index + 1 < arguments.size())
        value = arguments.at(++index);
    // An empty value ("--show=" or the option as the last argument) records an error only when
    // none is recorded yet. The callers here ignore the return value and rely on Error instead.
    if (value.isEmpty() && error.isEmpty())
        error = SafeFormat(Translate("Option %s needs a value."), option);
    return !value.isEmpty();
}

// Matches "--show" and "--show=5" but not "--shows", so longer option names cannot be taken for
// shorter ones.
bool IsOption(const QString &argument, const QString &option)
{
    return argument == option || argument.startsWith(option + QLatin1Char('='));
}

// The same folder named twice (also through another spelling of its path) is
// processed once, at its first place.
QStringList UniqueFolders(const QStringList &folders)
{
    // keys runs in step with the kept folders; each folder is looked up in it linearly, which is
    // cheap for a command line.
    QStringList unique;
    QStringList keys;
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        const QString canonical = info.canonicalFilePath();
        // A path that does not exist has no canonical path, so its absolute path serves as the
        // key; such a folder is still kept once and fails later with its own error.
        const QString key = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
        if (!keys.contains(key)) {
            keys.append(key);
            // The spelling as typed is kept, so the output names the folder as the user wrote it.
            unique.append(folder);
        }
    }
    return unique;
}

// Gives the message of the first rule that is broken, or an empty string when the combination is
// valid. The order of the checks decides which message appears when several rules are broken: for
// example "--undo --json" fails at the --undo check, before the general --json check is reached.
QString CheckOptions(const TOptions &options)
{
    // --scan and --list-deleted without a folder read the whole profile.
    if ((options.Mode == TMode::Recover || options.Mode == TMode::Export || options.Mode == TMode::Show)
        && options.Folders.isEmpty())
        return Translate("No mail folder given.");
    // --undo with no folder at all is allowed; Undo then takes the last recovery of any folder.
    if (options.Mode == TMode::Undo && options.Folders.size() > 1)
        return Translate("--undo undoes the last recovery of one mail folder; give at most one.");
    // The message names one of the options present, checked in the order --only, --json, --unread,
    // --yes.
    if (options.Mode == TMode::Undo && (options.HasOnly || options.Json || options.Unread || options.Yes))
        return SafeFormat(Translate("Option %s goes only with %s."),
                          options.HasOnly ? QStringLiteral("--only")
                          : options.Json  ? QStringLiteral("--json")
                          : options.Unread ? QStringLiteral("--unread")
                                           : QStringLiteral("--yes"),
                          options.Json ? QStringLiteral("--list-deleted") : QStringLiteral("--recover"));
    if (options.Mode == TMode::Show && options.Folders.size() != 1)
        return Translate("--show shows a mail of one mail folder; give exactly one.");
    if (options.Mode == TMode::ListProfiles && !options.Folders.isEmpty())
        return SafeFormat(Translate("Unexpected argument \"%s\"."), options.Folders.first());
    // With no mode, any folder or mode-bound option is an error; only --thunderbird and the
    // classic start-up options may stand alone, which is the command for opening the window.
    if (options.Mode == TMode::None && (options.Unread || options.Yes || options.Json || options.HasOnly
                                        || options.LostOnly || !options.Profile.isEmpty()
                                        || !options.Folders.isEmpty()))
        return Translate(
            "Say what to do: --list-profiles, --scan, --list-deleted, --show, --recover, --export or --undo.");
    if (options.Json && options.Mode != TMode::ListDeleted)
        return SafeFormat(Translate("Option %s goes only with %s."), QStringLiteral("--json"),
                          QStringLiteral("--list-deleted"));
    if (options.HasOnly && options.Mode != TMode::Recover && options.Mode != TMode::Export)
        return SafeFormat(Translate("Option %s goes only with %s."), QStringLiteral("--only"),
                          QStringLiteral("--recover, --export"));
    if (options.Mode == TMode::Show && (options.HasOnly || options.Json))
        return SafeFormat(Translate("Option %s goes only with %s."),
                          options.HasOnly ? QStringLiteral("--only") : QStringLiteral("--json"),
                          options.HasOnly ? QStringLiteral("--recover, --export") : QStringLiteral("--list-deleted"));
    if ((options.Unread || options.Yes) && (options.Mode == TMode::Export || options.Mode == TMode::Show))
        return SafeFormat(Translate("Option %s goes only with %s."),
                          options.Unread ? QStringLiteral("--unread") : QStringLiteral("--yes"), QStringLiteral("--recover"));
    if (options.LostOnly && options.Mode != TMode::Recover)
        return SafeFormat(Translate("Option %s goes only with %s."), QStringLiteral("--lost-only"),
                          QStringLiteral("--recover"));
    if (!options.Profile.isEmpty()
        && (options.Mode == TMode::ListProfiles || options.Mode == TMode::Export || options.Mode == TMode::Show
            || options.Mode == TMode::Undo))
        return SafeFormat(Translate("Option %s goes only with %s."), QStringLiteral("--profile"),
                          QStringLiteral("--scan, --list-deleted, --recover"));
    // Comes after the mode checks, so here --only is known to go with --recover or --export; its
    // mail numbers belong to a single folder.
    if (options.HasOnly && options.Folders.size() != 1)
        return Translate("--only chooses mails of one mail folder; give exactly one.");
    return {};
}

// arguments[0], the program itself, is skipped because the loop starts at 1.
TOptions ParseArguments(const QStringList &arguments)
{
    TOptions options;
    // Naming the same mode twice is accepted. A second, different mode records the error, but Mode
    // still takes the last mode given.
    const auto setMode = [&](TMode mode) {
        if (options.Mode != TMode::None && options.Mode != mode && options.Error.isEmpty())
            options.Error = Translate(
                "Only one of --list-profiles, --scan, --list-deleted, --show, --recover, --export and --undo may be "
                "given.");
        options.Mode = mode;
    };
    bool positionalOnly = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // Anything not starting with "--" and not a classic option is a folder (a single-dash word
        // such as "-x" too); after "--" every argument is a folder, even "--help".
        if (positionalOnly || (!arg.startsWith(QStringLiteral("--")) && !IsClassicOption(arg))) {
            options.Folders.append(arg);
        } else if (arg == QStringLiteral("--")) {
            positionalOnly = true;
        } else if (IsClassicOption(arg)) {
            continue; // -lang:, -ini:, -portable: taken at start-up
        } else if (arg == QStringLiteral("--help")) {
            options.Mode = TMode::Help;
            return options;
        } else if (arg == QStringLiteral("--version")) {
            options.Mode = TMode::Version;
            return options;
        } else if (arg == QStringLiteral("--list-profiles")) {
            setMode(TMode::ListProfiles);
        } else if (arg == QStringLiteral("--scan")) {
            setMode(TMode::Scan);
        } else if (arg == QStringLiteral("--list-deleted")) {
            setMode(TMode::ListDeleted);
        } else if (arg == QStringLiteral("--recover")) {
            setMode(TMode::Recover);
        } else if (arg == QStringLiteral("--undo")) {
            setMode(TMode::Undo);
        } else if (IsOption(arg, QStringLiteral("--show"))) {
            setMode(TMode::Show);
            TakeValue(arguments, i, QStringLiteral("--show"), options.ShowNumber, options.Error);
        } else if (IsOption(arg, QStringLiteral("--export"))) {
            setMode(TMode::Export);
            TakeValue(arguments, i, QStringLiteral("--export"), options.ExportFolder, options.Error);
        } else if (arg == QStringLiteral("--unread")) {
            options.Unread = true;
        } else if (arg == QStringLiteral("--yes")) {
            options.Yes = true;
        } else if (arg == QStringLiteral("--json")) {
            options.Json = true;
        } else if (IsOption(arg, QStringLiteral("--only"))) {
            options.HasOnly = true;
            TakeValue(arguments, i, QStringLiteral("--only"), options.Only, options.Error);
        } else if (arg == QStringLiteral("--lost-only")) {
            options.LostOnly = true;
        } else if (IsOption(arg, QStringLiteral("--profile"))) {
            TakeValue(arguments, i, QStringLiteral("--profile"), options.Profile, options.Error);
        } else if (IsOption(arg, QStringLiteral("--thunderbird"))) {
            TakeValue(arguments, i, QStringLiteral("--thunderbird"), options.Thunderbird, options.Error);
        } else if (options.Error.isEmpty()) {
            options.Error = SafeFormat(Translate("Unknown option \"%s\"."), arg);
        }
    }
    // De-duplicating comes before CheckOptions, so "--show 3 a a" counts as one folder and passes
    // the exactly-one check.
    options.Folders = UniqueFolders(options.Folders);
    if (options.Error.isEmpty())
        options.Error = CheckOptions(options);
    return options;
}

// A message of the program for the terminal: its CR LF line breaks as LF,
// and control characters within its lines (of a folder name) escaped.
QString ForTerminal(const QString &text)
{
    // Only CR LF pairs are split; a lone CR or LF stays within its line and goes to
    // EscapeControlChars with the rest of it.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    for (QString &line : lines)
        line = EscapeControlChars(line);
    return lines.join(u'\n');
}

// The questions of the recovery, asked on the terminal or answered by --yes.
class TTerminalPrompter : public TRecoveryPrompter
{
public:
    // Holds references to io and options, so it must not outlive them; in Recover both live until
    // the end of the function.
    TTerminalPrompter(TCommandLineIo &io, const TOptions &options) : FIo(io), FOptions(options) {}

    // Gives the 0-based index of the chosen button, or -1 for Cancel or end of input. The prompt
    // numbers the buttons from 1, with 0 for Cancel, and asks again until Answer recognises the
    // text. Under --yes it answers 0 without showing anything.
    int Choose(const QString &message, const QStringList &buttons) override
    {
        if (FOptions.Yes)
            return 0;
        FIo.Err << ForTerminal(message) << '\n';
        QStringList choices;
        for (qsizetype i = 0; i < buttons.size(); ++i)
            choices.append(QString::number(i + 1) + QStringLiteral(" = ") + buttons[i]);
        choices.append(QStringLiteral("0 = ") + Translate("Cancel"));
        for (;;) {
            FIo.Err << choices.join(QStringLiteral(", ")) << QStringLiteral(" [1]: ") << Qt::flush;
            const QString answer = FIo.In.readLine();
            // readLine gives a null string only at the end of the stream. An empty line is a
            // non-null empty string, which Answer takes as the first button.
            if (answer.isNull())
                return -1; // end of input: as a closed dialog
            if (const std::optional<int> chosen = Answer(answer.trimmed(), buttons))
                return *chosen;
        }
    }

    // A warning with a safe answer: --yes takes that answer and still
    // shows the warning.
    int ChooseWithFocus(const QString &message, const QStringList &buttons, int focusButton) override
    {
        if (!FOptions.Yes)
            return Choose(message, buttons);
        // buttons.value gives an empty caption for an index out of range, so the line is still
        // printed.
        FIo.Err << ForTerminal(message) << "\n-> " << buttons.value(focusButton) << '\n';
        return focusButton;
    }

    bool IsThunderbirdRunning(const QString &folderFile) override
    {
        // A check supplied in io replaces the real process check, which otherwise looks at the
        // --thunderbird folder given.
        return FIo.IsThunderbirdRunning ? FIo.IsThunderbirdRunning(folderFile)
                                        : IsThunderbirdRunningFor(folderFile, FOptions.Thunderbird);
    }

    bool MarkUnread() override { return FOptions.Unread; }

    foundation::IProgressMonitor *Monitor() override { return FIo.Monitor; }

    QString CloseThunderbirdMessage() const override
    {
        return Translate("Please close the running Thunderbird application\r\nand then type \"Continue\" ")
               + Translate("to start the recovery!");
    }

private:
    // A typed answer: Enter for the first button, a number (0 = Cancel), a
    // caption, or the first letter of exactly one caption.
    static std::optional<int> Answer(const QString &given, const QStringList &buttons)
    {
        // Examples with buttons {"Recover", "Skip"}: "" gives 0, "2" gives 1, "0" gives -1
        // (Cancel), "3" gives nothing and the question is asked again, "skip" gives 1, "cancel"
        // gives -1, "r" gives 0. With {"Save", "Skip"}, "s" matches two captions and gives
        // nothing.
        if (given.isEmpty())
            return 0;
        QStringList captions = buttons;
        captions.append(Translate("Cancel"));
        // Maps the appended Cancel caption to -1, the same result as typing 0.
        const auto index = [&](qsizetype i) { return i == buttons.size() ? -1 : int(i); };
        bool isNumber = false;
        const int number = given.toInt(&isNumber);
        // A number out of range is refused outright and not tried as a caption; negative numbers
        // are refused as well.
        if (isNumber)
            return number >= 0 && number <= buttons.size() ? std::optional<int>(number - 1) : std::nullopt;
        for (qsizetype i = 0; i < captions.size(); ++i) {
            if (given.compare(captions[i], Qt::CaseInsensitive) == 0)
                return index(i);
        }
        // Only a one-character answer is tried as a first letter; longer prefixes such as "rec"
        // match nothing.
        std::optional<int> byLetter;
        int matches = 0;
        for (qsizetype i = 0; i < captions.size(); ++i) {
            if (given.size() == 1 && captions[i].startsWith(given, Qt::CaseInsensitive)) {
                byLetter = index(i);
                ++matches;
            }
        }
        return matches == 1 ? byLetter : std::nullopt;
    }

    TCommandLineIo &FIo;
    const TOptions &FOptions;
};

QString CancelledText()
{
    return Translate("Cancelled by the user.");
}

// One tab-separated row: "* " marks the default profile. The list name is added in brackets only
// when the shown name differs from it by more than letter case, e.g. "Work (abc)". Every field
// comes from profiles.ini and is escaped.
QString ProfileLine(const TProfileList &list, int i)
{
    const QString name = list.Name(i);
    QString shown = list.GetProfileName(name);
    if (shown.compare(name, Qt::CaseInsensitive) != 0)
        shown += QStringLiteral(" (") + name + QLatin1Char(')');
    return (list.Profile(i).Default ? QStringLiteral("* ") : QStringLiteral("  ")) + EscapeControlChars(shown)
           + QLatin1Char('\t') + EscapeControlChars(list.GetPathName(name)) + QLatin1Char('\t')
           + EscapeControlChars(list.GetFullPath(name));
}

// Fails with ExitFailed and the not-found text when no profile list can be loaded; otherwise a
// header row, one row per profile and the other installations.
int ListProfiles(const TOptions &options, TCommandLineIo &io)
{
    TThunderbirdFiles files(FindThunderbirdFolder(options.Thunderbird));
    TProfileList list;
    if (!LoadProfiles(list, files)) {
        io.Err << ForTerminal(NoProfilesFoundText(options.Thunderbird)) << '\n';
        return ExitFailed;
    }
    io.Out << QStringLiteral("  ") << Translate("Profile") << '\t' << Translate("Path") << '\t'
           << Translate("Folder") << '\n';
    for (int i = 0; i < list.Count(); ++i)
        io.Out << ProfileLine(list, i) << '\n';
    if (options.Thunderbird.isEmpty()) {
        // Installations side by side (classic, snap, flatpak): the one whose
        // profile list was written last is read, the others are named.
        const QStringList others = ThunderbirdFoldersWithProfiles().mid(1);
        if (!others.isEmpty())
            io.Out << '\n' << Translate("Other Thunderbird folders, not in use (--thunderbird DIR reads one):") << '\n';
        for (const QString &folder : others)
            io.Out << QStringLiteral("  ") << EscapeControlChars(QDir::toNativeSeparators(folder)) << '\n';
    }
    return ExitOk;
}

// Runs one step per folder; an error of one folder is reported and the next
// one goes on. Returns the exit code.
template <class Step>
int ForEachFolder(const QStringList &folders, TCommandLineIo &io, Step step)
{
    // step gets the folder as typed and its absolute path. Cancelling ends the loop with
    // ExitCancelled. A selection error leaves for the caller (Export catches it). Any other
    // std::exception is printed and marks the run failed while the next folder goes on. Output is
    // flushed after each folder, so finished folders show before slow later ones.
    int result = ExitOk;
    for (const QString &folder : folders) {
        try {
            step(folder, QFileInfo(folder).absoluteFilePath());
        } catch (const foundation::ECancelled &) {
            io.Err << CancelledText() << '\n';
            return ExitCancelled;
        } catch (const EMailSelectionError &) {
            throw; // bad usage: ends the run
        } catch (const std::exception &e) {
            io.Err << foundation::ErrorMessageOf(e) << '\n';
            result = ExitFailed;
        }
        io.Out << Qt::flush;
    }
    return result;
}

// The profile folder a command works on: --profile NAME, else the default
// profile of the Thunderbird folder in use. Empty, with error set, when there
// is none.
QString ChosenProfileFolder(const TOptions &options, QString &error)
{
    // The error is returned already formatted for the terminal; callers only print it.
    TThunderbirdFiles files(FindThunderbirdFolder(options.Thunderbird));
    TProfileList list;
    if (!LoadProfiles(list, files)) {
        error = ForTerminal(NoProfilesFoundText(options.Thunderbird));
        return {};
    }
    const QString name = options.Profile.isEmpty() ? list.DefaultProfile() : options.Profile;
    const int index = list.IndexOf(name);
    if (index < 0) {
        error = SafeFormat(Translate("There is no Thunderbird profile \"%s\"; --list-profiles shows them."),
                           EscapeControlChars(name));
        return {};
    }
    // The path is looked up with the list's own spelling of the name, not the --profile text as
    // typed.
    return list.GetFullPath(list.Name(index));
}

// The folders of every profile of the Thunderbird folder in use (or only of
// --profile NAME).
QStringList KnownProfileFolders(const TOptions &options)
{
    // A list that fails to load gives no folders, so TCopySearch then treats every path as lying
    // outside any profile. --profile is compared without regard to letter case, and an unknown
    // name also gives no folders.
    TThunderbirdFiles files(FindThunderbirdFolder(options.Thunderbird));
    TProfileList list;
    QStringList folders;
    if (!LoadProfiles(list, files))
        return folders;
    for (int i = 0; i < list.Count(); ++i) {
        if (options.Profile.isEmpty() || list.Name(i).compare(options.Profile, Qt::CaseInsensitive) == 0)
            folders.append(list.Profile(i).FullPath);
    }
    return folders;
}

// Which deleted mails of the folders of a command still exist: one scan per
// profile that holds one of the folders, over all folders of that profile;
// a folder outside every profile is searched alone.
class TCopySearch
{
public:
    // The whole profile at profileFolder.
    TCopySearch(const QString &profileFolder, TCommandLineIo &io)
    {
        // The scan runs inside the constructor; callers wrap the construction and catch ECancelled
        // there.
        AddGroup(profileFolder, ProfileMailFolders(profileFolder), io);
    }

    // The given folder files (absolute paths).
    TCopySearch(const QStringList &paths, const TOptions &options, TCommandLineIo &io)
    {
        // Each profile is scanned at most once (tracked in used). Its group is made at the first
        // given path that lies in it, with every other given path of that profile added to it.
        const QStringList profiles = KnownProfileFolders(options);
        QStringList used;
        for (const QString &path : paths) {
            const auto holder = std::find_if(profiles.begin(), profiles.end(),
                                             [&](const QString &profile) { return IsFolderOfProfile(path, profile); });
            if (holder == profiles.end()) {
                io.Err << SafeFormat(Translate("The mail folder \"%s\" lies in no Thunderbird profile; its deleted "
                                               "mails are compared with its own mails only."),
                                     EscapeControlChars(path))
                       << '\n';
                AddGroup(QString(), {path}, io);
            } else if (!used.contains(*holder)) {
                used.append(*holder);
                QStringList folders = ProfileMailFolders(*holder);
                // A folder file the discovery does not list (a name with a
                // dot and no index) is searched with its profile all the same.
                for (const QString &given : paths) {
                    if (IsFolderOfProfile(given, *holder) && !ContainsFolder(folders, given))
                        folders.append(given);
                }
                AddGroup(*holder, folders, io);
            }
        }
    }

    // The scan that holds path and its index there; nullptr when none.
    const TProfileScan *Find(const QString &path, int &folder, QString &profileFolder) const
    {
        for (const TGroup &group : FGroups) {
            // Groups are searched in the order they were added. folder is set on every attempt, so
            // it is only meaningful when a scan is returned.
            folder = group.Scan->IndexOfFolder(path);
            if (folder >= 0) {
                profileFolder = group.ProfileFolder;
                return group.Scan.get();
            }
        }
        return nullptr;
    }

    // Needs at least one group. The single-profile constructor always adds exactly one, which is
    // how ScanProfile and ListDeleted use it.
    const TProfileScan &First() const { return *FGroups.front().Scan; }

private:
    struct TGroup
    {
        QString ProfileFolder;
        std::unique_ptr<TProfileScan> Scan;
    };

    static bool ContainsFolder(const QStringList &folders, const QString &path)
    {
        // Compares canonical paths, so two spellings of one existing file count as the same
        // folder.
        const QString wanted = QFileInfo(path).canonicalFilePath();
        return std::any_of(folders.begin(), folders.end(),
                           [&](const QString &folder) { return QFileInfo(folder).canonicalFilePath() == wanted; });
    }

    void AddGroup(const QString &profileFolder, const QStringList &folders, TCommandLineIo &io)
    {
        // Scanning when the group is added means the whole search is done before any folder's
        // output is written.
        auto scan = std::make_unique<TProfileScan>(folders);
        scan->Run(io.Monitor);
        FGroups.push_back({profileFolder, std::move(scan)});
    }

    std::vector<TGroup> FGroups;
};

// The folders that hold a copy of a deleted mail, as shown.
QStringList CopyFolderNames(const TProfileScan &scan, const QString &profileFolder, int folder, qint64 number)
{
    QStringList names;
    // Names are shown relative to profileFolder, which is empty for a folder outside every
    // profile.
    for (const int holder : scan.CopyFolders(folder, number))
        names.append(FolderDisplayName(scan.Folder(holder).Path, profileFolder));
    return names;
}

// One line per folder of the profile with deleted mails, and the total.
int ScanProfile(const TOptions &options, TCommandLineIo &io)
{
    // Folder errors are printed and make the result ExitFailed while the other folders go on;
    // folders without deleted mails print nothing; the summary line is always printed.
    QString error;
    const QString profileFolder = ChosenProfileFolder(options, error);
    if (profileFolder.isEmpty()) {
        io.Err << error << '\n';
        return ExitFailed;
    }
    try {
        const TCopySearch search(profileFolder, io);
        const TProfileScan &scan = search.First();
        int result = ExitOk;
        for (int i = 0; i < scan.FolderCount(); ++i) {
            const TFolderTally &tally = scan.Folder(i);
            if (!tally.Error.isEmpty()) {
                io.Err << EscapeControlChars(tally.Error) << '\n';
                result = ExitFailed;
                continue;
            }
            if (tally.Deleted == 0)
                continue;
            // The whole line is escaped because the folder's name may hold control characters.
            QString line = SafeFormat(Translate("Mailfolder: \"%s\""), FolderDisplayName(tally.Path, profileFolder))
                           + QStringLiteral(" - ") + FoundCountText(tally.Deleted);
            if (tally.Copies > 0)
                line += QStringLiteral(", ") + CopiesText(tally.Copies);
            io.Out << EscapeControlChars(line) << '\n';
        }
        io.Out << ProfileSummaryText(scan) << '\n';
        return result;
    } catch (const foundation::ECancelled &) {
        io.Err << CancelledText() << '\n';
        return ExitCancelled;
    }
}

int Scan(const TOptions &options, TCommandLineIo &io)
{
    if (options.Folders.isEmpty())
        return ScanProfile(options, io);
    // With folders named, each is only counted; no profile scan and no copy search are made.
    return ForEachFolder(options.Folders, io, [&](const QString &, const QString &path) {
        const TScanResult scan = ScanMailFolder(path, io.Monitor);
        io.Out << EscapeControlChars(FolderHeading(path)) << '\n' << FoundCountText(scan.DeletedCount()) << '\n';
    });
}

QJsonObject MailAsJson(const TDeletedMail &mail, const TMailSummary *summary)
{
    QJsonObject object;
    object.insert(QStringLiteral("number"), mail.Number);
    object.insert(QStringLiteral("offset"), mail.SeparatorOffset);
    // date is JSON null without a summary or with an invalid date, while from and subject become
    // empty strings then.
    object.insert(QStringLiteral("date"), summary && summary->Date.isValid()
                                              ? QJsonValue(summary->Date.toString(Qt::ISODate))
                                              : QJsonValue());
    object.insert(QStringLiteral("from"), summary ? summary->From : QString());
    object.insert(QStringLiteral("subject"), summary ? summary->Subject : QString());
    object.insert(QStringLiteral("size"), mail.Size);
    object.insert(QStringLiteral("status"), StatusValueText(mail.Status));
    return object;
}

// A JSON string literal of text.
QString JsonString(const QString &text)
{
    // Encodes through a one-element compact array and strips its brackets, so the escaping is
    // QJsonDocument's. Example: a"b becomes ["a\"b"], and then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Prints the deleted mails of the folders as the scan finds them, so that
// memory does not grow with their number: a tab-separated table per folder,
// or one JSON document (an array, or with several folders an object that
// maps each folder to its array) with one mail object per line.
class TDeletedMailPrinter final : public IDeletedMailSink
{
public:
    using TCopiesOf = std::function<QStringList(qint64 number)>;

    // Used once per command: per folder BeginFolder, any number of DeletedMail calls, then
    // EndFolder, and Finish once at the end. FStarted tells whether any folder part was written
    // yet and picks the separators.
    TDeletedMailPrinter(bool json, bool several, QTextStream &out) : FJson(json), FSeveral(several), FOut(out) {}

    // folder: the JSON key; heading: the line above the folder's table;
    // copiesOf: the folders that hold a copy of a mail.
    void BeginFolder(const QString &folder, const QString &heading, TCopiesOf copiesOf)
    {
        // FFolderOpen is reset, so the folder's heading or JSON key is written only by the first
        // mail or by EndFolder(true).
        FFolder = folder;
        FHeading = heading;
        FCopiesOf = std::move(copiesOf);
        FMailsOfFolder = 0;
        FFolderOpen = false;
    }
    void DeletedMail(const TDeletedMail &mail, const TMailSummary *summary) override
    {
        // Opening lazily means a folder whose scan fails before its first mail leaves no part in
        // the output at all.
        OpenFolder();
        const QStringList copies = FCopiesOf ? FCopiesOf(mail.Number) : QStringList();
        if (FJson) {
            QJsonObject object = MailAsJson(mail, summary);
            object.insert(QStringLiteral("copies"), QJsonArray::fromStringList(copies));
            // One mail object per line, a comma before all but the first. For one folder with two
            // mails: "[", then each object on its own line indented by four spaces, then "]".
            FOut << (FMailsOfFolder ? ",\n" : "\n") << Indent() << "    "
                 << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        } else {
            const QString date =
                summary && summary->Date.isValid() ? summary->Date.toString(Qt::ISODate) : QString();
            FOut << mail.Number << '\t' << date << '\t' << EscapeControlChars(summary ? summary->From : QString())
                 << '\t' << EscapeControlChars(summary ? summary->Subject : QString()) << '\t' << mail.Size
                 << '\t' << EscapeControlChars(copies.join(QStringLiteral(", "))) << '\n';
        }
        ++FMailsOfFolder;
    }
    // The folder was scanned to its end, or its scan failed after some of
    // its mails were printed: either way its part is closed.
    void EndFolder(bool scanned)
    {
        // A folder scanned to its end without mails still gets its part: "[]" in JSON, the header
        // row in table form.
        if (scanned)
            OpenFolder();
        if (!FFolderOpen)
            return;
        if (FJson)
            FOut << (FMailsOfFolder ? QStringLiteral("\n") + Indent() : QString()) << ']';
        FFolderOpen = false;
    }
    void Finish()
    {
        if (!FJson)
            return;
        // Final forms: one folder with nothing printed gives "[]", several folders with none give
        // "{}", and otherwise the object is closed with "}" on its own line; a newline always ends
        // the output.
        if (!FSeveral && !FStarted)
            FOut << "[]";
        if (FSeveral)
            FOut << (FStarted ? "\n}" : "{}");
        FOut << '\n';
    }

private:
    // Arrays nested in the per-folder object are indented one level.
    QString Indent() const { return FSeveral ? QStringLiteral("    ") : QString(); }
    void OpenFolder()
    {
        if (FFolderOpen)
            return;
        if (FJson) {
            if (FSeveral)
                FOut << (FStarted ? ",\n" : "{\n") << "    " << JsonString(FFolder) << ": ";
            FOut << '[';
        } else {
            // With several folders, each table has its heading above it and a blank line between
            // tables.
            if (FSeveral)
                FOut << (FStarted ? QStringLiteral("\n") : QString()) << EscapeControlChars(FHeading) << '\n';
            FOut << Translate("Number") << '\t' << Translate("Date") << '\t' << Translate("From") << '\t'
                 << Translate("Subject") << '\t' << Translate("Size") << '\t' << Translate("Copies in") << '\n';
        }
        FStarted = true;
        FFolderOpen = true;
    }

    const bool FJson;
    const bool FSeveral;
    QTextStream &FOut;
    QString FFolder;
    QString FHeading;
    TCopiesOf FCopiesOf;
    qint64 FMailsOfFolder = 0;
    bool FFolderOpen = false;
    bool FStarted = false;
};

// Lists the deleted mails of folders, each with the folders that hold a
// copy of it: the given folders, or without any every folder of the profile
// that has deleted mails.
int ListDeleted(const TOptions &options, TCommandLineIo &io)
{
    // Without folders the folder list comes from the profile scan. several is then true even for
    // one folder, so the JSON is always an object keyed by folder path in that case.
    const bool wholeProfile = options.Folders.isEmpty();
    QString profileFolder;
    if (wholeProfile) {
        QString error;
        profileFolder = ChosenProfileFolder(options, error);
        if (profileFolder.isEmpty()) {
            io.Err << error << '\n';
            return ExitFailed;
        }
    }
    std::unique_ptr<TCopySearch> search;
    QStringList folders = options.Folders;
    try {
        if (wholeProfile) {
            // The copy search is complete before printing starts, so every row can name its
            // copies; a cancel here ends the command before any output.
            search = std::make_unique<TCopySearch>(profileFolder, io);
            folders.clear();
            const TProfileScan &scan = search->First();
            for (int i = 0; i < scan.FolderCount(); ++i) {
                // Unreadable folders are listed too, so that their error is told.
                if (scan.Folder(i).Deleted > 0 || !scan.Folder(i).Error.isEmpty())
                    folders.append(scan.Folder(i).Path);
            }
        } else {
            QStringList paths;
            for (const QString &folder : folders)
                paths.append(QFileInfo(folder).absoluteFilePath());
            search = std::make_unique<TCopySearch>(paths, options, io);
        }
    } catch (const foundation::ECancelled &) {
        io.Err << CancelledText() << '\n';
        return ExitCancelled;
    }
    TDeletedMailPrinter printer(options.Json, wholeProfile || folders.size() > 1, io.Out);
    const int result = ForEachFolder(folders, io, [&](const QString &folder, const QString &path) {
        int index = -1;
        QString holder;
        const TProfileScan *scan = search->Find(path, index, holder);
        const QString heading = wholeProfile
                                    ? SafeFormat(Translate("Mailfolder: \"%s\""), FolderDisplayName(path, holder))
                                    : FolderHeading(path);
        // The function captures scan, holder and index by reference; they live only during this
        // step, and the printer calls it only from DeletedMail during this folder's scan.
        printer.BeginFolder(folder, heading, [&](qint64 number) {
            return scan ? CopyFolderNames(*scan, holder, index, number) : QStringList();
        });
        try {
            // Closing the folder's part before the error goes on to ForEachFolder keeps the JSON
            // on the output stream well formed while the error goes to the error stream and the
            // next folder is listed.
            ScanMailFolder(path, printer, io.Monitor, TScanDetail::Summaries);
        } catch (...) {
            printer.EndFolder(false);
            throw;
        }
        printer.EndFolder(true);
    });
    printer.Finish();
    // The summary goes only with the table form, since text after the JSON document would spoil
    // it.
    if (wholeProfile && !options.Json)
        io.Out << (folders.isEmpty() ? QString() : QStringLiteral("\n")) << ProfileSummaryText(search->First())
               << '\n';
    return result;
}

// The --only list, or all mails; nothing (with the error written) for a
// list that cannot be read.
std::optional<TMailSelection> SelectionOf(const TOptions &options, TCommandLineIo &io)
{
    if (!options.HasOnly)
        return TMailSelection::All();
    QString error;
    // An unreadable list is reported here, and Recover and Export then stop with ExitUsage.
    std::optional<TMailSelection> parsed = TMailSelection::Parse(options.Only, &error);
    if (!parsed)
        io.Err << error << '\n';
    return parsed;
}

// Narrows selection to the lost mails of the folder at path. False when
// nothing is left to recover (said on the terminal). Raises
// EMailFolderChanged when the folder changed since the profile was scanned
// (the mail numbers of that scan may no longer be the folder's).
bool LostOnlySelection(const TCopySearch &search, const QString &path, TMailSelection &selection, TCommandLineIo &io)
{
    // Returns true with selection unchanged when the folder is in no scan or could not be read
    // there.
    int index = -1;
    QString profileFolder;
    const TProfileScan *scan = search.Find(path, index, profileFolder);
    if (!scan || !scan->Folder(index).Error.isEmpty()) {
        // The recovery's own scan says why the folder cannot be read.
        return true;
    }
    const TFolderTally &tally = scan->Folder(index);
    // The mail numbers of the scan fit the folder only while it is the same file as when scanned.
    if (!(FileIdentityOf(path) == tally.Identity))
        ThrowChangedBeforeRecovery(path);
    if (tally.Deleted > 0 && tally.Lost() == 0) {
        io.Out << EscapeControlChars(FolderHeading(path)) << QStringLiteral(" - ")
               << SafeFormat(Translate("all %u deleted mails still exist in another folder; none was recovered"),
                             int(qMin(tally.Deleted, qint64(std::numeric_limits<int>::max()))))
               << '\n';
        return false;
    }
    // A folder without deleted mails also reaches this point and goes on with the narrowed
    // selection.
    selection = selection.Intersected(scan->LostMails(index));
    return true;
}

int Recover(const TOptions &options, TCommandLineIo &io)
{
    // Refused before any scan: without a terminal the questions could not be answered.
    if (!options.Yes && !io.Interactive) {
        io.Err << Translate("--recover asks its questions on a terminal. Without one, give --yes to answer "
                            "every question with its first button.")
               << '\n';
        return ExitUsage;
    }
    const std::optional<TMailSelection> parsed = SelectionOf(options, io);
    if (!parsed)
        return ExitUsage;
    const TMailSelection &selection = *parsed;
    QStringList paths;
    for (const QString &folder : options.Folders)
        paths.append(QFileInfo(folder).absoluteFilePath());
    // With --lost-only the mails that still exist elsewhere in the profile
    // are left deleted: recovering them would make duplicates.
    std::unique_ptr<TCopySearch> search;
    // One search for all paths, made before any folder is recovered; LostOnlySelection's identity
    // check guards each folder against changes since then.
    if (options.LostOnly) {
        try {
            search = std::make_unique<TCopySearch>(paths, options, io);
        } catch (const foundation::ECancelled &) {
            io.Err << CancelledText() << '\n';
            return ExitCancelled;
        }
    }
    TTerminalPrompter prompter(io, options);
    // Unlike ForEachFolder, any error here ends the whole run, so the folders after a failed one
    // are left as they are; Skipped alone moves on.
    for (const QString &path : paths) {
        try {
            // A fresh copy per folder, so narrowing for one folder does not carry over to the
            // next.
            TMailSelection chosen = selection;
            if (search && !LostOnlySelection(*search, path, chosen, io))
                continue;
            const TRecoveryResult result = RecoverFolderFile(path, prompter, chosen);
            switch (result.Outcome) {
            case TRecoveryOutcome::Recovered:
                io.Out << EscapeControlChars(RecoveredMessageLine(path, result.Count, result.Found)) << '\n';
                break;
            case TRecoveryOutcome::NothingFound:
                io.Out << EscapeControlChars(FolderHeading(path)) << '\n' << FoundCountText(0) << '\n';
                break;
            case TRecoveryOutcome::Skipped:
                break;
            case TRecoveryOutcome::Cancelled:
                io.Err << CancelledText() << '\n';
                return ExitCancelled;
            case TRecoveryOutcome::ThunderbirdRuns:
                io.Err << ThunderbirdStillRunningText() << '\n';
                return ExitFailed;
            }
        } catch (const EMailSelectionError &e) {
            io.Err << e.Message() << '\n';
            return ExitUsage;
        } catch (const std::exception &e) {
            io.Err << foundation::ErrorMessageOf(e) << '\n';
            return ExitFailed;
        }
        io.Out << Qt::flush;
    }
    return ExitOk;
}

// Saves the deleted mails as files; the folders are only read, so neither
// Thunderbird's state nor its lock matters.
int Export(const TOptions &options, TCommandLineIo &io)
{
    const std::optional<TMailSelection> selection = SelectionOf(options, io);
    if (!selection)
        return ExitUsage;
    try {
        // A selection error escapes ForEachFolder and is caught below, which stops the remaining
        // folders with ExitUsage.
        return ForEachFolder(options.Folders, io, [&](const QString &, const QString &path) {
            const TScanResult scan = ScanMailFolder(path, io.Monitor, TScanDetail::Summaries);
            const TExportResult result = ExportMails(scan, *selection, options.ExportFolder, io.Monitor);
            io.Out << FolderHeading(path) << QStringLiteral(" - ")
                   << SavedCountText(result.Files.size(), QDir::toNativeSeparators(result.TargetFolder)) << '\n';
        });
    } catch (const EMailSelectionError &e) {
        io.Err << e.Message() << '\n';
        return ExitUsage;
    }
}

// Prints one deleted mail as the window's preview shows it; the folder is
// only read.
int Show(const TOptions &options, TCommandLineIo &io)
{
    QString error;
    // The number is read with the --only list syntax; a list that parses but names more than one
    // mail, such as "2-3", gets its own message.
    const std::optional<TMailSelection> number = TMailSelection::Parse(options.ShowNumber, &error);
    if (!number || number->ChosenNumbers().size() != 1) {
        io.Err << (number ? SafeFormat(Translate("--show takes one mail number, not \"%s\"."), options.ShowNumber)
                          : error)
               << '\n';
        return ExitUsage;
    }
    const QString path = QFileInfo(options.Folders.first()).absoluteFilePath();
    try {
        const TScanResult scan = ScanMailFolder(path, io.Monitor);
        io.Out << MailPreviewText(ReadMailPreview(scan, number->ChosenNumbers().front()));
        return ExitOk;
    } catch (const EMailSelectionError &e) {
        io.Err << e.Message() << '\n';
        return ExitUsage;
    } catch (const foundation::ECancelled &) {
        io.Err << CancelledText() << '\n';
        return ExitCancelled;
    } catch (const std::exception &e) {
        io.Err << foundation::ErrorMessageOf(e) << '\n';
        return ExitFailed;
    }
}

// Puts back the digits of the last recovery (of the folder, when one is
// given); never while Thunderbird runs.
int Undo(const TOptions &options, TCommandLineIo &io)
{
    // An empty folder means the last recovery of any folder.
    const QString folder = options.Folders.isEmpty() ? QString() : QFileInfo(options.Folders.first()).absoluteFilePath();
    const std::vector<TRecoveryJournal> journals = ReadJournals(folder);
    // Thunderbird is checked for the folder of the first journal read; with no journal, for the
    // given folder, which may be empty.
    const QString target = journals.empty() ? folder : journals.front().Folder;
    const bool running =
        io.IsThunderbirdRunning ? io.IsThunderbirdRunning(target) : IsThunderbirdRunningFor(target);
    // The check comes before anything is changed, so a running Thunderbird leaves the folder
    // untouched.
    if (running) {
        io.Err << Translate("Thunderbird is still running - ") << Translate("undo aborted!") << '\n';
        return ExitFailed;
    }
    try {
        const TUndoResult result = UndoLastRecovery(folder);
        io.Out << FolderHeading(result.Folder) << QStringLiteral(" - ") << UndoneCountText(result.Restored) << '\n';
        return ExitOk;
    } catch (const std::exception &e) {
        io.Err << foundation::ErrorMessageOf(e) << '\n';
        return ExitFailed;
    }
}

} // namespace

QString CommandLineUsage()
{
    return Translate("Usage:\n"
                     "  mailmend [--thunderbird DIR]             open the window\n"
                     "  mailmend --list-profiles [--thunderbird DIR]\n"
                     "                                           list Thunderbird's profiles (* = default) and\n"
                     "                                           other Thunderbird folders\n"
                     "  mailmend --scan [FOLDER...] [--profile NAME]\n"
                     "                                           count the deleted mails of mail folder files;\n"
                     "                                           without FOLDER of every folder of the default\n"
                     "                                           profile (or of profile NAME), with a total\n"
                     "  mailmend --list-deleted [FOLDER...] [--json] [--profile NAME]\n"
                     "                                           list the deleted mails: number, date, sender,\n"
                     "                                           subject, size and the folders that still hold\n"
                     "                                           a copy, or as JSON; without FOLDER those of\n"
                     "                                           every folder of the profile\n"
                     "  mailmend --recover [--unread] [--yes] [--only LIST] [--lost-only] FOLDER...\n"
                     "                                           recover the deleted mails; --unread marks them\n"
                     "                                           as unread, --yes answers every question with\n"
                     "                                           its first button, --only recovers only the\n"
                     "                                           mails of LIST (numbers of --list-deleted such\n"
                     "                                           as 2,5-7; one folder), --lost-only leaves\n"
                     "                                           deleted the mails that still exist in another\n"
                     "                                           folder of the profile\n"
                     "  mailmend --show N FOLDER                 show deleted mail N (a number of --list-deleted):\n"
                     "                                           sender, recipients, date, subject, its text and\n"
                     "                                           its attachments\n"
                     "  mailmend --export DIR [--only LIST] FOLDER...\n"
                     "                                           save the deleted mails (or those of LIST) as\n"
                     "                                           .eml files in DIR, without changing the folders\n"
                     "  mailmend --undo [FOLDER]                 undo the last recovery (of FOLDER): put its\n"
                     "                                           digits back and remove the index file again\n"
                     "Mail numbers are places among all mails of a folder; they stay when others are recovered.\n"
                     "Common options: --thunderbird DIR, --help, --version, -lang:CODE, -ini:PATH, -portable\n"
                     "Exit status: 0 done, 1 error or Thunderbird still running, 2 bad usage, 3 cancelled\n");
}

// Parses the whole command line and gives the value even when it holds errors; arguments after
// --help or --version are not read, so the value is empty then.
QString ThunderbirdFolderOption(const QStringList &arguments)
{
    return ParseArguments(arguments).Thunderbird;
}

// Also true for a command line with errors, so RunCommandLine gets to print the error with the
// usage.
bool HasCommandLineMode(const QStringList &arguments)
{
    const TOptions options = ParseArguments(arguments);
    return !options.Error.isEmpty() || options.Mode != TMode::None;
}

int RunCommandLine(const QStringList &arguments, TCommandLineIo &io)
{
    const TOptions options = ParseArguments(arguments);
    // Stays NoCommandLineMode only when there is no error and no mode.
    int result = NoCommandLineMode;
    if (!options.Error.isEmpty()) {
        io.Err << options.Error << '\n' << CommandLineUsage();
        result = ExitUsage;
    } else {
        switch (options.Mode) {
        case TMode::None:
            break;
        case TMode::Help:
            io.Out << CommandLineUsage();
            result = ExitOk;
            break;
        case TMode::Version:
            // MP_VERSION is a macro supplied to the build.
            io.Out << QStringLiteral("mailmend ") << QStringLiteral(MP_VERSION) << '\n';
            result = ExitOk;
            break;
        case TMode::ListProfiles:
            result = ListProfiles(options, io);
            break;
        case TMode::Scan:
            result = Scan(options, io);
            break;
        case TMode::ListDeleted:
            result = ListDeleted(options, io);
            break;
        case TMode::Recover:
            result = Recover(options, io);
            break;
        case TMode::Export:
            result = Export(options, io);
            break;
        case TMode::Show:
            result = Show(options, io);
            break;
        case TMode::Undo:
            result = Undo(options, io);
            break;
        }
    }
    // Both streams are flushed before returning, so every message is out before the caller goes on
    // with the exit code.
    io.Out << Qt::flush;
    io.Err << Qt::flush;
    return result;
}

} // namespace mailmend
