// Analyses an arbitrary file as the window and the command line do: header,
// trailer, decryption, unpacking (with the build's inflate backend, ISA-L
// where it was found), the verdict and both report forms. Where both backends
// are built in, the data is unpacked again in memory with the other one and
// the results compared.
//
// Encrypted inputs (header flag 0x20) are made to reach the data: the first
// byte of the container's salt is a control byte, and the harness then writes
// a fixed salt over the salt, so that every key derivation of a run has the
// same input (fuzzing builds keep the last derivations, see AesLib.cpp):
//   bits 0-1  the key mode whose password verifier is written; 0 leaves the
//             verifier as it is (the password does not fit)
//   bit 2     the bytes between verifier and authentication code are the
//             plain deflate data: the harness encrypts them with that key
//             mode and writes the code, so that the fuzzer shapes what is
//             inflated after decryption
//   bit 3     the code is then spoiled (data altered after inflating it)
// The header's "QX" value stays as the input has it: 0 (automatic) or a mode
// other than the written one makes the analysis try the other key modes.
#include "SaltedEncryption.h"

#include "packprobe/core/AesLib.h"
#include "packprobe/core/ExtFileTools.h"
#include "packprobe/core/GzAnalysis.h"
#include "packprobe/core/GzReport.h"
#include "packprobe/core/GzUnpack.h"
#include "packprobe/core/Inflater.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

using namespace packprobe;

