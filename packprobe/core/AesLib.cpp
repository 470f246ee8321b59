/*
 * Encrypts and decrypts data with AES used as a counter-mode key stream, authenticated by
 * HMAC-SHA1 over the ciphertext, with keys derived by PBKDF2 from the password and a random salt.
 * TCrypt holds the password, the key mode and the keyed state; DeriveKeys splits the derived bytes
 * into cipher key, MAC key and verifier. TEncryption offers buffer calls that must run as Begin,
 * then block calls, then Finish, and stream calls that wrap them as a header (salt, then
 * verifier), the data, and a trailer of MacLength code bytes. A failed step sets Failed, which
 * makes every later block and Finish call refuse until keys are derived again.
 */
#include "packprobe/core/AesLib.h"

#include "foundation/Progress.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <QtEndian>

#include <algorithm>
#include <cstring>

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
#include <mutex>
#endif

namespace packprobe {

using namespace foundation;

namespace AesDetail {
// The deleters let smart pointers own the OpenSSL objects, so resetting or destroying a pointer
// releases the object through its matching free function.
void CipherCtxDeleter::operator()(EVP_CIPHER_CTX *p) const { EVP_CIPHER_CTX_free(p); }
void CipherDeleter::operator()(EVP_CIPHER *p) const { EVP_CIPHER_free(p); }
void MacCtxDeleter::operator()(EVP_MAC_CTX *p) const { EVP_MAC_CTX_free(p); }
void MacDeleter::operator()(EVP_MAC *p) const { EVP_MAC_free(p); }
} // namespace AesDetail

namespace {

constexpr int AesBlock = 16;
constexpr int Sha1Length = 20;
// The largest derivation: the two 32-byte keys of mode 3 plus the verifier. It sizes the
// derivation buffer and the memo's entries.
constexpr int MaxDerivedLength = 2 * 32 + TCrypt::VerifierLength;
// HMAC and key stream are applied in slices of this size so that the data
// is still in the cache for the second pass.
constexpr qsizetype CacheSlice = 64 * 1024;

// ECB only encrypts the counter blocks into key stream (see RefillKeyStream). Modes outside 1 to 3
// name no cipher.
const char *CipherName(int mode)
{
    switch (mode) {
    case 1: return "AES-128-ECB";
    case 2: return "AES-192-ECB";
    case 3: return "AES-256-ECB";
    default: return nullptr;
    }
}

// Wipes a stack buffer when leaving the scope.
template <std::size_t N>
struct TWipedBytes {
    // The destructor wipes the bytes, so an early return also clears them.
    std::array<uchar, N> Bytes{};
    ~TWipedBytes() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
};

// Reads until n bytes are there, the source ends (short count) or fails (-1).
qint64 ReadFully(QIODevice &source, uchar *data, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        const qint64 r = source.read(reinterpret_cast<char *>(data) + got, n - got);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

// A short write loses data, so it counts as a failure.
bool WriteFully(QIODevice &dest, const uchar *data, qint64 n)
{
    // A write of zero bytes succeeds without calling the device.
    return n == 0 || dest.write(reinterpret_cast<const char *>(data), n) == n;
}

void XorBytes(uchar *data, const uchar *key, qsizetype n)
{
    // Whole 8-byte words go through memcpy, which needs no alignment; the tail goes byte by byte.
    // For n = 20: two words, then 4 bytes.
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 a, b;
        std::memcpy(&a, data + i, 8);
        std::memcpy(&b, key + i, 8);
        a ^= b;
        std::memcpy(data + i, &a, 8);
    }
    for (; i < n; ++i)
        data[i] ^= key[i];
}

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing builds only (never a program a user gets): the harnesses derive keys
// from one password and a fixed salt again and again, and 1000 iterations
// per derivation would leave them measuring the hash function instead of
// the code around it. The last few derivations are kept and given again,
// byte for byte what the derivation gives.
class TDerivationMemo
{
public:
    // Only an entry with the same output length and the same input bytes matches; its stored
    // output is copied out.
    bool Find(const QByteArray &input, uchar *out, int outLength)
    {
        const std::lock_guard lock(FMutex);
        for (const TEntry &entry : FEntries) {
            if (entry.OutLength == outLength && entry.Input == input) {
                std::memcpy(out, entry.Output.data(), size_t(outLength));
                return true;
            }
        }
        return false;
    }
    void Keep(const QByteArray &input, const uchar *out, int outLength)
    {
        // Longer outputs would not fit the fixed Output array, so they are not kept.
        if (outLength > MaxDerivedLength)
            return;
        const std::lock_guard lock(FMutex);
        // Entries are replaced in turn: FNext cycles 0, 1, 2, 3, so the fifth derivation
        // overwrites the first.
        TEntry &entry = FEntries[FNext];
        FNext = (FNext + 1) % FEntries.size();
        entry.Input = input;
        entry.OutLength = outLength;
        std::memcpy(entry.Output.data(), out, size_t(outLength));
    }
    // Everything a derivation depends on.
    static QByteArray InputOf(const uchar *password, int passwordLength, const uchar *salt,
                              int saltLength, int iterations)
    {
        QByteArray input;
        // The lengths and the iteration count come first, so moving bytes between password and
        // salt changes the input. Negative lengths append no bytes.
        for (const int number : {passwordLength, saltLength, iterations})
            input.append(reinterpret_cast<const char *>(&number), sizeof number);
        input.append(reinterpret_cast<const char *>(password), qMax(passwordLength, 0));
        input.append(reinterpret_cast<const char *>(salt), qMax(saltLength, 0));
        return input;
    }

private:
    struct TEntry
    {
        QByteArray Input;
        int OutLength = 0;
        std::array<uchar, MaxDerivedLength> Output{};
    };
    std::mutex FMutex;
    // One per key mode, and one for a harness's own use.
    std::array<TEntry, 4> FEntries;
    size_t FNext = 0;
};

TDerivationMemo &DerivationMemo()
{
    static TDerivationMemo memo;
    return memo;
}
#endif

} // namespace

// ---------------------------------------------------------------------------
// TCrypt

TCrypt::TCrypt(const QByteArray &Password, int AMode, int ABufSize)
{
    // Passwords longer than MaxPasswordLength keep only their first MaxPasswordLength bytes, and
    // the keys come from those.
    const int pwdLen = int(std::min<qsizetype>(Password.size(), MaxPasswordLength));
    std::memcpy(FPwd.data(), Password.constData(), size_t(pwdLen));
    FCryptCtx.PwdLen = pwdLen;
    // A zero or negative buffer size falls back to DefaultBufSize.
    CBufSize = ABufSize > 0 ? ABufSize : DefaultBufSize;
    SetKeyMode(AMode);
    FFixedKey = true;
}

// Keys, the stored password and the work buffer are all wiped before their memory is released.
TCrypt::~TCrypt()
{
    ClearKeys();
    OPENSSL_cleanse(FPwd.data(), FPwd.size());
    if (CBuffer)
        OPENSSL_cleanse(CBuffer.get(), size_t(CBufSize));
}

uchar *TCrypt::WorkBuffer()
{
    // Made when a stream is first processed: the buffer-by-buffer interface
    // (unpacking) never needs it.
    if (!CBuffer)
        CBuffer = std::make_unique<uchar[]>(size_t(CBufSize));
    return CBuffer.get();
}

void TCrypt::SetKeyMode(int AMode)
{
    if (AMode >= 1 && AMode <= 3) {
        FMode = AMode;
    } else {
        const int len = FCryptCtx.PwdLen;
        // With no valid mode requested, the password length chooses it: 20 bytes gives mode 1, 40
        // gives 2, 50 gives 3.
        FMode = len < 32 ? 1 : (len < 48 ? 2 : 3);
        FFixedKey = false;
    }
    FCryptCtx.Mode = FMode;
}

int TCrypt::SaltLength(int AMode)
{
    // Modes 1, 2 and 3 use salts of 8, 12 and 16 bytes; any other mode gives 0.
    return (AMode >= 1 && AMode <= 3) ? 4 + 4 * AMode : 0;
}

int TCrypt::KeyLength(int AMode)
{
    // Keys of 16, 24 and 32 bytes for modes 1, 2 and 3, matching AES-128, -192 and -256 in
    // CipherName.
    return (AMode >= 1 && AMode <= 3) ? 8 + 8 * AMode : 0;
}

bool TCrypt::Pbkdf2HmacSha1(const uchar *password, int passwordLength, const uchar *salt, int saltLength,
                            int iterations, uchar *out, int outLength)
{
    static const char empty = 0;
    // An empty password points at a zero byte so OpenSSL never gets a null pointer. The empty salt
    // is handled the same way below.
    const char *pass = passwordLength > 0 ? reinterpret_cast<const char *>(password) : &empty;
    if (passwordLength < 0 || saltLength < 0 || iterations <= 0 || outLength <= 0)
        return false;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    const QByteArray input =
        TDerivationMemo::InputOf(password, passwordLength, salt, saltLength, iterations);
    if (DerivationMemo().Find(input, out, outLength))
        return true;
#endif
    // PKCS5_PBKDF2_HMAC returns 1 on success; any other value counts as failure.
    const bool derived =
        PKCS5_PBKDF2_HMAC(pass, passwordLength,
                          saltLength > 0 ? salt : reinterpret_cast<const uchar *>(&empty),
                          saltLength, iterations, EVP_sha1(), outLength, out)
        == 1;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    if (derived)
        DerivationMemo().Keep(input, out, outLength);
#endif
    return derived;
}

int TCrypt::GetHeaderSize() const
{
    return SaltLength(FMode) + VerifierLength;
}

void TCrypt::ClearKeys()
{
    TFCryptContext &c = FCryptCtx;
    // Only contexts and key material are dropped; the fetched Cipher and Mac objects stay for the
    // next derivation.
    c.CipherCtx.reset();  // the free wipes the key schedule
    c.MacCtx.reset();     // the free wipes the HMAC key state
    OPENSSL_cleanse(c.KeyStream.data(), c.KeyStream.size());
    OPENSSL_cleanse(c.Verifier.data(), c.Verifier.size());
    c.KeyStreamPos = c.KeyStreamLen = 0;
    // The counter restarts, so each derivation's key stream begins with counter block 1.
    c.Counter = 0;
    c.Keyed = false;
}

bool TCrypt::DeriveKeys(const uchar *salt)
{
    ClearKeys();
    TFCryptContext &c = FCryptCtx;
    c.Failed = true;  // until every step below succeeded
    c.Mode = FMode;
    const int keyLen = KeyLength(FMode);
    const int saltLen = SaltLength(FMode);
    // Derived layout: cipher key | MAC key | verifier. For mode 3 that is 32 + 32 + VerifierLength
    // bytes.
    const int derivedLen = 2 * keyLen + VerifierLength;

    TWipedBytes<MaxDerivedLength> derived;
    if (!Pbkdf2HmacSha1(FPwd.data(), c.PwdLen, salt, saltLen, Pbkdf2Iterations, derived.Bytes.data(),
                        derivedLen))
        return false;

    // The cipher depends on FMode and is fetched on every derivation. The HMAC algorithm is the
    // same for all modes, so an existing one is reused.
    c.Cipher.reset(EVP_CIPHER_fetch(nullptr, CipherName(FMode), nullptr));
    c.CipherCtx.reset(EVP_CIPHER_CTX_new());
    // Padding is off because every batch is whole blocks; RefillKeyStream checks that the output
    // length equals the input length.
    if (!c.Cipher || !c.CipherCtx
        || EVP_EncryptInit_ex2(c.CipherCtx.get(), c.Cipher.get(), derived.Bytes.data(), nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(c.CipherCtx.get(), 0) != 1)
        return false;

    if (!c.Mac)
        c.Mac.reset(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!c.Mac)
        return false;
    c.MacCtx.reset(EVP_MAC_CTX_new(c.Mac.get()));
    // OSSL_PARAM_construct_utf8_string takes a non-const char pointer. Length 0 lets OpenSSL
    // measure the string itself.
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    if (!c.MacCtx
        || EVP_MAC_init(c.MacCtx.get(), derived.Bytes.data() + keyLen, size_t(keyLen), params) != 1)
        return false;

    // The verifier is kept so BeginDecrypt can detect a wrong password before any data is
    // decrypted.
    std::memcpy(c.Verifier.data(), derived.Bytes.data() + 2 * keyLen, VerifierLength);
    c.Keyed = true;
    c.Failed = false;
    return true;
}

bool TCrypt::RefillKeyStream()
{
    TFCryptContext &c = FCryptCtx;
    uchar *ks = c.KeyStream.data();
    constexpr qsizetype blocks = TFCryptContext::KeyStreamBatch / AesBlock;
    // A local copy of the counter: stores through ks could alias the member.
    quint64 counter = c.Counter;
    // Each 16-byte block holds the pre-incremented counter in little-endian order in its low 8
    // bytes and zeros in its high 8. Encrypting the blocks in place turns them into key stream.
    for (qsizetype i = 0; i < blocks; ++i) {
        qToLittleEndian<quint64>(++counter, ks + i * AesBlock);
        std::memset(ks + i * AesBlock + 8, 0, 8);
    }
    c.Counter = counter;
    int outLen = 0;
    if (EVP_EncryptUpdate(c.CipherCtx.get(), ks, &outLen, ks, int(TFCryptContext::KeyStreamBatch)) != 1
        || outLen != int(TFCryptContext::KeyStreamBatch)) {
        // On failure the batch is wiped and marked empty, so no partial stream is used and the
        // next ApplyKeyStream tries again.
        OPENSSL_cleanse(ks, size_t(TFCryptContext::KeyStreamBatch));
        c.KeyStreamPos = c.KeyStreamLen = 0;
        return false;
    }
    c.KeyStreamPos = 0;
    c.KeyStreamLen = TFCryptContext::KeyStreamBatch;
    return true;
}

bool TCrypt::ApplyKeyStream(uchar *data, qsizetype n)
{
    TFCryptContext &c = FCryptCtx;
    while (n > 0) {
        if (c.KeyStreamPos == c.KeyStreamLen && !RefillKeyStream())
            return false;
        // Bytes left over from one call serve the next, so callers may split data anywhere. XORing
        // 10 bytes and then 20 uses the same stream as one 30-byte call.
        const qsizetype take = std::min(n, c.KeyStreamLen - c.KeyStreamPos);
        XorBytes(data, c.KeyStream.data() + c.KeyStreamPos, take);
        c.KeyStreamPos += take;
        data += take;
        n -= take;
    }
    return true;
}

bool TCrypt::UpdateMac(const uchar *data, qsizetype n)
{
    return n == 0 || EVP_MAC_update(FCryptCtx.MacCtx.get(), data, size_t(n)) == 1;
}

bool TCrypt::FinalMac(uchar *code)
{
    TWipedBytes<Sha1Length> full;
    size_t outLen = 0;
    if (EVP_MAC_final(FCryptCtx.MacCtx.get(), full.Bytes.data(), &outLen, full.Bytes.size()) != 1
        || outLen != Sha1Length)
        return false;
    // The full 20-byte SHA-1 code lands in a wiped buffer; only its first MacLength bytes are
    // returned.
    std::memcpy(code, full.Bytes.data(), MacLength);
    return true;
}

// ---------------------------------------------------------------------------
// TEncryption: buffer-by-buffer interface

TEncryption::TEncryption(const QByteArray &Password, int AMode, int ABufSize)
    : TCrypt(Password, AMode, ABufSize)
{
    // Salts come from OpenSSL's own seeded generator; there is no state here.
}

TEncryption::~TEncryption() = default;

bool TEncryption::BeginEncrypt(uchar *header)
{
    const int saltLen = SaltLength(FMode);
    // The header must hold GetHeaderSize() bytes: a random salt, then the verifier. On failure the
    // whole header is zeroed.
    if (RAND_bytes(header, saltLen) != 1 || !DeriveKeys(header)) {
        std::memset(header, 0, size_t(GetHeaderSize()));
        return false;
    }
    std::memcpy(header + saltLen, FCryptCtx.Verifier.data(), VerifierLength);
    return true;
}

bool TEncryption::EncryptBlock(uchar *Buffer, qsizetype BLen)
{
    TFCryptContext &c = FCryptCtx;
    // The key stream is applied before the MAC, so the MAC covers ciphertext. On failure the
    // buffer is wiped and Failed stays set until the next derivation.
    if (!c.Keyed || c.Failed || !ApplyKeyStream(Buffer, BLen) || !UpdateMac(Buffer, BLen)) {
        c.Failed = true;
        OPENSSL_cleanse(Buffer, size_t(BLen));
        return false;
    }
    return true;
}

bool TEncryption::FinishEncrypt(uchar *code)
{
    TFCryptContext &c = FCryptCtx;
    const bool ok = c.Keyed && !c.Failed && FinalMac(code);
    if (!ok)
        std::memset(code, 0, MacLength);
    // Keys are cleared whether or not the code was produced, so a new BeginEncrypt is needed
    // before more data.
    ClearKeys();
    return ok;
}

bool TEncryption::BeginDecrypt(const uchar *header, qsizetype len)
{
    if (len != GetHeaderSize()) {
        ClearKeys();
        return false;
    }
    if (!DeriveKeys(header))
        return false;
    const uchar *stored = header + SaltLength(FMode);
    // CRYPTO_memcmp takes the same time wherever the bytes differ. A mismatch clears the new keys
    // and returns false.
    if (CRYPTO_memcmp(stored, FCryptCtx.Verifier.data(), VerifierLength) != 0) {
        ClearKeys();
        return false;
    }
    return true;
}

bool TEncryption::DecryptBlock(uchar *Buffer, qsizetype BLen)
{
    TFCryptContext &c = FCryptCtx;
    if (!c.Keyed || c.Failed) {
        c.Failed = true;
        return false;
    }
    while (BLen > 0) {
        const qsizetype slice = std::min(BLen, CacheSlice);
        // The MAC must read each slice before ApplyKeyStream overwrites it in place with
        // plaintext.
        if (!UpdateMac(Buffer, slice) || !ApplyKeyStream(Buffer, slice)) {
            c.Failed = true;
            return false;
        }
        Buffer += slice;
        BLen -= slice;
    }
    return true;
}

bool TEncryption::AuthenticateBlock(const uchar *Buffer, qsizetype BLen)
{
    TFCryptContext &c = FCryptCtx;
    // The data goes into the MAC only; Buffer is not decrypted or changed.
    if (!c.Keyed || c.Failed || !UpdateMac(Buffer, BLen)) {
        c.Failed = true;
        return false;
    }
    return true;
}

bool TEncryption::FinishDecrypt(const uchar *storedCode, qsizetype len)
{
    TFCryptContext &c = FCryptCtx;
    TWipedBytes<MacLength> computed;
    // True only when the length is right, no earlier step failed and the codes match. Keys are
    // cleared either way.
    const bool ok = len == MacLength && c.Keyed && !c.Failed && FinalMac(computed.Bytes.data())
                    && CRYPTO_memcmp(storedCode, computed.Bytes.data(), MacLength) == 0;
    ClearKeys();
    return ok;
}

// ---------------------------------------------------------------------------
// TEncryption: stream interface

void TEncryption::ReportProgress(TFileAction action, qint64 count, bool speedLimit) const
{
    if (FOnProgress)
        FOnProgress(action, count, speedLimit);
}

bool TEncryption::WriteHeader(QIODevice &sDest)
{
    TWipedBytes<32> header;
    return BeginEncrypt(header.Bytes.data()) && WriteFully(sDest, header.Bytes.data(), GetHeaderSize());
}

bool TEncryption::WriteTrailer(QIODevice &sDest)
{
    std::array<uchar, MacLength> code{};
    return FinishEncrypt(code.data()) && WriteFully(sDest, code.data(), MacLength);
}

// The loop ends after a short read. A source whose length is a multiple of CBufSize ends with a
// zero-byte pass that still reports progress and checks for cancel. With CBufSize 4, 8 bytes go
// through as 4, 4, then 0.
TOpResult TEncryption::EncryptStreamEx(QIODevice &sSource, QIODevice &sDest, bool SpeedLimit,
                                       const TStatusEvent &CancelEncryption)
{
    if (!WriteHeader(sDest)) {
        ClearKeys();
        return orError;
    }
    uchar *buf = WorkBuffer();
    qint64 count = 0;
    TOpResult result = orOk;
    qint64 n = 0;
    do {
        n = ReadFully(sSource, buf, CBufSize);
        if (n < 0) {
            result = orError;
            break;
        }
        count += n;
        ReportProgress(acEncrypt, count, SpeedLimit);
        // Progress counts bytes read, reported before they are encrypted. Cancel is checked only
        // after a block is written.
        if (!EncryptBlock(buf, n) || !WriteFully(sDest, buf, n)) {
            result = orError;
            break;
        }
        if (CancelEncryption && CancelEncryption()) {
            result = orUserBreak;
            break;
        }
    } while (n == CBufSize);

    // The buffer held the last plaintext read, so it is wiped on every path.
    OPENSSL_cleanse(buf, size_t(CBufSize));
    if (result != orOk) {
        ClearKeys();
        return result;
    }
    // The trailer is written only when every block succeeded; an error or a cancel leaves the
    // output without a code.
    return WriteTrailer(sDest) ? orOk : orError;
}

bool TEncryption::EncryptStream(QIODevice &sSource, QIODevice &sDest, bool SpeedLimit)
{
    return EncryptStreamEx(sSource, sDest, SpeedLimit, TStatusEvent()) == orOk;
}

bool TEncryption::ReadHeader(QIODevice &sSource)
{
    TWipedBytes<32> header;
    const qint64 len = GetHeaderSize();
    if (ReadFully(sSource, header.Bytes.data(), len) != len) {
        ClearKeys();
        return false;
    }
    return BeginDecrypt(header.Bytes.data(), len);
}

bool TEncryption::ReadTrailer(QIODevice &sSource)
{
    std::array<uchar, MacLength> stored{};
    if (ReadFully(sSource, stored.data(), MacLength) != MacLength) {
        ClearKeys();
        return false;
    }
    return FinishDecrypt(stored.data(), MacLength);
}

TOpResult TEncryption::DecryptStreamEx(QIODevice &sSource, QIODevice *sDest, qint64 SLength,
                                       bool SpeedLimit, const TStatusEvent &CancelDecryption)
{
    // Too short to hold header and code: nothing is read.
    if (SLength < qint64(GetHeaderSize()) + MacLength)
        return orError;
    if (!ReadHeader(sSource))
        return orError;

    uchar *buf = WorkBuffer();
    // SLength includes header and code, so remaining is the data length alone. With mode 1,
    // SLength - (8 + VerifierLength) - MacLength bytes.
    qint64 remaining = SLength - GetHeaderSize() - MacLength;
    qint64 count = 0;
    TOpResult result = orOk;
    // Runs at least once, so that empty data is reported and can be cancelled
    // like any other.
    do {
        const qint64 chunk = std::min<qint64>(CBufSize, remaining);
        const qint64 n = ReadFully(sSource, buf, chunk);
        if (n < 0 || (n == 0 && chunk > 0)) {  // read error, or the source ended before the code
            result = orError;
            break;
        }
        count += n;
        ReportProgress(acDecrypt, count, SpeedLimit);
        // With a null sDest the data is decrypted and authenticated, but nothing is written.
        if (!DecryptBlock(buf, n) || (sDest && !WriteFully(*sDest, buf, n))) {
            result = orError;
            break;
        }
        remaining -= n;
        if (CancelDecryption && CancelDecryption()) {
            result = orUserBreak;
            break;
        }
    } while (remaining > 0);

    OPENSSL_cleanse(buf, size_t(CBufSize));
    if (result != orOk) {
        ClearKeys();
        return result;
    }
    // The data is confirmed only by the trailer. If this returns orError, the bytes already
    // written to sDest failed the check.
    return ReadTrailer(sSource) ? orOk : orError;
}

bool TEncryption::DecryptStream(QIODevice &sSource, QIODevice *sDest, qint64 SLength, bool SpeedLimit)
{
    return DecryptStreamEx(sSource, sDest, SLength, SpeedLimit, TStatusEvent()) == orOk;
}

TFileProgressEvent ProgressEventFor(foundation::IProgressMonitor *monitor, qint64 total)
{
    if (!monitor)
        return {};
    // The total is fixed when the event is made. A null monitor gives an empty function, which
    // ReportProgress skips.
    return [monitor, total](TFileAction, qint64 count, bool) { monitor->Progress(count, total); };
}

TStatusEvent CancelEventFor(const foundation::IProgressMonitor *monitor)
{
    if (!monitor)
        return {};
    // A null monitor gives an empty event, which the stream loops treat as never cancelled.
    return [monitor] { return monitor->CancelRequested(); };
}

void ReleaseCryptoThreadState()
{
    // OPENSSL_thread_stop frees OpenSSL's state for the calling thread only, so it must run on
    // each thread that used these classes.
    OPENSSL_thread_stop();
}

} // namespace packprobe
