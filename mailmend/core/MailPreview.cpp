/*
 * Builds a preview of one deleted mail of a scanned folder (address and subject headers, date,
 * body text, attachment list) and formats it as plain text for display. ReadMailPreview checks the
 * mail number against the scan and the status digit against the file, then finds where the message
 * starts after its "From " line. An 8-bit or UTF-8 folder is parsed by the mail library straight
 * from a substream of the file; a UTF-16 folder has its mail read, capped and converted to UTF-8
 * first. PreviewOfStream parses the message, TPartWalk picks the body parts and attachments, and
 * PartText decodes the chosen body.
 */
#include "mailmend/core/MailPreview.h"

#include "foundation/LangUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/TextEncoding.h"
#include "mailmend/core/GMimeSupport.h"
#include "mailmend/core/HtmlText.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

#include <fcntl.h>

namespace mailmend {

using namespace foundation;

namespace {

#ifndef O_BINARY
// Where the platform has no O_BINARY flag, zero keeps the open flags below unchanged.
constexpr int O_BINARY = 0;
#endif

// Of a UTF-16 folder, which the mail library cannot read, this much of a
// mail is read and made UTF-8.
constexpr qint64 MaxWideMailBytes = qint64(8) << 20;
// Bytes read to find the end of the separator line.
constexpr qint64 SeparatorProbeBytes = 4096;

QString Utf8OrLegacy(const QByteArray &bytes)
{
    // A stateless decoder sees the whole array at once, so any invalid sequence sets hasError and
    // the entire text is decoded again as code page 1252; the two decodings are never mixed.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? Cp1252ToUnicode(bytes) : text;
}

QString AddressesOf(GMimeMessage *message, GMimeAddressType type)
{
    InternetAddressList *list = g_mime_message_get_addresses(message, type);
    if (!list || internet_address_list_length(list) == 0)
        return {};
    // FALSE asks for the list as readable text rather than header-encoded words; a header without
    // addresses of that type gives an empty string.
    const TGString text(internet_address_list_to_string(list, nullptr, FALSE));
    return text ? QString::fromUtf8(text.get()).trimmed() : QString();
}

bool IsTextType(GMimeObject *object, const char *subtype)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    return type && g_mime_content_type_is_type(type, "text", subtype);
}

QString MimeTypeOf(GMimeObject *object)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    const TGString text(type ? g_mime_content_type_get_mime_type(type) : nullptr);
    return text ? QString::fromUtf8(text.get()) : QString();
}

// Reads at most limit bytes of a stream; cut is set when more would follow.
QByteArray ReadBounded(GMimeStream *stream, qint64 limit, bool &cut)
{
    QByteArray data;
    char buffer[16384];
    cut = false;
    // A read error or end of stream ends the loop like a full buffer would. With limit 10 and a
    // first read of 16 bytes, room is 10, so 10 bytes are kept and cut becomes true. Data of
    // exactly limit bytes followed by more gives room 0 on the next read, which still sets cut.
    for (;;) {
        const ssize_t got = g_mime_stream_read(stream, buffer, sizeof buffer);
        if (got <= 0)
            break;
        const qint64 room = limit - data.size();
        if (got > room) {
            data.append(buffer, room);
            cut = true;
            break;
        }
        data.append(buffer, got);
    }
    return data;
}

// The first MaxPreviewTextBytes of a text part: transfer encoding undone and
// the charset the part names converted by the library; without a charset
// (or one the library does not know) UTF-8 where the bytes are valid UTF-8,
// else the legacy code page.
QString PartText(GMimePart *part, bool &cut)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GMimeStream *source = g_mime_data_wrapper_get_stream(content);
    if (!source)
        return {};
    // The content stream may already have been read, so reading restarts at its beginning.
    g_mime_stream_reset(source);
    const TGObject<GMimeStream> filtered(g_mime_stream_filter_new(source));
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
        || encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        // The transfer decoding filter is added before the charset filter, so the charset
        // conversion sees decoded bytes; in the other order it would convert base64 text.
        const TGObject<GMimeFilter> decode(g_mime_filter_basic_new(encoding, FALSE));
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), decode.get());
    }
    const char *charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    bool converted = false;
    // UTF-8 and US-ASCII parts are left to Utf8OrLegacy, which also catches a part that claims
    // UTF-8 but is not.
    if (charset && g_ascii_strcasecmp(charset, "utf-8") != 0 && g_ascii_strcasecmp(charset, "us-ascii") != 0) {
        // A charset the library cannot convert yields no filter, and the bytes then go through
        // Utf8OrLegacy like a part without a charset.
        if (GMimeFilter *convert = g_mime_filter_charset_new(charset, "UTF-8")) {
            const TGObject<GMimeFilter> owner(convert);
            g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), convert);
            converted = true;
        }
    }
    const QByteArray bytes = ReadBounded(filtered.get(), MaxPreviewTextBytes, cut);
    QString text = converted ? QString::fromUtf8(bytes) : Utf8OrLegacy(bytes);
    // Line breaks become single newlines, so a body read from a CRLF folder shows no stray
    // carriage returns.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// The decoded size of a part, counted without keeping it.