namespace {

const QByteArray Password = "fuzz";

enum TControl : uchar {
    ControlKeyMode = 0x03,
    ControlEncryptPlain = 0x04,
    ControlSpoilCode = 0x08,
};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class FuzzPassword : public IPasswordProvider
{
public:
    bool AskPassword(const QString &, QByteArray &password) override
    {
        password = Password;
        return true;
    }
};

// What the harness made of an encrypted input.
struct TContainerPlan
{
    int WrittenMode = 0;     // the mode whose verifier was written; 0 none
    bool TooShort = false;   // no key mode's header and code fit in the container
    bool Genuine = false;    // encrypted by the harness with its code
    bool CodeSpoiled = false;
};

// Rewrites the container of an encrypted input as its control byte says.
TContainerPlan PrepareContainer(QByteArray &file)
{
    TContainerPlan plan;
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    TGzFileInfo info;
    if (!GetGzInfo(buffer, info) || !info.Encrypted)
        return plan;
    const qint64 start = buffer.pos();
    buffer.close();
    // The analysis' view: the container runs up to the 8-byte trailer.
    const qint64 length = file.size() - 8 - start;
    if (length <= 0)
        return plan;
    uchar *container = reinterpret_cast<uchar *>(file.data()) + start;
    const uchar control = container[0];
    std::memcpy(container, FixedSalt.data(), size_t(qMin<qint64>(length, FixedSalt.size())));
    plan.TooShort = length < TCrypt::SaltLength(1) + TCrypt::VerifierLength + TCrypt::MacLength;
    const int mode = control & ControlKeyMode;
    if (mode == 0)
        return plan;
    const int saltLength = TCrypt::SaltLength(mode);
    const int headerLength = saltLength + TCrypt::VerifierLength;
    // A container too short for the mode's header and code is not opened
    // with that mode.
    const qint64 cipherLength = length - headerLength - TCrypt::MacLength;
    if (cipherLength < 0)
        return plan;
    TSaltedEncryption crypt(Password, mode);
    if (!crypt.Begin(container, container + saltLength))
        return plan;
    plan.WrittenMode = mode;
    if (!(control & ControlEncryptPlain))
        return plan;
    uchar *cipher = container + headerLength;
    if (!crypt.EncryptBlock(cipher, cipherLength) || !crypt.FinishEncrypt(cipher + cipherLength))
        return plan;
    plan.Genuine = true;
    if (control & ControlSpoilCode) {
        cipher[cipherLength] ^= 0x01;
        plan.CodeSpoiled = true;
    }
    return plan;
}

// The verifiers of the three key modes differ for the fixed salt, so that a
// container keyed with one mode never opens with another by chance.
void CheckFixedSalt()
{
    std::array<std::array<uchar, TCrypt::VerifierLength>, 3> verifiers{};
    for (int mode = 1; mode <= 3; ++mode) {
        TSaltedEncryption crypt(Password, mode);
        Check(crypt.Begin(FixedSalt.data(), verifiers[size_t(mode - 1)].data()));
    }
    Check(verifiers[0] != verifiers[1] && verifiers[1] != verifiers[2]
          && verifiers[0] != verifiers[2]);
}

struct TOutcome
{
    int code = 0;
    quint32 crc = 0;
    qint64 compressed = 0;
    qint64 uncompressed = 0;
};

TOutcome UnpackInMemory(QByteArray &bytes, bool encrypted, TInflateBackend backend)
{
    TOutcome outcome;
    TEncryption crypt(Password, KeyModeFromPassword(Password), 64);
    QBuffer gz(&bytes);
    gz.open(QIODevice::ReadOnly);
    TUnpackOptions options;
    options.Backend = backend;
    outcome.code = UnpackGzData(gz, nullptr, encrypted ? &crypt : nullptr, outcome.crc,
                                outcome.compressed, outcome.uncompressed, options);
    return outcome;
}

// What the analysis' unpacking (with the default backend) gave; nullopt
// when it did not unpack.
std::optional<TOutcome> AnalysisOutcome(const TAnalysisReport &report)
{
    if (report.Stage != TAnalysisStage::Done && report.Stage != TAnalysisStage::UnpackError)
        return std::nullopt;
    TOutcome outcome;
    outcome.code = int(report.ErrorCode);
    if (report.Computed) {
        outcome.crc = report.Computed->Checksum;
        outcome.compressed = report.Computed->CompressedSize;
        outcome.uncompressed = report.Computed->UncompressedSize;
    }
    return outcome;
}

// Both backends give the same code, checksum and sizes. Where a stream is cut
// short or damaged they may stop at different bytes: then the sizes may
// differ, and the one may still wait for input (no error, the stream cut
// short) where the other already saw the damage.
void CompareBackends(QByteArray &bytes, const TAnalysisReport &report)
{
    if (!InflateBackendAvailable(TInflateBackend::Isal)
        || !InflateBackendAvailable(TInflateBackend::Zlib))
        return;
    const std::optional<TOutcome> analysed = AnalysisOutcome(report);
    if (!analysed || analysed->code == UnpackUserBreak)
        return;
    const TInflateBackend other = DefaultInflateBackend() == TInflateBackend::Isal
                                      ? TInflateBackend::Zlib
                                      : TInflateBackend::Isal;
    const TOutcome second = UnpackInMemory(bytes, report.Header->Encrypted, other);
    const TOutcome &first = *analysed;
    if (first.code != second.code) {
        const bool cutVersusDamage = (first.code == UnpackOk && second.code == UnpackReadError)
                                     || (first.code == UnpackReadError && second.code == UnpackOk);
        Check(cutVersusDamage);
        return;
    }
    if (first.code != UnpackOk || first.uncompressed != second.uncompressed)
        return;
    Check(first.crc == second.crc);
    Check(first.compressed == second.compressed);
    Check(first.compressed <= bytes.size());
}

// The verdict agrees with the rows it was judged from.
void CheckVerdict(const TAnalysisReport &report)
{
    const TGzVerdict &verdict = report.Verdict;
    switch (verdict.State) {
    case TVerdictState::Intact: {
        Check(report.Succeeded() && report.Computed && report.Trailer);
        const TMemberFacts &members = report.Facts.Members;
        Check(members.Count >= 1 && members.FirstBad == 0);
        if (report.Header->Encrypted) {
            Check(quint32(report.Computed->UncompressedSize) == report.Trailer->Size);
            break;
        }
        // The file's trailer is its last member's; with one member, all the data's.
        Check(report.Trailer->Checksum == members.LastChecksum
              && report.Trailer->Size == quint32(members.LastSize));
        Check(members.LastSize <= report.Computed->UncompressedSize);
        if (members.Count == 1)
            Check(members.LastChecksum == report.Computed->Checksum
                  && members.LastSize == report.Computed->UncompressedSize);
        break;
    }
    case TVerdictState::Damaged:
        // What came before the damage was unpacked and can be saved.
        Check(report.Computed && report.Facts.InvalidAt >= 0);
        Check(verdict.DamagedAt >= 0 && verdict.DamagedAt <= verdict.DeflateLength);
        Check(verdict.BytesBeforeDamage == report.Computed->UncompressedSize);
        Check(!DamageText(verdict).isEmpty());
        break;
    case TVerdictState::Truncated:
    case TVerdictState::Mismatch:
        Check(report.Succeeded());
        break;
    case TVerdictState::Error:
        Check(!verdict.ErrorTextEnglish.isEmpty());
        break;
    }
    Check(!VerdictText(verdict).isEmpty());
}

// A container the harness keyed and encrypted opens with the key mode it
// was keyed with, whatever "QX" says, and fails only by its code; one too
// short for any key mode is not said to have the wrong password.
void CheckContainer(const TAnalysisReport &report, const TContainerPlan &plan)
{
    const bool unpacked = report.Stage == TAnalysisStage::Done
                          || report.Stage == TAnalysisStage::UnpackError;
    const TUnpackFacts &facts = report.Facts;
    // No verifier was compared: the password is not to blame.
    if (unpacked && plan.TooShort)
        Check(facts.DecryptFailure != TDecryptFailure::WrongPassword);
    if (!unpacked || plan.WrittenMode == 0)
        return;
    Check(facts.DecryptFailure != TDecryptFailure::WrongPassword);
    Check(facts.KeyModeUsed == plan.WrittenMode);
    if (plan.Genuine)
        Check((facts.DecryptFailure == TDecryptFailure::DataAltered) == plan.CodeSpoiled);
}

// A folder in memory where there is one (the analysis reads a named file).
QString ScratchTemplate()
{
    const QString memory = QStringLiteral("/dev/shm");
    if (QFileInfo(memory).isDir() && QFileInfo(memory).isWritable())
        return memory + QStringLiteral("/fuzz_GzAnalysis-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/fuzz_GzAnalysis-XXXXXX");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    CheckFixedSalt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder(ScratchTemplate());
    static TGzAnalyzer analyzer;
    static const QString name = folder.filePath(QStringLiteral("input.gz"));
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TContainerPlan plan = PrepareContainer(bytes);
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    FuzzPassword password;
    const TAnalysisReport report = analyzer.AnalyzeFile(name, password);
    Check(!report.Message.isEmpty() || report.Stage == TAnalysisStage::Done
          || report.Stage == TAnalysisStage::NoPassword);
    if (report.Computed) {
        // Output is bounded by what inflate can make of the input.
        Check(report.Computed->UncompressedSize >= 0);
        Check(report.Computed->CompressedSize <= qint64(size));
        Check(analyzer.CanSave());
    }
    CheckVerdict(report);
    CheckContainer(report, plan);
    CompareBackends(bytes, report);
    Check(!FormatReportText(report).isEmpty());
    Check(!FormatReportJson(report).isEmpty());
    return 0;
}
