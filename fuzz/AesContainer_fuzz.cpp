// Reads arbitrary bytes as an encrypted data container, through the stream
// reader and through the buffer-by-buffer interface.
//
// Input: byte 0 = key mode (0-3) and flags, byte 1 = work-buffer size and
// length variant, then the container. The harness writes a fixed salt over
// the container's salt, so that every key derivation of a run has the same
// input (fuzzing builds keep the last derivations, see AesLib.cpp).
// Flags of byte 0:
//   0x10  the verifier is patched to the one the password derives, so that
//         inputs get past the password check into the data and code paths
//   0x20  the stream reader writes the plaintext somewhere
//   0x40  the bytes after the verifier are plaintext: the harness encrypts
//         them and writes the code, and the container must then decrypt to
//         them (with 0x10, or when the verifier fits by chance)

#include "SaltedEncryption.h"

#include "packprobe/core/AesLib.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

using namespace packprobe;

namespace {

const QByteArray Password = "fuzz password";

enum TFlags : uchar {
    FlagPatchVerifier = 0x10,
    FlagWithDest = 0x20,
    FlagEncryptPlain = 0x40,
};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The container as the flags say; true when it is genuine (encrypted with
// its code by the harness), plain then holding the bytes it decrypts to.
bool PrepareContainer(QByteArray &container, int mode, uchar flags, QByteArray &plain)
{
    const int saltLen = TCrypt::SaltLength(mode);
    const int headerLen = saltLen + TCrypt::VerifierLength;
    std::memcpy(container.data(), FixedSalt.data(),
                size_t(std::min<qsizetype>(container.size(), saltLen)));
    if (!(flags & (FlagPatchVerifier | FlagEncryptPlain)) || container.size() < headerLen)
        return false;
    uchar *bytes = reinterpret_cast<uchar *>(container.data());
    std::array<uchar, TCrypt::VerifierLength> verifier{};
    TSaltedEncryption crypt(Password, mode);
    if (!crypt.Begin(bytes, verifier.data()))
        return false;
    if (flags & FlagPatchVerifier)
        std::memcpy(bytes + saltLen, verifier.data(), verifier.size());
    const qsizetype cipherLen = container.size() - headerLen - TCrypt::MacLength;
    if (!(flags & FlagEncryptPlain) || cipherLen < 0)
        return false;
    plain = container.mid(headerLen, cipherLen);
    return crypt.EncryptBlock(bytes + headerLen, cipherLen)
           && crypt.FinishEncrypt(bytes + headerLen + cipherLen)
           && std::memcmp(bytes + saltLen, verifier.data(), verifier.size()) == 0;
}

void FuzzStream(const QByteArray &containerBytes, int mode, int bufSize, qint64 sLength, bool withDest,
                const QByteArray *genuinePlain)
{
    QByteArray container = containerBytes;
    QBuffer in(&container);
    in.open(QIODevice::ReadOnly);
    QByteArray plain;
    QBuffer out(&plain);
    out.open(QIODevice::WriteOnly);
    TEncryption crypt(Password, mode, bufSize);
    int cancelAfter = container.size() % 7;  // sometimes cancel midway
    const TOpResult result = crypt.DecryptStreamEx(in, withDest ? &out : nullptr, sLength, false,
                                                   [&] { return cancelAfter-- == 1; });
    Check(result == orOk || result == orError || result == orUserBreak);
    const qint64 headerAndCode = crypt.GetHeaderSize() + crypt.GetTrailerSize();
    Check(plain.size() <= std::max<qint64>(0, sLength - headerAndCode));
    Check(in.pos() <= container.size());
    if (result == orOk)
        Check(in.pos() == sLength);
    // A genuine container read with its own length decrypts to its plaintext.
    if (genuinePlain && sLength == container.size()) {
        Check(result != orError);
        if (result == orOk && withDest)
            Check(plain == *genuinePlain);
    }
}

void FuzzPieces(const QByteArray &containerBytes, int mode, int piece, const QByteArray *genuinePlain)
{
    TEncryption crypt(Password, mode, 64);
    const qsizetype header = crypt.GetHeaderSize();
    const qsizetype code = crypt.GetTrailerSize();
    if (containerBytes.size() < header + code)
        return;
    QByteArray data = containerBytes;
    uchar *bytes = reinterpret_cast<uchar *>(data.data());
    if (!crypt.BeginDecrypt(bytes, header)) {
        Check(!genuinePlain);
        return;
    }
    const qsizetype end = data.size() - code;
    for (qsizetype pos = header; pos < end; pos += piece)
        Check(crypt.DecryptBlock(bytes + pos, std::min<qsizetype>(piece, end - pos)));
    const bool authentic = crypt.FinishDecrypt(bytes + end, code);
    if (genuinePlain)
        Check(authentic && data.mid(header, end - header) == *genuinePlain);
    Check(!crypt.DecryptBlock(bytes, 1));  // the container has ended: keys are gone
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 1 << 20)
        return 0;
    const int mode = data[0] & 0x03;
    const uchar flags = data[0] & (FlagPatchVerifier | FlagWithDest | FlagEncryptPlain);
    const int bufSize = 1 + (data[1] & 0x3f) * 37;
    QByteArray container(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));

    const int effectiveMode = TEncryption(Password, mode, 1).KeyMode();
    QByteArray plain;
    const bool genuine = PrepareContainer(container, effectiveMode, flags, plain);

    // Length variants: exact, too short, too long, and far too short.
    qint64 sLength = container.size();
    switch (data[1] >> 6) {
    case 1: sLength -= 1 + data[0] % 16; break;
    case 2: sLength += 1 + data[0] % 16; break;
    case 3: sLength = data[0] % 24; break;
    default: break;
    }
    FuzzStream(container, mode, bufSize, sLength, flags & FlagWithDest, genuine ? &plain : nullptr);
    FuzzPieces(container, effectiveMode, 1 + data[1] % 23, genuine ? &plain : nullptr);
    return 0;
}
