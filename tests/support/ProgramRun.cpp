/*
 * Runs a program from the test programs' folder as a child process with the fixture's environment,
 * feeds it standard input and keeps its output; UseProgram sets the path that run starts.
 */
#include "support/ProgramRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

void ProgramRunTest::UseProgram(const QString &name)
{
    program = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
#ifdef _WIN32
    program += QStringLiteral(".exe");
#endif
    if (!QFile::exists(program))
        GTEST_SKIP() << name.toStdString() << " is not built";
}

int ProgramRunTest::run(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.setProcessEnvironment(environment);
#ifdef Q_OS_UNIX
    if (childSetup)
        process.setChildProcessModifier(childSetup);
#endif
    process.start(program, arguments);
    process.write(input);
    // Closing the write channel ends the child's standard input, so a program reading until end of
    // input can finish.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    out = process.readAllStandardOutput();
    err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
