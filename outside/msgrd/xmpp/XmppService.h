#pragma once
// The messenger service of `msgrd --xmpp`: one XMPP account stands in for the messenger's
// network. It is the second driver of msgrd's world beside the scripted one
// (ScriptedService.h): the objects' requests become XMPP requests through an XmppLink, and the
// server's news (roster, presence, nicknames, chats, the block list) become changes of the
// World, which sends the messenger's events for them. It holds no socket and no clock: the link
// does the talking and the waiting.
//
// The mapping:
//   roster items            the contact list (list kind 0); roster groups are messenger groups,
//                           a name with "-" unchanged (the bridge nests it); items whose
//                           subscription is "from" or "both" are the reverse list (kind 3)
//   presence                status codes: available or chat 2, away 34, extended away 18,
//                           do not disturb 10, unavailable 1 (the most important resource:
//                           highest priority, then the latest news)
//   presence status text    the extended status: " {text}" at the end of the friendly name
//   roster name, else the published nickname (XEP-0172), else the JID: the friendly name
//   own status code / name  own presence (kOwnStatuses) / published nickname and status text
//   sign-in, sign-out       connect (with back-off after failures) and disconnect
//   a chat message          a conversation request from someone without an open conversation
//   offline or "gone"       the leave event of each conversation the person is in
//   StartIM                 a conversation, and an "active" chat state sent to the contact
//   blocking                the server's block list (XEP-0191) where it offers one
//   mail                    none: the unread count stays 0

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "MessengerService.h"
#include "World.h"
#include "XmppLink.h"
#include "XmppNews.h"

namespace telvinor::msgrd::xmpp {

// Result codes the sign-in event carries for XMPP failures (HRESULTs of the errors they are).
inline constexpr std::int32_t kSignInRefused = kUnknownAccount;  // wrong account or password
inline constexpr std::int32_t kServerUnreachable =
    static_cast<std::int32_t>(0x8007274Du);  // connection refused or no route
inline constexpr std::int32_t kServerTimedOut =
    static_cast<std::int32_t>(0x8007274Cu);  // no answer in time
inline constexpr std::int32_t kCertificateUntrusted =
    static_cast<std::int32_t>(0x800B0109u);  // the server's certificate did not verify
inline constexpr std::int32_t kNotImplemented = static_cast<std::int32_t>(0x80004001u);

// Open conversations at most; requests beyond are ignored (a flood of strangers).
inline constexpr std::size_t kMaxConversations = 1000;
// Resources of one person at most; presences of further resources are ignored.
inline constexpr std::size_t kMaxResources = 64;

class XmppService final : public MessengerService, public XmppNewsSink {
 public:
  using Note = std::function<void(const std::string& line)>;

  // `account`: the bare JID that signs in. `note` gets a line for each session change and
  // each chat message.
  XmppService(World& world, XmppLink& link, std::u16string account, Note note);

  // How long a sign-in waits after `failures` failed sign-ins or lost connections in a row:
  // none after none, then 1 s, doubling up to a minute.
  [[nodiscard]] static std::chrono::milliseconds Backoff(int failures);

  // ---- MessengerService: the objects' requests
  void SignIn(std::u16string_view name) override;
  void SignOut() override;
  void SetMyStatus(std::int32_t code) override;
  void SetMyFriendlyName(std::u16string_view name) override;
  void SetBlocked(std::u16string_view id, bool blocked) override;
  std::int32_t OpenConversation(std::u16string_view id) override;
  void AddToConversation(std::int32_t conversation, std::u16string_view id) override;
  void SendMail(std::u16string_view address) override;
  void OpenInbox() override;

  // ---- XmppNewsSink: the server's news
  void OnConnected() override;
  void OnEnded(const Ending& ending) override;
  void OnRoster(std::vector<RosterItem> items) override;
  void OnRosterPush(RosterItem item) override;
  void OnServerFeatures(bool blocking) override;
  void OnBlockList(std::vector<std::u16string> ids) override;
  void OnBlockPush(std::vector<std::u16string> ids, bool blocked) override;
  void OnOwnNick(std::optional<std::u16string> nick) override;
  void OnPresence(PresenceNews presence) override;
  void OnNick(std::u16string id, std::u16string nick) override;
  void OnChat(ChatNews chat) override;

 private:
  enum class Phase : std::uint8_t {
    Offline,
    Connecting,  // asked the link to connect
    SettingUp,   // connected; the roster, the server's features and the own nickname asked
    Online,
  };
  struct Resource {
    Show show = Show::Available;
    std::u16string status;
    std::int32_t priority = 0;
    std::uint64_t order = 0;  // when its latest presence came
  };
  struct Person {
    bool onRoster = false;
    bool reverse = false;
    std::u16string rosterName, nick;
    std::vector<std::u16string> groups;
    std::map<std::u16string, Resource> resources;
  };

  void RequireOnline() const;
  [[nodiscard]] std::u16string CheckedId(std::u16string_view id) const;
  void ApplyRosterItem(const RosterItem& item);
  void RemoveFromRoster(const std::u16string& id, Person& person);
  void JoinGroup(const std::u16string& group, const std::u16string& id);
  void LeaveGroup(const std::u16string& group, const std::u16string& id);
  // Tells the world the person's friendly name and status as they now are.
  void Refresh(const std::u16string& id, Person& person);
  void SetBlockedInWorld(const std::u16string& id, bool blocked);
  void LeaveConversations(const std::u16string& id);
  void ForgetIfUnused(const std::u16string& id);
  void SetUpDone();
  // Back to signed out: every person offline, no conversations. Sends nothing: the world has
  // no session by then.
  void Reset();
  void SendOwnPresence();
  // Something that changes the world failed; msgrd goes on with the rest.
  void Guard(const std::function<void()>& change);

  World& world_;
  XmppLink& link_;
  std::u16string account_;
  Note note_;

  Phase phase_ = Phase::Offline;
  int failures_ = 0;
  int setUpPending_ = 0;
  std::optional<std::u16string> ownNick_;
  bool blockingOffered_ = false;
  std::set<std::u16string> blocked_;

  std::unordered_map<std::u16string, Person> people_;
  std::map<std::u16string, std::size_t> groupSizes_;
  std::uint64_t presenceOrder_ = 0;
  std::map<std::int32_t, std::vector<std::u16string>> conversations_;

  std::int32_t ownCode_ = kStatusOnline;
  std::u16string ownStatusText_;
  std::optional<OwnPresence> lastPresence_;
};

}  // namespace telvinor::msgrd::xmpp
