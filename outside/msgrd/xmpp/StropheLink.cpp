/*
 * Runs one libstrophe client connection inside an outside poll loop without ever blocking. Connect
 * only schedules a sign-in; Prepare hands the loop the socket and the next wake time; Dispatch
 * starts the connection when due, steps libstrophe and checks the timers. The C callbacks only
 * record what happened (socket, certificate or sign-in failure, parse error, stream end) in
 * members, and AfterPump turns these into a Drop that hands an Ending to the sink. Incoming iq
 * answers are matched to `pending_` by id and sender, pushes and queries are answered, and
 * presences and messages are read into news. Each request goes through SendIq and waits in
 * `pending_` until answered or timed out, and every byte libstrophe holds is counted by Budget.
 */
#include "StropheLink.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>

#include "Jid.h"
#include "StanzaReader.h"
#include "XmppService.h"
#include "text/Utf8.h"

namespace telvinor::msgrd::xmpp {
namespace {

// The link whose call into libstrophe is under way: the socket and certificate callbacks carry
// no pointer of their own.
thread_local StropheLink* t_calling = nullptr;

// Points `t_calling` at a link for the length of one libstrophe call and then restores whatever
// was there before, so nested calls unwind to the right link.
class Calling {
 public:
  explicit Calling(StropheLink* link) : previous_(std::exchange(t_calling, link)) {}
  ~Calling() { t_calling = previous_; }
  Calling(const Calling&) = delete;
  Calling& operator=(const Calling&) = delete;

 private:
  StropheLink* previous_;
};

// A missing name, type or attribute reaches this as null and never matches.
bool Is(const char* value, const char* expected) {
  return value && std::strcmp(value, expected) == 0;
}

// What msgrd is, as service discovery (XEP-0030) and entity capabilities (XEP-0115) tell it:
// one identity and these features, in the byte order the capabilities hash wants. The
// nickname's "+notify" asks the server to send contacts' nicknames as they publish them.
constexpr const char* kIdentity = "client/pc//msgrd";
// The ver hash in the constructor is computed over kIdentity and kFeatures in this order, and
// disco#info announces the same array, so a new feature must keep the byte order or other clients
// will compute a different ver.
constexpr const char* kCapsNode = "urn:telvinor:msgrd";
constexpr std::array kFeatures{
    "http://jabber.org/protocol/caps",       "http://jabber.org/protocol/chatstates",
    "http://jabber.org/protocol/disco#info", "http://jabber.org/protocol/nick",
    "http://jabber.org/protocol/nick+notify", "urn:xmpp:ping",
};

// A Show value not listed here adds no <show/> to the presence.
constexpr std::array kShowWords{
    std::pair{Show::Chat, "chat"},
    std::pair{Show::Away, "away"},
    std::pair{Show::ExtendedAway, "xa"},
    std::pair{Show::DoNotDisturb, "dnd"},
};

// Each state is sent as an empty element of that name in the chat states namespace.
constexpr std::array kChatStateWords{
    std::pair{ChatState::Active, "active"},     std::pair{ChatState::Composing, "composing"},
    std::pair{ChatState::Paused, "paused"},     std::pair{ChatState::Inactive, "inactive"},
    std::pair{ChatState::Gone, "gone"},
};

// RFC 6120 section 4.9.3: what a stream error says, for the note and the sign-in result.
constexpr std::array kStreamErrors{
    std::pair{XMPP_SE_CONFLICT, "another client signed in with the same resource"},
    std::pair{XMPP_SE_CONN_TIMEOUT, "the server timed the connection out"},
    std::pair{XMPP_SE_HOST_UNKNOWN, "the server does not serve the account's domain"},
    std::pair{XMPP_SE_NOT_AUTHORIZED, "the server refused the account"},
    std::pair{XMPP_SE_POLICY_VIOLATION, "the server ended the stream for a policy violation"},
    std::pair{XMPP_SE_RESOURCE_CONSTRAINT, "the server is out of resources"},
    std::pair{XMPP_SE_SEE_OTHER_HOST, "the server sends its clients elsewhere"},
    std::pair{XMPP_SE_SYSTEM_SHUTDOWN, "the server is shutting down"},
};

// Whether the TCP connection of a socket is made (without disturbing libstrophe's own check).
bool Established(int fd) {
  // getpeername succeeds only on a connected socket; while a non-blocking connect is still under
  // way it fails with ENOTCONN.
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  return fd >= 0 && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

}  // namespace

// ---------------------------------------------------------------- libstrophe's memory

// Every allocation of libstrophe (and of the XML parser it drives) is counted, so what one
// connection makes it hold can be capped.
struct StropheLink::Budget {
  // Aligned like malloc's result, so the block handed out just past the header suits any type.
  struct alignas(std::max_align_t) Header {
    std::size_t size;
  };
  // Bytes libstrophe asked for and has not freed, without the headers.
  std::size_t live = 0;
  // The user data is this Budget, which is how the static functions below find their counter.
  xmpp_mem_t suite{Alloc, Free, Realloc, this};

