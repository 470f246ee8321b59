#pragma once

#include "packprobe/core/Inflater.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;
namespace foundation {
class IProgressMonitor;
}

namespace packprobe {

class TEncryption;

// Unpacking of the data of one gz file: raw inflate (after decryption for an
// encrypted file) into an output file, or into nothing when only the checksum
// and sizes are wanted, with the CRC-32 and the sizes the data actually gives.
// Decryption and inflate run in one pass: no decrypted intermediate file is
// ever written.

// Size of one piece of inflated data (and of the work buffers).
inline constexpr qint64 UnpackBufferSize = 0x80000;
// Largest piece of compressed input handed to inflate at once.
inline constexpr qint64 InflateInputPiece = 0x10000;

// Result codes (file error numbers).
inline constexpr int UnpackOk = 0;
inline constexpr int UnpackCreateError = 1;    // output file cannot be created
inline constexpr int UnpackOpenError = 2;      // gz file cannot be opened
inline constexpr int UnpackReadError = 4;      // inflate or read error
inline constexpr int UnpackWriteError = 5;     // writing raised an error
inline constexpr int UnpackLowDiskSpace = 7;   // the disk is full, or the output took fewer bytes
inline constexpr int UnpackDecryptError = 11;  // wrong password or damaged container
inline constexpr int UnpackUserBreak = 128;    // cancelled

// Why an encrypted file could not be decrypted.
enum class TDecryptFailure {
    None,          // also a container too short for any key mode's header and code
                   // (no verifier could be compared)
    WrongPassword, // no key mode gives the stored password verifier
    DataAltered    // the verifier fits, the authentication code does not
};

// Plain files hold one gzip member or several, one after the other (as
// `cat a.gz b.gz` makes them): a further member starts right after the
// 8-byte trailer of the one before. The file's header is then the first
// member's and its last 8 bytes are the last member's trailer.
struct TMemberFacts
{
    // The members unpacked (or begun).
    int Count = 1;
    // The first member (1-based; 0: none) whose own trailer, or whose
    // header's stored sizes, disagree with its data; left out: the file's
    // header and trailer, which the caller shows and judges.
    int FirstBad = 0;
    // The first member's deflate length and data size, and the last
    // member's CRC-32 and data size.
    qint64 FirstCompressedSize = 0;
    qint64 FirstSize = 0;
    quint32 LastChecksum = 0;
    qint64 LastSize = 0;
};

// What an unpacking saw besides the values it returns: what a verdict on the
// file needs. Filled whatever the result code, as far as the unpacking got.
struct TUnpackFacts
{
    bool StreamEnded = false;    // inflate reached the deflate stream's end marker
    qint64 DataStart = 0;        // offset of the first data byte in the gz file
    // Bytes after the end of the deflate stream: up to the trailer (plain
    // file) or to the end of the decrypted container (encrypted file).
    qint64 BytesAfterStream = 0;
    qint32 KeyModeUsed = 0;      // the key mode that opened the container
    // Length of the deflate data: the data region of a plain file; for an
    // encrypted file the container without salt, verifier and code
    // (ContainerOverhead bytes, for the key mode that opened it).
    qint64 DeflateLength = 0;
    qint64 ContainerOverhead = 0;
    // The deflate data is invalid (code 4 from inflate, not from a read):
    // the offset in the deflate data where inflate found it, else -1.
    qint64 InvalidAt = -1;
    TDecryptFailure DecryptFailure = TDecryptFailure::None;
    TMemberFacts Members;
};

// What an unpacking uses besides its input and output.
struct TUnpackOptions
{
    // Progress in bytes of the gz file's data region, and the cancel request,
    // polled once per buffer from the unpacking threads. A cancelled
    // unpacking ends with UnpackUserBreak.
    foundation::IProgressMonitor *Monitor = nullptr;
    packprobe::TInflateBackend Backend = packprobe::DefaultInflateBackend();
    // Filled when given.
    TUnpackFacts *Facts = nullptr;
    // Encrypted data: check the container's authentication code in a first
    // pass over the ciphertext before anything is decrypted, for output that
    // cannot be taken back (a pipe, a device, standard output). A container
    // that fails gives 11 with nothing written.
    bool AuthenticateFirst = false;
};

// Key mode for a password: 0 when empty, 3 with 16 bytes or more, else 1.
int KeyModeFromPassword(const QByteArray &password);

// Inflates raw deflate data that starts at the source's current position and
// is at most compressedLength bytes long (0 or less: up to the end of the
// source) into dest (nullptr: counted only). checksum and uncompressedSize
// are updated. When the deflate stream ends the source stands on the first
// byte after it. A stream cut short is no error. Returns 0, 4 (inflate or
// read error), 5 (write error), 7 (disk full) or 128 (cancelled).
int InflateToStream(QIODevice &source, QIODevice *dest, quint32 &checksum, qint64 compressedLength,
                    qint64 &uncompressedSize, const TUnpackOptions &options = {});

// The smallest gzip member: a 10-byte header, an empty deflate block of two
// bytes and the 8-byte trailer.
inline constexpr qint64 SmallestGzMember = 20;

// Unpacks the data of the gz file into dest, or nowhere when dest is nullptr
// (checksum and sizes only). The data of every gzip member is unpacked (see
// TUnpackFacts::Members): the checksum and sizes are those of all of it, the
// compressed size runs up to the end of the last deflate stream. encryption (nullptr for a plain file) is created
// by the caller with the password; it is tried first with the key mode stored
// in the header's "QX" subfield (when 1, 2 or 3), then with its own mode,
// then with the other modes (a writer may have chosen the mode by another
// rule of password lengths). Returns 0 or 2, 4, 5, 7, 11, 128. For an
// encrypted file the checksum is 0 and the compressed size the container's
// length. On 4 for invalid deflate data (Facts: InvalidAt) the sizes count
// what was unpacked before it and dest holds those bytes. On 11 and 128 the
// sizes and checksum are 0 and dest may hold unauthenticated or unfinished
// data that the caller must discard.
int UnpackGzData(const QString &gzName, QIODevice *dest, TEncryption *encryption,
                 quint32 &checksum, qint64 &compressedSize, qint64 &uncompressedSize,
                 const TUnpackOptions &options = {});

// UnpackGzData over a gz file held by a device open for reading: a file
// opened by the caller or the bytes of one in memory (QBuffer). It is read
// from its start to its end; 2 when it is not readable or cannot seek.
int UnpackGzData(QIODevice &gz, QIODevice *dest, TEncryption *encryption, quint32 &checksum,
                 qint64 &compressedSize, qint64 &uncompressedSize,
                 const TUnpackOptions &options = {});

// UnpackGzData into the file outName (created or replaced, owner-only
// permissions where the platform has them); 1 when it cannot be created. On
// 11 and 128 the output file is left empty.
int UnpackGzFile(const QString &gzName, const QString &outName, TEncryption *encryption,
                 quint32 &checksum, qint64 &compressedSize, qint64 &uncompressedSize,
                 const TUnpackOptions &options = {});

// True when the last failed write of the device failed because the disk (or
// the user's quota) is full.
bool WriteFailedForSpace(const QIODevice &device);

} // namespace packprobe
