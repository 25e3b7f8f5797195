// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "support/targets.h"

extern char** environ;

namespace kelvano::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int PollMs(Clock::time_point deadline, milliseconds cap) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  if (left < 0ms) left = 0ms;
  return static_cast<int>(std::min(left, cap).count());
}

[[noreturn]] void Fail(const std::string& what, int err) {
  throw std::runtime_error(what + ": " + std::strerror(err));
}
[[noreturn]] void Fail(const std::string& what) { Fail(what, errno); }

// Our own process may run with fd 0, 1 or 2 closed (CI gives no stdin);
// a descriptor landing there would be clobbered by the child's dup2s.
int AboveStdio(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

void SetFlag(int fd, int getCmd, int setCmd, int flag) {
  int flags = fcntl(fd, getCmd);
  if (flags >= 0) fcntl(fd, setCmd, flags | flag);
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The ELF identity and machine, the bytes that tell which processor a program is for.
std::string ElfMachine(const std::string& path) {
  std::string head(20, '\0');
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t got = read(fd, head.data(), head.size());
  close(fd);
  if (got != static_cast<ssize_t>(head.size()) || !head.starts_with("\x7f" "ELF")) return {};
  return head.substr(0, 6) + head.substr(18, 2);
}

// argv/envp are built before fork so the child only calls async-signal-safe
// functions on the way to exec (childSetup aside).
struct ExecImage {
  std::vector<std::string> strings;
  std::vector<char*> argv, envp;

  ExecImage(const std::string& program, const std::vector<std::string>& args,
            bool forTerminal, const std::vector<std::string>& environment = {}) {
    strings = CommandFor(program);
    strings.insert(strings.end(), args.begin(), args.end());
    size_t argc = strings.size();
    std::vector<std::string> replaced;
    if (forTerminal) replaced = {"TERM=", "LINES=", "COLUMNS="};
    for (const std::string& var : environment) replaced.push_back(var.substr(0, var.find('=') + 1));
    for (char** e = environ; e && *e; ++e) {
      std::string_view var(*e);
      // The window size must be the only source of the terminal's geometry.
      if (std::any_of(replaced.begin(), replaced.end(),
                      [&](const std::string& name) { return var.starts_with(name); }))
        continue;
      strings.emplace_back(var);
    }
    const bool termGiven = std::any_of(environment.begin(), environment.end(),
                                       [](const std::string& var) { return var.starts_with("TERM="); });
    if (forTerminal && !termGiven) strings.emplace_back("TERM=xterm");
    strings.insert(strings.end(), environment.begin(), environment.end());
    for (size_t i = 0; i < strings.size(); ++i)
      (i < argc ? argv : envp).push_back(strings[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
  }
};

enum Stage { kLoginTty, kOpenStdout, kChdir, kChildSetup, kExec, kRedirect };
const char* const kStageNames[] = {"login_tty", "opening a redirection file", "chdir",
                                   "childSetup threw", "exec", "redirecting fds"};
struct ChildError {
  int stage;
  int err;
};

void ResetSignals() {
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGTSTP,
                  SIGTTIN, SIGTTOU, SIGALRM})
    signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void ChildFail(int errFd, int stage) {
  ChildError e{stage, errno};
  [[maybe_unused]] ssize_t n = write(errFd, &e, sizeof e);
  _exit(127);
}

[[noreturn]] void ExecChild(int errFd, const ExecImage& image) {
  // Nothing of ours but fds 0-2 may reach the program under test.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
    for (int fd = 3; fd < 1024; ++fd) SetFlag(fd, F_GETFD, F_SETFD, FD_CLOEXEC);
  execve(image.argv[0], image.argv.data(), image.envp.data());
  ChildFail(errFd, kExec);
}

// The error pipe closes on a successful exec; anything read from it means
// the child died on the way there.
void AwaitExec(int& errFd, pid_t pid, const std::string& program) {
  ChildError e{};
  size_t got = 0;
  Clock::time_point deadline = Clock::now() + 10s;
  while (got < sizeof e) {
    pollfd p{errFd, POLLIN, 0};
    int r = poll(&p, 1, PollMs(deadline, 10s));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;  // childSetup stuck or similar: let the caller's waits time out
    ssize_t n = read(errFd, reinterpret_cast<char*>(&e) + got, sizeof e - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  CloseFd(errFd);
  if (got < sizeof e) return;
  int st;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  bool known = e.stage >= 0 && e.stage <= kRedirect;
  Fail("starting " + program + ": " + (known ? kStageNames[e.stage] : "?"), e.err);
}

int DecodeStatus(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 1000 + WTERMSIG(st);
  return -1;
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += "\xEF\xBF\xBD";
  }
}

}  // namespace

std::vector<std::string> CommandFor(const std::string& program) {
  std::vector<std::string> command;
  const std::string_view emulator = KELVANO_TEST_EMULATOR;
  // Only the programs built as this test is: the host's own shell runs as it is.
  if (!emulator.empty() && ElfMachine(program) == ElfMachine("/proc/self/exe")) {
    for (size_t start = 0; start < emulator.size();) {
      const size_t end = std::min(emulator.find(' ', start), emulator.size());
      command.emplace_back(emulator.substr(start, end - start));
      start = end + 1;
    }
  }
  command.push_back(program);
  return command;
}

std::string ShellCommandFor(const std::string& program) {
  std::string line;
  for (const std::string& word : CommandFor(program)) line += (line.empty() ? "" : " ") + word;
  return line;
}

PtySession::PtySession(const PtyOptions& options)
    : rows_(options.rows), cols_(options.cols) {
  ExecImage image(options.program, options.args, true, options.environment);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  // openpty + fork + login_tty rather than forkpty, so the mode can be
  // recorded before the child has any chance to change it.
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) Fail("openpty");
  master_ = AboveStdio(master_);
  slave_ = AboveStdio(slave_);
  if (master_ < 0 || slave_ < 0) Fail("moving pty descriptors");
  SetFlag(master_, F_GETFD, F_SETFD, FD_CLOEXEC);
  SetFlag(slave_, F_GETFD, F_SETFD, FD_CLOEXEC);
  if (tcgetattr(slave_, &initialMode_) != 0) Fail("tcgetattr");

  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) Fail("pipe2");
  errPipe[0] = AboveStdio(errPipe[0]);
  errPipe[1] = AboveStdio(errPipe[1]);

  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    ResetSignals();
    close(errPipe[0]);
    close(master_);
    if (login_tty(slave_) != 0) ChildFail(errPipe[1], kLoginTty);
    const std::pair<int, const std::string*> redirections[] = {{1, &options.stdoutFile},
                                                               {2, &options.stderrFile}};
    for (const auto& [target, file] : redirections) {
      if (file->empty()) continue;
      int fd = open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) ChildFail(errPipe[1], kOpenStdout);
      if (dup2(fd, target) < 0) ChildFail(errPipe[1], kRedirect);
      close(fd);
    }
    if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0)
      ChildFail(errPipe[1], kChdir);
    if (options.childSetup) {
      try {
        options.childSetup();
      } catch (...) {
        errno = 0;
        ChildFail(errPipe[1], kChildSetup);
      }
    }
    ExecChild(errPipe[1], image);
  }
  close(errPipe[1]);
  try {
    AwaitExec(errPipe[0], pid_, options.program);
  } catch (...) {
    CloseFd(master_);
    CloseFd(slave_);
    throw;
  }

  SetFlag(master_, F_GETFL, F_SETFL, O_NONBLOCK);
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  // Answers to terminal queries go back to the child, as a real terminal's would.
  vterm_output_set_callback(vt_, &PtySession::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = {
      nullptr, nullptr, nullptr, nullptr, &PtySession::OnBell,
      nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    kill(-pid_, SIGKILL);  // the child leads its own group: take helpers too
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (vt_) vterm_free(vt_);
  CloseFd(master_);
  CloseFd(slave_);
}

int PtySession::OnBell(void* user) {
  ++static_cast<PtySession*>(user)->bells_;
  return 1;
}

void PtySession::OnOutput(const char* s, size_t len, void* user) {
  auto* self = static_cast<PtySession*>(user);
  while (len > 0) {
    ssize_t n = write(self->master_, s, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full input queue: the child isn't reading anyway
    s += n;
    len -= static_cast<size_t>(n);
  }
}

void PtySession::Feed(const char* data, size_t len) {
  raw_.append(data, len);
  vterm_input_write(vt_, data, len);
}

bool PtySession::Pump(milliseconds wait) {
  pollfd p{master_, POLLIN, 0};
  int r = poll(&p, 1, static_cast<int>(wait.count()));
  if (r <= 0) return false;
  bool any = false;
  char buf[4096];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: drained; EIO cannot happen while we hold the slave
    Feed(buf, static_cast<size_t>(n));
    any = true;
  }
  return any;
}

void PtySession::Reap(bool block) {
  if (exited_ || pid_ <= 0) return;
  int st;
  pid_t r;
  while ((r = waitpid(pid_, &st, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r == pid_) {
    exited_ = true;
    status_ = st;
  }
}

bool PtySession::WaitUntil(const std::function<bool()>& pred,
                           milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (pred()) return true;
    if (Clock::now() >= deadline) return false;
    // Short slices so predicates over things other than the screen get
    // re-checked too.
    Pump(milliseconds(PollMs(deadline, 20ms)));
    Reap(false);
  }
}

bool PtySession::WaitForText(std::string_view text, milliseconds timeout) {
  return WaitUntil(
      [&] {
        for (int r = 0; r < rows_; ++r)
          if (Row(r).find(text) != std::string::npos) return true;
        return false;
      },
      timeout);
}

void PtySession::Type(std::string_view bytes) {
  Clock::time_point deadline = Clock::now() + 5s;
  while (!bytes.empty()) {
    // Keep reading while writing: a child blocked on output would never
    // drain its input queue.
    pollfd p{master_, POLLIN | POLLOUT, 0};
    int r = poll(&p, 1, PollMs(deadline, 100ms));
    if (r < 0 && errno != EINTR) Fail("poll on pty");
    if (r == 0 && Clock::now() >= deadline)
      throw std::runtime_error("typing timed out: the child reads no input");
    if (p.revents & POLLIN) Pump(0ms);
    if (p.revents & POLLOUT) {
      ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
      else if (n < 0 && errno != EAGAIN && errno != EINTR) Fail("write to pty");
    }
  }
}

void PtySession::SuspendOutput(bool suspended) {
  if (tcflow(slave_, suspended ? TCOOFF : TCOON) != 0) throw std::runtime_error("tcflow");
}

void PtySession::Signal(int sig) {
  Reap(false);
  if (!exited_) kill(pid_, sig);  // never a recycled pid
}

int PtySession::WaitExit(milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    Reap(false);
    if (exited_) break;
    if (Clock::now() >= deadline) return -1;
    Pump(milliseconds(PollMs(deadline, 20ms)));
  }
  // The held slave means no EOF on the master: drain until it stays quiet,
  // bounded in case something left behind keeps writing.
  Clock::time_point drainEnd = std::max(deadline, Clock::now() + 1s);
  while (Clock::now() < drainEnd && Pump(20ms)) {
  }
  return DecodeStatus(status_);
}

std::string PtySession::Row(int row) const {
  std::string out;
  if (row < 0 || row >= rows_) return out;
  for (int col = 0; col < cols_; ++col) {
    VTermScreenCell cell;
    if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell)) break;
    // 0.1.4 marks the right half of a wide glyph with chars[0] == -1.
    if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;
    if (cell.chars[0] == 0) {
      out += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
        AppendUtf8(out, cell.chars[i]);
    }
    if (cell.width > 1) col += cell.width - 1;
  }
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::vector<std::string> PtySession::Screen() const {
  std::vector<std::string> rows;
  for (int r = 0; r < rows_; ++r) rows.push_back(Row(r));
  return rows;
}

