#include "mailmend/core/MailExport.h"

#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <cerrno>
#include <limits>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace mailmend {

using namespace foundation;

namespace {

constexpr qint64 CopyBufferSize = qint64(256) << 10;
constexpr qsizetype MaxNameLength = 120;
constexpr qsizetype MaxSubjectLength = 96;

bool IsUnsafeNameChar(QChar c)
{
    static const QString Unsafe = QStringLiteral("/\\:*?\"<>|");
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || Unsafe.contains(c) || c.category() == QChar::Other_Format;
}

// Windows refuses these as names, whatever extension follows.
bool IsDeviceName(const QString &name)
{
    const QString base = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList Devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL")};
    if (Devices.contains(base))
        return true;
    return base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))
           && base[3] >= QLatin1Char('0') && base[3] <= QLatin1Char('9');
}

// Unsafe characters become "_", runs of blanks one blank.
QString SafeNamePart(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!blank && !safe.isEmpty())
                safe += QLatin1Char(' ');
            blank = true;
            continue;
        }
        blank = false;
        safe += IsUnsafeNameChar(c) ? QLatin1Char('_') : c;
    }
    return safe.trimmed();
}

// Cuts a name to at most length code units without splitting a surrogate
// pair.
QString Cut(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    qsizetype end = length;
    if (end > 0 && text[end - 1].isHighSurrogate())
        --end;
    return text.left(end);
}

QString WithNumberSuffix(const QString &fileName, int copy)
{
    if (copy <= 1)
        return fileName;
    const QString base = fileName.left(fileName.size() - 4);
    return base + QStringLiteral(" (%1)").arg(copy) + QStringLiteral(".eml");
}

// The permissions a new file gets from the user's file mode mask; a
// temporary file is the owner's alone until it is complete.
QFileDevice::Permissions NewFilePermissions()
{
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                           | QFileDevice::WriteUser | QFileDevice::ReadGroup
                                           | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                           | QFileDevice::WriteOther;
#ifndef _WIN32
    static const mode_t mask = [] {
        const mode_t current = ::umask(022);
        ::umask(current);
        return current;
    }();
    if (mask & S_IWGRP)
        permissions &= ~QFileDevice::WriteGroup;
    if (mask & S_IRGRP)
        permissions &= ~QFileDevice::ReadGroup;
    if (mask & S_IWOTH)
        permissions &= ~QFileDevice::WriteOther;
    if (mask & S_IROTH)
        permissions &= ~QFileDevice::ReadOther;
#endif
    return permissions;
}

// The bytes of one mail as they go to its file: the separator line left
// out, the status digit restored, 16-bit text made UTF-8.
class TMailBytes
{
public:
    TMailBytes(const TScanResult &scan, const TDeletedMail &mail)
        : FUnit(scan.Encoding == TFolderEncoding::Utf16LE || scan.Encoding == TFolderEncoding::Utf16BE ? 2 : 1),
          FBigEndian(scan.Encoding == TFolderEncoding::Utf16BE),
          FChangedOffset(mail.DigitOffset + (scan.Encoding == TFolderEncoding::Utf16BE ? 1 : 0)),
          FRestored(RestoredStatusDigit(mail.Status, false)),
          FDecoder(scan.Encoding == TFolderEncoding::Utf16LE   ? QStringDecoder::Utf16LE
                   : scan.Encoding == TFolderEncoding::Utf16BE ? QStringDecoder::Utf16BE
                                                               : QStringDecoder::Utf8,
                   QStringDecoder::Flag::Stateless),
          FSkipping(true), FFirst(true)
    {
    }

