#pragma once

#include <QFile>
#include <QString>

#include <memory>

// Files for unpacked data that have no name while they are written, so that
// a process that is killed leaves nothing behind and nobody sees a file
// half-written:
//  - scratch data (the window's copy of the last unpacked data, kept until
//    it is saved) lives in an unnamed file in the temporary folder;
//  - a saved file is written once, unnamed in its destination's folder, and
//    gets its name only when it is complete (Commit).
//
// Unnamed files are O_TMPFILE files on Linux and delete-on-close files on
// Windows. Where the system offers none (other systems, file systems without
// O_TMPFILE) the data has a name after all: scratch data in a private,
// owner-only folder "packprobe-<process id>-XXXXXX" in the temporary folder,
// a saved file as ".<name>.XXXXXX.part" beside its destination. Those names
// are removed when the object goes, by SIGINT, SIGTERM and SIGHUP
// (Leftovers.h), and scratch folders of processes that are gone at the next
// start (RemoveStaleScratchFolders).
//
// Usage:
//   auto scratch = TPendingFile::CreateScratch();          // throws EExtFileStreamError
//   write to scratch->Device(); read it back after Device().seek(0)
//
//   auto out = TPendingFile::CreateBeside("/home/me/data.txt");
//   write to out->Device(), then out->Commit();           // the file appears whole
//   (without Commit the data is discarded when out goes)
//
// A destination that exists but is no regular file (a device such as
// /dev/null, a FIFO) is written in place, and so is standard output; Commit
// then does nothing. A FIFO that no program reads is waited for a moment,
// then refused. A folder is refused.
//
// Until Commit the data is the owner's alone, also under a hidden name; it is
// flushed to the disk before it gets its name, and then takes the permissions
// of the file it replaces, or the usual ones of a new file (the umask
// applies). A hidden name is recorded in the user's cache folder while it
// exists, so that a run that was killed leaves it to the next run to remove
// (RemoveStalePartFiles).

namespace packprobe {

class TPendingFile
{
public:
    // How the data is kept: unnamed where the system offers it (the normal
    // case), or under a name in any case (to test the fallback).
    enum class TNaming { UnnamedWhereOffered, Named };

    // Scratch data in the temporary folder. Throws EExtFileStreamError with
    // the system's error number when it cannot be created.
    static std::unique_ptr<TPendingFile> CreateScratch(TNaming naming = TNaming::UnnamedWhereOffered);
    // Data for the file destination, in its folder. Throws like CreateScratch.
    static std::unique_ptr<TPendingFile> CreateBeside(const QString &destination,
                                                      TNaming naming = TNaming::UnnamedWhereOffered);
    // Standard output, written in place. Throws like CreateScratch.
    static std::unique_ptr<TPendingFile> ForStandardOutput();

    ~TPendingFile();
    TPendingFile(const TPendingFile &) = delete;
    TPendingFile &operator=(const TPendingFile &) = delete;

    // Read and write access (unbuffered).
    QFile &Device() { return FFile; }
    // The folder that holds the data (for messages and the free-space check).
    QString Folder() const { return FFolder; }
    // The data's name while it has one (fallback only); empty when unnamed.
    QString TemporaryName() const { return FName; }
    // True when what is written is out at once (a device, FIFO, pipe or
    // standard output): it cannot be taken back.
    bool WrittenInPlace() const { return FInPlace; }
    // Gives the data the destination's name, replacing a file of that name.
    // Only for CreateBeside. Throws EExtFileStreamError on failure (the data
    // is then discarded).
    void Commit();

private:
    TPendingFile() = default;
    // An unnamed file in FFolder; false where the system offers none here,
    // throws when it cannot be made.
    bool OpenUnnamed(const QString &nameForErrors, bool forLink);
    void OpenInPlace(const QString &destination);
    void CreateNamed();
    void NameUnnamed();
    void Discard();

    QFile FFile;
    QString FFolder;
    QString FDestination; // CreateBeside only
    QString FName;        // named fallback only
    QString FPrivateFolder; // named scratch fallback only
    QString FRecord;        // the record of FName (RecordPartFile)
    bool FInPlace = false;
    bool FCommitted = false;
};

// Removes the scratch folders that earlier runs of this user left behind
// (named fallback only) whose process is gone.
void RemoveStaleScratchFolders();

// Removes the hidden files of saves that earlier runs of this user left
// behind (killed before their data got its name), and their records.
void RemoveStalePartFiles();

// How long a FIFO without a reader is waited for before a save is refused.
inline constexpr int FifoReaderWaitMs = 3000;

} // namespace packprobe
