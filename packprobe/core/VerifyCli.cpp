/*
 * Runs the verify command for the command line: PlanVerify gathers the files, RunVerify checks
 * them and calls TVerifyPrinter back for each result and for progress, and the totals end in a
 * summary. Each file gets one line on out, either text from VerifyLine or a compact JSON report,
 * while the progress line is redrawn on err and cleared before any other output, so results do not
 * land on the progress text. The exit code is 0 only when AllIntact holds.
 */
#include "packprobe/core/VerifyCli.h"

#include "packprobe/core/GzReport.h"
#include "packprobe/core/GzVerify.h"

#include "foundation/LangUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/StringUtils.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace packprobe {

using namespace foundation;

namespace {

QString StateWord(TVerdictState state)
{
    // State words are translated, so their widths depend on the language.
    return Translate(VerdictStateKey(state));
}

// Wide enough for the longest state word of the language, so the names line up.
int StateColumnWidth()
{
    int width = 0;
    for (const TVerdictState state : {TVerdictState::Intact, TVerdictState::Truncated,
                                      TVerdictState::Mismatch, TVerdictState::Damaged,
                                      TVerdictState::Error})
        width = qMax(width, int(StateWord(state).size()));
    // One more than the widest word, and VerifyLine adds a space, so at least two spaces part the
    // word from the name.
    return width + 1;
}

QString Size(qint64 bytes)
{
    return FormatSize(false, false, QChar(), bytes);
}

QString Duration(qint64 milliseconds)
{
    // Rounded to whole seconds to choose the form: 59 499 ms gives 59.50 s, while 59 500 ms rounds
    // to 60 and gives 1 min 0 s.
    const qint64 seconds = (milliseconds + 500) / 1000;
    if (seconds < 60)
        return SafeFormat(Translate("%.2f s"), double(milliseconds) / 1000.0);
    return SafeFormat(Translate("%d min %d s"), seconds / 60, seconds % 60);
}

// Prints results and the progress line. The progress line lives on err and
// is cleared before anything else is printed.
class TVerifyPrinter final : public IVerifyListener
{
public:
    TVerifyPrinter(const TVerifyCommand &command, QTextStream &out, QTextStream &err)
        : FCommand(command), FOut(out), FErr(err)
    {
        FClock.start();
    }
    void FileChecked(const TAnalysisReport &report) override
    {
        // The progress line goes first, so the result starts on a clean line.
        ClearProgress();
        if (FCommand.Json)
            FOut << QString::fromUtf8(FormatReportJson(report, QJsonDocument::Compact));
        else
            FOut << VerifyLine(report);
        FOut << '\n';
        FOut.flush();
    }
    void Progress(int filesDone, int files, qint64 bytesDone, qint64 bytes) override
    {
        if (!FCommand.ShowProgress)
            return;
        // At least 1 ms, so a call right after the start does not divide by zero.
        const double seconds = qMax(0.001, double(FClock.elapsed()) / 1000.0);
        const double rate = double(bytesDone) / seconds;
        QString line = SafeFormat(Translate("%d of %d files, %s of %s, %s/s"), filesDone, files,
                                  Size(bytesDone), Size(bytes), Size(qint64(rate)));
        // Time left assumes the rate so far: 100 MB done in 10 s is 10 MB/s, so 400 MB more gives
        // 40 s.
        if (rate > 0 && bytesDone > 0 && bytesDone < bytes)
            line += SafeFormat(Translate(", %s left"),
                               Duration(qint64(double(bytes - bytesDone) / rate * 1000.0)));
        // Carriage return and erase-to-end-of-line, so each progress line overwrites the one
        // before.
        FErr << "\r\x1b[K" << line;
        FErr.flush();
        FShown = true;
    }
    void ClearProgress()
    {
        if (!FShown)
            return;
        FErr << "\r\x1b[K";
        FErr.flush();
        FShown = false;
    }

private:
    const TVerifyCommand &FCommand;
    QTextStream &FOut;
    QTextStream &FErr;
    QElapsedTimer FClock;
    bool FShown = false;
};

} // namespace

QString VerifyLine(const TAnalysisReport &report)
{
    const TGzVerdict &verdict = report.Verdict;
    QString line = StateWord(verdict.State).leftJustified(StateColumnWidth()) + QLatin1Char(' ')
                   + EscapeControlChars(report.FileName);
    // Sizes appear only when the report has computed them, grouped in threes.
    if (report.Computed)
        line += SafeFormat(Translate("  %s -> %s bytes"),
                           FormatGrouped(0, 3, false, report.Computed->CompressedSize),
                           FormatGrouped(0, 3, false, report.Computed->UncompressedSize));
    // The state word says it all for intact and truncated files.
    if (verdict.State == TVerdictState::Error)
        line += QStringLiteral(": ") + (report.ErrorText.isEmpty() ? report.Message : report.ErrorText);
    else if (verdict.State == TVerdictState::Mismatch)
        line += QStringLiteral(": ") + MismatchNamesText(verdict);
    else if (verdict.State == TVerdictState::Damaged)
        line += QStringLiteral(": ") + DamageText(verdict);
    return line;
}

