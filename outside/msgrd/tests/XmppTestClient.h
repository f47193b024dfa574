#pragma once
// Another account's side of a test, over libstrophe: a small XMPP client that signs in to the
// scratch server and changes its presence, publishes a nickname, sends chats, and watches
// for messages. It waits for nothing by timing: each step pumps libstrophe until what it
// needs has happened (or a deadline far beyond, which throws).

#include <strophe.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace telvinor::msgrd::testing {

class XmppTestClient {
 public:
  // Signs in as `jid` and sends an available presence.
  XmppTestClient(const std::string& jid, const std::string& password, int port,
                 const std::string& caFile);
  ~XmppTestClient();
  XmppTestClient(const XmppTestClient&) = delete;
  XmppTestClient& operator=(const XmppTestClient&) = delete;

  // An available presence; `show` "" (available), "away", "xa", "dnd" or "chat".
  void Presence(const std::string& show, const std::string& status = "");
  void Unavailable();
  // Publishes the nickname and waits for the server's answer.
  void PublishNick(const std::string& nick);
  void Chat(const std::string& to, const std::string& body);
  // Waits until a message arrives that `matches` (it sees each message once).
  void WaitForMessage(const std::function<bool(xmpp_stanza_t* message)>& matches);
  // Sends what is queued.
  void Flush();

 private:
  static void OnConnection(xmpp_conn_t*, xmpp_conn_event_t event, int, xmpp_stream_error_t*,
                           void* self);
  static int OnStanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self);
  void PumpUntil(const std::function<bool()>& done, const char* what);

  xmpp_ctx_t* ctx_;
  xmpp_conn_t* conn_;
  bool connected_ = false, ended_ = false;
  std::vector<xmpp_stanza_t*> messages_;
  std::vector<std::string> answered_;
};

}  // namespace telvinor::msgrd::testing
