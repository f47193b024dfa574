#pragma once
// The settings of `msgrd --xmpp`: which account signs in where, and how. They come from a
// configuration file ("key = value" lines, "#" comments) and from options of the same names
// (--jid, --server, ...), the options winning. The password comes from the file, from a file
// of its own (password-file) or from $TELVINOR_XMPP_PASSWORD, never from the command line,
// which other users can read; it is never printed, and no error message quotes it.
//
//   jid = agent007@callcentre.example     the account (a bare JID)
//   password = ...                        the file must then be readable by its owner only
//   password-file = /path/to/secret       its first line is the password; owner-only too
//   server = xmpp.callcentre.example:5222 where to connect (default: the JID's domain, found
//                                         through DNS); HOST, HOST:PORT or [IPv6]:PORT
//   tls = starttls                        starttls (the default) | direct (TLS from the
//                                         first byte, port 5223) | none-unsafe (plain text:
//                                         the password and all else readable on the way)
//   ca-file = /path/to/ca.pem             trust this certificate authority for the server's
//                                         certificate (a scratch server's own); the system's
//                                         authorities otherwise
//   resource = msgrd                      the resource to bind
//   ping-interval = 60                    seconds of silence before asking the server
//   timeout = 30                          seconds the server has to answer

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace telvinor::msgrd::xmpp {

enum class TlsMode : std::uint8_t { StartTls, Direct, NoneUnsafe };

struct XmppConfig {
  std::string jid;  // a bare JID, checked
  std::string password;
  std::string resource = "msgrd";
  std::string host;        // "" for the JID's domain
  std::uint16_t port = 0;  // 0 for the default of the TLS mode
  TlsMode tls = TlsMode::StartTls;
  std::string caFile;
  std::chrono::seconds pingInterval{60};
  std::chrono::seconds timeout{30};
};

class XmppConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether `key` names a setting (as a file's key, or an option without its "--").
[[nodiscard]] bool IsXmppSetting(std::string_view key);
// Sets one setting; XmppConfigError when the key is unknown or the value does not read (the
// message names the key, never quotes a password). password-file reads that file.
void SetXmppSetting(XmppConfig& config, std::string_view key, std::string_view value);
// Reads a configuration file; XmppConfigError "FILE:LINE: reason". A file that holds a
// password must be readable by its owner only.
void ReadXmppConfigFile(XmppConfig& config, const std::string& path);
// A configuration file's text, "origin" naming it in errors; true when it holds a password.
[[nodiscard]] bool ReadXmppConfigText(XmppConfig& config, std::string_view text,
                                      std::string_view origin);
// Takes the password from $TELVINOR_XMPP_PASSWORD when none is set yet, then checks that the
// account and its password are there.
void FinishXmppConfig(XmppConfig& config);

// The settings' lines for --help.
[[nodiscard]] std::vector<std::string> XmppSettingsHelp();

}  // namespace telvinor::msgrd::xmpp