qint64 DecodedSize(GMimeObject *object)
{
    // The null stream only counts what is written to it, so the size is measured without holding
    // the attachment in memory. Its content is still decoded completely, once for each attachment.
    const TGObject<GMimeStream> counter(g_mime_stream_null_new());
    if (GMIME_IS_PART(object)) {
        GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(object));
        if (content)
            g_mime_data_wrapper_write_to_stream(content, counter.get());
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        if (GMimeMessage *message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
            g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, counter.get());
    }
    return qint64(GMIME_STREAM_NULL(counter.get())->written);
}

TAttachmentInfo AttachmentOf(GMimeObject *object)
{
    TAttachmentInfo info;
    const char *name = GMIME_IS_PART(object) ? g_mime_part_get_filename(GMIME_PART(object))
                                             : g_mime_object_get_content_disposition_parameter(object, "filename");
    info.Name = name ? QString::fromUtf8(name) : QString();
    info.MimeType = MimeTypeOf(object);
    info.Size = DecodedSize(object);
    return info;
}

// Walks the parts: the first plain text and the first HTML part that are
// not attachments, and every attachment.
struct TPartWalk
{
    GMimePart *Plain = nullptr;
    GMimePart *Html = nullptr;
    std::vector<TAttachmentInfo> Attachments;

    // The body pointers are borrowed from the parsed message and stay valid only while that
    // message lives, as in PreviewOfStream. In a multipart/alternative with a plain part, an HTML
    // part and an image, Plain and Html are set and only the image is listed. A second plain text
    // part, or any inline part that is not plain or HTML text, is listed as an attachment too.
    void Walk(GMimeObject *object)
    {
        if (!object)
            return;
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart *multipart = GMIME_MULTIPART(object);
            for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
                Walk(g_mime_multipart_get_part(multipart, i));
            return;
        }
        if (GMIME_IS_PART(object) && !g_mime_part_is_attachment(GMIME_PART(object))) {
            if (!Plain && IsTextType(object, "plain")) {
                Plain = GMIME_PART(object);
                return;
            }
            if (!Html && IsTextType(object, "html")) {
                Html = GMIME_PART(object);
                return;
            }
        }
        if (GMIME_IS_PART(object) || GMIME_IS_MESSAGE_PART(object))
            Attachments.push_back(AttachmentOf(object));
    }
};

TMailPreview PreviewOfStream(GMimeStream *stream)
{
    const TGObject<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    // The message format expects the stream to start at the header lines, which is why the caller
    // skips the "From " separator first. A stream that does not parse gives an empty preview
    // rather than an error.
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    const TGObject<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), MailParserOptions()));
    TMailPreview preview;
    if (!message)
        return preview;
    preview.From = AddressesOf(message.get(), GMIME_ADDRESS_TYPE_FROM);
    preview.To = AddressesOf(message.get(), GMIME_ADDRESS_TYPE_TO);
    preview.Cc = AddressesOf(message.get(), GMIME_ADDRESS_TYPE_CC);
    const char *subject = g_mime_message_get_subject(message.get());
    preview.Subject = subject ? QString::fromUtf8(subject).trimmed() : QString();
    preview.Date = DateTimeOf(g_mime_message_get_date(message.get()));

    TPartWalk walk;
    walk.Walk(g_mime_message_get_mime_part(message.get()));
    preview.Attachments = std::move(walk.Attachments);
    // Plain text is preferred; HTML is used only without it and is reduced to plain text, which is
    // flagged for MailPreviewText.
    if (walk.Plain) {
        preview.Text = PartText(walk.Plain, preview.TextCut);
    } else if (walk.Html) {
        const QString html = PartText(walk.Html, preview.TextCut);
        preview.Text = HtmlToPlainText(html.toUtf8());
        preview.TextFromHtml = true;
    }
    return preview;
}

