/*
 * Checks over tables of made-up facts who may change an object, which account a decision takes or
 * refuses, and which bytes pass as an ACL. The helpers build an account table from passwd and
 * group text, and the facts of files with or without an ACL, so no test touches the disk or needs
 * root. WhoMayChange is compared as one line of text through Listed; TrustDecision is fed objects
 * in order, as its answer depends on those judged before.
 */
#include "host/posix/trust-posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The machine of these tests: root, the board's account bbs, ops, and a
// uid 4302 that /etc/passwd does not name.
AccountTable Accounts(const std::string& passwd, const std::string& group) {
  AccountTable table;
  table.users = ReadPasswdEntries(passwd);
  table.groups = ReadGroupEntries(group);
  // The group text is read twice: once for the groups themselves and once for who is listed in
  // them.
  table.memberships = ReadGroupMemberships(group);
  return table;
}

// An account can be in a group in two ways, and both occur here: ops has staff's gid 4410 as its
// own group in passwd, while bbs is listed on staff's line. Group solo has bbs alone, and wheel
// lists nobody but root.
const AccountTable kAccounts = Accounts(
    "root:x:0:0::/root:/bin/sh\nbbs:x:4243:4243::/srv/bbs:/bin/sh\n"
    "ops:x:4244:4410::/:/bin/sh\n",
    "root:x:0:\nbbs:x:4243:\nstaff:x:4410:bbs\nsolo:x:4420:bbs\nwheel:x:10:root\n");

constexpr std::uint32_t kBbs = 4243;
constexpr std::uint32_t kOps = 4244;

// An ACL as getfacl shows it: u::rw-,u:4302:rw-,g::r--,m::rw-,o::r--.
std::vector<AclEntry> Acl(std::vector<AclEntry> named, std::uint16_t mask) {
  // Neither the owning group nor others may write in this base, so a changer beyond the owner
  // comes from `named` unless a case alters an entry. The owning group stays at index 1, which one
  // case below relies on.
  std::vector<AclEntry> entries{{kAclUserObj, 6, 0}, {kAclGroupObj, 4, 0}};
  entries.insert(entries.end(), named.begin(), named.end());
  entries.push_back({kAclMask, mask, 0});
  entries.push_back({kAclOther, 4, 0});
  return entries;
}

ObjectFacts File(std::uint32_t owner, std::uint32_t group, std::uint32_t bits) {
  return {owner, group, S_IFREG | bits, ObjectFacts::Acl::None, {}};
}

// The mode keeps the bits File gave it, so a case with 0664 also shows that the group bits are not
// read once there is an ACL.
ObjectFacts WithAcl(ObjectFacts facts, std::vector<AclEntry> entries) {
  facts.acl = ObjectFacts::Acl::Read;
  facts.aclEntries = std::move(entries);
  return facts;
}

// Each changer as "via:who".
std::string Listed(const ObjectFacts& facts) {
  bool unknown = false;
  std::string listed;
  for (const Changer& changer : WhoMayChange(facts, kAccounts, unknown)) {
    // Indexed by the value of Changer::Via, so the names must stay in the order of that enum.
    static const char* const kVia[] = {"owner", "group", "acl-user", "acl-group", "everyone"};
    listed += std::string(listed.empty() ? "" : " ") + kVia[static_cast<int>(changer.via)] + ":" +
              AccountText(changer.who);
  }
  // With no changers the text is " unknown", with its leading space, as the case for an unreadable
  // ACL expects.
  return unknown ? listed + " unknown" : listed;
}

}  // namespace

