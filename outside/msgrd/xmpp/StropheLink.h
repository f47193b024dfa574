#pragma once
// msgrd's connection to the XMPP server, over libstrophe: it signs in (TLS verified against
// the system's or the configured certificate authority, never skipped), sends what the XMPP
// service asks, reads the server's stanzas (StanzaReader.h) and hands the news to the service.
// It runs inside msgrd's one poll loop (PollSource): libstrophe's socket is watched there and
// libstrophe is stepped without ever waiting.
//
// A server is treated as hostile: it may be slow, stop answering, drop the connection, send
// malformed XML or stanzas without end. Each of these ends the connection, never msgrd, and
// the service hears why (OnEnded):
// - every request must be answered within `timeout`, sign-in included; after `ping-interval`
//   of silence msgrd asks the server (XEP-0199 ping), so a server that stopped answering is
//   noticed;
// - libstrophe allocates through a budget: a connection that makes it hold more than
//   kMemoryLimit (an endless or deeply nested stanza) is dropped;
// - XML libstrophe cannot parse drops the connection at once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <strophe.h>

#include "PollSource.h"
#include "XmppConfig.h"
#include "XmppLink.h"

namespace telvinor::msgrd::xmpp {

class StropheLink final : public XmppLink, public PollSource {
 public:
  using Note = std::function<void(const std::string& line)>;
  using Clock = std::chrono::steady_clock;

  // What libstrophe may hold for one connection at most. It bounds what one stanza can cost,
  // and with it how deep a hostile server can nest elements: libstrophe frees a stanza
  // recursively, one stack frame a level. A roster of about 20,000 entries fits.
  static constexpr std::size_t kMemoryLimit = 8u << 20;

  StropheLink(XmppConfig config, Note note);
  ~StropheLink() override;
  StropheLink(const StropheLink&) = delete;
  StropheLink& operator=(const StropheLink&) = delete;

  void SetSink(XmppNewsSink& sink) { sink_ = &sink; }

  // ---- XmppLink
  void Connect(std::chrono::milliseconds delay) override;
  void Disconnect() override;
  void RequestRoster() override;
  void RequestServerFeatures() override;
  void RequestBlockList() override;
  void RequestOwnNick() override;
  void SendPresence(const OwnPresence& presence) override;
  void PublishNick(std::u16string_view nick) override;
  void SendChatState(std::u16string_view id, ChatState state) override;
  void SetBlocked(std::u16string_view id, bool blocked) override;

  // ---- PollSource
  [[nodiscard]] int Prepare(std::vector<pollfd>& fds) override;
  void Dispatch(std::span<const pollfd> fds) override;

 private:
  enum class State : std::uint8_t {
    Idle,
    Waiting,     // a sign-in waits for its back-off to pass
    Connecting,  // connecting, securing and authenticating
    Ready,       // signed in
    Closing,     // the stream's close sent; waiting for the server's
  };
  enum class Request : std::uint8_t {
    Roster, Features, BlockList, OwnNick, Ping, Publish, Block
  };
  struct Pending {
    Request request;
    std::string to;  // whom the request went to ("" for the account itself)
    Clock::time_point sent;
    std::string subject;  // whom a block concerns, for the note when refused
  };
  struct StanzaFree {
    void operator()(xmpp_stanza_t* stanza) const;
  };
  using Stanza = std::unique_ptr<xmpp_stanza_t, StanzaFree>;

  // libstrophe's callbacks.
  static void OnConnection(xmpp_conn_t* conn, xmpp_conn_event_t event, int error,
                           xmpp_stream_error_t* streamError, void* self);
  static int OnStanza(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* self);
  static void OnLog(void* self, xmpp_log_level_t level, const char* area, const char* message);
  static int OnSocket(xmpp_conn_t* conn, void* socket);
  static int OnCertificateFailure(const xmpp_tlscert_t* certificate, const char* const error);

  // Where msgrd connects, for notes: HOST:PORT, or the domain found through DNS.
  [[nodiscard]] std::string Where() const;
  [[nodiscard]] std::string Domain() const;
  void StartConnection();
  // Steps libstrophe without waiting, then looks at what it did.
  void Pump(bool readable);
  void AfterPump();
  void CheckTimers(Clock::time_point now);
  // Ends the connection for `ending` and tells the service.
  void Drop(const Ending& ending);
  void Release();
  [[nodiscard]] Ending Classify(const xmpp_stream_error_t* streamError) const;

  void HandleIq(xmpp_stanza_t* iq);
  void HandleAnswer(xmpp_stanza_t* iq, const Pending& pending, bool ok);
  void Reply(xmpp_stanza_t* iq, Stanza payload);
  [[nodiscard]] bool FromAccountOrServer(const char* from) const;

  Stanza Element(const char* name, const char* ns = nullptr);
  Stanza TextElement(const char* name, std::string_view text, const char* ns = nullptr);
  void Add(xmpp_stanza_t* parent, Stanza child);
  void SendIq(const char* type, const std::string& to, Stanza payload, Request request,
              std::string subject = {});
  void Send(Stanza stanza);
  [[nodiscard]] Stanza CapsElement();

  XmppConfig config_;
  Note note_;
  XmppNewsSink* sink_ = nullptr;

  struct Budget;
  std::unique_ptr<Budget> budget_;
  xmpp_log_t log_{};
  xmpp_ctx_t* ctx_ = nullptr;
  xmpp_conn_t* conn_ = nullptr;
  int fd_ = -1;
  bool watched_ = false;  // Prepare gave fd_ to the loop
  State state_ = State::Idle;
  bool releasing_ = false;

  // What the current connection attempt has shown.
  bool reached_ = false;       // the TCP connection was made
  bool authFailed_ = false;    // libstrophe gave up authenticating
  bool parseError_ = false;    // libstrophe could not parse the server's XML
  std::optional<std::string> certificateError_;
  std::string lastError_;
  std::optional<Ending> ending_;

  Clock::time_point connectAt_, deadline_, lastHeard_;
  std::map<std::string, Pending> pending_;
  std::string idPrefix_;
  std::uint64_t nextId_ = 0;
  std::string capsVer_;
};

}  // namespace telvinor::msgrd::xmpp
