/*
 * Console versions of the terminal queries and the hidden prompt: echo is switched off through the
 * console mode around ReadStdinLine and put back afterwards, whether the read succeeds or not.
 */
#include "packprobe/core/TerminalInput.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

namespace packprobe {

bool StdinIsTerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}

bool StderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool NamesStandardOutput(const QString &name)
{
    // Names are not compared with standard output here; "-" names it.
    Q_UNUSED(name);
    return false;
}

bool ReadHiddenLine(const QString &prompt, QByteArray &line, qsizetype maxBytes)
{
    if (!StdinIsTerminal())
        return false;
    std::fputws(reinterpret_cast<const wchar_t *>(prompt.utf16()), stderr);
    std::fflush(stderr);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    const bool haveMode = GetConsoleMode(input, &saved) != 0;
    if (haveMode)
        SetConsoleMode(input, saved & ~DWORD(ENABLE_ECHO_INPUT));
    const bool ok = ReadStdinLine(line, maxBytes);
    if (haveMode)
        SetConsoleMode(input, saved);
    // With echo off the Enter key is not shown either, so a line end is written to move past the
    // prompt.
    std::fputs("\n", stderr);
    return ok;
}

} // namespace packprobe
