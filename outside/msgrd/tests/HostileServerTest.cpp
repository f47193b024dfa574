// msgrd --xmpp against XMPP servers that misbehave, played by the test: one that sends XML
// that does not parse, one whose stanza never ends, one that nests elements without end, one
// that never answers. Each must end the session (the world signs out, or the sign-in fails
// with its result), never msgrd, whose memory stays bounded. The test's server speaks plain
// XMPP (msgrd's "tls = none-unsafe"); what it sends after the sign-in is the same under TLS.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "MsgrdProcess.h"
#include "XmppService.h"
#include "registry/tests/ChildProcess.h"

namespace telvinor::msgrd::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStreamHeader =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='telvinor.test' "
    "version='1.0'>";

// One client on a loopback port: the server's side of a sign-in, then `misbehave`.
class FakeServer {
 public:
  enum class Until : std::uint8_t { StreamOpened, SignedIn };
  FakeServer(Until until, std::function<void(FakeServer&)> misbehave)
      : until_(until), misbehave_(std::move(misbehave)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeServer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    if (client_ >= 0) ::close(client_);
  }
  [[nodiscard]] int Port() const { return port_; }

  // Sends; false once the client is gone.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Reads whatever comes until the client hangs up.
  void AwaitHangUp() {
    char chunk[4096];
    while (::recv(client_, chunk, sizeof chunk, 0) > 0) {
    }
  }
  std::atomic<std::size_t> sent{0};

 private:
  // Reads until `marker` has come; returns what came before it.
  std::string ReadUntil(std::string_view marker) {
    std::size_t at;
    while ((at = buffer_.find(marker)) == std::string::npos) {
      char chunk[4096];
      const ssize_t n = ::recv(client_, chunk, sizeof chunk, 0);
      if (n <= 0) throw std::runtime_error("the client went away");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    std::string before = buffer_.substr(0, at);
    buffer_.erase(0, at + marker.size());
    return before;
  }
  static std::string IdOf(const std::string& element) {
    const std::size_t at = element.find("id=");
    if (at == std::string::npos) return "";
    const char quote = element[at + 3];
    return element.substr(at + 4, element.find(quote, at + 4) - at - 4);
  }
  void Serve() {
    client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client_ < 0) return;
    timeval patience{30, 0};
    ::setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    try {
      ReadUntil("<stream:stream");
      ReadUntil(">");
      if (until_ == Until::StreamOpened) return misbehave_(*this);
      Send(std::string(kStreamHeader) +
           "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
           "<mechanism>PLAIN</mechanism></mechanisms></stream:features>");
      ReadUntil("</auth>");
      Send("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
      ReadUntil("<stream:stream");
      ReadUntil(">");
      Send(std::string(kStreamHeader) +
           "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>");
      const std::string bind = ReadUntil("</iq>");
      Send("<iq type='result' id='" + IdOf(bind) +
           "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>a@telvinor.test/msgrd</jid>"
           "</bind></iq>");
      // The session's set-up: the roster, the server's features, the own nickname.
      for (int i = 0; i < 3; ++i) {
        const std::string iq = ReadUntil("</iq>");
        if (iq.find("jabber:iq:roster") != std::string::npos) {
          Send("<iq type='result' id='" + IdOf(iq.substr(iq.find("<iq"))) +
               "'><query xmlns='jabber:iq:roster'><item jid='b@telvinor.test' "
               "subscription='both'/></query></iq>");
        } else {
          Send("<iq type='error' id='" + IdOf(iq.substr(iq.find("<iq"))) + "'/>");
        }
      }
      ReadUntil("</presence>");  // msgrd is online
      misbehave_(*this);
    } catch (const std::exception&) {
    }
  }

  Until until_;
  std::function<void(FakeServer&)> misbehave_;
  int listener_ = -1, client_ = -1, port_ = 0;
  std::string buffer_;
  std::thread thread_;
};

class HostileServerTest : public ::testing::Test {
 protected:
  HostileServerTest() {
    std::string pattern = ::testing::TempDir() + "msgrd-hostile-XXXXXX";
    folder = ::mkdtemp(pattern.data());
    socket = folder / "run" / "msgrd.sock";
  }
  ~HostileServerTest() override {
    msgrd.reset();
    fs::remove_all(folder);
  }
  void StartMsgrd(int port, const std::string& settings = "") {
    const fs::path config = folder / "a.conf";
    std::ofstream(config) << "jid = a@telvinor.test\npassword = secret\nserver = 127.0.0.1:"
                          << port << "\ntls = none-unsafe\n"
                          << settings;
    ::chmod(config.c_str(), 0600);
    msgrd = std::make_unique<Process>(
        std::vector<std::string>{TELVINOR_MSGRD, "--xmpp", "--config", config.string(),
                                 "--socket", socket.string()},
        folder / "msgrd.err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Log().find("listening on") == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << Log();
      ::usleep(10000);
    }
  }
  // Asks msgrd to sign in as an object would, and reads its messages until `last`.
  ::testing::AssertionResult SignInUntil(const std::string& last) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      return ::testing::AssertionFailure() << "msgrd does not answer";
    const std::string request = "hello\tclient\t1\ncall\t1\tsignin\t\n";
    (void)!::write(fd, request.data(), request.size());
    timeval patience{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string all;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
      all.append(chunk, static_cast<std::size_t>(n));
      if (all.find("\n" + last + "\n") != std::string::npos) {
        ::close(fd);
        return ::testing::AssertionSuccess();
      }
    }
    ::close(fd);
    return ::testing::AssertionFailure() << "no \"" << last << "\" in:\n" << all << "\n" << Log();
  }
  std::string Log() const { return ReadWhole(folder / "msgrd.err"); }
  // Whether msgrd's log comes to hold `text` (it writes it after the events).
  ::testing::AssertionResult Logs(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline)
        return ::testing::AssertionFailure() << "no \"" << text << "\" in\n" << Log();
      ::usleep(10000);
    }
    return ::testing::AssertionSuccess();
  }
  // The most memory msgrd has held, in MiB.
  std::size_t PeakMiB() const {
    std::istringstream status(ReadWhole("/proc/" + std::to_string(msgrd->Pid()) + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6)) / 1024;
    }
    return 0;
  }
  // msgrd is still there and answers.
  void ExpectAlive() {
    auto show = telvinor::testing::RunProgram({TELVINOR_MSGRCTL, "--socket", socket.string(), "show"},
                                              folder.string());
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out.find("signin a@telvinor.test"), std::string::npos) << show.out;
  }

  fs::path folder, socket;
  std::unique_ptr<Process> msgrd;
};

