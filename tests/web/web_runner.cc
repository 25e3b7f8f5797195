// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "web/web_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/host_words.h"
#include "support/pty_session.h"
#include "support/targets.h"

namespace kelvano::test {

namespace {

namespace fs = std::filesystem;

// Runs one case of the comparison table on the page in a browser and gives back the same Seen that
// a terminal host gives. WebHost hands the table the functions for this: one names what is not
// installed, one names why a run makes no sense for a page, one makes the run. Data passes through
// two files in a temporary folder: the request, written before node starts, and its answer, read
// line by line by the keyword at the start of each.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Empty when everything is there, else the first lack. Any browser name but "chromium" is taken as
// Firefox.
std::string Missing(const std::string& browser) {
  if (!fs::is_regular_file(KELVANO_WEB_PAGE)) return std::string("no page at ") + KELVANO_WEB_PAGE;
  if (!fs::is_directory(std::string(KELVANO_WEB_NODE_MODULES) + "/puppeteer-core"))
    return std::string("puppeteer-core is not installed in ") + KELVANO_WEB_NODE_MODULES;
  const char* program = browser == "chromium" ? "/usr/lib/chromium/chromium" : "/usr/bin/firefox-esr";
  return fs::exists(program) ? "" : std::string(program) + " is not installed";
}

bool IsCheck(const std::string& arguments) { return arguments == "--check" || arguments == "/CHECK" || arguments == "/check"; }

// A page has no command line but the check it makes of every file, no other user, no
// redirection, and takes a file, not a folder.
std::string CannotRun(const HostRun& run) {
  if (run.nobody != nullptr) return "a page's file has no owner or mode";
  if (run.redirect || run.redirectErrors) return "a page has no standard output to redirect";
  if (!run.arguments.empty() && !IsCheck(run.arguments)) return "a page has no command line";
  if (fs::is_directory(run.folder + "/" + run.inFolder + "/RB.EXE")) return "a page is given files, not folders";
  return "";
}

// The count is tested before the read, so a 26th line stays in the stream for RunPage to read as
// the next keyword.
std::vector<std::string> Rows(std::istream& in) {
  std::vector<std::string> rows;
  std::string row;
  for (int i = 0; i < 25 && std::getline(in, row); ++i) rows.push_back(row);
  return rows;
}

Seen RunPage(const std::string& browser, const HostRun& run) {
  const TempDir work;
  const std::string game = run.inFolder.empty() ? run.folder : run.folder + "/" + run.inFolder;
  {
    // The block closes the stream, so the request is wholly on disk before node is started.
    std::ofstream request(work.path() + "/request");
    request << "variant " << run.variant << "\nfolder " << game << "\nkeys " << (run.keys.empty() ? "-" : run.keys)
            << "\nruns " << run.runs << "\ncheck " << (IsCheck(run.arguments) ? 1 : 0) << "\n";
  }
  const std::string out = work.path() + "/out";
  const std::string command = "env NODE_PATH=" + Quoted(KELVANO_WEB_NODE_MODULES) + " node " +
                              Quoted(KELVANO_WEB_RUN) + " " + browser + " " + Quoted(KELVANO_WEB_PAGE) + " " +
                              Quoted(work.path() + "/request") + " " + Quoted(out);
  Seen seen;
  // A failed run marks the test failed and returns an empty Seen without reading the answer.
  if (const int status = std::system(command.c_str()); status != 0) {
    ADD_FAILURE() << "no result from the page in " << browser << " (status " << status << "): " << command;
    return seen;
  }
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "status") words >> seen.status;
    else if (word == "cursor") words >> seen.cursor.first >> seen.cursor.second;
    else if (word == "prompt") seen.atPrompt = Rows(in);
    else if (word == "screen") seen.screen = Rows(in);
    // The check's lines stand above the page's screen; a terminal shows them from its
    // first row, wrapped at its width, the cursor below them.
    else if (word == "check") {
      for (const std::string& row : Wrapped(line.substr(6))) seen.screen.push_back(row);
      // The cursor's row is the count of rows so far: after two rows it is {2, 0}.
      seen.cursor = {static_cast<int>(seen.screen.size()), 0};
    }
  }
  // Padding waits until the whole answer is read, as the cursor counts only rows that hold text:
  // two check rows get 23 blank ones here.
  if (seen.atPrompt.empty() && seen.screen.size() < 25) seen.screen.resize(25);
  seen.target = TargetIn(game);
  return seen;
}

}  // namespace

OtherHost WebHost(const std::string& browser) {
  // The lambdas copy the name, as the reference need not outlive this call.
  OtherHost host{"Web" + std::string(browser == "chromium" ? "Chromium" : "Firefox"), Host::Web, true, true,
                 [browser] { return Missing(browser); },
                 [browser](const HostRun& run) { return RunPage(browser, run); }};
  host.cannotRun = CannotRun;
  return host;
}

}  // namespace kelvano::test
