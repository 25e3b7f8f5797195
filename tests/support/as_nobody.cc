// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "support/as_nobody.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace kelvano::test {

namespace fs = std::filesystem;

bool AsNobody::Needed() { return geteuid() == 0; }

std::optional<AsNobody> AsNobody::Find() {
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr) return std::nullopt;
  return AsNobody(entry->pw_uid, entry->pw_gid);
}

AsNobody::AsNobody(uid_t uid, gid_t gid) : uid_(uid), gid_(gid), bin_(std::make_unique<TempDir>()) {
  // Lets nobody enter the folder and read it, while only the owner may write there.
  fs::permissions(bin_->path(), fs::perms(0755));
}

std::string AsNobody::Copy(const std::string& program) {
  const std::string copy = bin_->File(fs::path(program).filename().string());
  // A second program with the same file name gets the first one's copy.
  if (!fs::exists(copy)) fs::copy_file(program, copy);
  fs::permissions(copy, fs::perms(0755));
  return copy;
}

std::function<void()> AsNobody::Drop() const {
  // Holds copies of the ids, so the function may outlive this object.
  return [uid = uid_, gid = gid_] {
    // The groups go first: once setuid has given up root, the process may no longer change them.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
      throw std::runtime_error("dropping to nobody");
  };
}

std::string AsNobody::Prefix() const {
  // The space at the end lets a command be appended directly.
  return "setpriv --reuid=" + std::to_string(uid_) + " --regid=" + std::to_string(gid_) + " --clear-groups ";
}

void AsNobody::Open(const std::string& folder) { fs::permissions(folder, fs::perms::all); }

}  // namespace kelvano::test
