#pragma once
// msgrbridge as a test drives it: commands written to its standard input, its lines read from
// its standard output until an expected one has come, or until it closes its output.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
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
  // The lines that come until `last` has come (or `limit` has passed: far beyond the time it
  // takes; a failure).
  std::vector<std::string> Until(const std::string& last,
                                 std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      while (std::optional<std::string> line = NextLine()) {
        lines.push_back(*line);
        if (*line == last) return lines;
      }
    } while (ReadMore(deadline));
    std::string seen;
    for (const std::string& line : lines) seen += "\n  " + line;
    ADD_FAILURE() << "no line \"" << last << "\" after:" << seen;
    return lines;
  }
  // Every line still to come, until the program closes its output (or `limit` has passed).
  std::vector<std::string> Rest(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      while (std::optional<std::string> line = NextLine()) lines.push_back(*line);
    } while (ReadMore(deadline));
    if (!closed_) ADD_FAILURE() << "msgrbridge did not close its output";
    return lines;
  }
  int Exit() { return process_.Wait(); }

 private:
  std::optional<std::string> NextLine() {
    std::size_t end = pending_.find('\n');
    if (end == std::string::npos) return std::nullopt;
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
  }
  // Waits for more output: false at the deadline, or when the program has closed its output.
  bool ReadMore(std::chrono::steady_clock::time_point deadline) {
    while (!closed_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{process_.Output(), POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(process_.Output(), buffer, sizeof buffer);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      pending_.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    return false;
  }

  Process process_;
  std::string pending_;
  bool closed_ = false;
};

}  // namespace telvinor::msgrd::testing
