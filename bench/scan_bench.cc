// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The locator's whole scan against the floor under it, the same file read in 2048-byte
// blocks and thrown away, and against two peers that do the same work and move with the
// processor as it does: the plainest correct C loop over the same reads, and GNU grep -F
// counting the signature. All read a warm page cache. The files are made in a temporary folder at the start and removed at
// the end; then a scan of a 1 MiB and of a large file each run in a child, for their peak
// memory, and KELVANO1 runs whole on the 200 KiB sample.
//
//   kelvano_scan_bench [--benchmark_repetitions=5]
//
// KELVANO_BENCH_MIB sets the file size (default 256).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "buffile/buffered_file.h"
#include "patcher/locator.h"
#include "support/targets.h"

namespace {

namespace fs = std::filesystem;
using kelvano::BufBlockSize;

struct Input {
  const char* name;
  // The byte at index i, given a fresh draw r and the two bytes before it.
  std::uint8_t (*next)(std::uint64_t r, std::uint8_t before2, std::uint8_t before1);
};

// BAh at its natural rate of 1 in 256.
std::uint8_t RandomByte(std::uint64_t r, std::uint8_t, std::uint8_t) { return static_cast<std::uint8_t>(r); }

std::uint8_t ZeroByte(std::uint64_t, std::uint8_t, std::uint8_t) { return 0; }

// Mostly BAh and 01h, so that nearly every pass is an attempt and chains of BAh linked by
// 01h are everywhere. 02h is common, but after BA 01 it is rare: full signatures come about
// once in 7000 bytes, so the table fills early and the rest of the scan only counts.
std::uint8_t DenseByte(std::uint64_t r, std::uint8_t before2, std::uint8_t before1) {
  const unsigned pick = static_cast<unsigned>(r % 1000);
  const std::uint8_t other = static_cast<std::uint8_t>(r >> 32);
  const bool afterPair = before2 == 0xBA && before1 == 0x01;
  if (pick < 450) return 0xBA;
  if (pick < 750) return 0x01;
  if (pick < (afterPair ? 751 : 800)) return 0x02;
  return other == 0xBA || other == 0x01 || other == 0x02 ? 0x00 : other;
}

// The same with no full signature at all, so that the scan keeps looking for matches to
// the end.
std::uint8_t DenseNoneByte(std::uint64_t r, std::uint8_t before2, std::uint8_t before1) {
  const std::uint8_t b = DenseByte(r, before2, before1);
  return b == 0x02 && before2 == 0xBA && before1 == 0x01 ? 0x00 : b;
}

const Input Inputs[] = {
    {"random", RandomByte}, {"zeros", ZeroByte}, {"dense", DenseByte}, {"dense-none", DenseNoneByte}};

std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

void Generate(const std::string& path, const Input& input, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> chunk(1 << 20);
  std::uint64_t state = 42;
  std::uint8_t before2 = 0, before1 = 0;
  for (std::size_t done = 0; done < size;) {
    const std::size_t count = std::min(chunk.size(), size - done);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t b = input.next(SplitMix(state), before2, before1);
      chunk[i] = static_cast<char>(b);
      before2 = before1;
      before1 = b;
    }
    out.write(chunk.data(), static_cast<std::streamsize>(count));
    done += count;
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::int64_t ReadAndDrop(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  alignas(64) char block[BufBlockSize];
  std::int64_t total = 0;
  for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;) {
    benchmark::DoNotOptimize(block);
    total += got;
  }
  close(fd);
  return total;
}

// The peer closest to the scan: the same 2048-byte reads and a plain byte loop that counts
// BA 01 02 as the scan does, never stepping back (a BAh that starts a failed attempt is
// used up with it, so BA BA 01 02 holds none).
long PlainLoopCount(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  unsigned char block[BufBlockSize];
  long count = 0;
  int matched = 0;  // bytes of the signature matched so far
  for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;) {
    for (ssize_t i = 0; i < got; ++i) {
      const unsigned char b = block[i];
      if (matched == 0) {
        matched = b == 0xBA;
      } else if (matched == 1) {
        matched = b == 0x01 ? 2 : 0;
      } else {
        count += b == 0x02;
        matched = 0;
      }
    }
  }
  close(fd);
  return count;
}

// GNU grep, the tool a user would reach for, counting the signature: its search for a
// fixed string in the C locale, each match printed alone (-o) into a pipe whose lines are
// counted here. Not into /dev/null, where grep stops at the first match.
long GrepCount(const std::string& path) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("no pipe for grep");
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("LC_ALL", "C", 1);
    execlp("grep", "grep", "-F", "-a", "-o", "-e", "\xBA\x01\x02", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  long lines = 0;
  char buffer[1 << 16];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) lines += std::count(buffer, buffer + got, '\n');
  close(out[0]);
  int status = 0;
  // grep ends with 1 when nothing matches, as on zeros.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
    throw std::runtime_error("grep -F failed on " + path);
  return lines;
}

