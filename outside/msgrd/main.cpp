// msgrd: the stand-in for the messenger program on the agent's desktop. It keeps a world of
// accounts, people, lists, groups, statuses, mail and conversations, serves it to the
// messenger's in-process objects (libmsgrproxy.so, registered with regsvr) over a local
// socket, and changes it on msgrctl's commands or a script file's, or (msgrd --xmpp) as an
// XMPP account on a real server sees it.
//
// Exit statuses: 0 stopped (shutdown command or a signal); 1 could not listen, or a script
// line failed; 2 a wrong command line or XMPP configuration.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedService.h"
#include "Server.h"
#include "SocketPath.h"
#include "StropheLink.h"
#include "World.h"
#include "WorldScript.h"
#include "XmppConfig.h"
#include "XmppService.h"
#include "text/Utf8.h"

namespace {

using namespace telvinor;

enum ExitStatus : int { kOk = 0, kFailed = 1, kUsage = 2 };

constexpr const char* kUsageText =
    "usage: msgrd [--socket PATH] [--script FILE]... [--quiet]\n"
    "       msgrd --xmpp [--config FILE] [--SETTING VALUE]... [--socket PATH] [--script FILE]...\n"
    "\n"
    "The messenger stand-in: serves a world to the messenger's in-process objects (regsvr\n"
    "libmsgrproxy.so registers them). The world is scripted and msgrctl changes it; with\n"
    "--xmpp it is what an XMPP account sees on its server (docs/msgrd.md).\n"
    "\n"
    "  --socket PATH   where to listen (default: $TELVINOR_MSGRD_SOCKET, else\n"
    "                  $XDG_RUNTIME_DIR/telvinor/msgrd.sock, else /tmp/telvinor-UID/msgrd.sock)\n"
    "  --script FILE   run FILE's commands at the start, one a line (msgrctl help lists them);\n"
    "                  may be given more than once (with --xmpp: the installation's only)\n"
    "  --quiet         no line on standard error per connection, request and command\n"
    "  --xmpp          sign in as an XMPP account when the messenger is asked to sign in\n"
    "  --config FILE   the XMPP settings, one \"key = value\" a line; options below win\n"
    "  --help          this text\n"
    "\n"
    "XMPP settings (in the file, or as --SETTING VALUE; the password never on the command line,\n"
    "but in the file, in password-file, or in $TELVINOR_XMPP_PASSWORD):\n";

// Runs a script file's lines; false (with the file, line and reason) at the first that fails.
bool RunScript(msgrd::WorldScript& script, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "msgrd: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    msgrd::CommandOutcome outcome = script.Run(text::FromUtf8(line));
    for (const auto& output : outcome.output)
      std::fprintf(stderr, "%s\n", text::ToUtf8(output).c_str());
    if (!outcome.ok) {
      std::fprintf(stderr, "msgrd: %s:%d: %s\n", file.c_str(), number,
                   text::ToUtf8(outcome.error).c_str());
      return false;
    }
  }
  return true;
}

// The note of the XMPP side: one line on standard error.
void Note(const std::string& line) {
  std::fprintf(stderr, "msgrd: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  std::string socket = msgrd::SocketPath();
  std::vector<std::string> scripts;
  msgrd::Server::Options options;
  bool xmpp = false;
  std::optional<std::string> configFile;
  std::vector<std::pair<std::string, std::string>> settings;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsageText, stdout);
      for (const std::string& line : msgrd::xmpp::XmppSettingsHelp())
        std::printf("  %s\n", line.c_str());
      return kOk;
    }
    const std::string key = arg.rfind("--", 0) == 0 ? arg.substr(2) : std::string();
    if (arg == "--quiet") {
      options.verbose = false;
    } else if (arg == "--xmpp") {
      xmpp = true;
    } else if (key == "password") {
      std::fputs(
          "msgrd: the password is not taken on the command line, where other users can read it;\n"
          "give password-file in the configuration, --password-file FILE, or "
          "$TELVINOR_XMPP_PASSWORD\n",
          stderr);
      return kUsage;
    } else if ((arg == "--socket" || arg == "--script" || arg == "--config" ||
                msgrd::xmpp::IsXmppSetting(key)) &&
               i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "--socket") {
        socket = value;
      } else if (arg == "--script") {
        scripts.push_back(value);
      } else if (arg == "--config") {
        configFile = value;
      } else {
        settings.emplace_back(key, value);
      }
    } else {
      std::fprintf(stderr, "msgrd: unexpected argument \"%s\"\n(msgrd --help shows the options)\n",
                   arg.c_str());
      return kUsage;
    }
  }
  if (!xmpp && (configFile || !settings.empty())) {
    std::fputs("msgrd: XMPP settings need --xmpp\n(msgrd --help shows the options)\n", stderr);
    return kUsage;
  }
  msgrd::xmpp::XmppConfig config;
  if (xmpp) {
    try {
      if (configFile) msgrd::xmpp::ReadXmppConfigFile(config, *configFile);
      for (const auto& [key, value] : settings) msgrd::xmpp::SetXmppSetting(config, key, value);
      msgrd::xmpp::FinishXmppConfig(config);
    } catch (const msgrd::xmpp::XmppConfigError& e) {
      std::fprintf(stderr, "msgrd: %s\n", e.what());
      return kUsage;
    }
    if (config.tls == msgrd::xmpp::TlsMode::NoneUnsafe)
      Note("xmpp: warning: tls = none-unsafe: the password and everything else cross the "
           "network readable by anyone on the way");
  }

  // Signals arrive as a descriptor in the poll loop, never as an interruption.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  const int stopFd = ::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);

  msgrd::Server server(options);
  msgrd::World world(server);
  msgrd::ScriptedService scripted(world);
  msgrd::WorldScript script(world, scripted);
  const msgrd::xmpp::StropheLink::Note note = [&options](const std::string& line) {
    if (options.verbose) Note(line);
  };
  std::unique_ptr<msgrd::xmpp::StropheLink> link;
  std::unique_ptr<msgrd::xmpp::XmppService> service;
  if (xmpp) {
    link = std::make_unique<msgrd::xmpp::StropheLink>(config, note);
    service = std::make_unique<msgrd::xmpp::XmppService>(world, *link,
                                                          text::FromUtf8(config.jid), note);
    link->SetSink(*service);
    script.SetNewsSource(msgrd::NewsSource::Network);
    server.Serve(world, *service, script);
    server.Watch(*link);
  } else {
    server.Serve(world, scripted, script);
  }
  for (const std::string& file : scripts) {
    if (!RunScript(script, file)) return kFailed;
  }
  if (!server.Listen(socket)) return kFailed;
  std::fprintf(stderr, "msgrd: listening on %s\n", socket.c_str());
  if (xmpp) note("xmpp: the account is " + config.jid + "; it signs in when the messenger is asked to");
  std::fflush(stderr);
  server.Run(stopFd);
  return kOk;
}
