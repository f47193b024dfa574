/*
 * Turns msgrd's XMPP settings, given as "key = value" text or as one key and value at a time, into
 * an XmppConfig. The kSettings table pairs each key with its help line and a setter that checks
 * the value and throws XmppConfigError naming the key. SetXmppSetting dispatches through that
 * table, and ReadXmppConfigText feeds it line by line, prefixing errors with "origin:line". After
 * the file and options are read, FinishXmppConfig takes the password from the environment if none
 * was given and requires an account and a password.
 */
#include "XmppConfig.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Jid.h"

namespace telvinor::msgrd::xmpp {
namespace {

// Every setter error goes through here, so the message starts with the key and never quotes a
// password value.
[[noreturn]] void Fail(std::string_view key, const std::string& why) {
  throw XmppConfigError(std::string(key) + ": " + why);
}

// Seconds from 1 to a day.
std::chrono::seconds Seconds(std::string_view key, std::string_view value) {
  int seconds = 0;
  // from_chars must consume the whole value: "60s", " 60" and "" are refused, and "-5" parses but
  // fails the range check.
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (error != std::errc() || end != value.data() + value.size() || seconds < 1 ||
      seconds > 86400)
    Fail(key, "expected seconds from 1 to 86400, not \"" + std::string(value) + "\"");
  return std::chrono::seconds(seconds);
}

// Host and port are written only after both pass their checks, so a refused value leaves config
// unchanged. A missing port leaves port 0.
void SetServer(XmppConfig& config, std::string_view value) {
  std::string_view host = value, port;
  // "[::1]:5222" gives host "::1" and port "5222"; "[::1]" gives port "", so port becomes 0.
  if (!value.empty() && value.front() == '[') {  // [IPv6]:PORT
    const std::size_t close = value.find(']');
    if (close == std::string_view::npos) Fail("server", "an IPv6 address ends with \"]\"");
    host = value.substr(1, close - 1);
    port = value.substr(close + 1);
    if (!port.empty() && port.front() != ':') Fail("server", "expected HOST:PORT");
    if (!port.empty()) port.remove_prefix(1);
  } else if (const std::size_t colon = value.rfind(':'); colon != std::string_view::npos) {
    host = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  if (host.empty() || host.find_first_of(" \t/") != std::string_view::npos)
    Fail("server", "expected HOST, HOST:PORT or [IPv6]:PORT, not \"" + std::string(value) + "\"");
  std::uint16_t number = 0;
  if (!port.empty()) {
    // A value above 65535 makes from_chars report out of range, and "0" is refused explicitly, so
    // only 1 to 65535 passes.
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (error != std::errc() || end != port.data() + port.size() || number == 0)
      Fail("server", "the port is a number from 1 to 65535, not \"" + std::string(port) + "\"");
  }
  config.host = host;
  config.port = number;
}

// A file that holds a password may be read by its owner only: anyone else who can read it has
// the account.
void CheckPrivate(const std::string& path) {
  // Any group or other bit fails, write and execute as well as read. The owner's own bits are not
  // looked at.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    throw XmppConfigError("cannot read " + path + ": " + std::strerror(errno));
  if (info.st_mode & (S_IRWXG | S_IRWXO))
    throw XmppConfigError(path + " holds a password and others may read it (chmod 600 " + path +
                          ")");
}

std::string ReadFile(const std::string& path) {
  // Reads the whole file as bytes. A missing or unreadable file throws with strerror's reason.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw XmppConfigError("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// One row of kSettings. The setters are captureless lambdas, so each converts to the plain
// function pointer in set.
struct Setting {
  std::string_view key;
  std::string_view help;
  void (*set)(XmppConfig&, std::string_view);
};

// The order here is also the order of the --help lines.
const std::array kSettings{
    Setting{"jid", "the account, a bare JID",
            [](XmppConfig& c, std::string_view v) {
              std::optional<std::string> bare = BareJid(v);
              // The raw value must contain no '/', so a JID with a resource is refused instead of
              // being cut down. The '@' check refuses a bare domain.
              if (!bare || bare->find('@') == std::string::npos || v.find('/') != v.npos)
                Fail("jid", "expected a bare JID such as agent@callcentre.example, not \"" +
                                std::string(v) + "\"");
              c.jid = *bare;
            }},
    Setting{"password", "the account's password (in a file only its owner reads)",
            [](XmppConfig& c, std::string_view v) { c.password = v; }},
    Setting{"password-file", "a file whose first line is the password (owner-only)",
            [](XmppConfig& c, std::string_view v) {
              const std::string path(v);
              // The permission check runs before reading, so a file others can read is never
              // opened.
              CheckPrivate(path);
              std::string content = ReadFile(path);
              // Keeps text up to the first CR or LF: "s3cret\r\nold" gives "s3cret". A file whose
              // first line is empty throws.
              content.erase(std::min(content.find_first_of("\r\n"), content.size()));
              if (content.empty()) throw XmppConfigError(path + " holds no password");
              c.password = std::move(content);
            }},
    Setting{"server", "HOST[:PORT] to connect to (default: the JID's domain, through DNS)",
            [](XmppConfig& c, std::string_view v) { SetServer(c, v); }},
    Setting{"tls", "starttls (default), direct, or none-unsafe (all in plain text)",
            [](XmppConfig& c, std::string_view v) {
              if (v == "starttls")
                c.tls = TlsMode::StartTls;
              else if (v == "direct")
                c.tls = TlsMode::Direct;
              else if (v == "none-unsafe")
                c.tls = TlsMode::NoneUnsafe;
              else
                Fail("tls", "expected starttls, direct or none-unsafe, not \"" + std::string(v) +
                                "\"");
            }},
    Setting{"ca-file", "a certificate authority to trust for the server (PEM)",
            [](XmppConfig& c, std::string_view v) {
              struct stat info {};
              // The file is only checked to exist through stat; its contents are not read here.
              if (::stat(std::string(v).c_str(), &info) != 0)
                Fail("ca-file", "cannot read " + std::string(v) + ": " + std::strerror(errno));
              c.caFile = v;
            }},
    Setting{"resource", "the resource to bind (default msgrd)",
            [](XmppConfig& c, std::string_view v) {
              // Accepts 1 to 1023 characters with no CR, LF or tab.
              if (v.empty() || v.size() > 1023 || v.find_first_of("\r\n\t") != v.npos)
                Fail("resource", "expected a name of one line");
              c.resource = v;
            }},
    Setting{"ping-interval", "seconds of silence before msgrd pings the server (default 60)",
            [](XmppConfig& c, std::string_view v) { c.pingInterval = Seconds("ping-interval", v); }},
    Setting{"timeout", "seconds the server has to answer (default 30)",
            [](XmppConfig& c, std::string_view v) { c.timeout = Seconds("timeout", v); }},
};

// Strips '\r' only at the end, so lines of a CRLF file lose their carriage return.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

bool IsXmppSetting(std::string_view key) {
  for (const Setting& s : kSettings) {
    if (s.key == key) return true;
  }
  return false;
}

void SetXmppSetting(XmppConfig& config, std::string_view key, std::string_view value) {
  for (const Setting& s : kSettings) {
    // The key must match exactly. Every match ends the search, and no match throws.
    if (s.key == key) return s.set(config, value);
  }
  throw XmppConfigError("no such setting: " + std::string(key));
}

// Settings are applied in file order, so a later line overrides an earlier one for the same key.
// Lines applied before a failing line stay in config.
bool ReadXmppConfigText(XmppConfig& config, std::string_view text, std::string_view origin) {
  bool holdsPassword = false;
  int number = 0;
  while (!text.empty()) {
    // The last line needs no newline: end becomes text.size() and the clamped remove_prefix
    // empties text.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    // Counted before the blank and comment check, so the number in an error is the line's place in
    // the file.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    // Splits at the first '=', so a value may itself contain '='.
    const std::size_t equals = line.find('=');
    try {
      if (equals == std::string_view::npos) throw XmppConfigError("expected key = value");
      const std::string_view key = Trim(line.substr(0, equals));
      SetXmppSetting(config, key, Trim(line.substr(equals + 1)));
      // Only an inline password counts. password-file checks its own file's permissions inside its
      // setter.
      holdsPassword = holdsPassword || key == "password";
    } catch (const XmppConfigError& e) {
      // Any XmppConfigError from a setter, including a failing read of a password-file, is
      // rethrown prefixed "origin:number: ".
      throw XmppConfigError(std::string(origin) + ":" + std::to_string(number) + ": " + e.what());
    }
  }
  return holdsPassword;
}

void ReadXmppConfigFile(XmppConfig& config, const std::string& path) {
  // The text is parsed before the permissions are checked, and the check runs only when the file
  // held a password line.
  if (ReadXmppConfigText(config, ReadFile(path), path)) CheckPrivate(path);
}

void FinishXmppConfig(XmppConfig& config) {
  // A password from the file or an option wins; the environment variable is read only when none
  // was set.
  if (config.password.empty()) {
    if (const char* password = std::getenv("TELVINOR_XMPP_PASSWORD")) config.password = password;
  }
  if (config.jid.empty())
    throw XmppConfigError("no account: give jid in the configuration file or --jid JID");
  if (config.password.empty())
    throw XmppConfigError("no password for " + config.jid +
                          ": give password-file (or password) in the configuration file, "
                          "--password-file FILE, or $TELVINOR_XMPP_PASSWORD");
}

std::vector<std::string> XmppSettingsHelp() {
  std::vector<std::string> lines;
  for (const Setting& s : kSettings) {
    std::string line(s.key);
    // Pads each key to 16 columns. The longest keys, password-file and ping-interval, are 13
    // characters, so none is cut.
    line.resize(16, ' ');
    lines.push_back(line + std::string(s.help));
  }
  return lines;
}

}  // namespace telvinor::msgrd::xmpp
