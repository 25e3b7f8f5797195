// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// A symbolic link in the name of RB.EXE: followed where it is as safe as its folder,
// refused before any open where another user put it in a folder that others can write,
// also when it takes the file's place between the program's look and its open.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/as_nobody.h"
#include "support/installer_run.h"
#include "support/patched_target.h"
#include "support/pty_session.h"
#include "support/targets.h"

namespace kelvano::test {
namespace {

namespace fs = std::filesystem;

struct Owner {
  uid_t uid;
  gid_t gid;
};

std::optional<Owner> Nobody() {
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr) return std::nullopt;
  return Owner{entry->pw_uid, entry->pw_gid};
}

// The game's copy elsewhere, in a folder of its own, and the game's folder whose RB.EXE
// may become a link to it.
struct Folders {
  Folders() : copy(elsewhere.File("RB.EXE")) { WriteFile(copy, Example()); }
  static std::vector<std::uint8_t> Example() { return RecognisedTarget(6000, {1000, 1300, 1400, 5000}); }
  void Link(const Owner& owner) const {
    const std::string link = game.File("RB.EXE");
    fs::create_symlink(copy, link);
    if (lchown(link.c_str(), owner.uid, owner.gid) != 0) throw std::runtime_error("lchown");
  }
  TempDir elsewhere;
  TempDir game;
  std::string copy;
};

struct LinkRun {
  int status;
  std::vector<std::string> screen;
  std::string out;
  std::string err;
};

LinkRun RunIn(const Folders& folders, const std::string& program, const std::vector<std::string>& args = {},
          AsNobody* nobody = nullptr) {
  TempDir side;
  fs::permissions(side.path(), fs::perms::all);
  PtyOptions options = Options(nobody != nullptr ? nobody->Copy(program) : program, folders.game.path());
  options.args = args;
  options.stdoutFile = side.File("stdout");
  options.stderrFile = side.File("stderr");
  if (nobody != nullptr) options.childSetup = nobody->Drop();
  const InstallerRun run = RunInstaller(options.program, folders.game.path(), "y", options);
  return {run.status, Trimmed(run.screen), ReadText(options.stdoutFile), ReadText(options.stderrFile)};
}

void ExpectRefused(const LinkRun& run, const Folders& folders) {
  EXPECT_EQ(run.status, 5) << run.err;
  EXPECT_TRUE(IsFailureLine(run.out, 5)) << run.out;
  EXPECT_EQ(run.err, StopReport(1, 5, RunCause::OtherUsersLink));
  EXPECT_EQ(run.screen, AfterConsent(1, {}));
  EXPECT_EQ(ReadFile(folders.copy), Folders::Example()) << "the copy the link leads to was written";
}

struct LinkCase {
  const char* name;
  fs::perms folder;  // of the game's folder, owned by root
  bool nobodysLink;  // else the link is root's
  bool asNobody;     // run by nobody, else by root
  bool followed;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

const LinkCase LinkCases[] = {
    {"AnotherUsersLinkWhereAllMayWrite", fs::perms::all, true, false, false},
    {"AnotherUsersLinkWhereTheGroupMayWrite", fs::perms(0775), true, false, false},
    {"AnotherUsersLinkInAStickyFolder", fs::perms(01777), true, false, false},
    {"OwnLinkWhereAllMayWrite", fs::perms::all, false, false, true},
    {"AnotherUsersLinkWhereOnlyTheOwnerWrites", fs::perms(0755), true, false, true},
    {"OwnLinkRunByNobodyWhereAllMayWrite", fs::perms::all, true, true, true},
    // The folder's owner could put any file there anyway, as the kernel's rule for sticky
    // folders has it.
    {"FolderOwnersLinkRunByNobody", fs::perms::all, false, true, true},
};

class LinkInTheName : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkInTheName, IsFollowedOnlyWhereAnotherUserCannotHavePutIt) {
  const LinkCase& c = GetParam();
  if (!AsNobody::Needed()) GTEST_SKIP() << "only root can give a link to another user";
  const std::optional<Owner> nobody = Nobody();
  std::optional<AsNobody> runner = AsNobody::Find();
  if (!nobody || !runner) GTEST_SKIP() << "no user nobody";
  Folders folders;
  fs::permissions(folders.game.path(), c.folder);
  if (c.asNobody) {
    AsNobody::Open(folders.elsewhere.path());
    fs::permissions(folders.copy, fs::perms(0666));
  } else {
    fs::permissions(folders.elsewhere.path(), fs::perms(0700));  // out of the other user's reach
  }
  folders.Link(c.nobodysLink ? *nobody : Owner{0, 0});
  const LinkRun run = RunIn(folders, KELVANO1_PATH, {}, c.asNobody ? &*runner : nullptr);
  if (c.followed) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(folders.copy), Patched(Folders::Example(), 1));
  } else {
    ExpectRefused(run, folders);
    EXPECT_TRUE(fs::is_symlink(folders.game.File("RB.EXE")));
  }
}

