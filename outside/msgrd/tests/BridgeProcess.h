#pragma once
// msgrbridge as a test drives it: commands written to its standard input, its lines read from
// its standard output until an expected one has come.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "MsgrdProcess.h"

namespace telvinor::msgrd::testing {

class BridgeProcess {
 public:
  BridgeProcess(const std::string& program, const std::filesystem::path& errFile)
      : process_({program}, errFile, Pipes::InputAndOutput) {}

  void Send(const std::string& line) {
    (void)!::write(process_.Input(), (line + "\n").data(), line.size() + 1);
  }
  void CloseInput() { process_.CloseInput(); }
  // The lines that come until `last` has come (or `limit` has passed: a failure).
  std::vector<std::string> Until(const std::string& last,
                                 std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      std::size_t end;
      while ((end = pending_.find('\n')) != std::string::npos) {
        lines.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
        if (lines.back() == last) return lines;
      }
      pollfd p{process_.Output(), POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(process_.Output(), buffer, sizeof buffer);
      if (n <= 0) break;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    std::string seen;
    for (const std::string& line : lines) seen += "\n  " + line;
    ADD_FAILURE() << "no line \"" << last << "\" after:" << seen;
    return lines;
  }
  int Exit() { return process_.Wait(); }

 private:
  Process process_;
  std::string pending_;
};

}  // namespace telvinor::msgrd::testing
