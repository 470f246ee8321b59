/*
 * Turns the facts an unpack gathered about one gz file into a verdict, and renders that verdict as
 * text. JudgeGzFile picks the state in a fixed order: a failed analysis is Damaged when an invalid
 * offset is known and Error otherwise; a stream that never reached its end marker is Truncated;
 * otherwise the trailer and header comparisons yield Mismatch flags or Intact. Notes about
 * members, trailing bytes, key modes and the encrypted compressed size are gathered along the way
 * and carry their own numbers. The text functions read only the verdict, so one verdict gives
 * either translated lines for people or English lines for scripts, as TTextForm chooses.
 */
#include "packprobe/core/GzVerdict.h"

#include "packprobe/core/GzAnalysis.h"

#include "foundation/LangUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/StringUtils.h"

namespace packprobe {

using namespace foundation;

namespace {

// The mismatch flags with their texts, in the order they are named.
struct TMismatchName
{
    TVerdictMismatch Flag;
    const char *Text;
};
// MismatchNamesText walks this array, so names appear in this order; MismatchMember is left out
// because its text needs the member number.
constexpr TMismatchName MismatchNames[] = {
    {MismatchTrailerChecksum, N_("checksum in the trailer")},
    {MismatchTrailerSize, N_("size in the trailer")},
    {MismatchHeaderCompressedSize, N_("compressed size in the header")},
    {MismatchHeaderUncompressedSize, N_("uncompressed size in the header")},
};

// N_ only marks a literal for translation; the translation itself happens here when form is
// Translated, while English returns the literal as UTF-8.
QString TextIn(TTextForm form, const char *text)
{
    return form == TTextForm::Translated ? Translate(text) : QString::fromUtf8(text);
}

// The file's trailer is its last member's: with several members it
// describes that member's data alone.
quint32 TrailerMismatches(const TVerdictInput &input)
{
    // With one member the values computed over the whole file are compared; with several, only the
    // last member's values, since its trailer ends the file.
    const bool severalMembers = input.Members.Count > 1;
    const quint32 checksum = severalMembers ? input.Members.LastChecksum : input.ComputedChecksum;
    const qint64 size = severalMembers ? input.Members.LastSize : input.ComputedUncompressedSize;
    quint32 flags = 0;
    // Encrypted files skip the checksum comparison because ComputedChecksum is filled for plain
    // files only.
    if (!input.Encrypted && input.TrailerChecksum != checksum)
        flags |= MismatchTrailerChecksum;
    // The trailer holds the size modulo 2^32, so only the low 32 bits of the computed size take
    // part; for example, 4294967297 unpacked bytes compare as 1.
    if (input.TrailerSize != quint32(quint64(size) & 0xFFFFFFFFu))
        flags |= MismatchTrailerSize;
    // A positive FirstBad names the first member whose own trailer or header disagrees; 0 means
    // none did.
    if (input.Members.FirstBad > 0)
        flags |= MismatchMember;
    return flags;
}

// Only sizes the header really stores count: a derived value agrees by
// construction or repeats the trailer.
// An encrypted file's stored compressed size may count the whole container
// or only the deflate data inside it: writers differ, both agree.
bool StoredSizeIsDeflateData(const TVerdictInput &input)
{
    // ContainerOverhead must be positive so that a plain equality is not read as this form; for
    // example, a 1000-byte container with 28 bytes of overhead agrees with a stored 972.
    return input.Encrypted && input.StoredCompressedSize && input.ContainerOverhead > 0
           && *input.StoredCompressedSize == input.ComputedCompressedSize - input.ContainerOverhead;
}

// The file's header is its first member's: with several members it
// describes that member alone.
quint32 HeaderMismatches(const TVerdictInput &input)
{
    const bool severalMembers = input.Members.Count > 1;
    // Mirrors TrailerMismatches, but uses the first member, whose header opens the file.
    const qint64 compressed =
        severalMembers ? input.Members.FirstCompressedSize : input.ComputedCompressedSize;
    const qint64 size = severalMembers ? input.Members.FirstSize : input.ComputedUncompressedSize;
    quint32 flags = 0;
    // A stored compressed size that matches the deflate data alone counts as agreeing, not as a
    // mismatch.
    if (input.StoredCompressedSize && *input.StoredCompressedSize != compressed
        && !StoredSizeIsDeflateData(input))
        flags |= MismatchHeaderCompressedSize;
    // A size the header does not store is never flagged.
    if (input.StoredUncompressedSize && *input.StoredUncompressedSize != size)
        flags |= MismatchHeaderUncompressedSize;
    return flags;
}

void AddKeyModeNotes(const TVerdictInput &input, TGzVerdict &verdict)
{
    // Only key modes 1 to 3 are named; a used mode outside that range gives no note at all.
    if (!input.Encrypted || input.UsedKeyMode < 1 || input.UsedKeyMode > 3)
        return;
    // A stored 0, or any value outside 1 to 3, means the header left the mode to the password.
    const bool storedNamed = input.StoredKeyMode >= 1 && input.StoredKeyMode <= 3;
    TVerdictNote note{storedNamed ? TVerdictNoteKind::KeyModeDiffers
                                  : TVerdictNoteKind::KeyModeAutomatic};
    note.StoredKeyMode = input.StoredKeyMode;
    note.UsedKeyMode = input.UsedKeyMode;
    // An automatic note is always added; a differs note is added only when the two named modes are
    // unequal, so matching modes give no note.
    if (!storedNamed || input.UsedKeyMode != input.StoredKeyMode)
        verdict.Notes.append(note);
}

void AddCompressedSizeNote(const TVerdictInput &input, TGzVerdict &verdict)
{
    // Says which of the two accepted readings the stored size follows; when it matches neither, no
    // note is added.
    if (!input.Encrypted || !input.StoredCompressedSize)
        return;
    if (StoredSizeIsDeflateData(input))
        verdict.Notes.append({TVerdictNoteKind::CompressedSizeOfDeflateData});
    else if (*input.StoredCompressedSize == input.ComputedCompressedSize)
        verdict.Notes.append({TVerdictNoteKind::CompressedSizeOfContainer});
}

// Notes are appended in this order: members, trailing bytes, key mode, compressed size;
// VerdictNoteTexts keeps that order.
void AddNotes(const TVerdictInput &input, TGzVerdict &verdict)
{
    if (input.Members.Count > 1) {
        TVerdictNote note{TVerdictNoteKind::Members};
        note.Count = input.Members.Count;
        verdict.Notes.append(note);
    }
    // Trailing bytes are only counted once the stream ended, since a truncated stream has no end
    // to count from.
    if (input.StreamEnded && input.BytesAfterStream > 0) {
        TVerdictNote note{TVerdictNoteKind::BytesBeforeTrailer};
        note.Bytes = input.BytesAfterStream;
        verdict.Notes.append(note);
    }
    AddKeyModeNotes(input, verdict);
    AddCompressedSizeNote(input, verdict);
}

QString NoteText(const TVerdictNote &note, TTextForm form)
{
    // Each kind reads only the note fields its text needs; a kind value not listed gives an empty
    // string.
    switch (note.Kind) {
    case TVerdictNoteKind::BytesBeforeTrailer:
        return SafeFormat(
            TextIn(form, N_("Bytes between the end of the deflate data and the trailer: %d")),
            note.Bytes);
    case TVerdictNoteKind::Members:
        return SafeFormat(
            TextIn(form, N_("The file holds %d gzip members; each was unpacked and checked "
                            "against its own trailer.")),
            note.Count);
    case TVerdictNoteKind::KeyModeDiffers:
        return SafeFormat(
            TextIn(form, N_("The header names the key mode %s, but the file opened with %s.")),
            EncryptionDepthName(note.StoredKeyMode), EncryptionDepthName(note.UsedKeyMode));
    case TVerdictNoteKind::KeyModeAutomatic:
        return SafeFormat(
            TextIn(form, N_("The header leaves the key mode to the password; the file opened with %s.")),
            EncryptionDepthName(note.UsedKeyMode));
    case TVerdictNoteKind::CompressedSizeOfContainer:
        return TextIn(form, N_("The compressed size in the header counts the whole encrypted container."));
    case TVerdictNoteKind::CompressedSizeOfDeflateData:
        return TextIn(form, N_("The compressed size in the header counts the deflate data without "
                               "salt, password verifier and authentication code."));
    case TVerdictNoteKind::WrongPassword:
        return TextIn(form, N_("The password does not fit: the password verifier differs."));
    case TVerdictNoteKind::DataAltered:
        return TextIn(form, N_("The password fits, but the data was altered or damaged: the "
                               "authentication code differs."));
    }
    return QString();
}

} // namespace

TGzVerdict JudgeGzFile(const TVerdictInput &input)
{
    TGzVerdict verdict;
    // A failed analysis returns before any comparison, so none of its stored values are judged.
    if (input.Failed) {
        // An InvalidAt of 0 or more means the deflate data itself is bad, which makes the file
        // Damaged; -1 means it failed for another reason.
        verdict.State = input.InvalidAt >= 0 ? TVerdictState::Damaged : TVerdictState::Error;
        verdict.ErrorText = input.ErrorText;
        verdict.ErrorTextEnglish = input.ErrorTextEnglish;
        if (input.WrongPassword)
            verdict.Notes.append({TVerdictNoteKind::WrongPassword});
        if (input.DataAltered)
            verdict.Notes.append({TVerdictNoteKind::DataAltered});
        // Only damaged files get the key mode notes; the other notes are left out for any failed
        // file.
        if (verdict.State == TVerdictState::Damaged) {
            verdict.DamagedAt = input.InvalidAt;
            verdict.DeflateLength = input.DeflateLength;
            verdict.BytesBeforeDamage = input.ComputedUncompressedSize;
            AddKeyModeNotes(input, verdict);
        }
        return verdict;
    }
    // Notes are added before the Truncated check, so a truncated file still carries them.
    AddNotes(input, verdict);
    if (!input.StreamEnded) {
        verdict.State = TVerdictState::Truncated;
        return verdict;
    }
    // Both comparisons always run, and their flags are combined, so one Mismatch verdict can name
    // several values.
    verdict.Mismatches = TrailerMismatches(input) | HeaderMismatches(input);
    verdict.BadMember = input.Members.FirstBad;
    verdict.State = verdict.Mismatches ? TVerdictState::Mismatch : TVerdictState::Intact;
    return verdict;
}

QString VerdictStateKey(TVerdictState state)
{
    // The keys stay English; N_ only marks them for translation. Error is handled after the
    // switch, so any other value also yields "error".
    switch (state) {
    case TVerdictState::Intact:
        return QStringLiteral(N_("intact"));
    case TVerdictState::Truncated:
        return QStringLiteral(N_("truncated"));
    case TVerdictState::Mismatch:
        return QStringLiteral(N_("mismatch"));
    case TVerdictState::Damaged:
        return QStringLiteral(N_("damaged"));
    case TVerdictState::Error:
        break;
    }
    return QStringLiteral(N_("error"));
}

QString MismatchNamesText(const TGzVerdict &verdict, TTextForm form)
{
    QStringList names;
    for (const TMismatchName &name : MismatchNames) {
        if (verdict.Mismatches & name.Flag)
            names.append(TextIn(form, name.Text));
    }
    // The member name comes last; for example, flags 0x01|0x10 with BadMember 3 give "checksum in
    // the trailer, trailer or header of gzip member 3".
    if (verdict.Mismatches & MismatchMember)
        names.append(SafeFormat(TextIn(form, N_("trailer or header of gzip member %d")),
                                verdict.BadMember));
    return names.join(QStringLiteral(", "));
}

QString DamageText(const TGzVerdict &verdict, TTextForm form)
{
    if (verdict.State != TVerdictState::Damaged)
        return QString();
    // Translated text groups digits with FormatGrouped, while English prints plain digits that a
    // script can parse.
    auto number = [form](qint64 value) {
        return form == TTextForm::Translated ? FormatGrouped(0, 3, false, value)
                                             : QString::number(value);
    };
    return SafeFormat(
        TextIn(form, N_("invalid data at compressed byte %s of %s; %s bytes unpacked before it")),
        number(verdict.DamagedAt), number(verdict.DeflateLength), number(verdict.BytesBeforeDamage));
}

QString VerdictText(const TGzVerdict &verdict, TTextForm form)
{
    switch (verdict.State) {
    case TVerdictState::Intact:
        return TextIn(form, N_("Intact: every stored value agrees with the data"));
    case TVerdictState::Truncated:
        return TextIn(form, N_("Truncated: the data ends before the end of the deflate stream"));
    case TVerdictState::Mismatch:
        return SafeFormat(TextIn(form, N_("Mismatch: %s")), MismatchNamesText(verdict, form));
    case TVerdictState::Damaged:
        return SafeFormat(TextIn(form, N_("Damaged: %s")), DamageText(verdict, form));
    case TVerdictState::Error:
        break;
    }
    // Error and any unlisted state end here, taking the error text that matches the form.
    return SafeFormat(TextIn(form, N_("Error: %s")),
                      form == TTextForm::Translated ? verdict.ErrorText : verdict.ErrorTextEnglish);
}

QStringList VerdictNoteTexts(const TGzVerdict &verdict, TTextForm form)
{
    QStringList texts;
    for (const TVerdictNote &note : verdict.Notes)
        texts.append(NoteText(note, form));
    return texts;
}

} // namespace packprobe
