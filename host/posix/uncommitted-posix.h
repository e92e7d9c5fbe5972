// Files written beside their target in its directory before they take its
// place: their temporary names, the sweep of what killed runs left, and the
// second name that keeps yesterday's file while its replacement goes in.
// Every operation is relative to the target's directory, held open.
#pragma once

#include <string>

#include "host/commit.h"

// ".<name>.XXXXXX", the name cut so that the whole fits in one entry name.
std::string NewTemporaryName(const std::string& target);

// Removes files of `target`'s temporary names in `directory` that no process
// holds a lock on any more.
void RemoveStaleTemporaries(int directory, const std::string& target);

// An unnamed file in `directory` (a named temporary one where the file system
// lacks them, `tempName` set), locked against the sweep.
host::Status OpenUncommitted(int directory, const std::string& target, int& descriptor,
                             std::string& tempName);

// Gives the old `target` a second name; the target itself never leaves its
// place. Where the file system has no hard links, the second name is a copy.
host::Status BackUp(int directory, const std::string& target, host::KeptFile& backup);
// Undoes BackUp while the old file is still in its place.
void DropBackup(int directory, host::KeptFile& backup);
// Puts the old file back over its replacement, or removes the new one where
// there was none; false when that failed (the old file then keeps its second name).
bool Restore(int directory, const std::string& target, const host::KeptFile& backup);
