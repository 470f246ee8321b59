#pragma once

#include "mailmend/core/MailFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

// What a deleted mail says, read on demand from its folder without changing
// it: the header fields a reader looks at, the text of the mail and the
// names and sizes of its attachments. The mail is parsed by the mail
// library straight from the folder file, so a mail with a large attachment
// is never held in memory; of its text the first MaxPreviewTextBytes are
// read.

namespace mailmend {

// The part of a mail's text that is read (after transfer decoding, as
// UTF-8).
inline constexpr qint64 MaxPreviewTextBytes = qint64(1) << 20;

struct TAttachmentInfo
{
    QString Name;     // the file name the mail gives it; empty when none
    QString MimeType; // e.g. "application/pdf"
    qint64 Size = 0;  // decoded bytes
};

struct TMailPreview
{
    QString From, To, Cc, Subject;
    QDateTime Date;          // invalid when missing or unreadable
    QString Text;            // the text to show
    bool TextFromHtml = false;  // the mail had only HTML; Text is made from it
    bool TextCut = false;       // the text was longer than MaxPreviewTextBytes
    std::vector<TAttachmentInfo> Attachments;
};

// Reads deleted mail number (a number of the scan) from the scanned folder
// file. Raises EMailSelectionError for a number the scan does not have,
// EMailFolderChanged when the folder is no longer the scanned one, and the
// errors of opening and reading the folder (MailFolder.h).
TMailPreview ReadMailPreview(const TScanResult &scan, qint64 number);

// The same for one message (without the mbox separator line) in memory.
TMailPreview ParseMailPreview(const QByteArray &message);

// The preview as text, as the window and "--show" present it: From, To, Cc,
// Date and Subject lines (empty ones left out), an empty line, the text,
// and a list of the attachments with their sizes. Lines end with LF.
QString MailPreviewText(const TMailPreview &preview);

} // namespace mailmend
