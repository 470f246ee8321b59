/*
 * Turns one finished analysis report into command-line output: a text form built from the three
 * row lists and the verdict, and a JSON object built from the optional header, trailer and
 * computed values, the error and the verdict. The text form uses translated headings and escapes
 * stored texts. The JSON form takes only the English texts, so scripts see the same words in every
 * language. Both only read the report, so either can be called after any analysis, in any order.
 */
#include "packprobe/core/GzReport.h"

#include "packprobe/core/GzAnalysis.h"

#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/StringUtils.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

namespace packprobe {

using namespace foundation;

namespace {

// The verdict under its heading; for an error only the state, since the
// error itself is in the rows or in the message on standard error.
void AppendVerdict(QString &text, const packprobe::TGzVerdict &verdict)
{
    text += Translate("Verdict:") + QLatin1Char('\n');
    const QString line = verdict.State == packprobe::TVerdictState::Error
                             ? Translate("Error")
                             : packprobe::VerdictText(verdict);
    text += QStringLiteral("  ") + line + QLatin1Char('\n');
    for (const QString &note : packprobe::VerdictNoteTexts(verdict))
        text += QStringLiteral("  ") + note + QLatin1Char('\n');
}

void AppendSection(QString &text, const QString &heading, const QList<TReportRow> &rows)
{
    // A list without rows drops its heading too, so a report that has no rows for a section shows
    // nothing for it.
    if (rows.isEmpty())
        return;
    text += heading + QLatin1Char('\n');
    for (const TReportRow &row : rows) {
        // Both sides are escaped, so a stored name that holds a newline or a direction mark stays
        // on its own "Field: Value" line and cannot reorder the text around it.
        text += QStringLiteral("  ") + EscapeControlChars(row.Field) + QStringLiteral(": ")
                + EscapeControlChars(row.Value) + QLatin1Char('\n');
    }
}

// The stored time as a zone-less ISO 8601 date and time.
QString IsoTimestamp(quint32 unixTime)
{
    // Days and seconds are split by hand, so no time zone enters. Example: 90061 gives 1 day and
    // 3661 seconds, so 1970-01-02T01:01:01. The milliseconds stay below 86400000 and fit an int.
    const QDate date = QDate(1970, 1, 1).addDays(qint64(unixTime / 86400));
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(unixTime % 86400) * 1000);
    return date.toString(Qt::ISODate) + QLatin1Char('T') + time.toString(Qt::ISODate);
}

} // namespace

QString FormatReportText(const TAnalysisReport &report)
{
    QString text;
    AppendSection(text, Translate("Header:"), report.HeaderRows);
    AppendSection(text, Translate("Trailer:"), report.TrailerRows);
    AppendSection(text, Translate("Values computed from data:"), report.DataRows);
    AppendVerdict(text, report.Verdict);
    return text;
}

QByteArray FormatReportJson(const TAnalysisReport &report, QJsonDocument::JsonFormat format)
{
    QJsonObject root;
    root.insert(QStringLiteral("file"), report.FileName);
    if (report.Header) {
        const TGzFileInfo &info = *report.Header;
        QJsonObject header{
            {QStringLiteral("filename"), info.Filename},
            {QStringLiteral("unix_time"), qint64(info.UnixTime)},
            {QStringLiteral("timestamp"), IsoTimestamp(info.UnixTime)},
            {QStringLiteral("attributes"), AttributeText(info.Attr)},
            {QStringLiteral("compressed_size"), info.CSize},
            {QStringLiteral("uncompressed_size"), info.USize},
            {QStringLiteral("encrypted"), info.Encrypted},
        };
        if (info.Encrypted)
            header.insert(QStringLiteral("key_mode"), info.EncMode);
        root.insert(QStringLiteral("header"), header);
    }
    // A report without a header counts as plain, so its trailer and computed CRCs are still
    // written.
    const bool encrypted = report.Header && report.Header->Encrypted;
    if (report.Trailer) {
        QJsonObject trailer{{QStringLiteral("size_mod_2_32"), qint64(report.Trailer->Size)}};
        // An encrypted file's stored CRC is left out; its computed checksum is 0, so there is
        // nothing to compare it with.
        if (!encrypted)
            trailer.insert(QStringLiteral("crc32"), FormatChecksum(report.Trailer->Checksum));
        root.insert(QStringLiteral("trailer"), trailer);
    }
    if (report.Computed) {
        QJsonObject computed{
            {QStringLiteral("compressed_size"), report.Computed->CompressedSize},
            {QStringLiteral("uncompressed_size"), report.Computed->UncompressedSize},
        };
        // The member count is written only for plain data, since encrypted data is unpacked as a
        // single stream.
        if (!encrypted) {
            computed.insert(QStringLiteral("crc32"), FormatChecksum(report.Computed->Checksum));
            computed.insert(QStringLiteral("members"), report.Facts.Members.Count);
        }
        root.insert(QStringLiteral("computed"), computed);
    }
    // On success the key holds an explicit null rather than being absent, so a reader can always
    // look for "error".
    if (report.Succeeded()) {
        root.insert(QStringLiteral("error"), QJsonValue::Null);
    } else {
        QJsonObject error{{QStringLiteral("code"), qint64(report.ErrorCode)},
                          {QStringLiteral("text"), report.ErrorTextEnglish}};
        // The "cause" key appears only for these two decryption failures; every other failure has
        // just its code and text.
        if (report.Facts.DecryptFailure == TDecryptFailure::WrongPassword)
            error.insert(QStringLiteral("cause"), QStringLiteral("wrong_password"));
        else if (report.Facts.DecryptFailure == TDecryptFailure::DataAltered)
            error.insert(QStringLiteral("cause"), QStringLiteral("data_altered"));
        root.insert(QStringLiteral("error"), error);
    }
    const packprobe::TGzVerdict &verdict = report.Verdict;
    QJsonObject verdictObject{
        {QStringLiteral("state"), packprobe::VerdictStateKey(verdict.State)},
        {QStringLiteral("text"), packprobe::VerdictText(verdict, packprobe::TTextForm::English)},
        {QStringLiteral("notes"),
         QJsonArray::fromStringList(packprobe::VerdictNoteTexts(verdict, packprobe::TTextForm::English))},
    };
    // The damage object is written only for a damaged verdict, where the offset and lengths mean
    // something.
    if (verdict.State == packprobe::TVerdictState::Damaged)
        verdictObject.insert(QStringLiteral("damage"),
                             QJsonObject{{QStringLiteral("offset"), verdict.DamagedAt},
                                         {QStringLiteral("deflate_length"), verdict.DeflateLength},
                                         {QStringLiteral("unpacked_before"), verdict.BytesBeforeDamage}});
    root.insert(QStringLiteral("verdict"), verdictObject);
    // The caller chooses the format: indented for one report, compact when one line per report
    // follows another.
    return QJsonDocument(root).toJson(format);
}

} // namespace packprobe
