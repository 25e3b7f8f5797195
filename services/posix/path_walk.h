// The POSIX host's open of a path: every link on the way followed part by part, and only
// where its folder makes it safe, so that another user's link cannot lead a run to a file
// it should not touch.
#pragma once

#include <cerrno>
#include <string>

#include "services/host_files.h"
#include "services/posix/syscalls.h"

namespace kelvano::posix {

inline HostResult Failed(FileCall call) { return {0, DosErrorOf(errno, call)}; }

// Walks the path, then opens what the walk found with flags, naming it by the walked path
// with O_NOFOLLOW; a failure is a DOS number, with the cause of an access denied.
HostResult OpenFollowingSafeLinks(const std::string& path, int flags);

}  // namespace kelvano::posix
