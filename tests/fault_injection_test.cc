// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Every file call of a whole run made to fail in turn, through the fault runner: each
// failure must stop the run with that call's number, give the terminal back and leave the
// target byte for byte as it was, or wholly patched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <tuple>

#include "patcher/patch_table.h"
#include "services/stop_words.h"
#include "support/installer_run.h"
#include "support/patched_target.h"
#include "support/pty_session.h"
#include "support/scan_model.h"
#include "support/targets.h"

namespace kelvano::test {
namespace {

const std::string Runner = KELVANO_FAULT_RUNNER1_PATH;

struct Call {
  std::string kind;    // as the runner names it: open, fstat, lseek, read, write, close
  std::string detail;  // path, offset or byte count
};

struct Outcome {
  int status;
  std::string out;  // what reached standard output
  std::string err;  // and standard error
  std::vector<std::uint8_t> after;
  bool modeRestored;
  std::string screen;
};

Outcome RunFaulted(const std::vector<std::uint8_t>& target, std::vector<std::string> args,
                   std::vector<Call>* trace = nullptr) {
  TempDir folder;
  TempDir side;
  WriteFile(folder.File("RB.EXE"), target);
  if (trace != nullptr) args.insert(args.end(), {"--trace", side.File("trace")});
  PtyOptions options;
  options.args = args;
  options.stdoutFile = side.File("stdout");
  options.stderrFile = side.File("stderr");
  const InstallerRun run = RunInstaller(Runner, folder.path(), "y", options);
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"RB.EXE"}) << "the folder changed";
  if (trace != nullptr) {
    std::istringstream lines(ReadText(side.File("trace")));
    for (Call call; lines >> call.kind >> call.detail;) trace->push_back(call);
  }
  std::string screen;
  for (const std::string& row : run.screen) screen += row + "\n";
  return {run.status, ReadText(side.File("stdout")), ReadText(side.File("stderr")), ReadFile(folder.File("RB.EXE")), run.modeRestored,
          screen};
}

struct Target {
  const char* name;
  std::vector<std::uint8_t> bytes;
  bool recognised;
};

// Small enough to loop over quickly; three blocks for the reader, a patch that lengthens
// the file, and one whose other signatures lie past what the patch reaches.
const Target Targets[] = {
    {"Recognised", RecognisedTarget(4400, {3900, 4003, 4106, 4209}), true},
    {"Unrecognised", RecognisedTarget(4400, {1000, 2000, 3000}), false},
    {"FarSignatures", RecognisedTarget(4400, {100, 2000, 3000, 4000}), true},
};

std::vector<Call> CleanTrace(const Target& target) {
  std::vector<Call> trace;
  const Outcome clean = RunFaulted(target.bytes, {}, &trace);
  EXPECT_EQ(clean.status, 0) << clean.screen;
  return trace;
}

TEST(FaultLoop, CleanRunMakesTheCallsTheLoopCounts) {
  for (const Target& target : Targets) {
    const std::vector<Call> trace = CleanTrace(target);
    std::vector<std::string> calls;
    for (const Call& call : trace) calls.push_back(call.kind + " " + call.detail);
    // The lock, held from before the scan until the end, on a handle of its own.
    std::size_t i = 0;
    const std::vector<std::string> lock = {"open RB.EXE", "lock -"};
    ASSERT_GE(calls.size(), lock.size() + 2) << target.name;
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 2), lock) << target.name;
    i = lock.size();
    // The scan: one open, reads of whole buffers covering the file, nothing that moves or
    // writes, one close.
    EXPECT_EQ(calls[i], "open RB.EXE") << target.name;
    std::size_t reads = 0;
    for (++i; i < trace.size() && trace[i].kind != "close"; ++i) {
      EXPECT_TRUE(trace[i].kind == "fstat" || trace[i].kind == "read") << target.name << ": " << trace[i].kind;
      if (trace[i].kind == "read") {
        EXPECT_EQ(trace[i].detail, "2048");
        ++reads;
      }
    }
    EXPECT_EQ(reads, (target.bytes.size() + 2047) / 2048) << target.name;
    ASSERT_LT(i, trace.size()) << target.name << ": the scan never closed its file";
    ++i;
    const std::vector<std::string> patch(calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end());
    // A look that the file stayed as the scan found it. The patch: the same look at its own
    // open, the size; the signatures past the span the patch reaches, and then that span,
    // read again; the whole table as one write; the flush; the patch's close. The lock's
    // close.
    std::vector<std::string> expected = {"fstat -"};
    if (target.recognised) {
      const std::vector<std::int32_t> offsets = ModelScan(target.bytes).offsets;
      const std::int32_t anchor = offsets.at(0);
      const std::int32_t kept = std::min<std::int32_t>(PatchReach, static_cast<std::int32_t>(target.bytes.size()) - anchor);
      expected.insert(expected.end(), {"open RB.EXE", "fstat -", "fstat -"});
      for (std::size_t k = 1; k < offsets.size(); ++k) {
        if (offsets[k] + 3 <= anchor + kept) continue;
        expected.push_back("lseek " + std::to_string(offsets[k]));
        expected.push_back("read 3");
      }
      expected.push_back("lseek " + std::to_string(anchor));
      expected.push_back("read " + std::to_string(kept));
      expected.push_back("lseek " + std::to_string(anchor + 0x1B));
      expected.push_back("write " + std::to_string(PatchReach - 0x1B));
      expected.insert(expected.end(), {"flush -", "close -"});
    }
    expected.push_back("close -");
    EXPECT_EQ(patch, expected) << target.name;
  }
}

