/*
 * Raises the exceptions that the folder file code on every platform reports its failures with.
 * Each one builds a translated message from the path and, where a system error is given, that
 * error number's text, and passes the number on as the exception's code. RefuseUnlessRegularFile
 * looks at the path before anything opens it: a path that cannot be examined becomes an open
 * error, and any other non-regular path becomes a mail folder error.
 */
#include "mailmend/core/MailFileIo.h"

#include "foundation/LangUtils.h"
#include "mailmend/core/MailFolder.h"

namespace mailmend {

using namespace foundation;

namespace MailFileIoDetail {

// With forWriting the message comes from SafeFormat and Translate. Without it the message comes
// from CreateResFmt, with the error number given before the format arguments.
void ThrowOpenError(const QString &path, bool forWriting, int error)
{
    if (forWriting)
        throw EExtFileStreamError(SafeFormat(Translate("Cannot open file \"%s\" for writing. %s"), path,
                                             SystemErrorText(error)),
                                  error);
    throw EExtFileStreamError::CreateResFmt("Cannot open file \"%s\". %s", error, path, SystemErrorText(error));
}

void ThrowNotRegular(const QString &path)
{
    throw EMailFolderError(SafeFormat(Translate("\"%s\" is not a regular file. Only mail folder files can be "
                                                "scanned and recovered."),
                                      path),
                           0);
}

// The error number is read only when PathKindOf reports Missing, which is the one case that fills
// it. A regular file returns normally, so the caller goes on to open it.
void RefuseUnlessRegularFile(const QString &path)
{
    int error = 0;
    const TPathKind kind = PathKindOf(path, &error);
    if (kind == TPathKind::Missing)
        ThrowOpenError(path, false, error);
    if (kind == TPathKind::Other)
        ThrowNotRegular(path);
}

} // namespace MailFileIoDetail

void ThrowFolderReadError(const TFolderFile &file)
{
    // Both the message text and the code come from the file's LastError. Call this only after a
    // read has failed and set that error, or the reason will be stale.
    throw EMailFolderError(SafeFormat(Translate("Cannot read file \"%s\". %s"), file.FileName(),
                                      SystemErrorText(file.LastError())),
                           file.LastError());
}

void ThrowFileWriteError(const QString &path, int error)
{
    throw EExtFileStreamError(SafeFormat(Translate("Cannot write file \"%s\". %s"), path, SystemErrorText(error)),
                              error);
}

// A change found before a recovery has no system error behind it, so the code is 0.
void ThrowChangedBeforeRecovery(const QString &path)
{
    throw EMailFolderChanged(SafeFormat(Translate("The mail folder \"%s\" was changed since it was scanned. "
                                                  "Nothing was written; please recover it again."),
                                        path),
                             0);
}

// This is the same check as the one before a recovery, with 0 as the code, but its text asks for a
// new scan instead of a new recovery.
void ThrowChangedBeforeSaving(const QString &path)
{
    throw EMailFolderChanged(SafeFormat(Translate("The mail folder \"%s\" was changed since it was scanned. "
                                                  "Nothing was saved from it; please scan it again."),
                                        path),
                             0);
}

} // namespace mailmend
