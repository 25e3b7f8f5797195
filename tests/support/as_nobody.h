// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Runs a program as the user nobody. As root a file's permission bits do not bind, so a
// read-only target opens for writing; nobody meets it as a user does.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/pty_session.h"

namespace kelvano::test {

class AsNobody {
 public:
  // Only root needs to become nobody.
  static bool Needed();
  // The user nobody; none on a system without one.
  static std::optional<AsNobody> Find();
  AsNobody(uid_t uid, gid_t gid);
  uid_t Uid() const { return uid_; }

  // A copy of the program that nobody may execute wherever the build lies; one per name.
  std::string Copy(const std::string& program);
  // For PtyOptions::childSetup: drops the rights in the child before exec.
  std::function<void()> Drop() const;
  // The same as a command prefix, for a script that runs an emulator.
  std::string Prefix() const;
  // The folder open to nobody, to enter and to write in.
  static void Open(const std::string& folder);

 private:
  uid_t uid_;
  gid_t gid_;
  std::unique_ptr<TempDir> bin_;  // movable, so that it can be made when needed
};

}  // namespace kelvano::test
