/*
 * Works out which accounts other than root could change an object, and from that lets a run as
 * root go on or refuses it with error 5. Judge hands the facts of one object to WhoMayChange and
 * compares the changers it lists with the account already held; Fact and Fix word a refusal. The
 * account and the path it was met at stay in the TrustDecision from one call to the next, so the
 * order of the calls matters: while the decision is open, the first changer met becomes the one
 * that later changers must equal.
 */
#include "host/posix/trust-posix.h"

#include <sys/stat.h>

#include <utility>

namespace {

constexpr std::uint16_t kWrite = 2;

// Goes from the last byte down to the first, so the bytes CE 10 00 00 give 0x10CE, which is 4302.
// The caller keeps `at + count` within the bytes; a `count` above 4 would shift the first bytes
// read out of the value.
std::uint32_t LittleEndian(std::span<const std::byte> bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i-- > 0;)
    value = value << 8 | std::to_integer<std::uint32_t>(bytes[at + i]);
  return value;
}

// An account without a uid is not taken for root, so a group member that has a name alone still
// counts as a changer.
bool IsRoot(const Account& account) {
  return account.uid && *account.uid == 0;
}

// What makes `changer` one who may change `path`; the account comes last.
std::string Fact(const std::string& path, const Changer& changer, const AccountTable& accounts) {
  const std::string who = AccountText(changer.who);
  const std::string group = GroupText(changer.group, accounts);
  switch (changer.via) {
    case Changer::Via::Owner:
      return path + " belongs to " + who;
    case Changer::Via::Group:
      return path + " may be changed by " + group + ", and so by " + who;
    case Changer::Via::AclUser:
      return path + " may be changed, through an ACL entry, by " + who;
    case Changer::Via::AclGroup:
      return path + " may be changed, through an ACL entry, by " + group + ", and so by " + who;
    case Changer::Via::Everyone:
      break;
  }
  // Everyone ends here, where `who` is empty and has no place in the words.
  return path + " may be changed by every account";
}

// How the sysop takes that way of changing `path` away, ending in ", or "
// where there is one.
std::string Fix(const std::string& path, const Changer& changer) {
  switch (changer.via) {
    case Changer::Via::Owner:
      // Nothing is offered for an owner, so Judge's sentence goes straight on to the account to
      // run morvane as.
      return "";
    case Changer::Via::Group:
      return "take the group's write permission away (chmod g-w " + path + "), or ";
    case Changer::Via::AclUser:
      return "take the ACL entry away (setfacl -x u:" +
             std::to_string(changer.who.uid.value_or(0)) + " " + path + "), or ";
    case Changer::Via::AclGroup:
      return "take the ACL entry away (setfacl -x g:" + std::to_string(changer.group) + " " + path +
             "), or ";
    case Changer::Via::Everyone:
      break;
  }
  // No ", or " here: Judge ends its refusal for Everyone with these words, while the other ways go
  // on to "run morvane as".
  return "take that write permission away (chmod o-w " + path + ")";
}

host::Status Refusal(std::string words) {
  return {5, std::move(words)};
}

}  // namespace

std::optional<std::vector<AclEntry>> ParseAcl(std::span<const std::byte> bytes) {
  // The length is tested first, so that the version is read only where four bytes exist and the
  // subtraction cannot wrap. 20 bytes make two entries; 8 bytes leave half an entry and are
  // refused; 4 bytes are an ACL with no entries.
  if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 || LittleEndian(bytes, 0, 4) != 2) {
    return std::nullopt;
  }
  std::vector<AclEntry> entries;
  for (std::size_t at = 4; at < bytes.size(); at += 8) {
    const AclEntry entry{static_cast<std::uint16_t>(LittleEndian(bytes, at, 2)),
                         static_cast<std::uint16_t>(LittleEndian(bytes, at + 2, 2)),
                         LittleEndian(bytes, at + 4, 4)};
    switch (entry.tag) {
      case kAclUserObj:
      case kAclUser:
      case kAclGroupObj:
      case kAclGroup:
      case kAclMask:
      case kAclOther:
        entries.push_back(entry);
        break;
      // One unknown tag rejects the whole ACL, since passing over the entry could hide an account
      // that may write.
      default:
        return std::nullopt;
    }
  }
  return entries;
}

