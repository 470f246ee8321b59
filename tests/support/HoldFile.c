/* Test helper for the Windows tests (hold-file.exe): opens FILE for reading
   and writing without sharing, creating it if needed, says "held" on standard
   output and keeps the file open until its standard input ends. Copied under
   another name (Thunderbird.exe) it stands in for a running program.
   Plain C against the Windows API only, so that a copy runs from any folder. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        fputs("usage: hold-file FILE\n", stderr);
        return 2;
    }
    HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "hold-file: cannot open the file (error %lu)\n", GetLastError());
        return 1;
    }
    fputs("held\n", stdout);
    fflush(stdout);
    while (getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
