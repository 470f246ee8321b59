// Test helper for the Windows tests (scratch-holder.exe): makes Packprobe's
// scratch data (in the temporary folder that TEMP names), writes to it, says
// "ready" on standard output and waits until its standard input ends or it is
// killed. The test then checks what a killed process leaves behind.
#include "packprobe/core/PendingFile.h"

#include <cstdio>

int main()
{
    auto scratch = packprobe::TPendingFile::CreateScratch();
    const QByteArray data(64 * 1024, 'x');
    if (scratch->Device().write(data) != data.size())
        return 1;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