struct Fault {
  const char* name;
  const char* error;  // as the runner takes it
  const char* kind;   // the calls counted
  int onRead, onWrite, onOther;
  int NumberFor(const std::string& call) const {
    return call == "read" ? onRead : call == "write" || call == "flush" ? onWrite : onOther;
  }
};

const Fault Faults[] = {
    {"EIO", "EIO", "any", 161, 160, 162},
    {"ENOSPC", "ENOSPC", "any", 101, 101, 101},
    {"ShortWrite", "short", "write", 0, 101, 0},
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

// Whether the bytes differ from the target's only where the table writes, and past its
// end hold only table bytes or the zeros a write past the end leaves before it.
bool OnlyTableBytesDiffer(const std::vector<std::uint8_t>& target, const std::vector<std::uint8_t>& after) {
  std::vector<bool> written(std::max(target.size(), after.size()), false);
  for (const ByteWrite& write : TableWrites(target, 1))
    if (write.at < written.size()) written[write.at] = true;
  for (std::size_t i = 0; i < after.size(); ++i) {
    const bool same = i < target.size() ? target[i] == after[i] : after[i] == 0;
    if (!same && !written[i]) return false;
  }
  return true;
}

class EveryCallFailing : public testing::TestWithParam<std::tuple<Fault, Target>> {};

TEST_P(EveryCallFailing, StopsWithItsNumberAndLeavesTheTargetWholeOrUntouched) {
  const Fault& fault = std::get<0>(GetParam());
  const Target& target = std::get<1>(GetParam());
  std::vector<Call> calls = CleanTrace(target);
  if (std::string(fault.kind) != "any")
    std::erase_if(calls, [&](const Call& call) { return call.kind != fault.kind; });
  const std::vector<std::uint8_t> complete = target.recognised ? Patched(target.bytes, 1) : target.bytes;
  // A close after the flush finds the patch whole on the disk.
  const auto flush = std::find_if(calls.begin(), calls.end(), [](const Call& call) { return call.kind == "flush"; });
  const std::size_t flushAt = static_cast<std::size_t>(flush - calls.begin());
  // From the table's seek on (the call before its write, where other calls are counted), a
  // stop that puts the file back says that it is as it was.
  const auto write = std::find_if(calls.begin(), calls.end(), [](const Call& call) { return call.kind == "write"; });
  const std::size_t tableFrom =
      static_cast<std::size_t>(write - calls.begin()) - (write != calls.begin() && std::string(fault.kind) == "any");
  std::size_t n = 1;
  for (;; ++n) {
    const std::string label = std::string(fault.name) + " at call " + std::to_string(n);
    std::string lines[2];
    bool succeeded = false;
    for (const bool onward : {false, true}) {
      std::vector<std::string> args = {"--kind", fault.kind, "--fail", std::to_string(n), "--error", fault.error};
      if (onward) args.push_back("--onward");
      const Outcome run = RunFaulted(target.bytes, args);
      const std::string where = label + (onward ? " and on" : " only");
      EXPECT_TRUE(run.modeRestored) << where;
      EXPECT_EQ(run.screen.find("Runtime error"), std::string::npos) << where << "\n" << run.screen;
      if (run.status == 0) {
        EXPECT_EQ(run.out, "") << where;
        EXPECT_EQ(run.err, "") << where;
        EXPECT_EQ(run.after, complete) << where;
        succeeded = true;
        continue;
      }
      ASSERT_LE(n, calls.size()) << where << ": a call the clean run did not make failed";
      const int number = fault.NumberFor(calls[n - 1].kind);
      EXPECT_EQ(run.status, number) << where << " (" << calls[n - 1].kind << ")\n" << run.screen;
      EXPECT_TRUE(IsFailureLine(run.out, number)) << where << ": " << run.out;
      lines[onward] = run.out;
      if (flush != calls.end() && n - 1 > flushAt) {
        EXPECT_EQ(run.err, StopReport(1, number, PatchedButNotClosed)) << where;
        EXPECT_EQ(run.after, complete) << where;
        continue;
      }
      // A call that fails once leaves the put-back free to work; one that keeps failing
      // can fail the put-back too, and then the user is told.
      const bool putBackFailed = run.err == StopReport(1, number, PartlyPatched);
      const bool inTheWrite = write != calls.end() && n - 1 >= tableFrom;
      if (!putBackFailed) {
        EXPECT_EQ(run.err, StopReport(1, number, inTheWrite ? AsItWas : StopWords{})) << where;
      }
      if (!onward) {
        EXPECT_FALSE(putBackFailed) << where << "\n" << run.screen;
      }
      if (putBackFailed) {
        EXPECT_TRUE(OnlyTableBytesDiffer(target.bytes, run.after)) << where;
      } else if (inTheWrite) {
        EXPECT_EQ(run.after, target.bytes) << where << " (" << calls[n - 1].kind << "): not as it was";
      } else {
        EXPECT_TRUE(run.after == target.bytes || run.after == complete)
            << where << " (" << calls[n - 1].kind << "): neither untouched nor whole";
      }
    }
    if (succeeded) break;
    // Whether the calls after a failure fail too must not change what is reported.
    EXPECT_EQ(lines[0], lines[1]) << label;
    if (testing::Test::HasFailure()) return;  // one broken call is enough to report
  }
  EXPECT_EQ(n, calls.size() + 1) << fault.name << ": the run succeeded before its last call failed";
}

INSTANTIATE_TEST_SUITE_P(FaultLoop, EveryCallFailing, testing::Combine(testing::ValuesIn(Faults), testing::ValuesIn(Targets)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// The table's one write lands half of it and fails short, and so does every write after
// it, the put-back's too: the positioning, the cut back to size and the flush still work.
TEST(FaultLoop, APutBackThatFailsTooIsReported) {
  const Target& target = Targets[0];
  const Outcome once = RunFaulted(target.bytes, {"--kind", "write", "--fail", "1", "--error", "short"});
  EXPECT_EQ(once.status, 101);
  EXPECT_EQ(once.after, target.bytes);
  EXPECT_EQ(once.err, StopReport(1, 101, AsItWas));

  const Outcome kept = RunFaulted(target.bytes, {"--kind", "write", "--fail", "1", "--onward", "--error", "short"});
  EXPECT_EQ(kept.status, 101);
  EXPECT_TRUE(IsFailureLine(kept.out, 101)) << kept.out;
  EXPECT_EQ(kept.out, once.out) << "not the failure line of the same write";
  EXPECT_EQ(kept.err, StopReport(1, 101, PartlyPatched));
  EXPECT_TRUE(kept.modeRestored);
  // Half the span went in; the put-back took back only the first half of that.
  const std::size_t from = static_cast<std::size_t>(ModelScan(target.bytes).offsets.at(0)) + 0x1B;
  const std::size_t landed = (PatchReach - 0x1B) / 2;
  std::vector<std::uint8_t> expected = target.bytes;
  const std::vector<std::uint8_t> complete = Patched(target.bytes, 1);
  for (std::size_t i = from + landed / 2; i < from + landed; ++i) expected[i] = complete[i];
  EXPECT_EQ(kept.after, expected);
  EXPECT_NE(kept.after, target.bytes) << "the case shows nothing";
}

// An interrupted open, read, write or close is not a failure: the run goes on as if it had
// not happened.
TEST(FaultLoop, InterruptedCallsAreResumed) {
  const Target& target = Targets[0];
  const std::vector<std::uint8_t> complete = Patched(target.bytes, 1);
  const std::vector<Call> calls = CleanTrace(target);
  for (const char* kind : {"open", "read", "write", "close", "flush", "lock"}) {
    const auto count = std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.kind == kind; });
    ASSERT_GT(count, 0) << kind;
    for (long n = 1; n <= count; ++n) {
      const Outcome run = RunFaulted(target.bytes, {"--kind", kind, "--fail", std::to_string(n), "--error", "EINTR"});
      EXPECT_EQ(run.status, 0) << kind << " " << n << ": " << run.out;
      EXPECT_EQ(run.out, "") << kind << " " << n;
      EXPECT_EQ(run.after, complete) << kind << " " << n;
    }
  }
}

// A file system that cannot flush or lock is no reason to stop: the patch goes on whole.
TEST(FaultLoop, NoFlushOrNoLockIsNoFailure) {
  const Target& target = Targets[0];
  const std::vector<std::uint8_t> complete = Patched(target.bytes, 1);
  const std::vector<std::vector<std::string>> plans = {
      {"--kind", "flush", "--fail", "1", "--error", "EINVAL"},
      {"--kind", "lock", "--fail", "1", "--error", "ENOLCK"},
      {"--kind", "lock", "--fail", "1", "--error", "EOPNOTSUPP"},
      {"--no-locks", "--kind", "any", "--fail", "0", "--error", "EIO"},  // nor a record lock
  };
  for (const std::vector<std::string>& plan : plans) {
    const Outcome run = RunFaulted(target.bytes, plan);
    EXPECT_EQ(run.status, 0) << plan[1] << " " << plan[5] << ": " << run.out;
    EXPECT_EQ(run.after, complete) << plan[1] << " " << plan[5];
  }
}

}  // namespace
}  // namespace kelvano::test
