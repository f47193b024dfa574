#include "ScratchProsody.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "MsgrdProcess.h"

namespace telvinor::msgrd::testing {
namespace {

namespace fs = std::filesystem;

// The user prosody runs as: "prosody" when this process is root, else this process's.
struct RunAs {
  uid_t uid;
  gid_t gid;
};
RunAs ServerUser() {
  if (::geteuid() != 0) return {::geteuid(), ::getegid()};
  const passwd* user = ::getpwnam("prosody");
  if (!user)
    throw std::runtime_error(
        "running as root, the scratch XMPP server needs the user \"prosody\" (apt-get install "
        "prosody)");
  return {user->pw_uid, user->pw_gid};
}

// Starts a program as the server's user, its output in `log`.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& log) {
  const RunAs user = ServerUser();
  const bool switchUser = ::geteuid() == 0;
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
    ::_exit(126);
  if (switchUser && (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 ||
                     ::setuid(user.uid) != 0))
    ::_exit(126);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

int Wait(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A loopback port nobody listens on now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("no free loopback port");
  ::close(fd);
  return ntohs(address.sin_port);
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

ScratchProsody::ScratchProsody(Options options) : options_(std::move(options)) {
  if (options_.certificateName.empty()) options_.certificateName = options_.domain;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/telvinor-prosody-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  fs::create_directories(folder_ / "data");
  fs::create_directories(folder_ / "certs");
  port_ = FreePort();
  MakeCertificates();
  WriteConfig();
  if (::geteuid() == 0) {
    const RunAs user = ServerUser();
    for (const auto& entry : fs::recursive_directory_iterator(folder_))
      (void)::chown(entry.path().c_str(), user.uid, user.gid);
    (void)::chown(folder_.c_str(), user.uid, user.gid);
  }
  for (const auto& [user, password] : options_.accounts) Register(user, password);
  Start();
}

ScratchProsody::~ScratchProsody() {
  if (pid_ > 0) {
    ::kill(pid_, SIGCONT);
    Kill();
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void ScratchProsody::MakeCertificates() {
  const fs::path& d = folder_;
  std::ofstream(d / "server.ext") << "subjectAltName=DNS:" << options_.certificateName << "\n";
  const std::vector<std::vector<std::string>> steps = {
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-nodes", "-keyout", (d / "ca.key").string(), "-out", (d / "ca.pem").string(), "-days",
       "2", "-subj", "/CN=Telvinor scratch CA"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", (d / "server.key").string(), "-out", (d / "server.csr").string(), "-subj",
       "/CN=" + options_.certificateName},
      {"openssl", "x509", "-req", "-in", (d / "server.csr").string(), "-CA",
       (d / "ca.pem").string(), "-CAkey", (d / "ca.key").string(), "-CAcreateserial", "-out",
       (d / "server.pem").string(), "-days", "2", "-extfile", (d / "server.ext").string()},
  };
  for (const auto& step : steps) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int out = ::open((d / "openssl.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      (void)::dup2(out, 1);
      (void)::dup2(out, 2);
      std::vector<char*> argv;
      for (const std::string& a : step) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    if (Wait(pid) != 0)
      throw std::runtime_error("openssl could not make the scratch certificates (apt-get install "
                               "openssl):\n" + ReadWhole(d / "openssl.log"));
  }
}

void ScratchProsody::WriteConfig() {
  const std::string d = folder_.string();
  std::ofstream config(folder_ / "prosody.cfg.lua");
  config << "-- A scratch server: loopback only, its data and certificates in this folder.\n"
         << "data_path = \"" << d << "/data\"\n"
         << "certificates = \"" << d << "/certs\"\n"
         << "interfaces = { \"127.0.0.1\" }\n"
         << "c2s_ports = { " << port_ << " }\n"
         << "c2s_direct_tls_ports = { }\n"
         << "s2s_ports = { }\n"
         << "log = { { levels = { min = \"info\" }, to = \"file\", filename = \"" << d
         << "/prosody.log\" } }\n"
         << "modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"pep\"; "
            "\"ping\"; \"groups\";"
         << (options_.blockList ? " \"blocklist\";" : "") << " }\n"
         << "modules_disabled = { \"s2s\" }\n"
         << "c2s_require_encryption = true\n"
         << "allow_registration = false\n"
         << "groups_file = \"" << d << "/groups.txt\"\n"
         << "VirtualHost \"" << options_.domain << "\"\n"
         << "  ssl = { certificate = \"" << d << "/server.pem\"; key = \"" << d
         << "/server.key\"; }\n";
  std::ofstream(folder_ / "groups.txt") << options_.groups;
}

void ScratchProsody::Register(const std::string& user, const std::string& password) {
  const pid_t pid =
      Spawn({"prosodyctl", "--config", (folder_ / "prosody.cfg.lua").string(), "register", user,
             options_.domain, password},
            folder_ / "prosodyctl.log");
  if (Wait(pid) != 0)
    throw std::runtime_error("prosodyctl could not make the account " + user +
                             " (apt-get install prosody):\n" +
                             ReadWhole(folder_ / "prosodyctl.log"));
}

void ScratchProsody::Start() {
  pid_ = Spawn({"prosody", "--config", (folder_ / "prosody.cfg.lua").string(), "-F"},
               folder_ / "prosody.out");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Accepts(port_)) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("prosody did not start:\n" + Log());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      Kill();
      throw std::runtime_error("prosody took no connections within 30 s:\n" + Log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ScratchProsody::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  (void)Wait(pid_);
  pid_ = -1;
}

void ScratchProsody::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  (void)Wait(pid_);
  pid_ = -1;
}

void ScratchProsody::Pause() {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void ScratchProsody::Resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

std::string ScratchProsody::Log() const {
  return ReadWhole(folder_ / "prosody.log") + ReadWhole(folder_ / "prosody.out");
}

}  // namespace telvinor::msgrd::testing
