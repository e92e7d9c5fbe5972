// The steps of the commit that a host provides beneath the portable one
// (CommitTextFiles, files.cc): a new file is written beside its target
// without the target's name, and put in the target's place all together with
// the others of its run, or not at all. Each host implements them in its file
// host: files-posix.cc, commit-win32.cc, files-dos.cc. Nothing here calls
// back into the portable code.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "host/filesystem.h"
#include "host/status.h"

namespace host {

// A file on its way to its target's place, as the host holds it.
struct UncommittedFile {
  FileHandle handle = kNoFile;
  std::string hostPath;            // the target's name on this host (a link's final target)
  std::string tempPath;            // the file's temporary name; empty while it has none
  FileHandle directory = kNoFile;  // its directory, held until committed, where the host holds one
};

// At most this many files are written at once: each host keeps those not
// yet committed in a fixed table, so that a signal handler can remove them.
inline constexpr std::size_t kMostFilesAtOnce = 4;

// The first step of replacing `file.hostPath` (a link's final target from
// then on): refuses what the host never replaces (a device's name, a name
// kept for unfinished files) and tells what stands there now. POSIX holds
// the target's directory open in `file.directory` from here on.
Status InspectTarget(UncommittedFile& file, TargetFacts& target);
// Opens an uncommitted file beside the target, which takes the old file's
// owner and mode. `notice` receives a line for the console when something
// could not be kept.
Status CreateUncommitted(UncommittedFile& file, std::string& notice);
// Takes the lock that keeps other runs from committing the same files
// (POSIX: a lock on each target directory; Windows: a lock file beside the
// first target) until EndCommit, without waiting: while another process
// holds it, returns kBusyNumber with the locked entry's name as the reason
// and holds nothing.
Status LockTargetDirectories(std::span<UncommittedFile* const> files);
void HoldTermination();
void ReleaseTermination();

// The steps of a commit, which the portable code puts together all or
// nothing (files.cc), for closed and synced files:
//
// Ends the writing of a file so that it can take its target's place: POSIX
// gives an unnamed file its temporary name; Windows and DOS close it.
Status ReadyUncommitted(UncommittedFile& file);
// Yesterday's file of a target, under a second name while its new file takes
// the target's place.
struct KeptFile {
  std::string name;             // empty when there was no old file
  FileHandle handle = kNoFile;  // POSIX: a lock that keeps sweeps off the second name
};
// Gives the target's old file, if there is one, a second name. Where a rename
// replaces (kRenameReplaces, host/traits.h), the old file keeps its own name
// meanwhile; elsewhere (DOS) it moves aside.
Status KeepOldFile(const UncommittedFile& file, KeptFile& kept);
// The new file takes its target's name. When it cannot, the target is left
// as it was before KeepOldFile, and `kept` is let go of.
Status PutInPlace(UncommittedFile& file, KeptFile& kept);
// Undoes PutInPlace: the old file gets its name back, or the new one goes
// where there was none. False when that failed; the old file then keeps its
// second name.
bool PutBack(const UncommittedFile& file, KeptFile& kept);
// Removes the second name once every new file is in place.
void DropKept(const UncommittedFile& file, KeptFile& kept);
// Removes a file that was not put in place.
void DiscardUncommittedFile(UncommittedFile& file);
// Ends a commit, done or undone: closes what the files still hold, puts the
// directories' new names on the disk where the host can, and lets the next
// run have its turn.
void EndCommit(std::span<UncommittedFile* const> files);

// Removes every file not yet committed. Safe in a signal handler.
void DiscardUncommitted();

// Removes what killed runs left beside the target `file.hostPath`: their
// files under temporary names that no running process holds any more, never
// this run's own `file.tempPath`. DOS puts a lone second name back in place of
// its target first. The portable code calls it at one point of every commit,
// inside the lock (and at start, for what a killed set-up left), where no
// other run's second name exists meanwhile. POSIX uses `file.directory` when
// it holds one and resolves `file.hostPath` when not.
Status SweepUncommitted(const UncommittedFile& file);

}  // namespace host
