// What the end-to-end fault tests share: the programs, a snapshot of RB.EXE, sparse files,
// the dots on the screen. Inline, as the programs' paths are the test binary's own.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/installer_run.h"
#include "support/pty_session.h"
#include "support/targets.h"

namespace kelvano::test {

inline const std::string Programs[] = {KELVANO1_PATH, KELVANO2_PATH};
inline const std::string Runner = KELVANO_FAULT_RUNNER1_PATH;  // variant 1 under a fault plan
// What can be told of RB.EXE without reading gigabytes of it.
struct FileSnapshot {
  bool exists = false;
  bool directory = false;
  off_t size = 0;
  blkcnt_t blocks = 0;
  std::int64_t mtimeNs = 0;
  std::vector<std::uint8_t> bytes;  // small regular files only
  friend bool operator==(const FileSnapshot&, const FileSnapshot&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const FileSnapshot& s) {
  return out << (s.exists ? s.directory ? "folder" : "file" : "nothing") << " of " << s.size << " bytes, "
             << s.blocks << " blocks, mtime " << s.mtimeNs;
}

inline FileSnapshot SnapshotOf(const std::string& path) {
  FileSnapshot state;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return state;
  state.exists = true;
  state.directory = S_ISDIR(st.st_mode);
  state.size = st.st_size;
  state.blocks = st.st_blocks;
  state.mtimeNs = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  if (S_ISREG(st.st_mode) && st.st_size <= (1 << 20)) state.bytes = ReadFile(path);
  return state;
}

inline void Sparse(const std::string& path, off_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ftruncate(fd, size) != 0) throw std::runtime_error("cannot make a sparse " + path);
  close(fd);
}

inline int DotsOn(const PtySession& session) {
  const std::string row = session.Row(ProgressRow);
  if (!row.starts_with(ProgressText)) return 0;
  return static_cast<int>(std::count(row.begin() + static_cast<std::ptrdiff_t>(ProgressText.size()), row.end(), '.'));
}

}  // namespace kelvano::test
