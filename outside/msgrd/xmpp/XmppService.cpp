/*
 * Connects one XMPP account, through an XmppLink, to the messenger model in world_. Requests from
 * the messenger side (sign in, status, names, blocking, conversations) go out through link_. The
 * server's answers come back through the XmppNewsSink methods and are mirrored into world_. A
 * phase_ field gates every callback. Connecting waits for OnConnected. SettingUp counts the
 * outstanding setup answers in setUpPending_, and SetUpDone moves to Online when the last arrives.
 * people_, groupSizes_, blocked_ and conversations_ track what was last told to world_, so each
 * change reaches it only as a difference.
 */
#include "XmppService.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Jid.h"
#include "text/Utf8.h"

namespace telvinor::msgrd::xmpp {
namespace {

// A contact's presence as a status code.
struct ShowCode {
  Show show;
  std::int32_t code;
};
// Maps the show of a contact's best resource to the status code Refresh gives world_. Chat shares
// a code with Available.
constexpr std::array kShowCodes{
    ShowCode{Show::Available, 2}, ShowCode{Show::Chat, 2},          ShowCode{Show::Away, 34},
    ShowCode{Show::ExtendedAway, 18}, ShowCode{Show::DoNotDisturb, 10},
};

// The own status codes the user can choose, as the presence published for each. XMPP has
// fewer kinds than the messenger: be right back and out to lunch are away and extended away,
// on the phone is do not disturb, and hidden is an unavailable presence on a live connection.
struct OwnStatus {
  std::int32_t code;
  bool available;
  Show show;
};
// Code 6 is the only entry that publishes an unavailable presence; every other code stays
// available with the show shown.
constexpr std::array kOwnStatuses{
    OwnStatus{2, true, Show::Available},     OwnStatus{10, true, Show::DoNotDisturb},
    OwnStatus{14, true, Show::Away},         OwnStatus{18, true, Show::ExtendedAway},
    OwnStatus{34, true, Show::Away},         OwnStatus{50, true, Show::DoNotDisturb},
    OwnStatus{66, true, Show::ExtendedAway}, OwnStatus{6, false, Show::Available},
};

std::u16string Trimmed(std::u16string_view text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

// A friendly name as the bridge reads it: "Name {status}" is the name and an extended status.
std::pair<std::u16string, std::u16string> SplitFriendlyName(std::u16string_view name) {
  // rfind takes the last '{', so "A {b} {c}" splits into "A {b}" and "c". "Ann {lunch}" gives
  // "Ann" and "lunch", and a name not ending in '}' is all name.
  const std::size_t open = name.rfind(u'{');
  if (name.empty() || name.back() != u'}' || open == std::u16string_view::npos)
    return {Trimmed(name), u""};
  return {Trimmed(name.substr(0, open)),
          std::u16string(name.substr(open + 1, name.size() - open - 2))};
}

// A status text inside the braces of a friendly name: braces of its own would move where the
// bridge finds the extended status, so they become parentheses.
std::u16string InBraces(std::u16string text) {
  // "a{b}" becomes " {a(b)}": only the outer braces are left for SplitFriendlyName to find.
  std::replace(text.begin(), text.end(), u'{', u'(');
  std::replace(text.begin(), text.end(), u'}', u')');
  return u" {" + text + u"}";
}

bool SamePresence(const OwnPresence& a, const OwnPresence& b) {
  return a.available == b.available && a.show == b.show && a.status == b.status;
}

}  // namespace

// The account is selected in world_ at once, before any sign-in, so world_ knows which account the
// later calls are for.
XmppService::XmppService(World& world, XmppLink& link, std::u16string account, Note note)
    : world_(world), link_(link), account_(std::move(account)), note_(std::move(note)) {
  world_.SelectAccount(account_);
}

// Doubles from one second: 1 failure waits 1000 ms, 3 wait 4000 ms, 6 wait 32000 ms. From 7
// failures on, 64000 ms is capped to 60000 ms, and more than 7 returns the cap without shifting.
std::chrono::milliseconds XmppService::Backoff(int failures) {
  constexpr std::chrono::milliseconds kFirst{1000}, kLongest{60000};
  if (failures <= 0) return std::chrono::milliseconds(0);
  if (failures > 7) return kLongest;
  return std::min(kLongest, kFirst * (1 << (failures - 1)));
}

// A WorldError from one change is noted and swallowed, so the roster, group or presence update
// around it carries on.
void XmppService::Guard(const std::function<void()>& change) {
  try {
    change();
  } catch (const WorldError& e) {
    note_(std::string("xmpp: left out: ") + e.what());
  }
}

void XmppService::RequireOnline() const {
  if (phase_ != Phase::Online) throw WorldError(kNotSignedIn, "nobody is signed in");
}

std::u16string XmppService::CheckedId(std::u16string_view id) const {
  // The id is checked as UTF-8 and returned in its bare form, so callers compare and store ids in
  // one form.
  std::optional<std::string> bare = BareJid(text::ToUtf8(id));
  if (!bare) throw WorldError(kInvalidArgument, "not an XMPP address: \"" + text::ToUtf8(id) + "\"");
  return text::FromUtf8(*bare);
}

// ---------------------------------------------------------------- the objects' requests

void XmppService::SignIn(std::u16string_view name) {
  // An empty name means the configured account. Any other name must reduce to the same bare JID or
  // sign-in is refused.
  if (!name.empty() && CheckedId(name) != account_)
    throw WorldError(kSignInRefused, "this msgrd signs in as " + text::ToUtf8(account_) + " only");
  world_.BeginSignIn(account_);
  phase_ = Phase::Connecting;
  // After failures the connection waits for Backoff(failures_); failures_ is reset only when a
  // sign-in completes in SetUpDone.
  link_.Connect(Backoff(failures_));
}

void XmppService::SignOut() {
  if (phase_ == Phase::Offline) throw WorldError(kNotSignedIn, "nobody is signed in");
  // Disconnect promises no OnEnded, and phase_ becomes Offline in any case, so a late OnEnded
  // returns early.
  link_.Disconnect();
  phase_ = Phase::Offline;
  world_.SignOut();
  // Reset runs after world_.SignOut, so roster contacts are kept but shown offline and everyone
  // else is dropped.
  Reset();
  note_("xmpp: signed out");
}

void XmppService::SetMyStatus(std::int32_t code) {
  RequireOnline();
  // Only codes in kOwnStatuses are accepted, so ownCode_ always names a presence SendOwnPresence
  // can publish from this path.
  const auto it = std::find_if(kOwnStatuses.begin(), kOwnStatuses.end(),
                               [&](const OwnStatus& s) { return s.code == code; });
  if (it == kOwnStatuses.end())
    throw WorldError(kInvalidArgument, "no XMPP presence for status " + std::to_string(code));
  ownCode_ = code;
  SendOwnPresence();
  world_.SetMyStatus(code);
}

void XmppService::SetMyFriendlyName(std::u16string_view name) {
  RequireOnline();
  auto [plain, status] = SplitFriendlyName(name);
  // The nickname is published only when its plain part changed, and the presence is resent only
  // when the braces part changed.
  if (plain != ownNick_.value_or(u"")) {
    link_.PublishNick(plain);
    ownNick_ = plain;
  }
  if (status != ownStatusText_) {
    ownStatusText_ = std::move(status);
    SendOwnPresence();
  }
  world_.SetMyFriendlyName(std::u16string(name));
}

void XmppService::SetBlocked(std::u16string_view id, bool blocked) {
  RequireOnline();
  const std::u16string who = CheckedId(id);
  // The block or unblock shows up in world_ only when the server's push arrives in OnBlockPush.
  if (!blockingOffered_)
    throw WorldError(kNotImplemented, "the XMPP server offers no block list");
  link_.SetBlocked(who, blocked);
}

std::int32_t XmppService::OpenConversation(std::u16string_view id) {
  RequireOnline();
  const std::u16string who = CheckedId(id);
  // Refused at kMaxConversations before world_ opens anything, so no conversation is left half
  // made.
  if (conversations_.size() >= kMaxConversations)
    throw WorldError(kFailed, "too many open conversations");
  const std::int32_t number = world_.OpenConversation(who);
  conversations_[number].push_back(who);
  // try_emplace makes the partner a person without touching an existing entry, so OnPresence
  // follows a non-contact in a conversation.
  people_.try_emplace(who);
  link_.SendChatState(who, ChatState::Active);
  return number;
}

void XmppService::AddToConversation(std::int32_t conversation, std::u16string_view id) {
  RequireOnline();
  const std::u16string who = CheckedId(id);
  world_.AddToConversation(conversation, who);
  std::vector<std::u16string>& members = conversations_[conversation];
  // A member already present is not added twice, though the Active state is sent again.
  if (std::find(members.begin(), members.end(), who) == members.end()) members.push_back(who);
  people_.try_emplace(who);
  // XMPP chats are between two: each further member gets a chat of their own.
  link_.SendChatState(who, ChatState::Active);
}

void XmppService::SendMail(std::u16string_view address) {
  // Mail and inbox have no XMPP counterpart; the request is only recorded in world_.
  world_.NoteRequest(u"send-mail " + std::u16string(address));
}

void XmppService::OpenInbox() {
  world_.NoteRequest(u"open-inbox");
}

// ---------------------------------------------------------------- signing in and out

void XmppService::OnConnected() {
  // OnConnected for a connection that was dropped or signed out meanwhile is ignored.
  if (phase_ != Phase::Connecting) return;
  phase_ = Phase::SettingUp;
  // Three answers are awaited: roster, server features and own nickname. OnServerFeatures adds a
  // fourth, the block list, when blocking is offered.
  setUpPending_ = 3;
  // Cleared before the requests, since OnOwnNick and OnServerFeatures refill them from this
  // session's answers.
  ownNick_.reset();
  blockingOffered_ = false;
  link_.RequestRoster();
  link_.RequestServerFeatures();
  link_.RequestOwnNick();
}

void XmppService::SetUpDone() {
  // Each setup answer calls here; only the one that brings setUpPending_ to zero finishes the
  // sign-in.
  if (phase_ != Phase::SettingUp || --setUpPending_ > 0) return;
  // With no published nickname, the account's address is used as the user's name.
  world_.SelectAccount(account_, ownNick_.value_or(account_));
  world_.CompleteSignIn(0);
  phase_ = Phase::Online;
  failures_ = 0;
  ownCode_ = kStatusOnline;
  ownStatusText_.clear();
  // Clearing the last presence makes the next SendOwnPresence publish even when it matches the one
  // from before the reconnect.
  lastPresence_.reset();
  SendOwnPresence();
  std::size_t contacts = 0;
  for (const auto& [id, person] : people_) contacts += person.onRoster ? 1 : 0;
  note_("xmpp: signed in as " + text::ToUtf8(account_) + " (" + std::to_string(contacts) +
        (contacts == 1 ? " contact" : " contacts") +
        (blockingOffered_ ? ", with a block list)" : ")"));
}

void XmppService::OnEnded(const Ending& ending) {
  // phase_ is Offline before anything else runs, so a repeated OnEnded or one after SignOut
  // returns early.
  const Phase was = std::exchange(phase_, Phase::Offline);
  if (was == Phase::Offline) return;
  ++failures_;
  if (was == Phase::Online) {
    world_.SignOut();
    Reset();
    note_("xmpp: signed out: " + ending.reason);
  } else {
    Reset();
    // An ending without a code still fails the sign-in, with kFailed.
    world_.CompleteSignIn(ending.code != 0 ? ending.code : kFailed);
    note_("xmpp: sign-in failed: " + ending.reason);
  }
}

void XmppService::Reset() {
  conversations_.clear();
  // People outside the roster came in only through conversations, which are all gone, so they are
  // erased. Roster contacts lose their resources and are refreshed to offline.
  for (auto it = people_.begin(); it != people_.end();) {
    if (!it->second.onRoster) {
      it = people_.erase(it);
      continue;
    }
    it->second.resources.clear();
    Refresh(it->first, it->second);
    ++it;
  }
}

void XmppService::SendOwnPresence() {
  const auto it = std::find_if(kOwnStatuses.begin(), kOwnStatuses.end(),
                               [&](const OwnStatus& s) { return s.code == ownCode_; });
  OwnPresence presence;
  // An ownCode_ not in the table, such as one from before SetMyStatus was called, publishes a
  // plain available presence.
  presence.available = it == kOwnStatuses.end() || it->available;
  presence.show = it == kOwnStatuses.end() ? Show::Available : it->show;
  presence.status = ownStatusText_;
  // An unchanged presence is not sent again, so name changes that keep the same status text send
  // nothing.
  if (lastPresence_ && SamePresence(*lastPresence_, presence)) return;
  lastPresence_ = presence;
  link_.SendPresence(presence);
}

// ---------------------------------------------------------------- the roster

void XmppService::OnRoster(std::vector<RosterItem> items) {
  if (phase_ != Phase::SettingUp) return;
  // The roster replaces what the last session left: whoever is not on it any more leaves.
  std::set<std::u16string> listed;
  // Roster ids missing from the new roster are removed through synthetic Remove items before the
  // new items are applied.
  for (const RosterItem& item : items) listed.insert(item.id);
  std::vector<std::u16string> gone;
  for (const auto& [id, person] : people_) {
    if (person.onRoster && !listed.count(id)) gone.push_back(id);
  }
  for (const std::u16string& id : gone) ApplyRosterItem({id, u"", Subscription::Remove, {}});
  for (const RosterItem& item : items) ApplyRosterItem(item);
  SetUpDone();
}

void XmppService::OnRosterPush(RosterItem item) {
  // Pushes during setup are dropped; the full roster answer covers that time.
  if (phase_ == Phase::Online) ApplyRosterItem(item);
}

void XmppService::ApplyRosterItem(const RosterItem& item) {
  if (item.id == account_) return;  // the account on its own roster is the user, not a contact
  if (item.subscription == Subscription::Remove) {
    auto it = people_.find(item.id);
    // A Remove for someone only in a conversation does nothing, since they were never added to
    // world_ as a contact.
    if (it != people_.end() && it->second.onRoster) RemoveFromRoster(item.id, it->second);
    return;
  }
  Person& person = people_[item.id];
  if (!person.onRoster) {
    Guard([&] { world_.AddContact(item.id); });
    person.onRoster = true;
  }
  // Empty and repeated group names are dropped. With old groups {A, B} and new {B, C}, A is left
  // and C is joined, and B is untouched.
  std::vector<std::u16string> groups;
  for (const std::u16string& group : item.groups) {
    if (!group.empty() && std::find(groups.begin(), groups.end(), group) == groups.end())
      groups.push_back(group);
  }
  for (const std::u16string& group : person.groups) {
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) LeaveGroup(group, item.id);
  }
  for (const std::u16string& group : groups) {
    if (std::find(person.groups.begin(), person.groups.end(), group) == person.groups.end())
      JoinGroup(group, item.id);
  }
  person.groups = std::move(groups);
  // Subscription From or Both means the contact sees the user's presence, which world_ keeps as
  // the reverse list.
  const bool reverse =
      item.subscription == Subscription::From || item.subscription == Subscription::Both;
  if (reverse != person.reverse) {
    Guard([&] { reverse ? world_.AddReverse(item.id) : world_.RemoveReverse(item.id); });
    person.reverse = reverse;
  }
  person.rosterName = item.name;
  Refresh(item.id, person);
}

void XmppService::RemoveFromRoster(const std::u16string& id, Person& person) {
  // Group counts are lowered by hand because world_ already took the contact out of its groups; a
  // group whose count reaches zero is removed.
  Guard([&] { world_.RemoveContact(id); });  // takes the contact out of its groups too
  for (const std::u16string& group : person.groups) {
    if (--groupSizes_[group] == 0) {
      groupSizes_.erase(group);
      Guard([&] { world_.RemoveGroup(group); });
    }
  }
  if (person.reverse) Guard([&] { world_.RemoveReverse(id); });
  // The person is emptied and refreshed to offline before ForgetIfUnused, which keeps the entry if
  // a conversation still names it.
  person = Person{};
  Refresh(id, person);
  ForgetIfUnused(id);
}

void XmppService::JoinGroup(const std::u16string& group, const std::u16string& id) {
  // A roster group exists while someone is in it.
  if (groupSizes_[group]++ == 0) Guard([&] { world_.AddGroup(group); });
  Guard([&] { world_.AddToGroup(group, id); });
}

void XmppService::LeaveGroup(const std::u16string& group, const std::u16string& id) {
  Guard([&] { world_.RemoveFromGroup(group, id); });
  if (--groupSizes_[group] == 0) {
    groupSizes_.erase(group);
    Guard([&] { world_.RemoveGroup(group); });
  }
}

void XmppService::ForgetIfUnused(const std::u16string& id) {
  auto it = people_.find(id);
  if (it == people_.end() || it->second.onRoster) return;
  // Someone off the roster stays in people_ while any conversation lists them, so their presence
  // is still followed.
  for (const auto& [number, members] : conversations_) {
    if (std::find(members.begin(), members.end(), id) != members.end()) return;
  }
  people_.erase(it);
}

// ---------------------------------------------------------------- presence and names

void XmppService::Refresh(const std::u16string& id, Person& person) {
  const Resource* best = nullptr;
  // The best resource has the highest priority, and on a tie the one updated last: priorities 5
  // and 5 with orders 3 and 7 pick order 7.
  for (const auto& [name, resource] : person.resources) {
    if (!best || resource.priority > best->priority ||
        (resource.priority == best->priority && resource.order > best->order))
      best = &resource;
  }
  // No resources at all means offline.
  std::int32_t code = kStatusOffline;
  if (best) {
    for (const ShowCode& s : kShowCodes) {
      if (s.show == best->show) code = s.code;
    }
  }
  // The roster name wins over the published nickname, and the bare id is the last fallback.
  std::u16string name = !person.rosterName.empty() ? person.rosterName
                        : !person.nick.empty()     ? person.nick
                                                   : id;
  if (best && !best->status.empty()) name += InBraces(best->status);
  // Both values are compared with what world_ holds, so an unchanged name or code makes no call.
  const bool nameChanged = name != world_.FriendlyNameOf(id);
  const bool codeChanged = code != world_.StatusOf(id);
  auto setName = [&] {
    if (nameChanged) Guard([&] { world_.SetFriendlyName(id, name); });
  };
  auto setCode = [&] {
    if (codeChanged) Guard([&] { world_.SetStatus(id, code); });
  };
  // The bridge reads a status from the name's braces before the code: a contact going offline
  // changes its code first, any other change its name first, so one change gives one event.
  if (code == kStatusOffline) {
    setCode();
    setName();
  } else {
    setName();
    setCode();
  }
}

void XmppService::OnPresence(PresenceNews presence) {
  if (phase_ != Phase::Online) return;
  auto it = people_.find(presence.id);
  // Presence is followed only for people in people_: roster contacts and conversation partners.
  if (it == people_.end()) return;  // neither a contact nor in a conversation
  Person& person = it->second;
  switch (presence.kind) {
    case PresenceNews::Kind::Available: {
      auto found = person.resources.find(presence.resource);
      // A new resource past kMaxResources is dropped, but an existing one is still updated.
      if (found == person.resources.end() && person.resources.size() >= kMaxResources) return;
      person.resources[presence.resource] = Resource{presence.show, std::move(presence.status),
                                                     presence.priority, ++presenceOrder_};
      break;
    }
    case PresenceNews::Kind::Unavailable:
      // An unavailable presence without a resource ends every resource of that person.
      if (presence.resource.empty()) {
        person.resources.clear();
      } else {
        person.resources.erase(presence.resource);
      }
      break;
    case PresenceNews::Kind::Error:
      person.resources.clear();
      break;
  }
  Refresh(presence.id, person);
  // A person with no resource left is taken out of every conversation, which may also forget them.
  if (person.resources.empty()) LeaveConversations(presence.id);
}

void XmppService::OnNick(std::u16string id, std::u16string nick) {
  if (phase_ != Phase::Online) return;
  if (id == account_) {
    // Another client of the account renamed the user.
    if (nick == ownNick_.value_or(u"")) return;
    ownNick_ = nick;
    world_.SetMyFriendlyName((nick.empty() ? account_ : nick) +
                             (ownStatusText_.empty() ? u"" : InBraces(ownStatusText_)));
    return;
  }
  auto it = people_.find(id);
  if (it == people_.end() || !it->second.onRoster) return;
  it->second.nick = std::move(nick);
  Refresh(id, it->second);
}

// ---------------------------------------------------------------- the block list

void XmppService::OnServerFeatures(bool blocking) {
  if (phase_ != Phase::SettingUp) return;
  blockingOffered_ = blocking;
  if (blocking) {
    // The block list becomes one more awaited setup answer, requested only when the server offers
    // blocking.
    ++setUpPending_;
    link_.RequestBlockList();
  }
  SetUpDone();
}

void XmppService::OnBlockList(std::vector<std::u16string> ids) {
  if (phase_ != Phase::SettingUp) return;
  const std::set<std::u16string> listed(ids.begin(), ids.end());
  // Iterates over a copy because SetBlockedInWorld erases from blocked_. Ids blocked last session
  // but missing now are unblocked, and every listed id is set blocked.
  for (const std::u16string& id : std::set<std::u16string>(blocked_)) {
    if (!listed.count(id)) SetBlockedInWorld(id, false);
  }
  for (const std::u16string& id : listed) SetBlockedInWorld(id, true);
  SetUpDone();
}

void XmppService::OnBlockPush(std::vector<std::u16string> ids, bool blocked) {
  if (phase_ != Phase::Online || !blockingOffered_) return;
  // An unblock push with no ids means everyone, so it is expanded to all ids currently in
  // blocked_.
  if (ids.empty() && !blocked) ids.assign(blocked_.begin(), blocked_.end());
  for (const std::u16string& id : ids) SetBlockedInWorld(id, blocked);
}

void XmppService::SetBlockedInWorld(const std::u16string& id, bool blocked) {
  // The account itself is never marked blocked.
  if (id == account_) return;
  if (blocked) {
    blocked_.insert(id);
  } else {
    blocked_.erase(id);
  }
  // world_ is pointed at this account before each change to its block list.
  world_.SelectAccount(account_);
  Guard([&] { world_.SetBlocked(id, blocked); });
}

// ---------------------------------------------------------------- the own nickname

void XmppService::OnOwnNick(std::optional<std::u16string> nick) {
  if (phase_ != Phase::SettingUp) return;
  // A missing or empty nickname leaves ownNick_ empty, so SetUpDone falls back to the account
  // address.
  if (nick && !nick->empty()) ownNick_ = std::move(nick);
  SetUpDone();
}

// ---------------------------------------------------------------- conversations

void XmppService::OnChat(ChatNews chat) {
  // Chats from the account's other clients and from blocked ids are ignored.
  if (phase_ != Phase::Online || chat.id == account_ || blocked_.count(chat.id)) return;
  // A Gone state ends the sender's conversations before any body is handled, so a body in the same
  // message opens a new one.
  if (chat.state == ChatState::Gone) LeaveConversations(chat.id);
  if (chat.body.empty()) return;
  std::optional<std::int32_t> number;
  for (const auto& [n, members] : conversations_) {
    if (std::find(members.begin(), members.end(), chat.id) != members.end()) number = n;
  }
  if (!number) {
    if (conversations_.size() >= kMaxConversations) {
      note_("xmpp: too many open conversations; a chat from " + text::ToUtf8(chat.id) +
            " is ignored");
      return;
    }
    // If world_ refuses the conversation, Guard notes it, number stays empty and nothing else is
    // recorded or noted.
    Guard([&] {
      number = world_.RequestConversation(chat.id);
      conversations_[*number].push_back(chat.id);
      people_.try_emplace(chat.id);
    });
  }
  if (number)
    note_("xmpp: chat from " + text::ToUtf8(chat.id) + " (conversation " +
          std::to_string(*number) + "): " + text::ToUtf8(chat.body));
}

void XmppService::LeaveConversations(const std::u16string& id) {
  for (auto it = conversations_.begin(); it != conversations_.end();) {
    std::vector<std::u16string>& members = it->second;
    auto member = std::find(members.begin(), members.end(), id);
    if (member == members.end()) {
      ++it;
      continue;
    }
    members.erase(member);
    Guard([&] { world_.LeaveConversation(id, it->first); });
    // A conversation left with no member is erased; otherwise the loop moves on to the next one.
    it = members.empty() ? conversations_.erase(it) : std::next(it);
  }
  // Called once after all conversations, so someone off the roster is erased only when no
  // conversation still lists them.
  ForgetIfUnused(id);
}

}  // namespace telvinor::msgrd::xmpp
