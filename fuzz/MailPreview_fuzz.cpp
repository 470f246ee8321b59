// A deleted mail may hold anything: broken MIME, any charset, hostile HTML.
// Every input must give a preview without a crash, its text bounded, and
// the HTML reader must never run away on the input alone.
#include "fuzz/FuzzSupport.h"
#include "mailmend/core/HtmlText.h"
#include "mailmend/core/MailPreview.h"

#include <QByteArray>

#include <cstdint>

using namespace mailmend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const TMailPreview preview = ParseMailPreview(input);
    // At most the bounded bytes, each at most one code unit (and the HTML
    // text is never longer than the HTML it came from, plus list marks).
    Check(preview.Text.size() <= 2 * MaxPreviewTextBytes);
    for (const TAttachmentInfo &attachment : preview.Attachments)
        Check(attachment.Size >= 0);
    MailPreviewText(preview);
    HtmlToPlainText(input);
    return 0;
}