// Where the message starts: after the separator line when the mail has one.
qint64 MessageStart(TFolderFile &folder, const TDeletedMail &mail, int unit)
{
    // A mail shorter than the probe is read only to its own end, so the search never reaches the
    // next mail.
    QByteArray head(int(qMin(SeparatorProbeBytes, mail.Size)), Qt::Uninitialized);
    const qint64 got = folder.ReadAt(mail.SeparatorOffset, head.data(), head.size());
    if (got < 0)
        ThrowFolderReadError(folder);
    head.truncate(got);
    // In an 8-bit folder, text before the first separator has no "From " line, so it starts at its
    // own offset.
    if (unit == 1 && !head.startsWith("From "))
        return mail.SeparatorOffset;
    for (qsizetype i = 0; i + unit <= head.size(); i += unit) {
        // Each 16-bit unit is judged by its non-zero byte, which handles both byte orders: "\n\0"
        // in little-endian and "\0\n" in big-endian both give '\n'.
        const char c = head[unit == 2 && head.size() > i + 1 && head[i] == 0 ? i + 1 : i];
        if (c == '\n')
            return mail.SeparatorOffset + i + unit;
        // A line may end in LF, CRLF or a lone CR. For "From x\r\nSubject" in an 8-bit folder, CR
        // is at 6 and LF at 7, so the message starts 8 bytes after the separator.
        if (c == '\r') {
            const qsizetype next = i + unit;
            const bool lf = next < head.size() && head[unit == 2 && head[next] == 0 ? next + 1 : next] == '\n';
            return mail.SeparatorOffset + next + (lf ? unit : 0);
        }
    }
    // A separator line longer than the probe leaves the message starting right after the bytes
    // read.
    return mail.SeparatorOffset + head.size();
}

// A mail of a UTF-16 folder: its first bytes, made UTF-8.
TMailPreview PreviewOfWideMail(TFolderFile &folder, const TScanResult &scan, const TDeletedMail &mail, qint64 start)
{
    // The length is rounded down to an even count so no half unit is decoded: 11 bytes become 10.
    // A mail longer than MaxWideMailBytes is parsed from its first part only.
    const qint64 length = qMin(mail.SeparatorOffset + mail.Size - start, MaxWideMailBytes) & ~qint64(1);
    QByteArray bytes(length, Qt::Uninitialized);
    const qint64 got = folder.ReadAt(start, bytes.data(), length);
    // A negative count is a read error; a short read means the file is now shorter than the scan
    // found it.
    if (got != length)
        got < 0 ? ThrowFolderReadError(folder) : ThrowChangedBeforeSaving(scan.FileName);
    QStringDecoder decoder(scan.Encoding == TFolderEncoding::Utf16BE ? QStringDecoder::Utf16BE
                                                                     : QStringDecoder::Utf16LE);
    return ParseMailPreview(QString(decoder.decode(bytes)).toUtf8());
}

void CheckDigit(TFolderFile &folder, const TScanResult &scan, const TDeletedMail &mail)
{
    // The digit's ASCII byte is the first of its unit in UTF-16LE and the second in UTF-16BE.
    const qint64 digitByte = mail.DigitOffset + (scan.Encoding == TFolderEncoding::Utf16BE ? 1 : 0);
    char digit = 0;
    const qint64 got = folder.ReadAt(digitByte, &digit, 1);
    if (got < 0)
        ThrowFolderReadError(folder);
    // The identity is compared as well, so a file replaced or changed since the scan is refused
    // even when that one byte matches.
    if (got != 1 || digit != mail.Digit || !(folder.Identity() == scan.Identity))
        ThrowChangedBeforeSaving(scan.FileName);
}

QString FolderFileNameForLibrary(const QString &path)
{
#ifdef _WIN32
    return path; // the library's g_open takes UTF-8 names there
#else
    // On other systems the path goes through the file-name encoding that QFile uses.
    return QString::fromLocal8Bit(QFile::encodeName(path));
#endif
}

} // namespace

