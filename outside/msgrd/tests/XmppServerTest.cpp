// msgrd --xmpp against a real XMPP server (Debian's prosody, started here on a scratch
// configuration), with the bridge on top as a client program runs it (msgrbridge), and the
// other accounts' side played by small libstrophe clients. Each scenario waits for the events
// themselves; a server that cannot start fails the test.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "BridgeProcess.h"
#include "MsgrdProcess.h"
#include "ScratchProsody.h"
#include "XmppService.h"
#include "XmppTestClient.h"
#include "registry/tests/ChildProcess.h"
#include "registry/tests/TempHive.h"
#include "text/AnsiText.h"
#include "text/Utf8.h"

namespace telvinor::msgrd::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kA = "a@telvinor.test";
constexpr const char* kB = "b@telvinor.test";

// The shared roster: a sees b in 同事, and Carol in 同事 and in 同事-班长 (which the bridge
// nests as 班长 inside 同事).
constexpr const char* kGroups =
    "[同事]\n"
    "a@telvinor.test=座席A\n"
    "b@telvinor.test\n"
    "c@telvinor.test=Carol\n"
    "[同事-班长]\n"
    "a@telvinor.test=座席A\n"
    "c@telvinor.test=Carol\n";

ScratchProsody::Options Accounts(std::string certificateName = "") {
  ScratchProsody::Options options;
  options.accounts = {{"a", "secret-a"}, {"b", "secret-b"}, {"c", "secret-c"}};
  options.groups = kGroups;
  options.certificateName = std::move(certificateName);
  return options;
}

