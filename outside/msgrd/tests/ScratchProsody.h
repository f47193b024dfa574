#pragma once
// A scratch XMPP server for tests and benchmarks: Debian's prosody in a folder of its own, on
// a free loopback port, with a certificate authority and a server certificate made there with
// openssl, its accounts made with prosodyctl, and shared roster groups (mod_groups) so the
// accounts see one another without subscription requests. When the process runs as root (CI
// does), prosody and prosodyctl run as the unprivileged user "prosody" that Debian's package
// makes. Everything it cannot do (prosody or openssl missing, prosody not starting) throws:
// a test that needs the server fails, it never skips.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace telvinor::msgrd::testing {

class ScratchProsody {
 public:
  struct Options {
    std::string domain = "telvinor.test";
    // The name the server's certificate is made out to; the domain when empty.
    std::string certificateName;
    std::vector<std::pair<std::string, std::string>> accounts;  // user, password
    // The shared roster: mod_groups' file ("[group]" lines, then "jid=name" lines).
    std::string groups;
    bool blockList = true;  // mod_blocklist (XEP-0191)
  };

  explicit ScratchProsody(Options options);
  ~ScratchProsody();
  ScratchProsody(const ScratchProsody&) = delete;
  ScratchProsody& operator=(const ScratchProsody&) = delete;

  // Starts the server and waits until it takes connections.
  void Start();
  // Stops it the way an administrator does (SIGTERM): clients are told the server shuts down.
  void Stop();
  // Kills it (SIGKILL): its connections drop without a word.
  void Kill();
  // Freezes and thaws it (SIGSTOP, SIGCONT): a server that stops answering.
  void Pause();
  void Resume();

  [[nodiscard]] int Port() const noexcept { return port_; }
  [[nodiscard]] pid_t Pid() const noexcept { return pid_; }
  [[nodiscard]] const std::string& Domain() const noexcept { return options_.domain; }
  [[nodiscard]] std::string CaFile() const { return (folder_ / "ca.pem").string(); }
  [[nodiscard]] const std::filesystem::path& Folder() const noexcept { return folder_; }
  // The server's log and what it printed, for failure messages.
  [[nodiscard]] std::string Log() const;

 private:
  void MakeCertificates();
  void WriteConfig();
  void Register(const std::string& user, const std::string& password);

  Options options_;
  std::filesystem::path folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace telvinor::msgrd::testing
