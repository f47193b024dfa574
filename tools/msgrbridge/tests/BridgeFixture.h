#pragma once
// What the tests of msgrbridge share: the program with pipes on its standard input and output,
// and a fixture with a scratch folder (msgrd's socket and the bridge's data folder inside it,
// a registry hive of its own), registration, msgrd started on a world, and msgrctl.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BridgeProcess.h"
#include "MsgrdProcess.h"
#include "registry/tests/ChildProcess.h"
#include "registry/tests/TempHive.h"

namespace telvinor::msgrbridge::testing {

namespace fs = std::filesystem;

// msgrbridge with pipes on standard input and output.
class Bridge : public telvinor::msgrd::testing::BridgeProcess {
 public:
  explicit Bridge(const fs::path& errFile) : BridgeProcess(TELVINOR_MSGRBRIDGE, errFile) {}
};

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
