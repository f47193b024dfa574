#include "XmppTestClient.h"

#include <cstring>
#include <stdexcept>

namespace telvinor::msgrd::testing {
namespace {

xmpp_stanza_t* Element(xmpp_ctx_t* ctx, const char* name, const char* ns = nullptr) {
  xmpp_stanza_t* element = xmpp_stanza_new(ctx);
  xmpp_stanza_set_name(element, name);
  if (ns) xmpp_stanza_set_ns(element, ns);
  return element;
}

void AddText(xmpp_ctx_t* ctx, xmpp_stanza_t* parent, const char* name, const std::string& text) {
  xmpp_stanza_t* element = Element(ctx, name);
  xmpp_stanza_t* node = xmpp_stanza_new(ctx);
  xmpp_stanza_set_text(node, text.c_str());
  xmpp_stanza_add_child_ex(element, node, 0);
  xmpp_stanza_add_child_ex(parent, element, 0);
}

}  // namespace

XmppTestClient::XmppTestClient(const std::string& jid, const std::string& password, int port,
                               const std::string& caFile) {
  static const bool initialised = (xmpp_initialize(), true);
  (void)initialised;
  ctx_ = xmpp_ctx_new(nullptr, nullptr);
  conn_ = xmpp_conn_new(ctx_);
  xmpp_conn_set_flags(conn_, XMPP_CONN_FLAG_MANDATORY_TLS | XMPP_CONN_FLAG_DISABLE_SM);
  const std::string full = jid + "/helper";
  xmpp_conn_set_jid(conn_, full.c_str());
  xmpp_conn_set_pass(conn_, password.c_str());
  xmpp_conn_set_cafile(conn_, caFile.c_str());
  xmpp_handler_add(conn_, OnStanza, nullptr, nullptr, nullptr, this);
  if (xmpp_connect_client(conn_, "127.0.0.1", static_cast<unsigned short>(port), OnConnection,
                          this) != 0)
    throw std::runtime_error("the test client cannot connect as " + jid);
  PumpUntil([&] { return connected_; }, "signing in");
  Presence("");
}

XmppTestClient::~XmppTestClient() {
  if (connected_ && !ended_) {
    xmpp_disconnect(conn_);
    for (int i = 0; i < 50 && !ended_; ++i) xmpp_run_once(ctx_, 10);
  }
  for (xmpp_stanza_t* message : messages_) xmpp_stanza_release(message);
  xmpp_conn_release(conn_);
  xmpp_ctx_free(ctx_);
}

void XmppTestClient::OnConnection(xmpp_conn_t*, xmpp_conn_event_t event, int,
                                  xmpp_stream_error_t*, void* self) {
  auto* client = static_cast<XmppTestClient*>(self);
  if (event == XMPP_CONN_CONNECT) {
    client->connected_ = true;
  } else {
    client->ended_ = true;
  }
}

int XmppTestClient::OnStanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self) {
  auto* client = static_cast<XmppTestClient*>(self);
  const char* name = xmpp_stanza_get_name(stanza);
  if (name && std::strcmp(name, "message") == 0) {
    client->messages_.push_back(xmpp_stanza_clone(stanza));
  } else if (name && std::strcmp(name, "iq") == 0 && xmpp_stanza_get_id(stanza)) {
    client->answered_.push_back(xmpp_stanza_get_id(stanza));
  }
  return 1;
}

void XmppTestClient::PumpUntil(const std::function<bool()>& done, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (ended_) throw std::runtime_error(std::string("the test client's connection ended while ") + what);
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error(std::string("the test client gave up ") + what);
    xmpp_run_once(ctx_, 10);
  }
}

void XmppTestClient::Flush() {
  PumpUntil([&] { return xmpp_conn_send_queue_len(conn_) == 0; }, "sending");
  xmpp_run_once(ctx_, 0);
}

void XmppTestClient::Presence(const std::string& show, const std::string& status) {
  xmpp_stanza_t* presence = xmpp_presence_new(ctx_);
  if (!show.empty()) AddText(ctx_, presence, "show", show);
  if (!status.empty()) AddText(ctx_, presence, "status", status);
  xmpp_send(conn_, presence);
  xmpp_stanza_release(presence);
  Flush();
}

void XmppTestClient::Unavailable() {
  xmpp_stanza_t* presence = xmpp_presence_new(ctx_);
  xmpp_stanza_set_type(presence, "unavailable");
  xmpp_send(conn_, presence);
  xmpp_stanza_release(presence);
  Flush();
}

void XmppTestClient::PublishNick(const std::string& nick) {
  static int serial = 0;
  const std::string id = "nick" + std::to_string(++serial);
  xmpp_stanza_t* iq = xmpp_iq_new(ctx_, "set", id.c_str());
  xmpp_stanza_t* pubsub = Element(ctx_, "pubsub", "http://jabber.org/protocol/pubsub");
  xmpp_stanza_t* publish = Element(ctx_, "publish");
  xmpp_stanza_set_attribute(publish, "node", "http://jabber.org/protocol/nick");
  xmpp_stanza_t* item = Element(ctx_, "item");
  xmpp_stanza_set_attribute(item, "id", "current");
  xmpp_stanza_t* element = Element(ctx_, "nick", "http://jabber.org/protocol/nick");
  xmpp_stanza_t* text = xmpp_stanza_new(ctx_);
  xmpp_stanza_set_text(text, nick.c_str());
  xmpp_stanza_add_child_ex(element, text, 0);
  xmpp_stanza_add_child_ex(item, element, 0);
  xmpp_stanza_add_child_ex(publish, item, 0);
  xmpp_stanza_add_child_ex(pubsub, publish, 0);
  xmpp_stanza_add_child_ex(iq, pubsub, 0);
  xmpp_send(conn_, iq);
  xmpp_stanza_release(iq);
  PumpUntil([&] {
    for (const std::string& answered : answered_) {
      if (answered == id) return true;
    }
    return false;
  }, "publishing a nickname");
}

void XmppTestClient::Chat(const std::string& to, const std::string& body) {
  xmpp_stanza_t* message = xmpp_message_new(ctx_, "chat", to.c_str(), nullptr);
  xmpp_message_set_body(message, body.c_str());
  xmpp_send(conn_, message);
  xmpp_stanza_release(message);
  Flush();
}

void XmppTestClient::WaitForMessage(const std::function<bool(xmpp_stanza_t*)>& matches) {
  std::size_t seen = 0;
  PumpUntil([&] {
    for (; seen < messages_.size(); ++seen) {
      if (matches(messages_[seen])) return true;
    }
    return false;
  }, "waiting for a message");
}

}  // namespace telvinor::msgrd::testing