// A contact tree file (GBK, CR LF) as "GROUP/SUBGROUP: id" lines, sorted.
std::vector<std::string> TreeOf(const fs::path& file) {
  std::vector<std::string> entries, path;
  std::istringstream lines(text::ToUtf8(text::FromAnsi(ReadWhole(file))));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "}") {
      if (!path.empty()) path.pop_back();
    } else if (!line.empty() && line.front() == '{') {
      path.push_back(line.substr(1));
    } else {
      std::string where;
      for (const std::string& group : path) where += (where.empty() ? "" : "/") + group;
      entries.push_back(where + ": " + line);
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// msgrd's socket as an in-process object sees it: the state and the events, line by line.
class WireClient {
 public:
  explicit WireClient(const fs::path& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string hello = "hello\tclient\t1\n";
    EXPECT_EQ(::write(fd_, hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
  }
  ~WireClient() { ::close(fd_); }
  // Reads until the line `last` has come; false when the connection ends first.
  bool Until(const std::string& last) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      std::size_t end;
      while ((end = pending_.find('\n')) != std::string::npos) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (line == last) return true;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
  }

 private:
  int fd_ = -1;
  std::string pending_;
};

class XmppServerTest : public ::testing::Test {
 protected:
  XmppServerTest() {
    std::string pattern = ::testing::TempDir() + "msgrd-xmpp-XXXXXX";
    folder = ::mkdtemp(pattern.data());
    socket = folder / "run" / "msgrd.sock";
    ::setenv("TELVINOR_MSGRD_SOCKET", socket.c_str(), 1);
    ::setenv("TELVINOR_MESSENGER_DATA", (folder / "data").c_str(), 1);
    for (const char* library : {TELVINOR_LORRIMUND, TELVINOR_MSGRPROXY})
      EXPECT_EQ(
          telvinor::testing::RunProgram({TELVINOR_REGSVR, "/s", library}, folder.string()).status,
          0);
  }
  ~XmppServerTest() override {
    bridge.reset();
    msgrd.reset();
    ::unsetenv("TELVINOR_MSGRD_SOCKET");
    ::unsetenv("TELVINOR_MESSENGER_DATA");
    fs::remove_all(folder);
  }

  // msgrd --xmpp as the account a, with these settings besides the account's.
  void StartMsgrd(const ScratchProsody& on, const std::string& password,
                  const std::string& settings = "") {
    const fs::path config = folder / "a.conf";
    std::ofstream(config) << "jid = " << kA << "\npassword = " << password
                          << "\nserver = 127.0.0.1:" << on.Port() << "\n"
                          << settings;
    ::chmod(config.c_str(), 0600);
    msgrd = std::make_unique<Process>(
        std::vector<std::string>{TELVINOR_MSGRD, "--xmpp", "--config", config.string()},
        folder / "msgrd.err");
    WaitForLog("listening on");
  }
  void StartBridge() {
    bridge = std::make_unique<BridgeProcess>(TELVINOR_MSGRBRIDGE, folder / "msgrbridge.err");
    bridge->Until("=initend");
  }
  std::vector<std::string> Until(const std::string& line) {
    return bridge->Until(line, std::chrono::seconds(30));
  }
  void SignIn() {
    bridge->Send("signin");
    bridge->Send("wait SignIn 30");
    Until("=wait\tSignIn");
  }
  std::string Log() const { return ReadWhole(folder / "msgrd.err"); }
  void WaitForLog(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Log().find(text) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no \"" << text << "\" in\n"
                                                            << Log();
      ::usleep(20000);
    }
  }
  std::unique_ptr<XmppTestClient> Client(const ScratchProsody& on, const char* who) {
    return std::make_unique<XmppTestClient>(std::string(who) + "@telvinor.test",
                                            std::string("secret-") + who, on.Port(), on.CaFile());
  }
  // a's msgrd trusting the scratch server's authority (with `settings` besides), its bridge,
  // signed in.
  void SignedIn(const ScratchProsody& on, const std::string& settings = "") {
    StartMsgrd(on, "secret-a", "ca-file = " + on.CaFile() + "\n" + settings);
    StartBridge();
    SignIn();
  }
  // b signed in too, once a's bridge has met b (offline at first, then online).
  std::unique_ptr<XmppTestClient> B(const ScratchProsody& on) {
    auto b = Client(on, "b");
    Until("chgStatus\tb@telvinor.test\tOffline");
    return b;
  }
  std::string Show() {
    return telvinor::testing::RunProgram({TELVINOR_MSGRCTL, "show"}, folder.string()).out;
  }

  telvinor::testing::TempHive hive;
  fs::path folder, socket;
  std::unique_ptr<Process> msgrd;
  std::unique_ptr<BridgeProcess> bridge;
};

TEST_F(XmppServerTest, SignInGivesSignInAndTheRostersGroupsInTheUsrFile) {
  ScratchProsody server(Accounts());
  SignedIn(server);
  EXPECT_EQ(TreeOf(folder / "data" / "a@telvinor.test.usr"),
            (std::vector<std::string>{"同事/班长: c@telvinor.test", "同事: b@telvinor.test",
                                      "同事: c@telvinor.test"}));
  bridge->Send("contacts");
  // Depth first: Carol in 班长 comes before b.
  Until("=contacts\t2\tc@telvinor.test\tCarol\tOffline\tb@telvinor.test\tb@telvinor.test\tOffline");
  EXPECT_NE(Log().find("xmpp: signed in as a@telvinor.test (2 contacts, with a block list)"),
            std::string::npos)
      << Log();
}

TEST_F(XmppServerTest, AContactGoingAwayGivesChgStatusWithTheOldStatus) {
  ScratchProsody server(Accounts());
  SignedIn(server);
  auto b = B(server);
  b->Presence("away");
  Until("chgStatus\tb@telvinor.test\t上线");
  b->Presence("dnd");
  Until("chgStatus\tb@telvinor.test\t离开");
  b.reset();  // signs out
  Until("chgStatus\tb@telvinor.test\t忙碌");
}

TEST_F(XmppServerTest, AStatusTextGivesTheExtendedStatusInBraces) {
  ScratchProsody server(Accounts());
  SignedIn(server);
  auto b = B(server);
  b->Presence("away", "午饭");
  Until("chgStatus\tb@telvinor.test\t上线");  // the text arrives with the name
  EXPECT_NE(Show().find("name b@telvinor.test \"b@telvinor.test {午饭}\""), std::string::npos)
      << Show();
  bridge->Send("contacts");
  Until("=contacts\t2\tc@telvinor.test\tCarol\tOffline\tb@telvinor.test\tb@telvinor.test\t午饭");
}

TEST_F(XmppServerTest, ANicknameChangeGivesChgName) {
  ScratchProsody server(Accounts());
  SignedIn(server);
  auto b = B(server);
  b->PublishNick("李雷");
  Until("chgName\tb@telvinor.test\tb@telvinor.test");
  b->PublishNick("Lei Li");
  Until("chgName\tb@telvinor.test\t李雷");
  bridge->Send("contacts");
  Until("=contacts\t2\tc@telvinor.test\tCarol\tOffline\tb@telvinor.test\tLei Li\t上线");
}

TEST_F(XmppServerTest, AnIncomingChatGivesStartConvAndStartImOpensAChat) {
  ScratchProsody server(Accounts());
  SignedIn(server);
  auto b = B(server);
  b->Chat(kA, "你好，在吗？");
  Until("StartConv\tb@telvinor.test");
  WaitForLog("xmpp: chat from b@telvinor.test (conversation 1): 你好，在吗？");

  auto c = Client(server, "c");
  Until("chgStatus\tc@telvinor.test\tOffline");
  bridge->Send("im c@telvinor.test");
  Until("=im\tTrue");
  c->WaitForMessage([](xmpp_stanza_t* message) {
    const char* from = xmpp_stanza_get_from(message);
    return from && std::string(from).rfind("a@telvinor.test/", 0) == 0 &&
           xmpp_stanza_get_child_by_name_and_ns(message, "active",
                                                "http://jabber.org/protocol/chatstates");
  });
  // b leaves: the conversation he asked for ends.
  b.reset();
  Until("ShutConv\tb@telvinor.test");
}

TEST_F(XmppServerTest, BlockingGoesThroughTheServersBlockList) {
  ScratchProsody server(Accounts());
  SignedIn(server);
  auto b = B(server);
  bridge->Send("block b@telvinor.test");
  bridge->Send("wait chgBlock");
  Until("=wait\tchgBlock");
  // The server turns b's chat away; msgrd never sees it.
  b->Chat(kA, "blocked?");
  b->WaitForMessage([](xmpp_stanza_t* message) {
    const char* type = xmpp_stanza_get_type(message);
    return type && std::string(type) == "error";
  });
  bridge->Send("unblock b@telvinor.test");
  bridge->Send("wait chgBlock");
  const std::vector<std::string> lines = Until("=wait\tchgBlock");
  b->Chat(kA, "and now?");
  Until("StartConv\tb@telvinor.test");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "StartConv\tb@telvinor.test"), 0);
  EXPECT_EQ(Log().find("blocked?"), std::string::npos);
}

