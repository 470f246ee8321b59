#include "mailmend/core/scan/ProfileScan.h"

#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/StringUtils.h"
#include "mailmend/core/MailFolder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace mailmend {

using namespace foundation;

namespace {

int CountArgument(qint64 count)
{
    return int(qBound(qint64(0), count, qint64(std::numeric_limits<int>::max())));
}

QString PathKey(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const QString key = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
#if defined(_WIN32) || defined(__APPLE__)
    return key.toCaseFolded();
#else
    return key;
#endif
}

// Progress of one folder as part of all of them.
class TFolderMonitor final : public IProgressMonitor
{
public:
    TFolderMonitor(IProgressMonitor *outer, qint64 before, qint64 total) : FOuter(outer), FBefore(before), FTotal(total)
    {
    }
    void Progress(qint64 done, qint64) override { ReportProgress(FOuter, FBefore + done, FTotal); }
    bool CancelRequested() const override { return IsCancelRequested(FOuter); }

private:
    IProgressMonitor *FOuter;
    qint64 FBefore;
    qint64 FTotal;
};

// Takes what the folder scan tells of each mail: live mails go into the
// index, deleted ones are kept with their key.
class TMailCollector final : public IDeletedMailSink, public IMailHeaderSink
{
public:
    using TAddDeleted = std::function<void(qint64 number, const TMailKey &key)>;
    TMailCollector(TCopyIndex &index, int folder, TAddDeleted addDeleted)
        : FIndex(index), FFolder(folder), FAddDeleted(std::move(addDeleted))
    {
    }
    void MailHeader(qint64 number, bool deleted, const QByteArray &headerBlock) override
    {
        ++FMails;
        const TMailKey key = MailKeyOfHeader(headerBlock);
        if (deleted)
            FAddDeleted(number, key);
        else
            FIndex.AddLive(key, FFolder);
    }
    void DeletedMail(const TDeletedMail &, const TMailSummary *) override {}
    // Mails of the folder so far, deleted or not.
    qint64 Mails() const { return FMails; }

private:
    qint64 FMails = 0;
    TCopyIndex &FIndex;
    const int FFolder;
    TAddDeleted FAddDeleted;
};

} // namespace

TProfileScan::TProfileScan(const QStringList &folders)
{
    for (const QString &folder : folders) {
        TFolderTally tally;
        tally.Path = folder;
        FFolders.push_back(tally);
    }
}

void TProfileScan::ScanFolder(int index, IProgressMonitor *monitor, qint64 doneBefore, qint64 total)
{
    TFolderTally &tally = FFolders[size_t(index)];
    const size_t firstDeleted = FDeleted.size();
    TMailCollector collector(FIndex, index, [&](qint64 number, const TMailKey &key) {
        FDeleted.push_back({index, number, key});
    });
    TFolderMonitor folderMonitor(monitor, doneBefore, total);
    try {
        tally.Identity = FileIdentityOf(tally.Path);
        tally.Deleted = ScanMailFolder(tally.Path, collector, collector, &folderMonitor);
        tally.Messages = collector.Mails();
        tally.Scanned = true;
    } catch (const ECancelled &) {
        throw;
    } catch (const std::exception &e) {
        // What was kept of a folder that failed halfway would make its
        // mails look like copies of themselves; it counts as not read.
        FDeleted.resize(firstDeleted);
        tally.Deleted = 0;
        tally.Error = ErrorMessageOf(e);
    }
}

void TProfileScan::Run(IProgressMonitor *monitor, const std::function<void(int folder)> &folderDone)
{
    std::vector<qint64> sizes;
    qint64 total = 0;
    for (const TFolderTally &tally : FFolders) {
        sizes.push_back(qMax(qint64(0), QFileInfo(tally.Path).size()));
        total += sizes.back();
    }
    qint64 done = 0;
    for (int i = 0; i < FolderCount(); ++i) {
        ScanFolder(i, monitor, done, total);
        done += sizes[size_t(i)];
        ReportProgress(monitor, done, total);
        if (folderDone)
            folderDone(i);
    }
    FIndex.Finish();
    for (TFolderTally &tally : FFolders)
        tally.Copies = 0;
    for (const TDeletedEntry &entry : FDeleted) {
        if (FIndex.HasCopy(entry.Key))
            ++FFolders[size_t(entry.Folder)].Copies;
    }
    FFinished = true;
}

int TProfileScan::IndexOfFolder(const QString &path) const
{
    const QString key = PathKey(path);
    for (int i = 0; i < FolderCount(); ++i) {
        if (PathKey(FFolders[size_t(i)].Path) == key)
            return i;
    }
    return -1;
}

const TProfileScan::TDeletedEntry *TProfileScan::FindDeleted(int folder, qint64 number) const
{
    const auto found = std::lower_bound(FDeleted.begin(), FDeleted.end(), std::pair(folder, number),
                                        [](const TDeletedEntry &entry, const std::pair<int, qint64> &wanted) {
                                            return std::pair(entry.Folder, entry.Number) < wanted;
                                        });
    if (found == FDeleted.end() || found->Folder != folder || found->Number != number)
        return nullptr;
    return &*found;
}

bool TProfileScan::IsCopy(int folder, qint64 number) const
{
    const TDeletedEntry *entry = FindDeleted(folder, number);
    return FFinished && entry && FIndex.HasCopy(entry->Key);
}

std::vector<int> TProfileScan::CopyFolders(int folder, qint64 number) const
{
    const TDeletedEntry *entry = FindDeleted(folder, number);
    return FFinished && entry ? FIndex.FoldersHolding(entry->Key) : std::vector<int>();
}

TMailSelection TProfileScan::LostMails(int folder) const
{
    std::vector<qint64> numbers;
    for (const TDeletedEntry &entry : FDeleted) {
        if (entry.Folder == folder && !(FFinished && FIndex.HasCopy(entry.Key)))
            numbers.push_back(entry.Number);
    }
    return TMailSelection::Numbers(std::move(numbers));
}

qint64 TProfileScan::TotalDeleted() const
{
    qint64 total = 0;
    for (const TFolderTally &tally : FFolders)
        total += tally.Deleted;
    return total;
}

qint64 TProfileScan::TotalCopies() const
{
    qint64 total = 0;
    for (const TFolderTally &tally : FFolders)
        total += tally.Copies;
    return total;
}

int TProfileScan::FoldersWithDeleted() const
{
    return int(std::count_if(FFolders.begin(), FFolders.end(), [](const TFolderTally &t) { return t.Deleted > 0; }));
}

QString CopiesText(qint64 copies)
{
    if (copies <= 0)
        return {};
    return PluralText(QString(), Translate("1 of them still exists in another folder"),
                      Translate("%u of them still exist in another folder"), CountArgument(copies), true);
}

QString ProfileSummaryText(const TProfileScan &scan)
{
    const QString mails = PluralText(Translate("No deleted mails"), Translate("1 deleted mail"),
                                     Translate("%u deleted mails"), CountArgument(scan.TotalDeleted()), true);
    QString text = SafeFormat(Translate("%s in %u of %u folders"), mails, CountArgument(scan.FoldersWithDeleted()),
                              CountArgument(scan.FolderCount()));
    const QString copies = CopiesText(scan.TotalCopies());
    if (!copies.isEmpty())
        text += QStringLiteral(" (") + copies + QLatin1Char(')');
    return text;
}

} // namespace mailmend