// The locator's progress line goes to fd 1; keep it out of the report while timing.
class QuietStdout {
 public:
  QuietStdout() : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Each iteration reads the file plainly, scans it and runs both peers, the four in an
// order that turns each time, so that all see the same machine: the ratios of the times
// are the figures, the rates are for the scan and the floor.
void ScanAgainstFloor(benchmark::State& state, std::string path) {
  const double size = static_cast<double>(fs::file_size(path));
  enum Side { Floor, Scan, Loop, Grep, Sides };
  double total[Sides] = {};
  int first = 0;
  for (auto _ : state) {
    double iteration = 0;
    for (int turn = 0; turn < Sides; ++turn) {
      const int side = (first + turn) % Sides;
      const auto start = std::chrono::steady_clock::now();
      if (side == Floor) {
        benchmark::DoNotOptimize(ReadAndDrop(path));
      } else if (side == Scan) {
        QuietStdout quiet;
        benchmark::DoNotOptimize(kelvano::LocateStickRoutines(path));
      } else if (side == Loop) {
        benchmark::DoNotOptimize(PlainLoopCount(path));
      } else {
        benchmark::DoNotOptimize(GrepCount(path));
      }
      const double took = Seconds(start);
      total[side] += took;
      iteration += took;
    }
    first = (first + 1) % Sides;
    state.SetIterationTime(iteration);
  }
  // The loop is a peer only if it counts as the scan does (the scan's table stops at its size).
  if (std::min<long>(PlainLoopCount(path), kelvano::StickTableSize) != kelvano::StickCount)
    state.SkipWithError("the plain loop does not count as the scan does");
  const double iterations = static_cast<double>(state.iterations());
  state.counters["scan_B/s"] = benchmark::Counter(size * iterations / total[Scan]);
  state.counters["floor_B/s"] = benchmark::Counter(size * iterations / total[Floor]);
  state.counters["ratio"] = total[Scan] / total[Floor];
  state.counters["loop_ratio"] = total[Scan] / total[Loop];
  state.counters["grep_ratio"] = total[Scan] / total[Grep];
  state.counters["loop_floor"] = total[Loop] / total[Floor];
  state.counters["matches"] = kelvano::StickCount;
}

// Peak memory of a whole scan in a child of its own, in KiB.
long PeakOfScan(const std::string& path) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    kelvano::LocateStickRoutines(path);
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    throw std::runtime_error("scan of " + path + " failed");
  }
  return usage.ru_maxrss;
}

// KELVANO1 from start to exit on a fresh copy of the sample, with "y" waiting on its
// input; the median of 50 runs, in milliseconds.
double MedianWholeRunMs(const fs::path& folder) {
  const std::vector<std::uint8_t> sample = kelvano::test::RecognisedTarget();
  std::vector<double> times;
  for (int run = 0; run < 50; ++run) {
    kelvano::test::WriteFile(folder / "RB.EXE", sample);
    int keys[2];
    if (pipe(keys) != 0 || write(keys[1], "y", 1) != 1) throw std::runtime_error("no pipe for the key");
    close(keys[1]);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(keys[0], STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      if (chdir(folder.c_str()) == 0) execl(KELVANO1_PATH, "KELVANO1", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    const bool ran = child > 0 && waitpid(child, &status, 0) == child;
    times.push_back(Seconds(start) * 1e3);
    close(keys[0]);
    if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        kelvano::test::ReadFile(folder / "RB.EXE") == sample) {
      throw std::runtime_error("the whole run did not patch the sample");
    }
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Prints the usual table, then one line per input: the median over repetitions when there
// are several, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || !run.counters.count("ratio")) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      std::string input = run.run_name.function_name;
      input = input.substr(input.find('/') + 1);
      Row& row = rows_[input];
      if (median || !row.median) {
        row = {run.counters.at("scan_B/s"), run.counters.at("floor_B/s"), run.counters.at("ratio"),
               run.counters.at("loop_ratio"), run.counters.at("grep_ratio"), median};
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-11s %12s %12s %12s %12s %12s\n", "input", "scan MB/s", "floor MB/s", "scan/floor",
                "scan/loop", "scan/grep");
    for (const auto& [input, row] : rows_) {
      std::printf("%-11s %12.0f %12.0f %12.3f %12.3f %12.3f\n", input.c_str(), row.scan / 1e6, row.floor / 1e6,
                  row.ratio, row.loop, row.grep);
    }
  }

 private:
  struct Row {
    double scan = 0, floor = 0, ratio = 0, loop = 0, grep = 0;
    bool median = false;
  };
  std::map<std::string, Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const char* mib = std::getenv("KELVANO_BENCH_MIB");
  const std::size_t size = static_cast<std::size_t>(mib != nullptr ? std::atol(mib) : 256) << 20;
  char folderTemplate[] = "/tmp/kelvano-bench-XXXXXX";
  if (mkdtemp(folderTemplate) == nullptr) return 1;
  const fs::path folder = folderTemplate;
  int status = 0;
  try {
    for (const Input& input : Inputs) {
      const std::string path = folder / (std::string(input.name) + ".exe");
      Generate(path, input, size);
      ReadAndDrop(path);  // warm the page cache for both sides
      benchmark::RegisterBenchmark(("scan_vs_floor/" + std::string(input.name)).c_str(), ScanAgainstFloor, path)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->MinTime(2.0);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::string small = folder / "small.exe";
    Generate(small, Inputs[0], std::size_t{1} << 20);
    const long smallPeak = PeakOfScan(small);
    const long largePeak = PeakOfScan(folder / "random.exe");
    std::printf("\npeak memory of a whole scan: %ld KiB for 1 MiB, %ld KiB for %zu MiB\n", smallPeak,
                largePeak, size >> 20);
    const fs::path game = folder / "game";
    fs::create_directory(game);
    std::printf("whole recognised run of KELVANO1 on the %zu KiB sample: %.2f ms (median of 50)\n",
                kelvano::test::kDefaultTargetSize >> 10, MedianWholeRunMs(game));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  }
  fs::remove_all(folder);
  benchmark::Shutdown();
  return status;
}
