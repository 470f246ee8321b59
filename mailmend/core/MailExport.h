#pragma once

#include "foundation/Progress.h"
#include "mailmend/core/MailFolder.h"
#include "mailmend/core/MailSelection.h"

#include <QString>
#include <QStringList>

// Saving deleted mails as .eml files without touching their folder.
//
// The folder file is only read (other programs, Thunderbird included, may
// have it open; it may lie on read-only media). Each file holds the message
// exactly as the folder has it, without the mbox separator line ("From ..."),
// and with the deleted flag cleared in its status line, so that a mail
// imported again is not hidden at once. A mail of a UTF-16 folder is saved
// as UTF-8, the text that mail programs read.
//
// A file is written under a temporary name in the target folder and gets
// its name only once it is complete; an existing file is never replaced
// (the name gets " (2)", " (3)", ... instead).

namespace mailmend {

struct TExportResult
{
    QString TargetFolder;
    QStringList Files; // full paths of the saved files, in the order of the mails
};

// The file name (without folder) a mail is saved under before uniqueness:
// "yyyy-MM-dd HH-mm Subject.eml" from its date and subject, or "Mail N"
// without a subject, made safe for every file system: no / \ : * ? " < > |
// or control characters, no leading dot, no trailing dot or blank, no
// device name of Windows, at most 120 characters.
QString ExportFileName(const TMailSummary *summary, qint64 number);

// Saves the chosen deleted mails of the scan (its summaries, when it has
// them, name the files) into targetFolder, which is created when missing.
// Raises EMailSelectionError for a number the scan does not have,
// EMailFolderChanged when the folder is no longer the scanned one,
// EExtFileStreamError when a file cannot be written (the files saved before
// stay), and foundation::ECancelled between buffers when the monitor asks;
// a file cut short is never left behind.
TExportResult ExportMails(const TScanResult &scan, const TMailSelection &selection, const QString &targetFolder,
                          foundation::IProgressMonitor *monitor = nullptr);

// "1 mail was saved in \"%s\"" / "%u mails were saved in \"%s\"".
QString SavedCountText(qint64 count, const QString &targetFolder);

} // namespace mailmend