TEST_F(XmppServerTest, TheServerStoppingGivesTheSignOutPath) {
  ScratchProsody server(Accounts());
  SignedIn(server);
  server.Stop();
  Until("SignOut\ta@telvinor.test");
  WaitForLog("xmpp: signed out: the server is shutting down");
  bridge->Send("online");
  Until("=online\tFalse");
}

TEST_F(XmppServerTest, AWrongPasswordGivesNoSignIn) {
  ScratchProsody server(Accounts());
  StartMsgrd(server, "not-the-password", "ca-file = " + server.CaFile() + "\n");
  WireClient wire(socket);
  StartBridge();
  bridge->Send("signin");
  Until("=signin\tTrue");  // the sign-in started
  EXPECT_TRUE(wire.Until("event\tmodern\tOnSignin\t" + std::to_string(xmpp::kSignInRefused)));
  WaitForLog("xmpp: sign-in failed: the server refused the account or its password");
  EXPECT_EQ(Log().find("not-the-password"), std::string::npos);
  // The messenger closing is the last event: every event of the sign-in came before it.
  EXPECT_EQ(telvinor::testing::RunProgram({TELVINOR_MSGRCTL, "shutdown"}, folder.string()).status,
            0);
  const std::vector<std::string> lines = Until("appShutdown");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "SignIn"), 0);
}

TEST_F(XmppServerTest, TheServersCertificateMustVerify) {
  struct Case {
    const char* name;
    std::string certificateName;
    bool trustTheScratchAuthority;
    const char* why;
  } cases[] = {
      {"an authority msgrd does not trust", "", false, "unable to get local issuer certificate"},
      {"a certificate for another name", "elsewhere.test", true, "hostname mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchProsody server(Accounts(c.certificateName));
    StartMsgrd(server, "secret-a",
               c.trustTheScratchAuthority ? "ca-file = " + server.CaFile() + "\n" : "");
    WireClient wire(socket);
    StartBridge();
    bridge->Send("signin");
    EXPECT_TRUE(
        wire.Until("event\tmodern\tOnSignin\t" + std::to_string(xmpp::kCertificateUntrusted)));
    WaitForLog(std::string("the server's certificate is not trusted (") + c.why + ")");
    bridge.reset();
    msgrd.reset();
  }
}

TEST_F(XmppServerTest, ADroppedConnectionSignsOutAndTheNextSignInBacksOff) {
  ScratchProsody server(Accounts());
  SignedIn(server);
  server.Kill();
  Until("SignOut\ta@telvinor.test");
  WaitForLog("xmpp: signed out: the server closed the connection");
  server.Start();
  SignIn();
  WaitForLog("xmpp: signing in again in 1 s (after a failure)");
}

TEST_F(XmppServerTest, AServerThatStopsAnsweringIsNoticed) {
  ScratchProsody server(Accounts());
  SignedIn(server, "ping-interval = 1\ntimeout = 2\n");
  server.Pause();
  Until("SignOut\ta@telvinor.test");
  WaitForLog("xmpp: signed out: the server stopped answering (no answer within 2 s)");
  // Signing in again while it is still frozen fails in time, with the time-out's result.
  WireClient wire(socket);
  bridge->Send("signin");
  EXPECT_TRUE(wire.Until("event\tmodern\tOnSignin\t" + std::to_string(xmpp::kServerTimedOut)));
  server.Resume();
}

}  // namespace
}  // namespace telvinor::msgrd::testing