    // Turns the data read at offset into what the file holds.
    QByteArray Convert(QByteArray data, qint64 offset)
    {
        if (FChangedOffset >= offset && FChangedOffset < offset + data.size())
            data[FChangedOffset - offset] = FRestored;
        qsizetype start = 0;
        if (FFirst) {
            FFirst = false;
            FSkipping = StartsWithSeparator(data);
        }
        if (FSkipping)
            start = SkipSeparatorLine(data);
        if (start >= data.size())
            return {};
        if (FUnit == 1)
            return start == 0 ? data : data.mid(start);
        return QString(FDecoder.decode(QByteArrayView(data).sliced(start))).toUtf8();
    }

private:
    char16_t UnitAt(const QByteArray &data, qsizetype index) const
    {
        const auto *p = reinterpret_cast<const uchar *>(data.constData()) + index * FUnit;
        if (FUnit == 1)
            return p[0];
        return FBigEndian ? char16_t((p[0] << 8) | p[1]) : char16_t(p[0] | (p[1] << 8));
    }

    bool StartsWithSeparator(const QByteArray &data) const
    {
        static constexpr char From[] = "From ";
        if (data.size() < 5 * FUnit)
            return false;
        for (int i = 0; i < 5; ++i) {
            if (UnitAt(data, i) != char16_t(From[i]))
                return false;
        }
        return true;
    }

    // The index of the first byte after the separator line's break (CR LF,
    // lone CR or LF) in data, or data's size while the line goes on.
    qsizetype SkipSeparatorLine(const QByteArray &data)
    {
        const qsizetype units = data.size() / FUnit;
        for (qsizetype i = 0; i < units; ++i) {
            const char16_t c = UnitAt(data, i);
            if (FAfterCR) {
                FSkipping = false;
                return (c == u'\n' ? i + 1 : i) * FUnit;
            }
            if (c == u'\n') {
                FSkipping = false;
                return (i + 1) * FUnit;
            }
            if (c == u'\r')
                FAfterCR = true;
        }
        return data.size();
    }

    const int FUnit;
    const bool FBigEndian;
    const qint64 FChangedOffset;
    const char FRestored;
    QStringDecoder FDecoder;
    bool FSkipping;
    bool FFirst;
    bool FAfterCR = false;
};

// A new file in folder for data, named fileName or, when that exists, the
// first free "name (n).eml"; the data appears under its name only when it is
// complete.
class TNewFile
{
public:
    TNewFile(const QString &folder, const QString &fileName) : FFolder(folder), FFileName(fileName)
    {
        FTemp.setFileTemplate(JoinPath(folder, QStringLiteral(".mailmend-XXXXXX.part")));
        if (!FTemp.open())
            ThrowFileWriteError(JoinPath(folder, fileName),
                                FTemp.error() == QFileDevice::PermissionsError ? EACCES : EIO);
    }

    void Write(const QByteArray &data)
    {
        if (!data.isEmpty() && FTemp.write(data) != data.size())
            ThrowFileWriteError(FTemp.fileName(), ENOSPC);
    }

    // Gives the file its name; returns the full path.
    QString Commit()
    {
        if (!FTemp.flush())
            ThrowFileWriteError(FTemp.fileName(), ENOSPC);
        FTemp.setPermissions(NewFilePermissions());
        FTemp.close();
        for (int copy = 1; copy < 100000; ++copy) {
            const QString target = JoinPath(FFolder, WithNumberSuffix(FFileName, copy));
            if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
                continue;
            // QFile::rename never replaces an existing file: when another
            // program made the name meanwhile, the next number is tried.
            if (QFile::rename(FTemp.fileName(), target)) {
                FTemp.setAutoRemove(false);
                return target;
            }
            if (!QFileInfo::exists(target))
                ThrowFileWriteError(target, EACCES);
        }
        ThrowFileWriteError(JoinPath(FFolder, FFileName), EEXIST);
    }

private:
    QString FFolder;
    QString FFileName;
    QTemporaryFile FTemp;
};

// The chosen mails in file order.
std::vector<const TDeletedMail *> ChosenMails(const TScanResult &scan, const TMailSelection &selection)
{
    std::vector<const TDeletedMail *> mails;
    if (selection.IsAll()) {
        for (const TDeletedMail &mail : scan.Mails)
            mails.push_back(&mail);
    } else {
        // A chosen mail that is not deleted (any more) is left out, as the
        // recovery leaves it out.
        for (const qint64 number : selection.ChosenNumbers()) {
            if (const TDeletedMail *mail = scan.MailOf(number))
                mails.push_back(mail);
        }
    }
    return mails;
}

} // namespace

