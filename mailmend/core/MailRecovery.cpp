/*
 * Drives the recovery of one mail folder from scan to write. RecoverMailFolder finishes a
 * cut-short recovery and scans, RecoverScannedMailFolder checks the selection, and
 * ConfirmAndRestore asks its questions through the prompter, branching to ConfirmLostAndRestore
 * when the prompter knows that only some deleted mails are lost. Both confirmations end in
 * CloseThunderbirdAndRestore, which makes sure Thunderbird does not run before Restore writes the
 * folder under a journal. Each answer becomes a TRecoveryResult, and an ECancelled raised below
 * the public entry points becomes Cancelled.
 */
#include "mailmend/core/MailRecovery.h"

#include "foundation/LangUtils.h"
#include "foundation/StringUtils.h"
#include "mailmend/core/RecoveryJournal.h"
#include "mailmend/core/scan/ProfileScan.h"

#include <QFileInfo>

#include <limits>

namespace mailmend {

using namespace foundation;

namespace {

int CountArgument(qint64 count)
{
    // Clamps the 64-bit count into int range for the %u arguments of PluralText and SafeFormat, so
    // 3000000000 becomes 2147483647 instead of wrapping to a negative number.
    return int(qBound(qint64(std::numeric_limits<int>::min()), count, qint64(std::numeric_limits<int>::max())));
}

const QString LineBreak = QStringLiteral("\r\n");

QString ConfirmationText(const TScanResult &scan, const TMailSelection &selection)
{
    // The heading and found count, then the selected count only for a partial selection; each line
    // ends with CRLF before the question.
    QString text = FolderHeading(scan.FileName) + LineBreak + FoundCountText(scan.DeletedCount()) + LineBreak;
    if (!selection.IsAll())
        text += SelectedCountText(ChosenDeletedCount(scan, selection)) + LineBreak;
    return text + Translate("Start recovery?");
}

TRecoveryResult Outcome(TRecoveryOutcome outcome, qint64 count = 0)
{
    return TRecoveryResult{outcome, count};
}

// The recovery itself, with its journal: written before the first digit,
// marked done once the index file is gone, dropped when nothing was written.
TRecoveryResult Restore(const TScanResult &scan, TRecoveryPrompter &prompter, const TMailSelection &chosen)
{
    const bool markUnread = prompter.MarkUnread();
    // The journal exists before RestoreMailFolder writes anything, so a recovery cut short while
    // writing leaves the record that CompleteInterruptedRecovery acts on at the next run.
    const QString journal = BeginJournal(scan, chosen, markUnread);
    qint64 count = 0;
    try {
        count = RestoreMailFolder(scan, scan.FileName, markUnread, chosen, prompter.Monitor());
    } catch (const EMailFolderChanged &) {
        DiscardJournal(journal); // refused before the first write
        throw;
    } catch (const EMailFolderError &) {
        // A failed write: some digits may be written; the journal lets the
        // next recovery finish (or an undo take them back).
        throw;
    } catch (...) {
        DiscardJournal(journal); // refused before the first write
        throw;
    }
    // Reached only when RestoreMailFolder returned; the result carries both the count written and
    // all deleted mails found, so the report can say how many of how many.
    MarkJournalWritten(journal, scan.FileName, true);
    return TRecoveryResult{TRecoveryOutcome::Recovered, count, scan.DeletedCount()};
}

// After the confirmation: Thunderbird must not run, then the chosen mails
// are recovered.
TRecoveryResult CloseThunderbirdAndRestore(const TScanResult &scan, TRecoveryPrompter &prompter,
                                           const TMailSelection &chosen)
{
    const QString &path = scan.FileName;
    // Asked once, then checked again after "Continue", so a Thunderbird left open ends as
    // ThunderbirdRuns without writing; Cancel (-1) ends as Cancelled.
    if (prompter.IsThunderbirdRunning(path)) {
        if (prompter.Choose(prompter.CloseThunderbirdMessage(), {Translate("Continue")}) != 0)
            return Outcome(TRecoveryOutcome::Cancelled);
        if (prompter.IsThunderbirdRunning(path))
            return Outcome(TRecoveryOutcome::ThunderbirdRuns);
    }
    return Restore(scan, prompter, chosen);
}

// The confirmation of a folder some of whose deleted mails still exist
// elsewhere: recovering those would make duplicates, so the lost ones alone
// are the default answer.
TRecoveryResult ConfirmLostAndRestore(const TScanResult &scan, TRecoveryPrompter &prompter,
                                      const TMailSelection &selection, const TMailSelection &lost)
{
    // Deleted mails outside the lost selection still exist elsewhere; with 10 deleted and 7 lost,
    // the text reports 3 copies.
    const qint64 copies = scan.DeletedCount() - ChosenDeletedCount(scan, lost);
    QString text = FolderHeading(scan.FileName) + LineBreak + FoundCountText(scan.DeletedCount()) + LineBreak
                   + CopiesText(copies) + LineBreak;
    if (!selection.IsAll())
        text += SelectedCountText(ChosenDeletedCount(scan, selection)) + LineBreak;
    text += Translate("Recover only the lost ones?");
    // The button order matches the TCopyAnswer values, so the index Choose returns is switched on
    // directly.
    QStringList buttons{Translate("Lost ones only"), Translate("All"), Translate("Skip")};
    if (prompter.CanChooseMails())
        buttons.append(Translate("Choose…"));
    for (;;) {
        switch (prompter.Choose(text, buttons)) {
        case caLostOnly:
            // The lost mails among those the caller selected; when none remain (selected 2 and 3,
            // only 5 lost) the folder is skipped without asking about Thunderbird.
            if (ChosenDeletedCount(scan, selection.Intersected(lost)) == 0)
                return Outcome(TRecoveryOutcome::Skipped);
            return CloseThunderbirdAndRestore(scan, prompter, selection.Intersected(lost));
        case caAll:
            return CloseThunderbirdAndRestore(scan, prompter, selection);
        case caSkip:
            return Outcome(TRecoveryOutcome::Skipped);
        case caChoose: {
            if (!prompter.CanChooseMails())
                return Outcome(TRecoveryOutcome::Cancelled);
            // The list opens with the selected lost mails checked; going back from it asks the
            // same question again.
            TMailSelection chosen = selection.Intersected(lost);
            if (prompter.ChooseMails(scan, chosen))
                return CloseThunderbirdAndRestore(scan, prompter, chosen);
            continue;
        }
        // -1 for Cancel or a closed dialog, or any index the buttons do not have.
        default:
            return Outcome(TRecoveryOutcome::Cancelled);
        }
    }
}

// The questions and the recovery after the scan.
TRecoveryResult ConfirmAndRestore(const TScanResult &scan, TRecoveryPrompter &prompter,
                                  const TMailSelection &selection)
{
    const QString &path = scan.FileName;
    // The notice has only OK: index 0 gives NothingFound, closing it gives Cancelled.
    if (scan.DeletedCount() == 0) {
        const int answer = prompter.Choose(FolderHeading(path) + LineBreak + Translate("No deleted mails found"),
                                           {Translate("OK")});
        return Outcome(answer == 0 ? TRecoveryOutcome::NothingFound : TRecoveryOutcome::Cancelled);
    }
    // A selection with none of the folder's deleted mails ends as Skipped without any question.
    if (ChosenDeletedCount(scan, selection) == 0)
        return Outcome(TRecoveryOutcome::Skipped);
    const std::optional<TMailSelection> lost = prompter.LostMails(scan);
    // The lost-only question is asked only when the index knows the folder and at least one
    // deleted mail is not lost; a lost selection covering all of them falls through to the plain
    // confirmation.
    if (lost && ChosenDeletedCount(scan, *lost) < scan.DeletedCount())
        return ConfirmLostAndRestore(scan, prompter, selection, *lost);
    QStringList buttons{Translate("Yes"), Translate("Skip")};
    if (prompter.CanChooseMails())
        buttons.append(Translate("Choose…"));
    // A copy that ChooseMails may change; the confirmation text is rebuilt each round from it, so
    // the selected count follows the latest checked list.
    TMailSelection chosen = selection;
    for (;;) {
        const int answer = prompter.Choose(ConfirmationText(scan, chosen), buttons);
        // OK in the list recovers the checked mails; going back asks again.
        if (answer == 2 && prompter.CanChooseMails()) {
            if (prompter.ChooseMails(scan, chosen))
                break;
            continue;
        }
        if (answer == 1)
            return Outcome(TRecoveryOutcome::Skipped);
        if (answer != 0)
            return Outcome(TRecoveryOutcome::Cancelled);
        break;
    }
    return CloseThunderbirdAndRestore(scan, prompter, chosen);
}

} // namespace

QString TRecoveryPrompter::CloseThunderbirdMessage() const
{
    return Translate("Please close the running Thunderbird application\r\nand then click \"Continue\" ")
           + Translate("to start the recovery!");
}

qint64 TRecoveryResult::Code() const
{
    // The recovered count itself is the positive code; the other outcomes map to the negative
    // constants.
    switch (Outcome) {
    case TRecoveryOutcome::Recovered:
        return Count;
    case TRecoveryOutcome::Cancelled:
        return RecoveryCancelled;
    case TRecoveryOutcome::NothingFound:
    case TRecoveryOutcome::Skipped:
        return RecoverySkipped;
    case TRecoveryOutcome::ThunderbirdRuns:
        return RecoveryThunderbirdRuns;
    }
    // Reached only for a value outside the enumerators.
    return RecoverySkipped;
}

QString FolderHeading(const QString &path)
{
    return SafeFormat(Translate("Mailfolder: \"%s\""), QFileInfo(path).fileName());
}

QString FoundCountText(qint64 count)
{
    return PluralText(Translate("No deleted mails found"), Translate("1 deleted mail found"),
                      Translate("%u deleted mails found"), CountArgument(count), true);
}

QString RecoveredCountText(qint64 count)
{
    return PluralText(Translate("No deleted mails found"), Translate("1 deleted mail was recovered"),
                      Translate("%u deleted mails were recovered"), CountArgument(count), true);
}

QString SelectedCountText(qint64 count)
{
    return PluralText(Translate("None of them is selected"), Translate("1 of them is selected"),
                      Translate("%u of them are selected"), CountArgument(count), true);
}

QString RecoveredMessageLine(const QString &path, qint64 count)
{
    return FolderHeading(path) + QStringLiteral(" - ") + RecoveredCountText(count);
}

QString RecoveredMessageLine(const QString &path, qint64 count, qint64 found)
{
    // When every found mail was recovered, the plain count text is used; with 3 of 10 the text
    // reads "3 of 10 deleted mails were recovered", and a count of 1 takes the singular form.
    if (count >= found)
        return RecoveredMessageLine(path, count);
    const QString text = count == 1 ? SafeFormat(Translate("1 of %u deleted mails was recovered"), CountArgument(found))
                                    : SafeFormat(Translate("%u of %u deleted mails were recovered"),
                                                 CountArgument(count), CountArgument(found));
    return FolderHeading(path) + QStringLiteral(" - ") + text;
}

QString ThunderbirdStillRunningText()
{
    return Translate("Thunderbird is still running - ") + Translate("recovery aborted!");
}

TRecoveryResult RecoverMailFolder(const QString &path, TRecoveryPrompter &prompter,
                                  const TMailSelection &selection)
{
    try {
        // A recovery of this folder that was cut short is finished first.
        CompleteInterruptedRecovery(path);
        // Date, From and Subject are read only when the prompter can show the list of mails.
        const TScanResult scan = ScanMailFolder(
            path, prompter.Monitor(), prompter.CanChooseMails() ? TScanDetail::Summaries : TScanDetail::StatusOnly);
        return RecoverScannedMailFolder(scan, prompter, selection);
    } catch (const foundation::ECancelled &) {
        return Outcome(TRecoveryOutcome::Cancelled);
    }
}

TRecoveryResult RecoverScannedMailFolder(const TScanResult &scan, TRecoveryPrompter &prompter,
                                         const TMailSelection &selection)
{
    // Outside the try and before any question, so a selection error reaches the caller before the
    // user is asked anything.
    CheckMailSelection(scan, selection);
    try {
        return ConfirmAndRestore(scan, prompter, selection);
    } catch (const foundation::ECancelled &) {
        return Outcome(TRecoveryOutcome::Cancelled);
    }
}

} // namespace mailmend
