// msgrd and msgrctl as programs: start-up with scripts, peers that are not what they claim,
// exit statuses, and the shutdown command.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "MsgrdProcess.h"
#include "WireLine.h"
#include "registry/tests/ChildProcess.h"

namespace telvinor::msgrd::testing {
namespace {

namespace fs = std::filesystem;

class MsgrdProgramTest : public ::testing::Test {
 protected:
  MsgrdProgramTest() {
    std::string pattern = ::testing::TempDir() + "msgrd-program-XXXXXX";
    folder = ::mkdtemp(pattern.data());
    socket = folder / "run" / "msgrd.sock";
    ::setenv("TELVINOR_MSGRD_SOCKET", socket.c_str(), 1);
  }
  ~MsgrdProgramTest() override {
    msgrd.reset();
    ::unsetenv("TELVINOR_MSGRD_SOCKET");
    fs::remove_all(folder);
  }

  void Start(const std::string& script) {
    std::ofstream(folder / "world.txt") << script;
    msgrd = std::make_unique<Process>(
        std::vector<std::string>{TELVINOR_MSGRD, "--script", (folder / "world.txt").string()},
        folder / "msgrd.err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadWhole(folder / "msgrd.err").find("listening on") == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ReadWhole(folder / "msgrd.err");
      ::usleep(10000);
    }
  }
  telvinor::testing::ProgramResult Ctl(std::vector<std::string> words) {
    words.insert(words.begin(), TELVINOR_MSGRCTL);
    return telvinor::testing::RunProgram(words, folder.string());
  }
  int Connect() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }
  // What msgrd sends until it closes the connection.
  static std::string ReadToEnd(int fd) {
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      all.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return all;
  }

  fs::path folder, socket;
  std::unique_ptr<Process> msgrd;
};

TEST_F(MsgrdProgramTest, PeersThatAreNotWhatTheyClaimAreClosedAndMsgrdGoesOn) {
  Start("account me@x\n");
  int stranger = Connect();
  (void)!::write(stranger, "GET / HTTP/1.0\r\n\r\n", 18);
  EXPECT_EQ(ReadToEnd(stranger).rfind("refused\t", 0), 0u);

  int giant = Connect();
  std::string hello = EncodeLine({u"hello", u"control", u"1"});
  (void)!::write(giant, hello.data(), hello.size());
  std::string line(kMaxLineBytes + 100, 'x');
  (void)!::send(giant, line.data(), line.size(), MSG_NOSIGNAL);
  EXPECT_EQ(ReadToEnd(giant), "welcome\t1\n");  // and then closed

  int client = Connect();
  std::string calls = EncodeLine({u"hello", u"client", u"1"}) +
                      EncodeLine({u"call", u"1", u"no-such-op"}) +
                      EncodeLine({u"call", u"2", u"set-status", u"lots"}) +
                      EncodeLine({u"call", u"3", u"signin", u"me@x"}) + "call\t4\tbad\\escape\n" +
                      EncodeLine({u"call", u"5", u"signin", u"me@x"});
  (void)!::write(client, calls.data(), calls.size());
  ::shutdown(client, SHUT_WR);
  std::string answers = ReadToEnd(client);
  EXPECT_NE(answers.find("result\t1\t-2147024809\tno such request: no-such-op\n"),
            std::string::npos)
      << answers;
  EXPECT_NE(answers.find("result\t2\t-2147024809\ta number was expected\n"), std::string::npos);
  EXPECT_NE(answers.find("result\t3\t0\n"), std::string::npos);
  EXPECT_NE(answers.find("result\t5\t-2130705660\talready signed in as \"me@x\"\n"),
            std::string::npos);
  EXPECT_EQ(answers.find("result\t4"), std::string::npos);

  auto shown = Ctl({"show"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("signin me@x\n"), std::string::npos) << shown.out;
}

TEST_F(MsgrdProgramTest, ShutdownSendsItsEventsThenEnds) {
  Start("account me@x\nsignin\n");
  int client = Connect();
  std::string hello = EncodeLine({u"hello", u"client", u"1"});
  (void)!::write(client, hello.data(), hello.size());
  EXPECT_EQ(Ctl({"shutdown"}).status, 0);
  EXPECT_EQ(msgrd->Wait(), 0);
  std::string seen = ReadToEnd(client);
  EXPECT_NE(seen.find("event\tmodern\tOnAppShutdown\nevent\tlegacy\tOnAppShutdown\n"),
            std::string::npos)
      << seen;
  EXPECT_FALSE(fs::exists(socket));
}

TEST_F(MsgrdProgramTest, StartUpRefusesBadScriptsAndASecondMsgrd) {
  std::ofstream(folder / "bad.txt") << "account me@x\nstatus me@x sleepy\n";
  auto bad = telvinor::testing::RunProgram(
      {TELVINOR_MSGRD, "--script", (folder / "bad.txt").string()}, folder.string());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad.txt:2: a status must be a number, not \"sleepy\""), std::string::npos)
      << bad.err;

  Start("");
  auto second = telvinor::testing::RunProgram({TELVINOR_MSGRD}, folder.string());
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("another msgrd is running"), std::string::npos) << second.err;
}

TEST_F(MsgrdProgramTest, MsgrctlSaysWhatWentWrongInItsExitStatus) {
  auto unreachable = Ctl({"show"});
  EXPECT_EQ(unreachable.status, 3);
  EXPECT_EQ(Ctl({}).status, 2);
  EXPECT_EQ(Ctl({"--frobnicate"}).status, 2);

  Start("account me@x\n");
  auto refused = Ctl({"contact-remove", "nobody@x"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "msgrctl: not on the contact list: \"nobody@x\"\n");

  // Quoted words survive the shell: a group name with a blank.
  EXPECT_EQ(Ctl({"group-add", "Team A"}).status, 0);
  std::ofstream(folder / "cmds.txt")
      << "contact-add a@x \"Team A\"\r\nstatus a@x busy\nbogus\nmail 9\n";
  auto file = Ctl({"--file", (folder / "cmds.txt").string()});
  EXPECT_EQ(file.status, 1);
  EXPECT_NE(file.err.find("cmds.txt:3: no such command: bogus"), std::string::npos) << file.err;
  auto shown = Ctl({"show"});
  EXPECT_NE(shown.out.find("group-member-add \"Team A\" a@x\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("status a@x 10\n"), std::string::npos);
  EXPECT_EQ(shown.out.find("mail 9"), std::string::npos);  // not run after the failure
}

}  // namespace
}  // namespace telvinor::msgrd::testing
