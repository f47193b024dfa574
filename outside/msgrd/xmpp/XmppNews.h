#pragma once
// What an XMPP connection tells msgrd, read out of the server's stanzas (StanzaReader) into
// plain values, and where it goes: an XmppNewsSink (the XMPP service, XmppService.h). Every
// text here is already checked: ids are bare JIDs (Jid.h), names and status texts are single
// lines of bounded length.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telvinor::msgrd::xmpp {

// RFC 6121 section 2.1.2.5: who sees whose presence.
enum class Subscription : std::uint8_t { None, To, From, Both, Remove };

struct RosterItem {
  std::u16string id;
  std::u16string name;  // the roster's name for the contact; empty when it has none
  Subscription subscription = Subscription::None;
  std::vector<std::u16string> groups;
};

// RFC 6121 section 4.7.2.1: the <show/> of an available presence.
enum class Show : std::uint8_t { Available, Chat, Away, ExtendedAway, DoNotDisturb };

struct PresenceNews {
  enum class Kind : std::uint8_t { Available, Unavailable, Error };
  std::u16string id;
  std::u16string resource;
  Kind kind = Kind::Available;
  Show show = Show::Available;
  std::u16string status;  // the <status/> text, "" without one
  std::int32_t priority = 0;
};

// XEP-0085 chat states.
enum class ChatState : std::uint8_t { None, Active, Composing, Paused, Inactive, Gone };

struct ChatNews {
  std::u16string id;
  std::u16string body;  // "" for a message with only a chat state
  ChatState state = ChatState::None;
};

// Why a connection ended or a sign-in failed, with the result code the messenger's sign-in
// event carries for it.
struct Ending {
  std::int32_t code = 0;
  std::string reason;
};

class XmppNewsSink {
 public:
  virtual ~XmppNewsSink() = default;

  // The stream is open and authenticated (RFC 6120 section 7): the session can be set up.
  virtual void OnConnected() = 0;
  // The connection ended, or could not be made.
  virtual void OnEnded(const Ending& ending) = 0;

  // Answers to the requests of XmppLink, and the server's pushes.
  virtual void OnRoster(std::vector<RosterItem> items) = 0;
  virtual void OnRosterPush(RosterItem item) = 0;
  virtual void OnServerFeatures(bool blocking) = 0;
  virtual void OnBlockList(std::vector<std::u16string> ids) = 0;
  // Blocked or unblocked; an unblocking with no ids unblocks everyone (XEP-0191 section 3.4).
  virtual void OnBlockPush(std::vector<std::u16string> ids, bool blocked) = 0;
  // The account's own published nickname; nothing when it has none.
  virtual void OnOwnNick(std::optional<std::u16string> nick) = 0;

  virtual void OnPresence(PresenceNews presence) = 0;
  // Someone's published nickname (XEP-0172), "" when withdrawn.
  virtual void OnNick(std::u16string id, std::u16string nick) = 0;
  virtual void OnChat(ChatNews chat) = 0;
};

}  // namespace telvinor::msgrd::xmpp