QString ExportFileName(const TMailSummary *summary, qint64 number)
{
    QString subject = summary ? Cut(SafeNamePart(summary->Subject), MaxSubjectLength) : QString();
    if (subject.isEmpty())
        subject = QStringLiteral("Mail %1").arg(number);
    QString name = subject;
    if (summary && summary->Date.isValid())
        name = summary->Date.toString(QStringLiteral("yyyy-MM-dd HH-mm ")) + subject;
    name = Cut(name, MaxNameLength);
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    if (name.isEmpty() || IsDeviceName(name))
        name.prepend(QLatin1Char('_'));
    return name + QStringLiteral(".eml");
}

TExportResult ExportMails(const TScanResult &scan, const TMailSelection &selection, const QString &targetFolder,
                          foundation::IProgressMonitor *monitor)
{
    CheckMailSelection(scan, selection);
    TExportResult result;
    result.TargetFolder = QFileInfo(targetFolder).absoluteFilePath();
    if (!QDir().mkpath(result.TargetFolder) || !QFileInfo(result.TargetFolder).isDir())
        ThrowFileWriteError(result.TargetFolder, QFileInfo::exists(result.TargetFolder) ? ENOTDIR : EACCES);

    const std::vector<const TDeletedMail *> mails = ChosenMails(scan, selection);
    TFolderFile folder(scan.FileName, TFolderFile::TAccess::Read);
    if (!(folder.Identity() == scan.Identity))
        ThrowChangedBeforeSaving(scan.FileName);
    qint64 total = 0;
    for (const TDeletedMail *mail : mails)
        total += mail->Size;

    qint64 done = 0;
    QByteArray buffer;
    for (const TDeletedMail *mail : mails) {
        TMailBytes bytes(scan, *mail);
        TNewFile file(result.TargetFolder, ExportFileName(scan.SummaryOf(mail->Number), mail->Number));
        // The byte of the status digit that tells the flags (the low byte
        // of a 16-bit unit).
        const qint64 digitByte = mail->DigitOffset + (scan.Encoding == TFolderEncoding::Utf16BE ? 1 : 0);
        bool digitSeen = false;
        for (qint64 offset = mail->SeparatorOffset; offset < mail->SeparatorOffset + mail->Size;) {
            const qint64 want = qMin(CopyBufferSize, mail->SeparatorOffset + mail->Size - offset);
            buffer.resize(want);
            const qint64 got = folder.ReadAt(offset, buffer.data(), want);
            if (got < 0)
                ThrowFolderReadError(folder);
            if (got < want)
                ThrowChangedBeforeSaving(scan.FileName);
            // The digit must still be the one the scan read: else the
            // offsets no longer describe this mail.
            if (digitByte >= offset && digitByte < offset + got) {
                if (buffer[digitByte - offset] != mail->Digit)
                    ThrowChangedBeforeSaving(scan.FileName);
                digitSeen = true;
            }
            file.Write(bytes.Convert(buffer, offset));
            offset += got;
            done += got;
            ReportProgress(monitor, done, total);
            if (IsCancelRequested(monitor))
                throw ECancelled();
        }
        if (!digitSeen)
            ThrowChangedBeforeSaving(scan.FileName);
        result.Files.append(file.Commit());
    }
    if (!(folder.Identity() == scan.Identity))
        ThrowChangedBeforeSaving(scan.FileName);
    return result;
}

QString SavedCountText(qint64 count, const QString &targetFolder)
{
    const int shown = int(qBound(qint64(0), count, qint64(std::numeric_limits<int>::max())));
    return SafeFormat(Translate("%s in \"%s\""),
                      PluralText(Translate("No mails were saved"), Translate("1 mail was saved"),
                                 Translate("%u mails were saved"), shown, true),
                      targetFolder);
}

} // namespace mailmend