  // Alloc(100) mallocs the header plus 100 bytes, stores 100, raises `live` by 100 and returns the
  // byte just past the header.
  static void* Alloc(std::size_t size, void* self) {
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!header) return nullptr;
    header->size = size;
    static_cast<Budget*>(self)->live += size;
    return header + 1;
  }
  // The size comes from the header just before the block.
  static void Free(void* block, void* self) {
    if (!block) return;
    Header* header = static_cast<Header*>(block) - 1;
    static_cast<Budget*>(self)->live -= header->size;
    std::free(header);
  }
  // Growing a 100-byte block to 300 adds 300 and takes 100, so `live` rises by 200; when realloc
  // fails, the old block and the count stay as they were.
  static void* Realloc(void* block, std::size_t size, void* self) {
    if (!block) return Alloc(size, self);
    Header* header = static_cast<Header*>(block) - 1;
    const std::size_t before = header->size;
    auto* moved = static_cast<Header*>(std::realloc(header, sizeof(Header) + size));
    if (!moved) return nullptr;
    moved->size = size;
    static_cast<Budget*>(self)->live += size;
    static_cast<Budget*>(self)->live -= before;
    return moved + 1;
  }
};

// Drops one reference; a child handed on by Add is released from its Stanza first, so only the
// parent's release frees it.
void StropheLink::StanzaFree::operator()(xmpp_stanza_t* stanza) const {
  xmpp_stanza_release(stanza);
}

// ---------------------------------------------------------------- life

StropheLink::StropheLink(XmppConfig config, Note note)
    : config_(std::move(config)), note_(std::move(note)), budget_(std::make_unique<Budget>()) {
  // libstrophe is initialised once per process, by the first construction; a function-local static
  // is initialised only once, even across threads.
  static const bool initialised = (xmpp_initialize(), true);
  (void)initialised;
  // The context keeps a pointer to `log_`, which is a member and so lives as long as the context.
  log_ = {OnLog, this};
  ctx_ = xmpp_ctx_new(&budget_->suite, &log_);
  // The XEP-0115 ver string is "client/pc//msgrd<" followed by each feature and a "<", hashed with
  // SHA-1 and sent in base64.
  std::string identity = std::string(kIdentity) + "<";
  for (const char* feature : kFeatures) identity += std::string(feature) + "<";
  unsigned char digest[XMPP_SHA1_DIGEST_SIZE];
  xmpp_sha1_digest(reinterpret_cast<const unsigned char*>(identity.data()), identity.size(),
                   digest);
  char* ver = xmpp_base64_encode(ctx_, digest, sizeof digest);
  // When encoding fails the ver stays empty.
  capsVer_ = ver ? ver : "";
  xmpp_free(ctx_, ver);
}

StropheLink::~StropheLink() {
  sink_ = nullptr;  // the service may be gone; what the server still says is not its news
  // Signed in, the link sends an unavailable presence and closes the stream, then takes at most
  // three non-waiting steps to get that out; with `sink_` null nothing reaches the service.
  if (conn_ && state_ == State::Ready) {
    Disconnect();
    for (int i = 0; i < 3 && conn_; ++i) Pump(false);
  }
  // The connection belongs to the context, so it is released before the context is freed.
  Release();
  xmpp_ctx_free(ctx_);
}

// With no '@' in the jid, find gives npos and npos + 1 wraps to 0, so the whole jid is used. Host
// "::1" with port 0 and StartTls gives "[::1]:5222"; Direct TLS gives 5223.
std::string StropheLink::Where() const {
  if (config_.host.empty()) return config_.jid.substr(config_.jid.find('@') + 1);
  const std::uint16_t port =
      config_.port ? config_.port : (config_.tls == TlsMode::Direct ? 5223 : 5222);
  const bool v6 = config_.host.find(':') != std::string::npos;
  return (v6 ? "[" + config_.host + "]" : config_.host) + ":" + std::to_string(port);
}

std::string StropheLink::Domain() const {
  return config_.jid.substr(config_.jid.find('@') + 1);
}

// ---------------------------------------------------------------- connecting

void StropheLink::Connect(std::chrono::milliseconds delay) {
  // Nothing connects here: Dispatch calls StartConnection once `connectAt_` has passed.
  Release();
  state_ = State::Waiting;
  connectAt_ = Clock::now() + delay;
  // Seconds are rounded up, so 1500 ms is noted as "2 s"; a delay of zero is not noted.
  if (delay.count() > 0)
    note_("xmpp: signing in again in " + std::to_string((delay.count() + 999) / 1000) +
          " s (after a failure)");
}

void StropheLink::StartConnection() {
  Release();
  conn_ = xmpp_conn_new(ctx_);
  // Stream management is always off; StartTls makes TLS mandatory, Direct uses TLS from the first
  // byte.
  long flags = XMPP_CONN_FLAG_DISABLE_SM;
  if (config_.tls == TlsMode::StartTls) flags |= XMPP_CONN_FLAG_MANDATORY_TLS;
  if (config_.tls == TlsMode::Direct) flags |= XMPP_CONN_FLAG_LEGACY_SSL;
  xmpp_conn_set_flags(conn_, flags);
  if (config_.tls == TlsMode::NoneUnsafe) xmpp_conn_disable_tls(conn_);
  // libstrophe signs in with the full jid, "jid/resource".
  const std::string jid = config_.jid + "/" + config_.resource;
  xmpp_conn_set_jid(conn_, jid.c_str());
  xmpp_conn_set_pass(conn_, config_.password.c_str());
  if (!config_.caFile.empty()) xmpp_conn_set_cafile(conn_, config_.caFile.c_str());
  xmpp_conn_set_certfail_handler(conn_, OnCertificateFailure);
  xmpp_conn_set_sockopt_callback(conn_, OnSocket);
  // With no name, type or namespace the handler receives every stanza.
  xmpp_handler_add(conn_, OnStanza, nullptr, nullptr, nullptr, this);

  // These only describe the current attempt, so Classify must not see those of an earlier one.
  reached_ = authFailed_ = parseError_ = false;
  certificateError_.reset();
  lastError_.clear();
  ending_.reset();
  std::random_device random;
  // A fresh prefix per connection gives ids such as "m123456-1"; together with the cleared
  // `pending_`, an answer to an earlier connection's request does not match.
  idPrefix_ = "m" + std::to_string(random() % 1000000) + "-";
  nextId_ = 0;
  state_ = State::Connecting;
  // One deadline covers TCP, TLS and authentication together.
  deadline_ = Clock::now() + config_.timeout;
  note_("xmpp: connecting to " + Where() + " as " + jid);
  int result;
  {
    // The socket callback may run inside this call, and it finds the link only through
    // `t_calling`.
    Calling calling(this);
    // A null host leaves finding the server for the jid's domain to libstrophe.
    result = xmpp_connect_client(conn_, config_.host.empty() ? nullptr : config_.host.c_str(),
                                 config_.port, OnConnection, this);
  }
  // A callback during the call may already have recorded a more precise reason; that one is kept.
  if (result != 0 && !ending_) ending_ = Ending{kServerUnreachable, "cannot connect to " + Where()};
  // The state is Connecting, so a failure here reaches the service through Drop.
  AfterPump();
}

void StropheLink::Disconnect() {
  // With nothing to close, or a close already under way, the link only releases.
  if (!conn_ || state_ == State::Waiting || state_ == State::Closing) {
    Release();
    return;
  }
  // The unavailable presence goes out before the stream's close, and only when signed in.
  if (state_ == State::Ready) {
    Stanza presence(xmpp_presence_new(ctx_));
    xmpp_stanza_set_type(presence.get(), "unavailable");
    Send(std::move(presence));
  }
  {
    Calling calling(this);
    xmpp_disconnect(conn_);
  }
  // Prepare keeps stepping libstrophe while Closing; the server's close arrives as a disconnect
  // event, and without it CheckTimers releases after 3 s. Drop does not tell the service in this
  // state.
  state_ = State::Closing;
  deadline_ = Clock::now() + std::chrono::seconds(3);
}

void StropheLink::Release() {
  if (conn_) {
    // Callbacks fired during the release see `releasing_` and leave the state and the sink alone.
    releasing_ = true;
    {
      Calling calling(this);
      xmpp_conn_release(conn_);
    }
    releasing_ = false;
    conn_ = nullptr;
  }
  fd_ = -1;
  watched_ = false;
  // Requests of the released connection can no longer be answered or time out.
  pending_.clear();
  ending_.reset();
  state_ = State::Idle;
}

void StropheLink::Drop(const Ending& ending) {
  // Only a sign-in or a live connection is reported, so a close msgrd asked for, or a second drop,
  // stays quiet. The link is already Idle when the service hears.
  const bool tell = state_ == State::Connecting || state_ == State::Ready;
  Release();
  if (tell && sink_) sink_->OnEnded(ending);
}

// The first matching cause wins: certificate, refused sign-in, stream error, server never reached,
// then a close after or during sign-in.
Ending StropheLink::Classify(const xmpp_stream_error_t* streamError) const {
  if (certificateError_)
    return {kCertificateUntrusted,
            "the server's certificate is not trusted (" + *certificateError_ + ")"};
  if (authFailed_) return {kSignInRefused, "the server refused the account or its password"};
  if (streamError) {
    std::string reason = "the server ended the stream";
    // A conflict error with text "x" reads "another client signed in with the same resource: x"; a
    // type not listed keeps the generic reason, and the text is made one line of at most 200
    // units.
    for (const auto& [type, text] : kStreamErrors) {
      if (type == streamError->type) reason = text;
    }
    if (streamError->text && *streamError->text)
      reason += ": " + text::ToUtf8(CleanText(streamError->text, 200));
    return {kFailed, reason};
  }
  if (!reached_) return {kServerUnreachable, "cannot reach " + Where()};
  if (state_ == State::Ready) return {kFailed, "the server closed the connection"};
  return {kFailed, lastError_.empty() ? "the server closed the connection during sign-in"
                                      : "sign-in failed: " + lastError_};
}

// ---------------------------------------------------------------- the loop

int StropheLink::Prepare(std::vector<pollfd>& fds) {
  // Returns the poll timeout in milliseconds, or -1 when nothing is due.
  const Clock::time_point now = Clock::now();
  std::optional<Clock::time_point> wake;
  auto until = [&](Clock::time_point t) {
    if (!wake || t < *wake) wake = t;
  };
  // libstrophe keeps timers of its own while it negotiates and closes a stream.
  constexpr auto kLibraryTick = std::chrono::milliseconds(200);
  switch (state_) {
    case State::Idle:
      break;
    case State::Waiting:
      until(connectAt_);
      break;
    case State::Connecting:
    case State::Closing:
      until(deadline_);
      until(now + kLibraryTick);
      break;
    // Wakes at the earliest request deadline, and at the next ping time only while no ping is
    // waiting, the same rules CheckTimers applies.
    case State::Ready: {
      bool pinging = false;
      for (const auto& [id, pending] : pending_) {
        until(pending.sent + config_.timeout);
        pinging = pinging || pending.request == Request::Ping;
      }
      if (!pinging) until(lastHeard_ + config_.pingInterval);
      break;
    }
  }
  // Dispatch looks at the first entry of the span only when this round handed over the socket.
  watched_ = false;
  if (conn_ && fd_ >= 0) {
    // While the TCP connection is being made, the socket becomes writable when it is.
    const bool made = state_ != State::Connecting || Established(fd_);
    // Latches: once the connection was made while Connecting, `reached_` stays true for Classify.
    reached_ = reached_ || (made && state_ == State::Connecting);
    short events = made ? POLLIN : POLLOUT;
    // Queued output asks for writability too, so libstrophe can flush it.
    if (made && xmpp_conn_send_queue_len(conn_) > 0) events |= POLLOUT;
    fds.push_back({fd_, events, 0});
    watched_ = true;
  }
  if (!wake) return -1;
  // Rounded up so the loop is not woken just before the wake time: 10.2 ms waits 11 ms. The wait
  // is kept between 0 and one hour.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
  return static_cast<int>(std::clamp<std::int64_t>(wait, 0, 3600 * 1000));
}

void StropheLink::Dispatch(std::span<const pollfd> fds) {
  // Any returned event, error and hang-up included, counts as activity.
  const bool active = watched_ && !fds.empty() && fds[0].revents != 0;
  if (state_ == State::Waiting && Clock::now() >= connectAt_) StartConnection();
  // libstrophe is also stepped while negotiating and closing, for its own timers, and whenever
  // output is queued.
  if (conn_ && (active || state_ == State::Connecting || state_ == State::Closing ||
                xmpp_conn_send_queue_len(conn_) > 0))
    Pump(active);
  CheckTimers(Clock::now());
}

void StropheLink::Pump(bool readable) {
  // libstrophe reads at most 4 KiB a step, and what TLS has already decrypted no longer
  // shows on the socket: after the socket was readable, as many steps as a TLS record of
  // 16 KiB needs.
  const int steps = readable && xmpp_conn_is_secured(conn_) ? 5 : 1;
  // The loop ends early when AfterPump has released the connection.
  for (int i = 0; i < steps && conn_; ++i) {
    {
      Calling calling(this);
      xmpp_run_once(ctx_, 0);
    }
    AfterPump();
  }
}

void StropheLink::AfterPump() {
  if (!conn_) return;
  // Memory first, then parse errors, then the recorded ending; `kMemoryLimit >> 20` gives the 8 in
  // "8 MiB".
  if (budget_->live > kMemoryLimit) {
    Drop({kFailed, "the server sent more than " + std::to_string(kMemoryLimit >> 20) +
                       " MiB at once (an endless or too deeply nested stanza); connection "
                       "dropped"});
  } else if (parseError_) {
    Drop({kFailed, "the server sent XML that does not parse; connection dropped"});
  } else if (ending_) {
    // Copied, because Drop's Release resets `ending_`.
    const Ending ending = *ending_;
    Drop(ending);
  }
}

void StropheLink::CheckTimers(Clock::time_point now) {
  const auto seconds = [](std::chrono::seconds s) { return std::to_string(s.count()) + " s"; };
  switch (state_) {
    case State::Connecting:
      if (now >= deadline_)
        Drop({kServerTimedOut,
              "no answer from " + Where() + " within " + seconds(config_.timeout)});
      break;
    case State::Closing:
      if (now >= deadline_) Release();
      break;
    case State::Ready: {
      bool pinging = false;
      // Returns right after Drop, because Release clears `pending_` while the loop is still
      // walking it.
      for (const auto& [id, pending] : pending_) {
        if (now - pending.sent >= config_.timeout) {
          Drop({kServerTimedOut,
                "the server stopped answering (no answer within " + seconds(config_.timeout) +
                    ")"});
          return;
        }
        pinging = pinging || pending.request == Request::Ping;
      }
      // Every stanza received updates `lastHeard_`, so a ping goes to the domain only after
      // `pingInterval` of silence.
      if (!pinging && now - lastHeard_ >= config_.pingInterval)
        SendIq("get", Domain(), Element("ping", kNsPing), Request::Ping);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------- libstrophe's callbacks

void StropheLink::OnConnection(xmpp_conn_t*, xmpp_conn_event_t event, int,
                               xmpp_stream_error_t* streamError, void* self) {
  auto* link = static_cast<StropheLink*>(self);
  // Events fired while releasing are ignored.
  if (link->releasing_) return;
  try {
    // Any event but a connect is an ending; the first recorded cause is kept and acted on by
    // AfterPump.
    if (event == XMPP_CONN_CONNECT) {
      link->state_ = State::Ready;
      link->lastHeard_ = Clock::now();
      if (link->sink_) link->sink_->OnConnected();
    } else if (!link->ending_) {
      link->ending_ = link->Classify(streamError);
    }
  } catch (const std::exception& e) {
    link->note_(std::string("xmpp: ") + e.what());
  }
}

int StropheLink::OnStanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self) {
  auto* link = static_cast<StropheLink*>(self);
  // Returning 1 keeps the handler registered; without a sink stanzas are dropped unread.
  if (link->releasing_ || !link->sink_) return 1;
  link->lastHeard_ = Clock::now();
  try {
    const char* name = xmpp_stanza_get_name(stanza);
    if (Is(name, "iq")) {
      link->HandleIq(stanza);
    } else if (Is(name, "presence")) {
      if (std::optional<PresenceNews> presence = ReadPresence(stanza))
        link->sink_->OnPresence(std::move(*presence));
    } else if (Is(name, "message")) {
      // A message is read as a nickname event first, and only otherwise as a chat.
      if (auto nick = ReadNickEvent(stanza)) {
        link->sink_->OnNick(std::move(nick->first), std::move(nick->second));
      } else if (std::optional<ChatNews> chat = ReadChat(stanza)) {
        link->sink_->OnChat(std::move(*chat));
      }
    }
  } catch (const std::exception& e) {
    link->note_(std::string("xmpp: ") + e.what());
  }
  return 1;
}

void StropheLink::OnLog(void* self, xmpp_log_level_t level, const char* area,
                        const char* message) {
  auto* link = static_cast<StropheLink*>(self);
  if (!message) return;
  // Debug lines hold what went over the wire, the authentication included: the one that tells
  // of a parse error is looked at, and none is kept or printed.
  if (level == XMPP_LEVEL_DEBUG) {
    // Only a flag is set; AfterPump drops the connection after the step.
    if (std::strncmp(message, "parse error", 11) == 0) link->parseError_ = true;
    return;
  }
  if (level == XMPP_LEVEL_ERROR) {
    if (Is(area, "auth")) link->authFailed_ = true;
    // The last error, cut to 200 bytes, is what Classify reports as the sign-in failure.
    link->lastError_.assign(message, std::min<std::size_t>(std::strlen(message), 200));
  }
}

int StropheLink::OnSocket(xmpp_conn_t*, void* socket) {
  // The callback has no pointer of its own; every libstrophe call is made inside a Calling, which
  // is how the socket reaches the right link.
  if (t_calling) t_calling->fd_ = *static_cast<int*>(socket);
  return 0;
}

int StropheLink::OnCertificateFailure(const xmpp_tlscert_t*, const char* const error) {
  // The reason is kept for Classify.
  if (t_calling) t_calling->certificateError_ = error ? error : "no reason given";
  return 0;  // never go on with a certificate that did not verify
}

// ---------------------------------------------------------------- what the server asks

bool StropheLink::FromAccountOrServer(const char* from) const {
  // RFC 6121 section 2.1.6: pushes come from the account's bare JID, or from no one.
  if (!from) return true;
  std::optional<std::string> bare = BareJid(from);
  // "me@host" equal to the configured jid passes; "me@host/phone" does not, since a resource is
  // present.
  return bare && *bare == config_.jid && ResourceOf(from).empty();
}

void StropheLink::HandleIq(xmpp_stanza_t* iq) {
  const char* type = xmpp_stanza_get_type(iq);
  const char* id = xmpp_stanza_get_id(iq);
  const char* from = xmpp_stanza_get_from(iq);
  // An iq without an id can be neither matched nor answered.
  if (!id) return;
  if (Is(type, "result") || Is(type, "error")) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // An answer comes from whom the request went to (a stanza without "from" comes from the
    // server itself); anything else is someone guessing ids.
    if (from) {
      std::optional<std::string> bare = BareJid(from);
      const std::string& to = it->second.to.empty() ? config_.jid : it->second.to;
      // A request to "host" accepts an answer from "host" but not from "host/x" or anyone else;
      // the ignored answer leaves the request waiting, so a missing real answer still times out.
      if (!bare || *bare != to || !ResourceOf(from).empty()) return;
    }
    // Copied before the erase invalidates the iterator.
    const Pending pending = it->second;
    pending_.erase(it);
    HandleAnswer(iq, pending, Is(type, "result"));
    return;
  }
  const bool get = Is(type, "get"), set = Is(type, "set");
  if (!get && !set) return;
  // Pushes from anyone else fall through to the ping, disco and error answers below.
  if (set && FromAccountOrServer(from)) {
    if (xmpp_stanza_t* query = ChildElement(iq, "query", kNsRoster)) {
      // Only the first item of a push is read; the push is acknowledged even when it does not
      // read.
      if (std::optional<RosterItem> item = ReadRosterItem(ChildElement(query, "item")))
        sink_->OnRosterPush(std::move(*item));
      return Reply(iq, nullptr);
    }
    xmpp_stanza_t* block = ChildElement(iq, "block", kNsBlocking);
    xmpp_stanza_t* unblock = ChildElement(iq, "unblock", kNsBlocking);
    if (block || unblock) {
      sink_->OnBlockPush(ReadJidItems(block ? block : unblock), block != nullptr);
      return Reply(iq, nullptr);
    }
  }
  // Pings are answered whoever sends them.
  if (get && ChildElement(iq, "ping", kNsPing)) return Reply(iq, nullptr);
  if (xmpp_stanza_t* query = get ? ChildElement(iq, "query", kNsDiscoInfo) : nullptr) {
    Stanza info = Element("query", kNsDiscoInfo);
    // The requested node is echoed, so a query for "node#ver" gets an answer that names the same
    // node.
    if (const char* node = xmpp_stanza_get_attribute(query, "node"))
      xmpp_stanza_set_attribute(info.get(), "node", node);
    Stanza identity = Element("identity");
    xmpp_stanza_set_attribute(identity.get(), "category", "client");
    xmpp_stanza_set_attribute(identity.get(), "type", "pc");
    xmpp_stanza_set_attribute(identity.get(), "name", "msgrd");
    Add(info.get(), std::move(identity));
    for (const char* feature : kFeatures) {
      Stanza var = Element("feature");
      xmpp_stanza_set_attribute(var.get(), "var", feature);
      Add(info.get(), std::move(var));
    }
    return Reply(iq, std::move(info));
  }
  // RFC 6120 section 8.3.3.19: a request nobody here serves is answered with an error.
  Stanza error = Element("error");
  xmpp_stanza_set_type(error.get(), "cancel");
  Add(error.get(), Element("service-unavailable", XMPP_NS_STANZAS_IETF));
  Reply(iq, std::move(error));
}

void StropheLink::HandleAnswer(xmpp_stanza_t* iq, const Pending& pending, bool ok) {
  switch (pending.request) {
    case Request::Roster:
      // On an error the service still gets an empty roster, block list or nickname, so it does not
      // wait for one.
      if (!ok) note_("xmpp: the server gave no roster; the contact list is empty");
      sink_->OnRoster(ok ? ReadRoster(ChildElement(iq, "query", kNsRoster))
                         : std::vector<RosterItem>{});
      break;
    case Request::Features:
      // True only for a result that lists the blocking feature.
      sink_->OnServerFeatures(ok &&
                              HasFeature(ChildElement(iq, "query", kNsDiscoInfo), kNsBlocking));
      break;
    case Request::BlockList:
      sink_->OnBlockList(ok ? ReadJidItems(ChildElement(iq, "blocklist", kNsBlocking))
                            : std::vector<std::u16string>{});
      break;
    case Request::OwnNick:
      sink_->OnOwnNick(ok ? ReadOwnNick(iq) : std::nullopt);
      break;
    case Request::Publish:
      if (!ok) note_("xmpp: the server did not publish the nickname");
      break;
    case Request::Block:
      if (!ok) note_("xmpp: the server refused to change the block of " + pending.subject);
      break;
    // Erasing the request from `pending_` was all a ping answer needed.
    case Request::Ping:
      break;
  }
}

void StropheLink::Reply(xmpp_stanza_t* iq, Stanza payload) {
  // (libstrophe's own reply needs a "from", which the server's pushes do not have.)
  Stanza reply(xmpp_iq_new(ctx_, payload && Is(xmpp_stanza_get_name(payload.get()), "error")
                                     ? "error"
                                     : "result",
                           xmpp_stanza_get_id(iq)));
  // Sent back to the requester; with no "from" the reply has no "to" and goes to the server.
  if (const char* from = xmpp_stanza_get_from(iq)) xmpp_stanza_set_to(reply.get(), from);
  if (payload) Add(reply.get(), std::move(payload));
  Send(std::move(reply));
}

// ---------------------------------------------------------------- what msgrd asks

StropheLink::Stanza StropheLink::Element(const char* name, const char* ns) {
  Stanza element(xmpp_stanza_new(ctx_));
  xmpp_stanza_set_name(element.get(), name);
  if (ns) xmpp_stanza_set_ns(element.get(), ns);
  return element;
}

StropheLink::Stanza StropheLink::TextElement(const char* name, std::string_view text,
                                             const char* ns) {
  Stanza element = Element(name, ns);
  if (!text.empty()) {
    Stanza node(xmpp_stanza_new(ctx_));
    xmpp_stanza_set_text_with_size(node.get(), text.data(), text.size());
    Add(element.get(), std::move(node));
  }
  return element;
}

void StropheLink::Add(xmpp_stanza_t* parent, Stanza child) {
  // release() gives the child up and copy 0 adds it without copying, so the child is freed with
  // its parent.
  xmpp_stanza_add_child_ex(parent, child.release(), 0);
}

void StropheLink::Send(Stanza stanza) {
  // Does nothing without a connection; the stanza is released when `stanza` goes out of scope.
  if (conn_ && stanza) xmpp_send(conn_, stanza.get());
}

void StropheLink::SendIq(const char* type, const std::string& to, Stanza payload,
                         Request request, std::string subject) {
  // Outside Ready the request is dropped without a note, and no answer ever reaches the service.
  if (!conn_ || state_ != State::Ready) return;
  const std::string id = idPrefix_ + std::to_string(++nextId_);
  Stanza iq(xmpp_iq_new(ctx_, type, id.c_str()));
  if (!to.empty()) xmpp_stanza_set_to(iq.get(), to.c_str());
  Add(iq.get(), std::move(payload));
  // The recipient is kept so HandleIq can check who answers.
  pending_[id] = Pending{request, to, Clock::now(), std::move(subject)};
  Send(std::move(iq));
}

StropheLink::Stanza StropheLink::CapsElement() {
  Stanza caps = Element("c", kNsCaps);
  xmpp_stanza_set_attribute(caps.get(), "hash", "sha-1");
  xmpp_stanza_set_attribute(caps.get(), "node", kCapsNode);
  xmpp_stanza_set_attribute(caps.get(), "ver", capsVer_.c_str());
  return caps;
}

// An empty "to" sends the request to the account's own server.
void StropheLink::RequestRoster() {
  SendIq("get", "", Element("query", kNsRoster), Request::Roster);
}

void StropheLink::RequestServerFeatures() {
  SendIq("get", Domain(), Element("query", kNsDiscoInfo), Request::Features);
}

void StropheLink::RequestBlockList() {
  SendIq("get", "", Element("blocklist", kNsBlocking), Request::BlockList);
}

void StropheLink::RequestOwnNick() {
  Stanza pubsub = Element("pubsub", kNsPubsub);
  Stanza items = Element("items");
  xmpp_stanza_set_attribute(items.get(), "node", kNsNick);
  xmpp_stanza_set_attribute(items.get(), "max_items", "1");
  Add(pubsub.get(), std::move(items));
  // The items are asked of the own bare jid, limited to the newest one.
  SendIq("get", config_.jid, std::move(pubsub), Request::OwnNick);
}

void StropheLink::SendPresence(const OwnPresence& own) {
  if (!conn_ || state_ != State::Ready) return;
  Stanza presence(xmpp_presence_new(ctx_));
  if (!own.available) {
    xmpp_stanza_set_type(presence.get(), "unavailable");
  } else {
    for (const auto& [show, word] : kShowWords) {
      if (show == own.show) Add(presence.get(), TextElement("show", word));
    }
    // Status text goes out only with an available presence.
    if (!own.status.empty())
      Add(presence.get(), TextElement("status", text::ToUtf8(own.status)));
    // The caps element lets other clients find msgrd's features from the ver hash.
    Add(presence.get(), CapsElement());
  }
  Send(std::move(presence));
}

void StropheLink::PublishNick(std::u16string_view nick) {
  Stanza pubsub = Element("pubsub", kNsPubsub);
  Stanza publish = Element("publish");
  xmpp_stanza_set_attribute(publish.get(), "node", kNsNick);
  Stanza item = Element("item");
  // With the fixed item id "current", each publication replaces the last.
  xmpp_stanza_set_attribute(item.get(), "id", "current");
  Add(item.get(), TextElement("nick", text::ToUtf8(nick), kNsNick));
  Add(publish.get(), std::move(item));
  Add(pubsub.get(), std::move(publish));
  SendIq("set", "", std::move(pubsub), Request::Publish);
}

void StropheLink::SendChatState(std::u16string_view id, ChatState state) {
  if (!conn_ || state_ != State::Ready) return;
  const std::string to = text::ToUtf8(id);
  // `id` is the contact's jid, and the message has no body.
  Stanza message(xmpp_message_new(ctx_, "chat", to.c_str(), nullptr));
  for (const auto& [s, word] : kChatStateWords) {
    if (s == state) Add(message.get(), Element(word, kNsChatStates));
  }
  // A chat state alone is not worth keeping for later (XEP-0334).
  Add(message.get(), Element("no-store", kNsHints));
  Send(std::move(message));
}

void StropheLink::SetBlocked(std::u16string_view id, bool blocked) {
  const std::string who = text::ToUtf8(id);
  Stanza element = Element(blocked ? "block" : "unblock", kNsBlocking);
  Stanza item = Element("item");
  xmpp_stanza_set_attribute(item.get(), "jid", who.c_str());
  Add(element.get(), std::move(item));
  // The jid is kept as the subject so a refusal can name it.
  SendIq("set", "", std::move(element), Request::Block, who);
}

}  // namespace telvinor::msgrd::xmpp