TMailPreview ParseMailPreview(const QByteArray &message)
{
    MailParserOptions();
    const TGObject<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(message.constData(), size_t(message.size())));
    return PreviewOfStream(stream.get());
}

TMailPreview ReadMailPreview(const TScanResult &scan, qint64 number)
{
    // Numbers beyond the folder's mails raise EMailSelectionError here, before the file is opened.
    CheckMailSelection(scan, TMailSelection::Numbers({number}));
    // Numbers are places among all mails; only a deleted one is shown here.
    const TDeletedMail *found = scan.MailOf(number);
    if (!found)
        throw EMailSelectionError(SafeFormat(Translate("The mail folder \"%s\" has no deleted mail number %d."),
                                             scan.FileName, number),
                                  0);
    const TDeletedMail &mail = *found;
    // This handle serves the digit checks and the separator probe; the mail library opens the file
    // a second time by name for parsing.
    TFolderFile folder(scan.FileName, TFolderFile::TAccess::Read);
    CheckDigit(folder, scan, mail);
    const bool wide = scan.Encoding == TFolderEncoding::Utf16LE || scan.Encoding == TFolderEncoding::Utf16BE;
    const qint64 start = MessageStart(folder, mail, wide ? 2 : 1);
    if (wide)
        return PreviewOfWideMail(folder, scan, mail, start);

    MailParserOptions();
    GError *error = nullptr;
    const QByteArray name = FolderFileNameForLibrary(scan.FileName).toUtf8();
    const TGObject<GMimeStream> file(g_mime_stream_fs_open(name.constData(), O_RDONLY | O_BINARY, 0, &error));
    if (!file) {
        const int code = error ? error->code : 0;
        g_clear_error(&error);
        MailFileIoDetail::ThrowOpenError(scan.FileName, false, code);
    }
    const TGObject<GMimeStream> message(
        g_mime_stream_substream(file.get(), start, mail.SeparatorOffset + mail.Size));
    TMailPreview preview = PreviewOfStream(message.get());
    // The digit is checked again after parsing, so a preview is returned only when the file was as
    // scanned both before and after the library read it.
    CheckDigit(folder, scan, mail);
    return preview;
}

QString MailPreviewText(const TMailPreview &preview)
{
    QString text;
    // Empty fields produce no line. Control characters are escaped in header values and attachment
    // names, but not in the body text.
    const auto field = [&text](const char *name, const QString &value) {
        if (!value.isEmpty())
            text += Translate(name) + QStringLiteral(": ") + EscapeControlChars(value) + QLatin1Char('\n');
    };
    field(N_("From"), preview.From);
    field(N_("To"), preview.To);
    field(N_("Cc"), preview.Cc);
    // An invalid date, such as one from a missing or unreadable header, is left out; a valid one
    // is shown in the user's locale.
    if (preview.Date.isValid())
        field(N_("Date"), QLocale().toString(preview.Date, QLocale::LongFormat));
    field(N_("Subject"), preview.Subject);
    // The empty line separates the header lines from the body, as in a mail.
    text += QLatin1Char('\n');
    if (preview.TextFromHtml)
        text += Translate("[This mail has only HTML. Its text is shown; nothing it refers to was loaded.]")
                + QStringLiteral("\n\n");
    text += preview.Text;
    // The body always ends with a newline, so the notes and the attachment list that follow start
    // on lines of their own.
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    if (preview.TextCut)
        text += Translate("[The text goes on; only its first MiB is shown.]") + QLatin1Char('\n');
    if (!preview.Attachments.empty()) {
        text += QLatin1Char('\n') + Translate("Attachments:") + QLatin1Char('\n');
        for (const TAttachmentInfo &attachment : preview.Attachments) {
            const QString name = attachment.Name.isEmpty() ? Translate("(no name)") : EscapeControlChars(attachment.Name);
            text += QStringLiteral("  ") + name + QStringLiteral(" (") + attachment.MimeType + QStringLiteral(", ")
                    + FormatSize(false, true, QChar(), attachment.Size) + QStringLiteral(")\n");
        }
    }
    return text;
}

} // namespace mailmend