std::string PtySession::ScreenText() const {
  std::string text;
  for (int r = 0; r < rows_; ++r) text += Row(r) + '\n';
  return text;
}

std::pair<int, int> PtySession::Cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row, pos.col};
}

bool PtySession::ModeRestored() const {
  termios now{};
  if (tcgetattr(slave_, &now) != 0) return false;
  return now.c_iflag == initialMode_.c_iflag &&
         now.c_oflag == initialMode_.c_oflag &&
         now.c_cflag == initialMode_.c_cflag &&
         now.c_lflag == initialMode_.c_lflag &&
         std::memcmp(now.c_cc, initialMode_.c_cc, sizeof now.c_cc) == 0;
}

PlainRun RunWithoutTerminal(const std::string& program,
                            const std::string& workdir,
                            std::optional<std::string> stdinBytes,
                            milliseconds timeout,
                            const std::vector<std::string>& args,
                            const std::vector<int>& closed) {
  ExecImage image(program, args, false);
  TempDir side;
  auto openAboveStdio = [](const std::string& path, int flags) {
    const int fd = AboveStdio(open(path.c_str(), flags | O_CLOEXEC, 0600));
    if (fd < 0) Fail("opening " + path);
    return fd;
  };
  int in = -1;
  if (stdinBytes) {
    WriteFile(side.File("in"), {reinterpret_cast<const std::uint8_t*>(stdinBytes->data()), stdinBytes->size()});
    in = openAboveStdio(side.File("in"), O_RDONLY);
  }
  int out = openAboveStdio(side.File("out"), O_WRONLY | O_CREAT | O_TRUNC);
  int err = openAboveStdio(side.File("err"), O_WRONLY | O_CREAT | O_TRUNC);
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) Fail("pipe2");
  errPipe[0] = AboveStdio(errPipe[0]);
  errPipe[1] = AboveStdio(errPipe[1]);

  pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    ResetSignals();
    setsid();  // no controlling terminal: /dev/tty fails with ENXIO
    if (in >= 0) {
      if (dup2(in, 0) < 0) ChildFail(errPipe[1], kRedirect);
    } else {
      close(0);
    }
    if (dup2(out, 1) < 0 || dup2(err, 2) < 0) ChildFail(errPipe[1], kRedirect);
    for (const int fd : closed) close(fd);
    if (!workdir.empty() && chdir(workdir.c_str()) != 0) ChildFail(errPipe[1], kChdir);
    ExecChild(errPipe[1], image);
  }
  CloseFd(in);
  CloseFd(out);
  CloseFd(err);
  CloseFd(errPipe[1]);
  AwaitExec(errPipe[0], pid, program);

  Clock::time_point deadline = Clock::now() + timeout;
  int st = 0;
  pid_t reaped;
  while ((reaped = waitpid(pid, &st, WNOHANG)) == 0 && Clock::now() < deadline) usleep(5000);
  const bool timedOut = reaped != pid;
  if (timedOut) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }
  return {timedOut ? -1 : DecodeStatus(st), ReadText(side.File("out")), ReadText(side.File("err"))};
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kelvano-XXXXXX";
  if (!mkdtemp(tmpl.data())) Fail("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Tests make files and folders read-only; removal must not depend on it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

}  // namespace kelvano::test