std::vector<Changer> WhoMayChange(const ObjectFacts& facts, const AccountTable& accounts,
                                  bool& unknown) {
  unknown = false;
  std::vector<Changer> changers;
  // Every changer goes through here, so root is dropped whichever way it was found. Everyone
  // passes because its account has no uid.
  auto add = [&changers](Changer changer) {
    if (!IsRoot(changer.who)) changers.push_back(std::move(changer));
  };
  auto addMembers = [&](Changer::Via via, std::uint32_t gid) {
    for (Account& member : accounts.MembersOf(gid)) add({via, gid, std::move(member)});
  };
  // The owner may always change the mode, and with it everything else.
  add({Changer::Via::Owner, 0, accounts.AccountOf(facts.owner)});
  const std::uint32_t kind = facts.mode & S_IFMT;
  if (kind == S_IFLNK || (kind == S_IFDIR && (facts.mode & S_ISVTX) != 0)) return changers;
  switch (facts.acl) {
    // The list holds the owner at most, so the caller must look at `unknown` before it reads an
    // empty list as nobody.
    case ObjectFacts::Acl::Unreadable:
      unknown = true;
      return changers;
    case ObjectFacts::Acl::None:
      // The group bits are used only where there is no ACL: with one, they show the mask and not
      // what the owning group may do.
      if ((facts.mode & S_IWGRP) != 0) addMembers(Changer::Via::Group, facts.group);
      if ((facts.mode & S_IWOTH) != 0) add({Changer::Via::Everyone, 0, {}});
      return changers;
    case ObjectFacts::Acl::Read:
      break;
  }
  // The mask limits the named entries and the owning group's.
  std::uint16_t mask = 7;
  // The mask is found in a pass of its own, because the entries it limits may stand before it.
  // Without a mask entry, 7 lets all permissions through.
  for (const AclEntry& entry : facts.aclEntries) {
    if (entry.tag == kAclMask) mask = entry.perms;
  }
  for (const AclEntry& entry : facts.aclEntries) {
    // Permissions 6 under mask 4 give 6 & 4 & 2 = 0, no writer; under mask 6 they give 2.
    const bool writes = (entry.perms & mask & kWrite) != 0;
    switch (entry.tag) {
      case kAclUser:
        if (writes) add({Changer::Via::AclUser, 0, accounts.AccountOf(entry.id)});
        break;
      case kAclGroupObj:
        if (writes) addMembers(Changer::Via::Group, facts.group);
        break;
      case kAclGroup:
        if (writes) addMembers(Changer::Via::AclGroup, entry.id);
        break;
      case kAclOther:
        // The mask does not limit the entry for others, so its own bits are tested.
        if ((entry.perms & kWrite) != 0) add({Changer::Via::Everyone, 0, {}});
        break;
      // The owner's entry needs nothing here, the owner being listed already, and the mask has
      // been applied.
      default:
        break;
    }
  }
  return changers;
}

host::Status TrustDecision::Judge(const std::string& shownPath, const ObjectFacts& facts,
                                  const AccountTable& accounts) {
  bool unknown = false;
  const std::vector<Changer> changers = WhoMayChange(facts, accounts, unknown);
  // Must come before the list is used: for an object of root's with an unreadable ACL the list is
  // empty and would pass.
  if (unknown) {
    return Refusal(shownPath +
                   " has an ACL that cannot be read, so it is not known who may change it; a run "
                   "as root follows nothing that another account may change, so run morvane as "
                   "the board's own account");
  }
  // Everyone comes last in the list, so it is looked for first; otherwise an owner or member
  // before it would be taken as the account, or refused in other words.
  for (const Changer& changer : changers) {
    if (changer.via == Changer::Via::Everyone) {
      return Refusal(Fact(shownPath, changer, accounts) +
                     "; a run as root follows nothing that every account may change, so " +
                     Fix(shownPath, changer));
    }
  }
  for (const Changer& changer : changers) {
    // Only the account is compared, not the way: one that owns the directory and reaches the next
    // object through a group is still the same account.
    if (account_ && changer.who == account_->who) continue;
    const std::string fact = Fact(shownPath, changer, accounts);
    if (account_) {
      // Two members of one group that may change one object are told as one fact.
      const bool sameWay = accountPath_ == shownPath && account_->via == changer.via &&
                           account_->group == changer.group;
      const std::string told =
          sameWay ? Fact(accountPath_, *account_, accounts) + " and by " + AccountText(changer.who)
                  : fact + ", but " + Fact(accountPath_, *account_, accounts);
      return Refusal(told + "; a run as root takes the rights of one account alone, so " +
                     Fix(shownPath, changer) + "run morvane as the board's own account");
    }
    // Reached only while no account is held, so a settled decision that did take one refuses other
    // accounts above, in other words.
    if (settled_) {
      return Refusal(fact +
                     "; a run as root that keeps root's rights follows nothing that another "
                     "account may change, so " +
                     Fix(shownPath, changer) + "run morvane as that account");
    }
    // The loop goes on after this, so a second account on the same object is refused against the
    // one just taken.
    account_ = changer;
    accountPath_ = shownPath;
  }
  return {};
}

std::string AccountText(const Account& account) {
  // Without a uid only the name is left, and for Everyone that is empty too.
  if (!account.uid) return account.name;
  const std::string uid = "uid " + std::to_string(*account.uid);
  return account.name.empty() ? uid : account.name + " (" + uid + ")";
}

std::string GroupText(std::uint32_t gid, const AccountTable& accounts) {
  const std::string name = accounts.GroupName(gid);
  return name.empty() ? "group " + std::to_string(gid)
                      : "group " + name + " (gid " + std::to_string(gid) + ")";
}

// Only builds the refusal: whether the account has its line is for the caller to find out
// beforehand.
host::Status Unnamed(const std::string& shownPath, const Changer& account,
                     const AccountTable& accounts) {
  return Refusal(Fact(shownPath, account, accounts) +
                 ", which /etc/passwd does not name; a run as root takes the rights of the "
                 "account that may change what it follows, with that account's groups, so " +
                 Fix(shownPath, account) + "run morvane as that account");
}
