// Whose rights a run as root takes: the one answer to "who may change
// this?" and the one rule built on it. Everything here is plain data in and
// out (what fstat and the ACL report of an object, the account table), so
// that it is tested over tables, without root; boardrights-posix.cc gathers
// the facts from the descriptors it opened and carries the decision out.
//
// The rule: a run as root takes the rights of the one account that may
// change what it follows, and refuses when that is more than one account.
// Root counts as no one, so a board that is root's alone keeps root's
// rights. The account is chosen at the start, from the current directory,
// those above it and MORVANE.CFG with everything on the way to it; what the
// run follows after that (the user file, the bulletins' directories) must
// be changeable by no other account.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/status.h"
#include "host/posix/accounts-posix.h"

// An entry of a POSIX access ACL (system.posix_acl_access).
struct AclEntry {
  std::uint16_t tag = 0;    // kAclUserObj and the rest
  std::uint16_t perms = 0;  // 4 read, 2 write, 1 execute
  std::uint32_t id = 0;     // the uid or gid of a named entry
};
inline constexpr std::uint16_t kAclUserObj = 0x01;
inline constexpr std::uint16_t kAclUser = 0x02;
inline constexpr std::uint16_t kAclGroupObj = 0x04;
inline constexpr std::uint16_t kAclGroup = 0x08;
inline constexpr std::uint16_t kAclMask = 0x10;
inline constexpr std::uint16_t kAclOther = 0x20;

// The entries of an ACL in the kernel's form: a little-endian version 2,
// then eight bytes an entry. Nothing when the bytes are not such an ACL.
std::optional<std::vector<AclEntry>> ParseAcl(std::span<const std::byte> bytes);

// What the run knows of an object it follows.
struct ObjectFacts {
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // st_mode: the kind and the permission bits
  enum class Acl { None, Read, Unreadable } acl = Acl::None;
  std::vector<AclEntry> aclEntries;  // when Read
};

// One way in which an account may change an object.
struct Changer {
  enum class Via { Owner, Group, AclUser, AclGroup, Everyone } via = Via::Owner;
  std::uint32_t group = 0;  // Group and AclGroup: the group that lets `who` in
  Account who;              // nobody in particular for Everyone
};

// Every account but root that may change the object: its owner; when the
// group may write, every member of the group (gid 0 included); every named
// user and every member of every named group that its ACL lets write once
// the mask is applied; every account when others may write. The bits of a
// link mean nothing: only its owner counts. In a directory with the sticky
// bit only an entry's owner or the directory's may rename or remove the
// entry, so its writers change nothing that the run follows through it.
// With an ACL that could not be read, `unknown` is set.
std::vector<Changer> WhoMayChange(const ObjectFacts& facts, const AccountTable& accounts,
                                  bool& unknown);

// The decision of one run as root, object by object.
class TrustDecision {
 public:
  // A decision still open takes the first account it meets as the run's
  // own; a settled one takes none.
  explicit TrustDecision(bool settled) : settled_(settled) {}

  // Judges an object the run follows, named `shownPath` in messages: error
  // 5, with the refusal's words, when an account other than the run's may
  // change it.
  host::Status Judge(const std::string& shownPath, const ObjectFacts& facts,
                     const AccountTable& accounts);
  // From now on no other account is taken.
  void Settle() { settled_ = true; }
  // The account whose rights the run takes, with where it was met, or
  // nullptr while root's own rights do.
  const Changer* Account() const { return account_ ? &*account_ : nullptr; }
  const std::string& AccountPath() const { return accountPath_; }

 private:
  bool settled_;
  std::optional<Changer> account_;
  std::string accountPath_;
};

// How to name an account and a group in messages: "bbs (uid 4243)", "uid
// 4302", "group staff (gid 4410)".
std::string AccountText(const Account& account);
std::string GroupText(std::uint32_t gid, const AccountTable& accounts);
// Why the run cannot take the rights of `account`: it has no line of
// /etc/passwd.
host::Status Unnamed(const std::string& shownPath, const Changer& account,
                     const AccountTable& accounts);
