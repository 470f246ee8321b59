/*
 * Checks the gz header reader and the file tools around it. A table of hand-built headers runs
 * through ReadGzHeader, which returns 0 on success, 4 on a read error or a field that runs out,
 * and 8 when the start is not gzip. GetGzInfo fills a TGzFileInfo from a device, and ReadGzInfo
 * does the same from a file on disk, throwing EExtFileStreamError when that file can't be opened.
 * Further tables check how FileErrorText builds messages from a packed code and how
 * WindowsLongPathName adds the extended-length prefix. The disk tests run in a temporary folder
 * from TempDirTest.
 */
#include "packprobe/core/ExtFileDevice.h"
#include "packprobe/core/ExtFileTools.h"

#include "GzTestFiles.h"
#include "support/TempDir.h"

#include "foundation/FileUtils.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QFile>

#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace foundation;
using namespace packprobe;

using namespace GzTest;

namespace {

// An odd value for the trailer's size field, so a size derived from the trailer can be told apart
// from any size the header holds.
constexpr quint32 TrailerSize = 0x01020304;
// Marker in the case table: the expected size is computed from the file instead of given.
constexpr qint64 Derived = -1;
const QByteArray Body("BODY!");

// Every case header gets the same 5 body bytes, a checksum and the size field. A derived
// compressed size is therefore the file size minus the header length minus 8, and the body must
// start at the reported position.
QByteArray WithBodyAndTrailer(QByteArray header)
{
    header.append(Body);
    PutLe32(header, 0xDEADBEEF);
    PutLe32(header, TrailerSize);
    return header;
}

// Key-mode subfield: identifier, length 2 and the mode, 6 bytes in all.
QByteArray KeyModeSubfield(quint16 mode)
{
    QByteArray s("QX", 2);
    PutLe16(s, 2);
    PutLe16(s, mode);
    return s;
}

// A subfield whose identifier the reader doesn't know; it takes 4 bytes plus its data.
QByteArray OtherSubfield(const QByteArray &data)
{
    QByteArray s("AB", 2);
    PutLe16(s, quint16(data.size()));
    return s + data;
}

// One table row. When code is not 0, only the code is compared; otherwise the name, key mode, both
// sizes and the data position are compared too.
struct HeaderCase
{
    const char *label;
    QByteArray (*header)(); // header bytes; body and trailer are appended
    int code;
    const char *name;       // UTF-8
    qint64 cSize;           // Derived: file size - header length - 8
    qint64 uSize;           // Derived: the trailer's size
    // -1 where no key mode applies; 0 when the encrypted flag is set without a key-mode subfield.
    qint32 encMode;
    qint64 headerLength;    // position of the first data byte
};

// Header lengths are written as sums: 10 for the fixed header, 2 for XLEN, 20 for a size subfield,
// 6 for a key-mode subfield, 4 plus the data for any other subfield, and a name or comment with
// its zero byte.
constexpr HeaderCase HeaderCases[] = {
    {"NoOptionalFields", [] { return FixedHeader(0); }, 0, "", Derived, Derived, -1, 10},
    {"SizesAbove4GiB",
     [] { return FixedHeader(GzFlagExtra) + Extra(SizeSubfield(123456789012LL, 5000000000LL)); },
     0, "", 123456789012LL, 5000000000LL, -1, 10 + 2 + 20},
    {"SizesZeroAreDerived",
     [] { return FixedHeader(GzFlagExtra) + Extra(SizeSubfield(0, 0)); }, 0, "", Derived, Derived,
     -1, 32},
    {"SizeLengthWordIgnored",
     [] { return FixedHeader(GzFlagExtra) + Extra(SizeSubfield(7, 9, 99)); }, 0, "", 7, 9, -1, 32},
    {"EncryptedWithoutKeyMode", [] { return FixedHeader(GzFlagEncrypted); }, 0, "", Derived,
     Derived, 0, 10},
    {"EncryptedKeyMode2",
     [] { return FixedHeader(GzFlagEncrypted | GzFlagExtra) + Extra(KeyModeSubfield(2)); }, 0, "",
     Derived, Derived, 2, 18},
    {"KeyModeWithoutFlagIgnored",
     [] { return FixedHeader(GzFlagExtra) + Extra(KeyModeSubfield(3)); }, 0, "", Derived, Derived,
     -1, 18},
    {"UnknownEmptySubfieldFirst",
     [] {
         // The empty unknown subfield comes first, so the reader must step over a zero-length
         // subfield before it finds both known ones: 10 + 2 + 4 + 20 + 6 = 42.
         return FixedHeader(GzFlagExtra | GzFlagEncrypted)
                + Extra(OtherSubfield({}) + SizeSubfield(11, 22) + KeyModeSubfield(1));
     },
     0, "", 11, 22, 1, 10 + 2 + 4 + 20 + 6},
    {"UnknownSubfieldSkippedByLength",
     [] {
         return FixedHeader(GzFlagExtra | GzFlagEncrypted)
                + Extra(OtherSubfield("xyz") + KeyModeSubfield(3));
     },
     0, "", Derived, Derived, 3, 10 + 2 + 7 + 6},
    {"OneSpareExtraByte",
     [] {
         // After the size subfield one byte is left in the extra field, too short for a subfield
         // head. It is passed over, the name starts at 10 + 2 + 21 = 33 and the data at 39.
         return FixedHeader(GzFlagExtra | GzFlagName) + Extra(SizeSubfield(5, 6) + "z")
                + QByteArray("n.txt", 6);
     },
     0, "n.txt", 5, 6, -1, 10 + 2 + 21 + 6},
    {"TwoSpareExtraBytes",
     [] {
         // Two spare bytes are passed over the same way, which puts the data at 40.
         return FixedHeader(GzFlagExtra | GzFlagName) + Extra(SizeSubfield(5, 6) + "zz")
                + QByteArray("n.txt", 6);
     },
     0, "n.txt", 5, 6, -1, 10 + 2 + 22 + 6},
    {"AllOptionalFields",
     [] {
         // All four optional fields: extra 2 + 20, name 5, comment 10 and the 2-byte header
         // checksum, so the data starts at 49. The comment text is not returned.
         return FixedHeader(GzFlagExtra | GzFlagName | GzFlagComment | GzFlagHeaderCrc)
                + Extra(SizeSubfield(5, 6)) + QByteArray("name", 5) + QByteArray("a comment", 10)
                + QByteArray("\x12\x34", 2);
     },
     0, "name", 5, 6, -1, 10 + 22 + 5 + 10 + 2},
    {"TextAndReservedFlagBitsIgnored", [] { return FixedHeader(0x01 | 0x40 | 0x80); }, 0, "",
     Derived, Derived, -1, 10},
    {"MethodOtherThanDeflatePasses", [] { return FixedHeader(0, 0, 3, 0); }, 0, "", Derived,
     Derived, -1, 10},
    {"SubfieldPastExtraLength",
     [] {
         // The subfield announces 6 data bytes, but XLEN covers only its 4-byte head and 2 of
         // them. The subfield runs past the extra field, so the read gives 4.
         QByteArray sub = OtherSubfield("abcdef");
         return FixedHeader(GzFlagExtra) + Extra(sub.left(6)) + sub.mid(6);
     },
     4, "", 0, 0, -1, 0},
    {"SizeSubfieldPastExtraLength",
     [] { return FixedHeader(GzFlagExtra) + Extra(SizeSubfield(1, 2).left(12)) + "12345678"; }, 4,
     "", 0, 0, -1, 0},
    {"PartialIdentifierAtEnd", [] { return FixedHeader(GzFlagExtra) + Extra("QX\x02"); }, 4, "", 0,
     0, -1, 0},
    {"NotGzip", [] { return QByteArray("PK\x03\x04 not a gz file"); }, 8, "", 0, 0, -1, 0},
    {"NameTooLong",
     [] { return FixedHeader(GzFlagName) + QByteArray(MaxGzNameBytes + 1, 'n') + QByteArray(1, 0); },
     4, "", 0, 0, -1, 0},
    {"LongestComment",
     [] {
         // Exactly MaxGzCommentBytes comment bytes are accepted; one more, in the next case, gives
         // 4.
         return FixedHeader(GzFlagComment) + QByteArray(MaxGzCommentBytes, 'c') + QByteArray(1, 0);
     },
     0, "", Derived, Derived, -1, 10 + MaxGzCommentBytes + 1},
    {"CommentTooLong",
     [] {
         return FixedHeader(GzFlagComment) + QByteArray(MaxGzCommentBytes + 1, 'c')
                + QByteArray(1, 0);
     },
     4, "", 0, 0, -1, 0},
};

class GzHeaderCases : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(GzHeaderCases, ReadsFieldsAndPosition)
{
    const HeaderCase &c = GetParam();
    QByteArray file = WithBodyAndTrailer(c.header());
    QBuffer buffer(&file);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // The outputs start with values no case expects, so an output the reader leaves unset shows
    // up; after a failure they are not checked.
    QString name = "stale";
    quint32 time = 99;
    qint32 encMode = 77;
    qint64 cSize = -5, uSize = -5;
    ASSERT_EQ(ReadGzHeader(buffer, name, time, encMode, cSize, uSize), c.code);
    if (c.code != 0)
        return;
    EXPECT_EQ(name, QString::fromUtf8(c.name));
    EXPECT_EQ(encMode, c.encMode);
    EXPECT_EQ(buffer.pos(), c.headerLength);
    // Derived compressed size, e.g. for NoOptionalFields: the file is 10 + 5 + 8 = 23 bytes,
    // giving 23 - 10 - 8 = 5.
    EXPECT_EQ(cSize, c.cSize == Derived ? file.size() - c.headerLength - 8 : c.cSize);
    EXPECT_EQ(uSize, c.uSize == Derived ? qint64(TrailerSize) : c.uSize);
    // The reader must leave the device at the first data byte.
    EXPECT_EQ(file.mid(buffer.pos(), Body.size()), Body);
}

INSTANTIATE_TEST_SUITE_P(Table, GzHeaderCases, ::testing::ValuesIn(HeaderCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(GzHeader, EveryTruncationOfTheHeaderIsAnError)
{
    const QByteArray header = FixedHeader(GzFlagExtra | GzFlagName | GzFlagComment | GzFlagHeaderCrc)
                              + Extra(OtherSubfield("12") + SizeSubfield(5, 6) + KeyModeSubfield(1))
                              + QByteArray("name", 5) + QByteArray("comment", 8)
                              + QByteArray("\x01\x02", 2);
    // Every prefix of a complete header is tried. Cuts 0 and 1 end before both magic bytes are
    // read and give 8 (not gzip); every longer cut runs out inside the header and gives 4.
    for (qsizetype cut = 0; cut < header.size(); ++cut) {
        QByteArray file = header.left(cut);
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        QString name;
        quint32 time = 0;
        qint32 mode = 0;
        qint64 c = 0, u = 0;
        EXPECT_EQ(ReadGzHeader(buffer, name, time, mode, c, u), cut < 2 ? 8 : 4) << "cut " << cut;
    }
}

TEST(GzHeader, DerivedSizesOfAFileShorterThanHeaderAndTrailer)
{
    // Header, then 5 bytes where a data region and an 8-byte trailer belong.
    QByteArray file = FixedHeader(GzFlagName) + QByteArray("n", 2) + QByteArray("\x01\x02\x03\x04\x05", 5);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    TGzFileInfo info;
    ASSERT_TRUE(GetGzInfo(buffer, info));
    // The header takes 12 bytes (10 plus "n" and its zero), leaving 5. The derived compressed size
    // 5 - 8 = -3 comes back negative, as it is.
    EXPECT_EQ(info.CSize, 5 - 8);
    // The size is still read from the last four bytes, 02 03 04 05, as a little-endian value.
    EXPECT_EQ(info.USize, 0x05040302);
    EXPECT_EQ(buffer.pos(), 12);
}

// A device that delivers the first goodBytes bytes of data and then fails.
class FailingDevice : public QIODevice
{
public:
    FailingDevice(QByteArray data, qint64 goodBytes) : FData(std::move(data)), FGood(goodBytes)
    {
        // Unbuffered, so reads are not served from Qt's buffer and the failure stays at goodBytes.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Random access and the full size let the reader seek to the trailer as it would in a file.
    bool isSequential() const override { return false; }
    qint64 size() const override { return FData.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        // At or past the good part every read returns -1, which is an error, not 0, which would be
        // end of data.
        if (at >= FGood)
            return -1;
        const qint64 n = qMin(maxSize, FGood - at);
        std::memcpy(data, FData.constData() + at, size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FGood;
};

TEST(GzHeader, ReadErrorsAreCodeFourWhereverTheyHappen)
{
    const QByteArray file = WithBodyAndTrailer(FixedHeader(GzFlagExtra | GzFlagName)
                                               + Extra(SizeSubfield(5, 6)) + QByteArray("n.txt", 6));
    // The failure points fall in the magic (0, 1), the fixed header (2, 9), XLEN (10), the size
    // subfield (20) and the name (33, 36). The name spans bytes 32 to 37.
    for (const qint64 good : {0, 1, 2, 9, 10, 20, 33, 36}) {
        FailingDevice device(file, good);
        QString name;
        quint32 time = 0;
        qint32 mode = 0;
        qint64 c = 0, u = 0;
        EXPECT_EQ(ReadGzHeader(device, name, time, mode, c, u), GzHeaderReadError) << "good " << good;
    }
    // Two good bytes are enough to see that the file is not gzip, so the result is GzHeaderIllegal
    // although later reads would fail.
    FailingDevice notGz(QByteArray("PK\x03\x04 and more"), 2);
    QString name;
    quint32 time = 0;
    qint32 mode = 0;
    qint64 c = 0, u = 0;
    EXPECT_EQ(ReadGzHeader(notGz, name, time, mode, c, u), GzHeaderIllegal);
}

TEST(GzHeader, NameFollowsTheOsByte)
{
    // Only OS byte 0 takes the single-byte decoding. For 3 and 11 the name is decoded as UTF-8,
    // and the third byte, which is not valid there, becomes the replacement character.
    for (const quint8 os : {quint8(0), quint8(3), quint8(11)}) {
        QByteArray file = WithBodyAndTrailer(FixedHeader(GzFlagName, 0x01020304, os)
                                             + QByteArray("\xC3\xA4\x80.txt", 8));
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        TGzFileInfo info;
        ASSERT_TRUE(GetGzInfo(buffer, info));
        EXPECT_EQ(info.UnixTime, 0x01020304u);
        if (os == 0)
            EXPECT_EQ(info.Filename, QString::fromUtf8("Ã¤€.txt")); // Windows-1252, byte by byte
        else
            EXPECT_EQ(info.Filename, QString::fromUtf8("ä\xEF\xBF\xBD.txt"));
        // Read from a device, GetGzInfo reports a single entry with 0xFFFF as its attributes.
        EXPECT_EQ(info.Count, 1);
        EXPECT_EQ(info.Attr, 0xFFFF);
        EXPECT_FALSE(info.Encrypted);
    }
}

TEST(GzHeader, GetGzInfoMarksEncryptedAndFails)
{
    QByteArray file = WithBodyAndTrailer(FixedHeader(GzFlagEncrypted));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    TGzFileInfo info;
    // GetGzInfo succeeds despite the encrypted flag. It marks the entry as encrypted and gives key
    // mode 0, since no subfield holds a mode.
    ASSERT_TRUE(GetGzInfo(buffer, info));
    EXPECT_TRUE(info.Encrypted);
    EXPECT_EQ(info.EncMode, 0);

    // Two bytes that don't form the gzip start: GetGzInfo returns false and passes code 8 out
    // through its optional pointer.
    QByteArray bad("\x1F\x8C", 2);
    QBuffer badBuffer(&bad);
    badBuffer.open(QIODevice::ReadOnly);
    int code = 0;
    EXPECT_FALSE(GetGzInfo(badBuffer, info, &code));
    EXPECT_EQ(code, 8);
}

// ---------------------------------------------------------------------------

struct ErrorTextCase
{
    // Packed code: the low byte picks the text, bits 8 to 11 pick the prefix (1 "Error - ", 2
    // "Warning - ", 3 "Error(2) - ", 4 none), and bits 12 to 15 pick the step added as "(-> ...)".
    // For example, 0x1104 gives the read text, with the Error prefix and Copy.
    quint32 code;
    // A non-empty first name is added quoted after a colon. The second is added in parentheses,
    // but only after a first name; 0x7004 with only a second name shows neither.
    const char *first;
    const char *second;
    const char *expected;
};

// 0x10027 has a bit above 16 set and reads as unknown, written as eight lower-case hex digits
// after $. 0x1FF is unknown by its low byte but keeps its prefix. A %s inside a name is not
// expanded.
constexpr ErrorTextCase ErrorTextCases[] = {
    {11, "", "", "Decryption failed"},
    {1, "", "", "Could not create file"},
    {38, "", "", "Error deleting file"},
    {0x101, "", "", "Error - Could not create file"},
    {0x201, "", "", "Warning - Could not create file"},
    {0x301, "", "", "Error(2) - Could not create file"},
    {0x111, "", "", "Error - Timeout error on copying file"},
    {0x401, "", "", "Could not create file"},
    {0x6101, "", "", "Error - Could not create file (-> Decrypt)"},
    {0x7004, "", "b.gz", "Could not read from file (-> Unzip)"},
    {0x1104, "a.gz", "b.gz", "Error - Could not read from file: \"a.gz\" (b.gz) (-> Copy)"},
    {0x0104, "a.gz", "", "Error - Could not read from file: \"a.gz\""},
    {0x0104, "a.gz", "b.gz", "Error - Could not read from file: \"a.gz\" (b.gz)"},
    {0x2005, "a.gz", "", "Could not write to file: \"a.gz\" (-> gzip)"},
    {0x3005, "100%s.gz", "", "Could not write to file: \"100%s.gz\" (-> gunzip)"},
    {0x10027, "", "", "Unknown error code ($00010027)"},
    {0x1FF, "", "", "Error - Unknown error code ($000001ff)"},
    {0x180, "", "", "Error - Terminated by user"},
    {0x9080, "", "", "Terminated by user"},
};

class FileErrorTextCases : public ::testing::TestWithParam<ErrorTextCase>
{
};

TEST_P(FileErrorTextCases, ComposesTheText)
{
    const ErrorTextCase &c = GetParam();
    EXPECT_EQ(FileErrorText(c.code, QString::fromUtf8(c.first), QString::fromUtf8(c.second)).toStdString(),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FileErrorTextCases, ::testing::ValuesIn(ErrorTextCases));

TEST(FileErrorText, NumberZeroIsTheSystemTextForZeroWithoutPrefix)
{
    // Text number 0 gives the system's text for error 0. The prefix of 0x100 is dropped, but the
    // step of 0x1100 is still added.
    const QString system = QString::fromLocal8Bit(std::strerror(0));
    EXPECT_EQ(FileErrorText(0x8000), system);
    EXPECT_EQ(FileErrorText(0x100), system);
    EXPECT_EQ(FileErrorText(0x1100), system + " (-> Copy)");
}

// ---------------------------------------------------------------------------

struct LongNameCase
{
    const char *label;
    int length; // 0: name as given; else a drive name padded to this length
    const char *name;
    const char *expected;
};

constexpr LongNameCase LongNameCases[] = {
    {"ShortDriveName", 0, "C:\\data\\x.gz", "C:\\data\\x.gz"},
    {"NetworkName", 0, "\\\\server\\share\\x.gz", "\\\\?\\UNC\\server\\share\\x.gz"},
    {"AlreadyExtended", 0, "\\\\?\\C:\\x.gz", "\\\\?\\C:\\x.gz"},
    {"RelativeName", 0, "x.gz", "x.gz"},
    {"RelativeFolder", 0, "data\\x.gz", "data\\x.gz"},
    {"OneCharacter", 0, "x", "x"},
    {"Empty", 0, "", ""},
    {"DriveName247", 247, "", ""},
    {"DriveName248", 248, "", ""},
};

class LongNameCases_ : public ::testing::TestWithParam<LongNameCase>
{
};

TEST_P(LongNameCases_, FollowsTheWindowsRule)
{
    const LongNameCase &c = GetParam();
    if (c.length == 0) {
        EXPECT_EQ(WindowsLongPathName(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected));
        return;
    }
    QString name = QStringLiteral("C:\\");
    name += QString(c.length - name.size() - 3, QLatin1Char('d')) + QStringLiteral(".gz");
    ASSERT_EQ(name.size(), c.length);
    const QString expected = c.length >= 248 ? QStringLiteral("\\\\?\\") + name : name;
    EXPECT_EQ(WindowsLongPathName(name), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LongNameCases_, ::testing::ValuesIn(LongNameCases),
                         [](const auto &info) { return std::string(info.param.label); });

#ifndef Q_OS_WIN
TEST(LongPathName, LeavesNamesUnchangedOnThisPlatform)
{
    // A name of 305 characters, longer than 260, still passes unchanged here.
    const QString name = "/tmp/" + QString(300, QLatin1Char('x'));
    EXPECT_EQ(LongPathName(name), name);
}
#endif

// ---------------------------------------------------------------------------

class GzFileTest : public TempDirTest
{
};

TEST_F(GzFileTest, ReadGzInfoFillsAttributesOfTheFileItself)
{
    const QString file = writeFile("plain.gz", WithBodyAndTrailer(FixedHeader(GzFlagName)
                                                                  + QByteArray("x.txt", 6)));
    TGzFileInfo info;
    ASSERT_TRUE(ReadGzInfo(file, info));
    EXPECT_EQ(info.Filename, "x.txt");
    // The attributes come from the file on disk, not from the header: a writable file shows only
    // a, and a read-only one shows r as well.
    EXPECT_EQ(AttributeText(info.Attr), "-a--");

    QFile::setPermissions(file, QFileDevice::ReadOwner);
    ASSERT_TRUE(ReadGzInfo(file, info));
    EXPECT_EQ(AttributeText(info.Attr), "ra--");

#ifndef Q_OS_WIN
    const QString link = path("link.gz");
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_TRUE(ReadGzInfo(link, info));
    // Read through a symbolic link name, the attributes carry the 0x400 bit.
    EXPECT_TRUE(info.Attr & 0x400) << AttributeText(info.Attr).toStdString();
#endif
}

#ifdef Q_OS_WIN
// A file in a folder deeper than MAX_PATH, named with its drive letter and in
// the "\\?\" form: read through LongPathName.
TEST_F(GzFileTest, WindowsDriveLetterAndLongNames)
{
    QString folder = dir();
    // Grows the folder past 300 characters, beyond MAX_PATH.
    while (folder.size() < 300)
        folder += QStringLiteral("/a-rather-long-folder-name");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray gz = WithBodyAndTrailer(FixedHeader(GzFlagName) + QByteArray("deep.txt", 9));
    QFile out(folder + QStringLiteral("/deep.gz"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(gz), gz.size());
    out.close();

    const QString native = QDir::toNativeSeparators(out.fileName());
    ASSERT_TRUE(native.contains(QRegularExpression(QStringLiteral("^[A-Za-z]:\\\\")))) << native.toStdString();
    // A drive-letter name this long gets the extended prefix. ReadGzInfo and ReadGzTrailer accept
    // the native form, the prefixed form and Qt's form.
    EXPECT_EQ(LongPathName(native), QStringLiteral("\\\\?\\") + native);
    for (const QString &name : {native, QStringLiteral("\\\\?\\") + native, out.fileName()}) {
        TGzFileInfo info;
        ASSERT_TRUE(ReadGzInfo(name, info)) << name.toStdString();
        EXPECT_EQ(info.Filename, "deep.txt");
        quint32 crc = 0, size = 0;
        EXPECT_TRUE(ReadGzTrailer(name, crc, size)) << name.toStdString();
    }
}

// The system's 8-bit code page, as stored names are read and written.
TEST(LegacyCodePage, WindowsAnsiCodePageConvertsBothWays)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the system's code page is " << GetACP() << ", the cases are for 1252";
    const QByteArray bytes("Gr\xFC\xDF" "e \x80 \x9C\xE9");
    const QString text = QStringLiteral("Grüße € œé");
    EXPECT_EQ(LegacyCodePageToUnicode(bytes), text);
    EXPECT_EQ(UnicodeToLegacyCodePage(text), bytes);
    EXPECT_EQ(LegacyCodePageToUnicode(QByteArray()), QString());
    // A character the code page lacks becomes its default character.
    EXPECT_EQ(UnicodeToLegacyCodePage(QStringLiteral("a\u0416b")), QByteArray("a?b"));
}
#endif

TEST_F(GzFileTest, ReadGzInfoFailsForNonGzAndThrowsForMissingFile)
{
    // A file that is not gzip gives false with code 8, while a missing file throws instead of
    // returning false.
    const QString file = writeFile("text.gz", "just text");
    TGzFileInfo info;
    int code = 0;
    EXPECT_FALSE(ReadGzInfo(file, info, &code));
    EXPECT_EQ(code, 8);
    EXPECT_THROW(ReadGzInfo(path("missing.gz"), info), EExtFileStreamError);
}

TEST_F(GzFileTest, ReadGzTrailerReadsLastEightBytes)
{
    // Ten bytes that are no gz header: ReadGzTrailer takes the last 8 bytes as little-endian
    // values without looking at the header.
    QByteArray bytes("0123456789");
    PutLe32(bytes, 0xABCD);
    PutLe32(bytes, 0xFFFFFFFF);
    quint32 crc = 0, size = 0;
    ASSERT_TRUE(ReadGzTrailer(writeFile("t.gz", bytes), crc, size));
    EXPECT_EQ(crc, 0xABCDu);
    EXPECT_EQ(size, 0xFFFFFFFFu);

    // Seven bytes are too few for a trailer and give false; a missing file throws.
    EXPECT_FALSE(ReadGzTrailer(writeFile("short.gz", "1234567"), crc, size));
    EXPECT_THROW(ReadGzTrailer(path("missing.gz"), crc, size), EExtFileStreamError);
}

TEST_F(GzFileTest, RealGzipAndPigzFiles)
{
    const QByteArray plain = SampleText(200000);
    const QString source = writeFile("report.txt", plain);
    for (const QString &program : {QStringLiteral("gzip"), QStringLiteral("pigz")}) {
        // With -N both programs store the source name, which the checks below rely on. An empty
        // result means the program could not be run.
        const QByteArray gz = CompressWith(program, source, {QStringLiteral("-n"), QStringLiteral("-N")});
        if (gz.isEmpty()) {
            // A missing program fails the test, but the other program is still tried.
            ADD_FAILURE() << program.toStdString() << " is not installed";
            continue;
        }
        EXPECT_EQ(quint8(gz.at(9)), 3) << "OS byte";
        const QString file = writeFile(program + ".gz", gz);
        TGzFileInfo info;
        ASSERT_TRUE(ReadGzInfo(file, info)) << program.toStdString();
        EXPECT_EQ(info.Filename, "report.txt");
        EXPECT_EQ(info.USize, plain.size());
        // These headers have no size subfield. The data starts after the 10 fixed bytes and
        // "report.txt" with its zero (11 bytes), and the uncompressed size comes from the trailer.
        EXPECT_EQ(info.CSize, gz.size() - (10 + 11) - 8);
        EXPECT_EQ(info.EncMode, -1);
        quint32 crc = 0, size = 0;
        ASSERT_TRUE(ReadGzTrailer(file, crc, size));
        EXPECT_EQ(crc, Crc(plain));
        EXPECT_EQ(size, quint32(plain.size()));
    }
}

TEST_F(GzFileTest, FileDeviceReportsOpenErrorsWithTheSystemNumber)
{
    try {
        // Opening with fmCreate in a folder that doesn't exist makes the constructor throw.
        TExtFileDevice device(path("no/such/folder/x.gz"), fmCreate);
        FAIL() << "no error";
    } catch (const EExtFileStreamError &error) {
        EXPECT_NE(error.ErrorCode, 0);
        EXPECT_TRUE(error.Message().contains(path("no/such/folder/x.gz"))) << error.Message().toStdString();
    }
}

} // namespace
