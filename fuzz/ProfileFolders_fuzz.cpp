// A profile's prefs.js and every mail's header block are read from the
// user's files and may hold anything. The prefs.js reader must name only
// existing, absolute directories, each once; the mail key must be the same
// for the same header and never depend on what follows the empty line.
#include "fuzz/FuzzSupport.h"
#include "mailmend/core/profile/CopyIndex.h"
#include "mailmend/core/profile/ProfileFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>

using namespace mailmend;

namespace {

const QTemporaryDir &Profile()
{
    static const QTemporaryDir &dir = NewFuzzFolder({"Mail/Local Folders", "ImapMail/a", "Mail/x"});
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList directories = AccountDirectoriesFromPrefs(bytes, Profile().path());
    QSet<QString> seen;
    for (const QString &directory : directories) {
        Check(QDir::isAbsolutePath(directory) && QFileInfo(directory).isDir());
        Check(!seen.contains(QFileInfo(directory).canonicalFilePath()));
        seen.insert(QFileInfo(directory).canonicalFilePath());
    }
    const TMailKey key = MailKeyOfHeader(bytes);
    Check(key == MailKeyOfHeader(bytes));
    const qsizetype end = bytes.indexOf("\n\n");
    if (end >= 0)
        Check(key == MailKeyOfHeader(bytes.left(end + 2) + "Message-ID: <other@x>\n"));
    return 0;
}