TEST_F(HostileServerTest, XmlThatDoesNotParseEndsTheSession) {
  FakeServer server(FakeServer::Until::SignedIn, [](FakeServer& s) {
    s.Send("<message from='b@telvinor.test' type='chat'><body>hi</bod></message>");
  });
  StartMsgrd(server.Port());  // the default pings: only the parse error can end it in time
  EXPECT_TRUE(SignInUntil("event\tmodern\tOnSignout"));
  EXPECT_TRUE(Logs("xmpp: signed out: the server sent XML that does not parse"));
  ExpectAlive();
}

TEST_F(HostileServerTest, AStanzaWithoutEndIsCutOffWithBoundedMemory) {
  FakeServer server(FakeServer::Until::SignedIn, [](FakeServer& s) {
    s.Send("<message from='b@telvinor.test' type='chat'><body>");
    const std::string chunk(1 << 20, 'x');
    while (s.sent < (512u << 20) && s.Send(chunk)) {
    }
  });
  // Under AddressSanitizer freed blocks wait in a quarantine (256 MiB by default) that counts in
  // the peak; a small one leaves the peak to what msgrd holds. Other builds ignore the variable.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string saved = asan ? asan : "";
  ::setenv("ASAN_OPTIONS", (saved + ":quarantine_size_mb=16").c_str(), 1);
  StartMsgrd(server.Port());
  if (asan) ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
  else ::unsetenv("ASAN_OPTIONS");
  EXPECT_TRUE(SignInUntil("event\tmodern\tOnSignout"));
  EXPECT_TRUE(Logs("xmpp: signed out: the server sent more than 8 MiB at once"));
  EXPECT_LT(server.sent, 64u << 20);  // msgrd hung up long before the server stopped
  EXPECT_LT(PeakMiB(), 64u);
  ExpectAlive();
}

TEST_F(HostileServerTest, ElementsNestedWithoutEndAreCutOff) {
  FakeServer server(FakeServer::Until::SignedIn, [](FakeServer& s) {
    s.Send("<message from='b@telvinor.test' type='chat'>");
    std::string chunk;
    for (int i = 0; i < 100000; ++i) chunk += "<a>";
    while (s.sent < (64u << 20) && s.Send(chunk)) {
    }
  });
  StartMsgrd(server.Port());
  EXPECT_TRUE(SignInUntil("event\tmodern\tOnSignout"));
  EXPECT_TRUE(Logs("xmpp: signed out: the server sent more than 8 MiB at once"));
  ExpectAlive();
}

TEST_F(HostileServerTest, AServerThatNeverAnswersFailsTheSignInInTime) {
  FakeServer server(FakeServer::Until::StreamOpened, [](FakeServer& s) { s.AwaitHangUp(); });
  StartMsgrd(server.Port(), "timeout = 2\n");
  EXPECT_TRUE(SignInUntil("event\tmodern\tOnSignin\t" + std::to_string(xmpp::kServerTimedOut)));
  EXPECT_TRUE(Logs("xmpp: sign-in failed: no answer from 127.0.0.1:"));
  ExpectAlive();
}

TEST_F(HostileServerTest, NobodyListeningFailsTheSignInAtOnce) {
  int port;
  {
    FakeServer closed(FakeServer::Until::StreamOpened, [](FakeServer&) {});
    port = closed.Port();
  }
  StartMsgrd(port);
  EXPECT_TRUE(
      SignInUntil("event\tmodern\tOnSignin\t" + std::to_string(xmpp::kServerUnreachable)));
  EXPECT_TRUE(Logs("xmpp: sign-in failed: cannot reach 127.0.0.1:" + std::to_string(port)));
}

}  // namespace
}  // namespace telvinor::msgrd::testing
