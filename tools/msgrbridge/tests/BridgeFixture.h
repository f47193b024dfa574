#pragma once
// What the tests of msgrbridge share: the program with pipes on its standard input and output,
// and a fixture with a scratch folder (msgrd's socket and the bridge's data folder inside it,
// a registry hive of its own), registration, msgrd started on a world, and msgrctl.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MsgrdProcess.h"
#include "registry/tests/ChildProcess.h"
#include "registry/tests/TempHive.h"

namespace telvinor::msgrbridge::testing {

namespace fs = std::filesystem;

// msgrbridge with pipes on standard input and output.
class Bridge {
 public:
  explicit Bridge(const fs::path& errFile)
      : process_({TELVINOR_MSGRBRIDGE}, errFile, telvinor::msgrd::testing::Pipes::InputAndOutput) {}

  void Send(const std::string& line) {
    (void)!::write(process_.Input(), (line + "\n").data(), line.size() + 1);
  }
  void CloseInput() { process_.CloseInput(); }
  // The lines that come until `last` has come (or `wait` has passed: far beyond the time it
  // takes).
  std::vector<std::string> Until(const std::string& last,
                                 std::chrono::seconds wait = std::chrono::seconds(20)) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    do {
      while (std::optional<std::string> line = NextLine()) {
        lines.push_back(*line);
        if (*line == last) return lines;
      }
    } while (ReadMore(deadline));
    ADD_FAILURE() << "no line \"" << last << "\"";
    return lines;
  }
  // Every line still to come, until the program closes its output (or `wait` has passed).
  std::vector<std::string> Rest(std::chrono::seconds wait = std::chrono::seconds(20)) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + wait;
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

  telvinor::msgrd::testing::Process process_;
  std::string pending_;
  bool closed_ = false;
};

inline std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BridgeFixture : public ::testing::Test {
 protected:
  BridgeFixture() {
    std::string pattern = ::testing::TempDir() + "msgrbridge-XXXXXX";
    folder = ::mkdtemp(pattern.data());
    ::setenv("TELVINOR_MSGRD_SOCKET", (folder / "run" / "msgrd.sock").c_str(), 1);
    ::setenv("TELVINOR_MESSENGER_DATA", (folder / "data").c_str(), 1);
  }
  ~BridgeFixture() override {
    msgrd.reset();
    ::unsetenv("TELVINOR_MSGRD_SOCKET");
    ::unsetenv("TELVINOR_MESSENGER_DATA");
    fs::remove_all(folder);
  }
  void Register() {
    for (const char* library : {TELVINOR_LORRIMUND, TELVINOR_MSGRPROXY})
      EXPECT_EQ(
          telvinor::testing::RunProgram({TELVINOR_REGSVR, "/s", library}, folder.string()).status,
          0);
  }
  void StartMsgrd(const std::string& world) {
    std::ofstream(folder / "world.txt") << world;
    msgrd = std::make_unique<telvinor::msgrd::testing::Process>(
        std::vector<std::string>{TELVINOR_MSGRD, "--script", (folder / "world.txt").string()},
        folder / "msgrd.err");
    for (int i = 0; i < 2000 && !fs::exists(folder / "run" / "msgrd.sock"); ++i) ::usleep(10000);
  }
  void Ctl(std::vector<std::string> words) {
    words.insert(words.begin(), TELVINOR_MSGRCTL);
    auto r = telvinor::testing::RunProgram(words, folder.string());
    EXPECT_EQ(r.status, 0) << r.err;
  }

  telvinor::testing::TempHive hive;
  fs::path folder;
  std::unique_ptr<telvinor::msgrd::testing::Process> msgrd;
};

}  // namespace telvinor::msgrbridge::testing