QString VerifySummaryText(const TVerifyTotals &totals)
{
    QString text;
    // The interrupted note comes on its own line before the counts.
    if (totals.Interrupted)
        text += SafeFormat(Translate("Interrupted: %d of %d files checked."), totals.Files,
                           totals.Planned)
                + QLatin1Char('\n');
    const QString files =
        PluralText(QString(), Translate("1 file"), Translate("%u files"), totals.Files, true);
    // Each count in its own form: languages differ in which numbers take the
    // plural (French writes 0 and 1 alike).
    const QString intact = PluralText(Translate("0 intact"), Translate("1 intact"),
                                      Translate("%u intact"), totals.Intact, true);
    const QString truncated = PluralText(Translate("0 truncated"), Translate("1 truncated"),
                                         Translate("%u truncated"), totals.Truncated, true);
    const QString mismatched = PluralText(Translate("0 mismatched"), Translate("1 mismatched"),
                                          Translate("%u mismatched"), totals.Mismatched, true);
    const QString damaged = PluralText(Translate("0 damaged"), Translate("1 damaged"),
                                       Translate("%u damaged"), totals.Damaged, true);
    const QString failed = PluralText(Translate("0 failed"), Translate("1 failed"),
                                      Translate("%u failed"), totals.Failed, true);
    // TRANSLATORS: the numbers of files, then of intact, truncated,
    // mismatched, damaged and failed files, then the size checked and the
    // time taken.
    text += SafeFormat(Translate("%s: %s, %s, %s, %s, %s; %s checked in %s"), files, intact,
                       truncated, mismatched, damaged, failed, Size(totals.Bytes),
                       Duration(totals.Milliseconds));
    // Unreadable folders are mentioned only when there are any.
    if (totals.Unreadable > 0)
        text += QStringLiteral("; ")
                + PluralText(QString(), Translate("1 folder could not be read"),
                             Translate("%u folders could not be read"), totals.Unreadable, true);
    return text;
}

QByteArray VerifySummaryJson(const TVerifyTotals &totals)
{
    // seconds is a fraction: 1234 ms gives 1.234.
    const QJsonObject summary{
        {QStringLiteral("files"), totals.Files},
        {QStringLiteral("planned"), totals.Planned},
        {QStringLiteral("intact"), totals.Intact},
        {QStringLiteral("truncated"), totals.Truncated},
        {QStringLiteral("mismatch"), totals.Mismatched},
        {QStringLiteral("damaged"), totals.Damaged},
        {QStringLiteral("error"), totals.Failed},
        {QStringLiteral("bytes"), totals.Bytes},
        {QStringLiteral("seconds"), double(totals.Milliseconds) / 1000.0},
        {QStringLiteral("interrupted"), totals.Interrupted},
        {QStringLiteral("unreadable"), totals.Unreadable},
    };
    // One compact line under the key summary, after the per-file lines.
    return QJsonDocument(QJsonObject{{QStringLiteral("summary"), summary}})
        .toJson(QJsonDocument::Compact);
}

int RunVerifyCommand(const TVerifyCommand &command, IPasswordProvider &passwords,
                     const std::atomic<bool> &stop, QTextStream &out, QTextStream &err)
{
    const TVerifyPlan plan = PlanVerify(command.Paths);
    // Only when there is neither a file nor an unreadable folder; unreadable folders alone still
    // get their reports and a summary.
    if (plan.Files.isEmpty() && plan.Unreadable.isEmpty()) {
        err << Translate("No .gz or .gze files found.") << '\n';
        err.flush();
        return 1;
    }
    // The printer keeps references to command, out and err, which live until this function
    // returns.
    TVerifyPrinter printer(command, out, err);
    // Folders that could not be read come first: what the check cannot see.
    for (const TUnreadableFolder &folder : plan.Unreadable)
        printer.FileChecked(UnreadableFolderReport(folder));
    TVerifyTotals totals = RunVerify(plan, passwords, command.Jobs, stop, printer);
    // Unreadable folders are counted from the plan once the run is over.
    totals.Unreadable = int(plan.Unreadable.size());
    // Clears the last progress line before the summary is written.
    printer.ClearProgress();
    if (command.Json)
        out << QString::fromUtf8(VerifySummaryJson(totals)) << '\n';
    else
        out << VerifySummaryText(totals) << '\n';
    out.flush();
    return totals.AllIntact() ? 0 : 1;
}

} // namespace packprobe