INSTANTIATE_TEST_SUITE_P(Links, LinkInTheName, testing::ValuesIn(LinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A link of one's own that leads to another user's link in a folder that others can
// write: each link on the way is looked at, not only the first.
TEST(Links, EveryLinkOnTheWayIsLookedAt) {
  if (!AsNobody::Needed()) GTEST_SKIP() << "only root can give a link to another user";
  const std::optional<Owner> nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "no user nobody";
  Folders folders;
  TempDir open;
  fs::permissions(open.path(), fs::perms::all);
  const std::string between = open.File("RB.EXE");
  fs::create_symlink(folders.copy, between);
  ASSERT_EQ(lchown(between.c_str(), nobody->uid, nobody->gid), 0);
  fs::create_symlink(between, folders.game.File("RB.EXE"));  // root's own, in root's folder
  ExpectRefused(RunIn(folders, KELVANO1_PATH), folders);
}

// A link of one's own whose target goes through a folder that another user made a link, in
// a folder that others can write: a folder part of the way is looked at as the last is.
TEST(Links, AFolderOnTheWayThatIsAnotherUsersLinkIsRefused) {
  if (!AsNobody::Needed()) GTEST_SKIP() << "only root can give a link to another user";
  const std::optional<Owner> nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "no user nobody";
  Folders folders;
  TempDir open;
  fs::permissions(open.path(), fs::perms::all);
  const std::string shared = open.File("game");
  fs::create_directory_symlink(folders.elsewhere.path(), shared);
  ASSERT_EQ(lchown(shared.c_str(), nobody->uid, nobody->gid), 0);
  fs::create_symlink(shared + "/RB.EXE", folders.game.File("RB.EXE"));  // root's own, in root's folder
  ExpectRefused(RunIn(folders, KELVANO1_PATH), folders);

  // The same way through root's own folder link is followed.
  ASSERT_EQ(lchown(shared.c_str(), 0, 0), 0);
  EXPECT_EQ(RunIn(folders, KELVANO1_PATH).status, 0);
  EXPECT_EQ(ReadFile(folders.copy), Patched(Folders::Example(), 1));
}

// Refused before the first open, so nothing behind the link was opened at all.
TEST(Links, AnotherUsersLinkIsRefusedBeforeAnyOpen) {
  if (!AsNobody::Needed()) GTEST_SKIP() << "only root can give a link to another user";
  const std::optional<Owner> nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "no user nobody";
  Folders folders;
  fs::permissions(folders.game.path(), fs::perms::all);
  folders.Link(*nobody);
  TempDir side;
  const LinkRun run = RunIn(folders, KELVANO_FAULT_RUNNER1_PATH, {"--trace", side.File("trace")});
  ExpectRefused(run, folders);
  std::istringstream calls(ReadText(side.File("trace")));
  for (std::string call; std::getline(calls, call);) EXPECT_FALSE(call.starts_with("open")) << "opened: " << call;
}

// Another user swaps RB.EXE for a link between the program's look at the name and its
// open: at the lock's open, the first, and at the patch's, after the scan.
TEST(Links, ALinkSwappedInBeforeAnOpenIsNotFollowed) {
  if (!AsNobody::Needed()) GTEST_SKIP() << "only root can give a link to another user";
  const std::optional<Owner> nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "no user nobody";
  for (const char* open : {"1", "3"}) {
    SCOPED_TRACE(std::string("swapped before open ") + open);
    Folders folders;
    fs::permissions(folders.game.path(), fs::perms::all);
    WriteFile(folders.game.File("RB.EXE"), Folders::Example());
    const LinkRun run = RunIn(folders, KELVANO_FAULT_RUNNER1_PATH,
                          {"--link-before-open", open, folders.copy, std::to_string(nobody->uid)});
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_TRUE(IsFailureLine(run.out, 5)) << run.out;
    EXPECT_EQ(run.err, StopReport(1, 5, RunCause::OtherUsersLink));
    EXPECT_EQ(ReadFile(folders.copy), Folders::Example()) << "the copy the link leads to was written";
  }
}

}  // namespace
}  // namespace kelvano::test
