// Entry point of packprobe: the report on the command line, the window
// otherwise.
#include "packprobe/core/PackprobeCli.h"
#include "packprobe/core/PendingFile.h"
#include "packprobe/core/StopSignal.h"
#include "packprobe/core/TerminalInput.h"
#include "packprobe/core/VerifyCli.h"
#include "packprobe/gui/PackprobeWindow.h"

#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

using namespace foundation;
using namespace packprobe;

namespace {

// Converts every argument, the program name included, with the local 8-bit encoding; main drops
// the first one before parsing.
QStringList ArgumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Passes InitProgram the folder name ending in PathDelim, the configuration file name, the two
// text domains and the full argument list.
void StartProgram(const QStringList &arguments)
{
    InitProgram(QStringLiteral("Vaultkeep6") + PathDelim, QStringLiteral("Vaultkeep.cfg"),
                {QString::fromLatin1(RuntimeTextDomain), QString::fromLatin1(UnitsTextDomain)},
                arguments);
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList arguments = ArgumentList(argc, argv);
    StartProgram(arguments);
    IgnoreBrokenPipes();

    QTextStream out(stdout);
    QTextStream err(stderr);
    TCliOptions options;
    QString error;
    // A parse error prints the message and then the usage text to stderr and exits with ExitUsage.
    // Help and version are answered before any password file is checked.
    if (!ParseCommandLine(arguments.mid(1), options, error)) {
        err << error << '\n' << UsageText();
        err.flush();
        return ExitUsage;
    }
    if (options.Help) {
        out << UsageText();
        return ExitSuccess;
    }
    if (options.Version) {
        out << VersionText();
        return ExitSuccess;
    }
    // A given password file is checked before any work starts; when the option is empty the check
    // is skipped.
    if (!options.PasswordFile.isEmpty() && !CheckPasswordFile(options.PasswordFile, error)) {
        err << error << '\n';
        err.flush();
        return ExitUsage;
    }
    // What a killed save left behind goes first.
    RemoveStalePartFiles();
    // Verify wins when both it and Report are set. Each console mode creates only a
    // QCoreApplication, with no GUI, and returns its runner's exit code.
    if (options.Verify) {
        QCoreApplication app(argc, argv);
        packprobe::TVerifyCommand command;
        command.Paths = options.Paths;
        command.Json = options.Json;
        command.Jobs = options.Jobs;
        // Progress goes to stderr only when stderr is a terminal.
        command.ShowProgress = StderrIsTerminal();
        TConsolePasswordProvider passwords(options.PasswordStdin, options.PasswordFile);
        return packprobe::RunVerifyCommand(command, passwords, packprobe::CatchStopSignals(), out,
                                           err);
    }
    if (options.Report) {
        QCoreApplication app(argc, argv);
        TConsolePasswordProvider passwords(options.PasswordStdin, options.PasswordFile);
        return RunReport(options, passwords, out, err);
    }
    // Only the window needs a display and an application object with a GUI.
    return packprobe::RunPackprobeWindow(argc, argv, options.File);
}