// The order within each expected text matters as well: the owner comes first, and within staff ops
// comes before bbs.
TEST(WhoMayChange, TheOwnerTheGroupTheAclAndEveryone) {
  const struct {
    const char* what;
    ObjectFacts facts;
    std::string changers;
  } cases[] = {
      {"root's, 0644", File(0, 0, 0644), ""},
      {"root's, group 0 writes, nobody else in it", File(0, 0, 0664), ""},
      {"the board's", File(kBbs, kBbs, 0644), "owner:bbs (uid 4243)"},
      {"a group of two", File(0, 4410, 0664), "group:ops (uid 4244) group:bbs (uid 4243)"},
      {"a group of one", File(0, 4420, 0660), "group:bbs (uid 4243)"},
      {"a group that lists only root", File(0, 10, 0664), ""},
      {"others write", File(0, 0, 0646), "everyone:"},
      {"an ACL entry for a bare uid", WithAcl(File(0, 0, 0664), Acl({{kAclUser, 6, 4302}}, 6)),
       "acl-user:uid 4302"},
      {"an ACL entry for root", WithAcl(File(0, 0, 0664), Acl({{kAclUser, 6, 0}}, 6)), ""},
      {"an ACL entry the mask stops", WithAcl(File(0, 0, 0644), Acl({{kAclUser, 6, 4302}}, 4)), ""},
      {"an ACL entry for a group", WithAcl(File(kBbs, kBbs, 0664), Acl({{kAclGroup, 7, 4410}}, 7)),
       "owner:bbs (uid 4243) acl-group:ops (uid 4244) acl-group:bbs (uid 4243)"},
      {"an ACL's owning group writes",
       WithAcl(File(0, 4420, 0664),
               [] {
                 std::vector<AclEntry> entries = Acl({{kAclUser, 4, 4302}}, 6);
                 // Gives the owning group write permission, which mask 6 lets through, while uid
                 // 4302 has only read. The one changer is then solo's member bbs, by way of the
                 // group and not of an ACL entry.
                 entries[1].perms = 6;
                 return entries;
               }()),
       "group:bbs (uid 4243)"},
      {"an ACL that cannot be read",
       {0, 0, S_IFREG | 0664, ObjectFacts::Acl::Unreadable, {}},
       " unknown"},
      {"a link of root's", {0, 0, S_IFLNK | 0777, ObjectFacts::Acl::None, {}}, ""},
      {"a link of the board's",
       {kBbs, kBbs, S_IFLNK | 0777, ObjectFacts::Acl::None, {}},
       "owner:bbs (uid 4243)"},
      {"a sticky directory", {0, 0, S_IFDIR | 01777, ObjectFacts::Acl::None, {}}, ""},
      {"a sticky directory of the board's",
       {kBbs, 0, S_IFDIR | 01777, ObjectFacts::Acl::None, {}},
       "owner:bbs (uid 4243)"},
      {"a directory a group writes",
       {0, 4420, S_IFDIR | 02775, ObjectFacts::Acl::None, {}},
       "group:bbs (uid 4243)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Listed(c.facts), c.changers) << c.what;
}

// The object is root's and its group is 0, so only the group's write bit can bring in changers.
// Root has gid 0 as well but is dropped, which leaves two.
TEST(WhoMayChange, GroupZeroCountsItsMembers) {
  // A member of group 0 is no less another account for it.
  const AccountTable accounts =
      Accounts("root:x:0:0::/:/bin/sh\nops:x:4244:0::/:/bin/sh\n", "root:x:0:bbs\n");
  bool unknown = false;
  const std::vector<Changer> changers = WhoMayChange(File(0, 0, 0664), accounts, unknown);
  ASSERT_EQ(changers.size(), 2u);
  EXPECT_EQ(changers[0].who, (Account{kOps, "ops"}));
  // This passwd text has no line for bbs, so the member is known by name alone and has no uid; it
  // must be listed all the same.
  EXPECT_EQ(changers[1].who, (Account{std::nullopt, "bbs"}));
}

TEST(TrustDecision, TakesTheOneAccountOrRefuses) {
  const ObjectFacts boardDirectory{kBbs, kBbs, S_IFDIR | 0755, ObjectFacts::Acl::None, {}};
  const ObjectFacts rootDirectory{0, 0, S_IFDIR | 0755, ObjectFacts::Acl::None, {}};
  const struct {
    const char* what;
    // True starts the decision closed, so that even the first account it meets is refused.
    bool settled;
    std::vector<std::pair<std::string, ObjectFacts>> objects;
    // Pieces of the message, each looked for on its own, so the wording between them may change
    // without breaking the case.
    std::vector<std::string> words;  // of the refusal; none: the run goes on
    // Compared only where no refusal is expected; empty means that the run keeps root's rights.
    std::optional<std::uint32_t> account;
  } cases[] = {
      {"root's alone", false, {{"/srv", rootDirectory}, {"MORVANE.CFG", File(0, 0, 0644)}}, {}, {}},
      {"the board's",
       false,
       {{"/srv/bbs", boardDirectory}, {"MORVANE.CFG", File(kBbs, kBbs, 0644)}},
       {},
       kBbs},
      {"a group of the board's account alone",
       false,
       {{"/srv/bbs", boardDirectory}, {"MORVANE.CFG", File(0, 4420, 0664)}},
       {},
       kBbs},
      {"an ACL entry beside the board's account",
       false,
       {{"/srv/bbs", boardDirectory},
        {"MORVANE.CFG", WithAcl(File(kBbs, kBbs, 0664), Acl({{kAclUser, 6, 4302}}, 6))}},
       {"MORVANE.CFG may be changed, through an ACL entry, by uid 4302, but /srv/bbs belongs to "
        "bbs (uid 4243)",
        "one account alone", "setfacl -x u:4302 MORVANE.CFG", "run morvane as the board's own"},
       {}},
      {"two members of one group",
       false,
       {{"MORVANE.CFG", File(0, 4410, 0664)}},
       {"MORVANE.CFG may be changed by group staff (gid 4410), and so by ops (uid 4244) and by "
        "bbs (uid 4243)",
        "chmod g-w MORVANE.CFG"},
       {}},
      {"every account",
       false,
       {{"MORVANE.CFG", File(0, 0, 0666)}},
       {"MORVANE.CFG may be changed by every account", "chmod o-w MORVANE.CFG"},
       {}},
      {"a directory of another account's after root's board was settled",
       true,
       {{"WORK", {0, 4420, S_IFDIR | 02775, ObjectFacts::Acl::None, {}}}},
       {"WORK may be changed by group solo (gid 4420), and so by bbs (uid 4243)",
        "keeps root's rights", "chmod g-w WORK"},
       {}},
  };
  for (const auto& c : cases) {
    // A new decision for each case, since an account taken in one would otherwise be held against
    // the next.
    TrustDecision decision(c.settled);
    host::Status status;
    for (const auto& [path, facts] : c.objects) {
      status = decision.Judge(path, facts, kAccounts);
      // Stops at the first refusal, which a later object that passes would overwrite in `status`.
      if (status.Failed()) break;
    }
    if (c.words.empty()) {
      EXPECT_FALSE(status.Failed()) << c.what << ": " << status.reason;
      // Account() is null while no account is held, and that is turned into an empty uid to
      // compare.
      EXPECT_EQ(decision.Account() ? decision.Account()->who.uid : std::nullopt, c.account)
          << c.what;
      continue;
    }
    EXPECT_EQ(status.number, 5) << c.what;
    for (const std::string& words : c.words) {
      EXPECT_NE(status.reason.find(words), std::string::npos) << c.what << ": " << status.reason;
    }
  }
}

// Settling closes the decision to new accounts but keeps the one it has: bbs passes again on
// another path, and ops is refused.
TEST(TrustDecision, ASettledAccountMayStillChangeWhatFollows) {
  TrustDecision decision(false);
  const ObjectFacts board{kBbs, kBbs, S_IFDIR | 0755, ObjectFacts::Acl::None, {}};
  ASSERT_FALSE(decision.Judge("/srv/bbs", board, kAccounts).Failed());
  decision.Settle();
  EXPECT_FALSE(decision.Judge("WORK", board, kAccounts).Failed());
  const host::Status other =
      decision.Judge("display", {kOps, 0, S_IFDIR | 0755, ObjectFacts::Acl::None, {}}, kAccounts);
  EXPECT_EQ(other.number, 5);
  // The refusal names both sides: the new object's owner, and the path where the held account was
  // first met, not the later WORK.
  EXPECT_NE(other.reason.find("display belongs to ops (uid 4244), but /srv/bbs belongs to bbs"),
            std::string::npos)
      << other.reason;
}

TEST(ParseAcl, ReadsTheKernelsFormOnly) {
  // Takes ints so that the tables can be written as plain numbers; each must fit in one byte.
  auto bytes = [](std::vector<int> values) {
    std::vector<std::byte> out;
    for (int value : values) out.push_back(static_cast<std::byte>(value));
    return out;
  };
  // Version 2, then user::rw- and user:4302:rw- (0x10CE).
  const std::vector<std::byte> good =
      bytes({2, 0, 0, 0, 1, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 6, 0, 0xCE, 0x10, 0, 0});
  const std::optional<std::vector<AclEntry>> entries = ParseAcl(good);
  ASSERT_TRUE(entries.has_value());
  // Four bytes of version and two entries of eight make the 20 bytes given.
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].tag, kAclUser);
  EXPECT_EQ((*entries)[1].perms, 6);
  // The id is stored low byte first: 0xCE + 0x10 * 256 = 206 + 4096 = 4302.
  EXPECT_EQ((*entries)[1].id, 4302u);

  // Four bytes are a valid length with no entries, so the version alone causes the refusal.
  EXPECT_FALSE(ParseAcl(bytes({1, 0, 0, 0})).has_value());                             // version 1
  // After the version four bytes are left, half an entry.
  EXPECT_FALSE(ParseAcl(bytes({2, 0, 0, 0, 1, 0, 6, 0})).has_value());                 // cut short
  // Length and version are right here, so the refusal comes from the tag 0x40, which is none of
  // the six known ones.
  EXPECT_FALSE(ParseAcl(bytes({2, 0, 0, 0, 0x40, 0, 6, 0, 0, 0, 0, 0})).has_value());  // a tag
  // No bytes at all must be refused by length, before the version is read.
  EXPECT_FALSE(ParseAcl(bytes({})).has_value());
}
