#include "World.h"

#include <algorithm>
#include <utility>

#include "CommandLine.h"
#include "text/Utf8.h"

namespace telvinor::msgrd {
namespace {

const std::u16string kOk = u"0";

std::u16string Flag(bool value) {
  return value ? u"1" : u"0";
}

bool Contains(const std::vector<std::u16string>& list, std::u16string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

void Erase(std::vector<std::u16string>& list, std::u16string_view id) {
  list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

[[noreturn]] void Refuse(std::int32_t code, std::string_view what, std::u16string_view name = {}) {
  std::string message(what);
  if (!name.empty()) message += " \"" + text::ToUtf8(name) + "\"";
  throw WorldError(code, message);
}

}  // namespace

// ---------------------------------------------------------------- the installation

void World::SetGenerations(bool modern, bool legacy) {
  modern_ = modern;
  legacy_ = legacy;
  Send({u"generations", Flag(modern), Flag(legacy)});
}

void World::SetServices(std::vector<std::u16string> names) {
  if (names.size() > kMaxServices) Refuse(kInvalidArgument, "too many services");
  services_ = std::move(names);
  Fields message{u"services"};
  message.insert(message.end(), services_.begin(), services_.end());
  Send(message);
}

void World::SetWindowClass(std::u16string name) {
  windowClass_ = std::move(name);
  Send(WindowMessage());
}

void World::SetWindowClosed(bool closed) {
  windowClosed_ = closed;
  Send(WindowMessage());
}

void World::SetReceivedFiles(std::u16string path) {
  receivedFiles_ = std::move(path);
  Send({u"files", receivedFiles_});
}

// ---------------------------------------------------------------- people and accounts

World::Person& World::PersonOf(std::u16string_view id) {
  auto [it, added] = people_.try_emplace(std::u16string(id));
  if (added)
    it->second.friendlyName = id;  // the messenger shows the sign-in name until it has a name
  return it->second;
}

void World::SelectAccount(std::u16string_view id, std::optional<std::u16string> friendlyName) {
  if (id.empty()) Refuse(kInvalidArgument, "an account needs a sign-in name");
  if (!accounts_.count(std::u16string(id))) {
    accounts_.emplace(std::u16string(id), Account{});
    accountOrder_.emplace_back(id);
  }
  Person& person = PersonOf(id);
  if (friendlyName) {
    person.friendlyName = std::move(*friendlyName);
    if (session_ == id) Send(MeMessage());
  }
  selected_ = id;
}

World::Account& World::Selected() {
  if (selected_.empty()) {
    if (accountOrder_.empty()) Refuse(kFailed, "there is no account yet (account ID makes one)");
    selected_ = accountOrder_.front();
  }
  return accounts_.at(selected_);
}

bool World::Visible() const {
  return session_ && *session_ == selected_;
}

World::Group* World::FindGroup(Account& account, std::u16string_view name) {
  for (Group& g : account.groups) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

void World::RequireSession() const {
  if (!session_) Refuse(kNotSignedIn, "nobody is signed in");
}

void World::SetStatus(std::u16string_view id, std::int32_t code) {
  if (session_ == id) return SetMyStatus(code);
  Person& person = PersonOf(id);
  const std::int32_t previous = std::exchange(person.status, code);
  if (!session_) return;
  if (known_.count(std::u16string(id))) Send(PersonMessage(id));
  if (!Contains(accounts_.at(*session_).contacts, id)) return;
  // The modern event carries the new code, the legacy one the previous code.
  Event(Generation::Modern, u"OnContactStatusChange", {std::u16string(id), NumberField(code)});
  Event(Generation::Legacy, u"OnUserStateChanged", {std::u16string(id), NumberField(previous)});
}

void World::SetFriendlyName(std::u16string_view id, std::u16string name) {
  if (session_ == id) return SetMyFriendlyName(std::move(name));
  Person& person = PersonOf(id);
  std::u16string previous = std::exchange(person.friendlyName, std::move(name));
  if (!session_) return;
  if (known_.count(std::u16string(id))) Send(PersonMessage(id));
  if (!Contains(accounts_.at(*session_).contacts, id)) return;
  Event(Generation::Modern, u"OnContactFriendlyNameChange", {kOk, std::u16string(id), previous});
  Event(Generation::Legacy, u"OnUserFriendlyNameChangeResult", {kOk, std::u16string(id), previous});
}

// ---------------------------------------------------------------- the session

void World::BeginSignIn(std::u16string_view name) {
  if (session_) Refuse(kAlreadySignedIn, "already signed in as", *session_);
  if (pending_) Refuse(kFailed, "a sign-in is under way for", *pending_);
  if (name.empty() && selected_.empty() && !accountOrder_.empty())
    selected_ = accountOrder_.front();
  pending_ = name.empty() ? selected_ : std::u16string(name);
  myStatus_ = kStatusConnecting;
  Send(MeMessage());
  Event(Generation::Modern, u"OnMyStatusChange", {kOk, NumberField(myStatus_)});
  Event(Generation::Legacy, u"OnLocalStateChangeResult",
        {kOk, NumberField(myStatus_), ServiceField()});
}

void World::CompleteSignIn(std::int32_t result) {
  if (!pending_) Refuse(kFailed, "no sign-in is under way");
  std::u16string account = std::move(*pending_);
  pending_.reset();
  if (result == 0 && !accounts_.count(account)) result = kUnknownAccount;
  if (result == 0) {
    session_ = account;
    selected_ = account;
    myStatus_ = kStatusOnline;
    const Account& a = accounts_.at(account);
    known_ = std::unordered_set<std::u16string>(a.contacts.begin(), a.contacts.end());
    known_.insert(a.reverse.begin(), a.reverse.end());
    for (const Fields& message : SessionMessages()) Send(message);
  } else {
    myStatus_ = kStatusOffline;
    Send(MeMessage());
  }
  // The result, then the own status it leaves.
  Event(Generation::Modern, u"OnSignin", {NumberField(result)});
  Event(Generation::Legacy, u"OnLogonResult", {NumberField(result), ServiceField()});
  Event(Generation::Modern, u"OnMyStatusChange", {kOk, NumberField(myStatus_)});
  Event(Generation::Legacy, u"OnLocalStateChangeResult",
        {kOk, NumberField(myStatus_), ServiceField()});
}

void World::SignOut() {
  if (!session_ && !pending_) Refuse(kNotSignedIn, "nobody is signed in");
  session_.reset();
  pending_.reset();
  known_.clear();
  conversations_.clear();
  myStatus_ = kStatusOffline;
  Send({u"session-clear"});
  Send(MeMessage());
  Event(Generation::Modern, u"OnSignout", {});
  Event(Generation::Legacy, u"OnLogoff", {});
}

void World::SetMyStatus(std::int32_t code) {
  RequireSession();
  myStatus_ = code;
  Send(MeMessage());
  Event(Generation::Modern, u"OnMyStatusChange", {kOk, NumberField(code)});
  Event(Generation::Legacy, u"OnLocalStateChangeResult", {kOk, NumberField(code), ServiceField()});
}

void World::SetMyFriendlyName(std::u16string name) {
  RequireSession();
  std::u16string previous = std::exchange(PersonOf(*session_).friendlyName, std::move(name));
  Send(MeMessage());
  Event(Generation::Modern, u"OnMyFriendlyNameChange", {kOk, previous});
  Event(Generation::Legacy, u"OnLocalFriendlyNameChangeResult", {kOk, ServiceField(), previous});
}

// ---------------------------------------------------------------- lists of the selected account

void World::AddContact(std::u16string_view id, std::optional<std::u16string_view> group) {
  Account& a = Selected();
  if (id.empty()) Refuse(kInvalidArgument, "a contact needs a sign-in name");
  if (Contains(a.contacts, id)) Refuse(kInvalidArgument, "already on the contact list:", id);
  Group* g = group ? FindGroup(a, *group) : nullptr;
  if (group && !g) Refuse(kInvalidArgument, "no such group:", *group);
  PersonOf(id);
  a.contacts.emplace_back(id);
  if (g) g->members.emplace_back(id);
  if (!Visible()) return;
  MakeKnown(id);
  Send({u"list-add", NumberField(kContactListKind), std::u16string(id)});
  Event(Generation::Modern, u"OnContactListAdd", {kOk, std::u16string(id)});
  Event(Generation::Legacy, u"OnListAddResult",
        {kOk, NumberField(kContactListKind), std::u16string(id)});
  if (!g) return;
  Send({u"group-member-add", g->name, std::u16string(id)});
  Event(Generation::Modern, u"OnContactAddedToGroup", {kOk, g->name, std::u16string(id)});
}

void World::RemoveContact(std::u16string_view id) {
  Account& a = Selected();
  if (!Contains(a.contacts, id)) Refuse(kInvalidArgument, "not on the contact list:", id);
  Erase(a.contacts, id);
  const bool visible = Visible();
  for (Group& g : a.groups) {
    if (!Contains(g.members, id)) continue;
    Erase(g.members, id);
    if (!visible) continue;
    Send({u"group-member-remove", g.name, std::u16string(id)});
    Event(Generation::Modern, u"OnContactRemovedFromGroup", {kOk, g.name, std::u16string(id)});
  }
  if (!visible) return;
  Send({u"list-remove", NumberField(kContactListKind), std::u16string(id)});
  Event(Generation::Modern, u"OnContactListRemove", {kOk, std::u16string(id)});
  Event(Generation::Legacy, u"OnListRemoveResult",
        {kOk, NumberField(kContactListKind), std::u16string(id)});
}

void World::AddGroup(std::u16string_view name) {
  Account& a = Selected();
  if (FindGroup(a, name)) Refuse(kInvalidArgument, "there is a group", name);
  if (a.groups.size() >= kMaxGroups) Refuse(kInvalidArgument, "too many groups");
  a.groups.push_back(Group{std::u16string(name), {}});
  if (!Visible()) return;
  Send({u"group-add", std::u16string(name)});
  Event(Generation::Modern, u"OnGroupAdded", {kOk, std::u16string(name)});
}

void World::RemoveGroup(std::u16string_view name) {
  Account& a = Selected();
  if (!FindGroup(a, name)) Refuse(kInvalidArgument, "no such group:", name);
  a.groups.erase(std::find_if(a.groups.begin(), a.groups.end(),
                              [&](const Group& g) { return g.name == name; }));
  if (!Visible()) return;
  Send({u"group-remove", std::u16string(name)});
  Event(Generation::Modern, u"OnGroupRemoved", {kOk, std::u16string(name)});
}

void World::RenameGroup(std::u16string_view name, std::u16string_view newName) {
  Account& a = Selected();
  Group* g = FindGroup(a, name);
  if (!g) Refuse(kInvalidArgument, "no such group:", name);
  if (name != newName && FindGroup(a, newName))
    Refuse(kInvalidArgument, "there is a group", newName);
  g->name = newName;
  if (!Visible()) return;
  Send({u"group-rename", std::u16string(name), std::u16string(newName)});
  Event(Generation::Modern, u"OnGroupNameChanged", {kOk, std::u16string(newName)});
}

void World::AddToGroup(std::u16string_view group, std::u16string_view id) {
  Account& a = Selected();
  Group* g = FindGroup(a, group);
  if (!g) Refuse(kInvalidArgument, "no such group:", group);
  if (!Contains(a.contacts, id)) Refuse(kInvalidArgument, "not on the contact list:", id);
  if (Contains(g->members, id)) Refuse(kInvalidArgument, "already in the group:", id);
  g->members.emplace_back(id);
  if (!Visible()) return;
  Send({u"group-member-add", g->name, std::u16string(id)});
  Event(Generation::Modern, u"OnContactAddedToGroup", {kOk, g->name, std::u16string(id)});
}

void World::RemoveFromGroup(std::u16string_view group, std::u16string_view id) {
  Account& a = Selected();
  Group* g = FindGroup(a, group);
  if (!g) Refuse(kInvalidArgument, "no such group:", group);
  if (!Contains(g->members, id)) Refuse(kInvalidArgument, "not in the group:", id);
  Erase(g->members, id);
  if (!Visible()) return;
  Send({u"group-member-remove", g->name, std::u16string(id)});
  Event(Generation::Modern, u"OnContactRemovedFromGroup", {kOk, g->name, std::u16string(id)});
}

void World::AddReverse(std::u16string_view id) {
  Account& a = Selected();
  if (Contains(a.reverse, id)) Refuse(kInvalidArgument, "already on the reverse list:", id);
  PersonOf(id);
  a.reverse.emplace_back(id);
  if (!Visible()) return;
  MakeKnown(id);
  Send({u"list-add", NumberField(kReverseListKind), std::u16string(id)});
  Event(Generation::Legacy, u"OnListAddResult",
        {kOk, NumberField(kReverseListKind), std::u16string(id)});
}

void World::RemoveReverse(std::u16string_view id) {
  Account& a = Selected();
  if (!Contains(a.reverse, id)) Refuse(kInvalidArgument, "not on the reverse list:", id);
  Erase(a.reverse, id);
  if (!Visible()) return;
  Send({u"list-remove", NumberField(kReverseListKind), std::u16string(id)});
  Event(Generation::Legacy, u"OnListRemoveResult",
        {kOk, NumberField(kReverseListKind), std::u16string(id)});
}

void World::SetBlocked(std::u16string_view id, bool blocked) {
  Account& a = Selected();
  if (id.empty()) Refuse(kInvalidArgument, "blocking needs a sign-in name");
  const bool was = a.blocked.count(std::u16string(id)) != 0;
  if (was == blocked) return;
  PersonOf(id);
  if (blocked) {
    a.blocked.emplace(id);
  } else {
    a.blocked.erase(std::u16string(id));
  }
  if (!Visible()) return;
  if (known_.count(std::u16string(id))) Send(PersonMessage(id));
  MakeKnown(id);
  Event(Generation::Modern, u"OnContactBlockChange", {kOk, std::u16string(id), Flag(blocked)});
  // The legacy object keeps blocked people on its block list.
  Event(Generation::Legacy, blocked ? u"OnListAddResult" : u"OnListRemoveResult",
        {kOk, NumberField(kBlockListKind), std::u16string(id)});
}

void World::SetMail(std::int32_t unread) {
  Account& a = Selected();
  a.unreadMail = unread;
  if (!Visible()) return;
  Send({u"mail", NumberField(unread)});
  Event(Generation::Modern, u"OnUnreadEmailChange", {NumberField(0), NumberField(unread)});
  Event(Generation::Legacy, u"OnUnreadEmailChanged", {NumberField(0), NumberField(unread)});
}

// ---------------------------------------------------------------- conversations

std::int32_t World::RequestConversation(std::u16string_view id) {
  const std::int32_t number = OpenConversation(id);
  Event(Generation::Legacy, u"OnNewSessionRequest", {std::u16string(id), NumberField(number)});
  return number;
}

void World::LeaveConversation(std::u16string_view id, std::optional<std::int32_t> conversation) {
  RequireSession();
  if (!conversation) {
    for (auto it = conversations_.rbegin(); it != conversations_.rend() && !conversation; ++it) {
      if (Contains(it->second, id)) conversation = it->first;
    }
  }
  auto it = conversation ? conversations_.find(*conversation) : conversations_.end();
  if (it == conversations_.end() || !Contains(it->second, id))
    Refuse(kInvalidArgument, "in no such conversation:", id);
  Erase(it->second, id);
  if (it->second.empty()) conversations_.erase(it);
  Event(Generation::Legacy, u"OnUserLeave", {std::u16string(id), NumberField(*conversation)});
}

std::int32_t World::OpenConversation(std::u16string_view id) {
  RequireSession();
  if (id.empty()) Refuse(kInvalidArgument, "a conversation needs a sign-in name");
  const std::int32_t number = nextConversation_++;
  conversations_[number];
  AddToConversation(number, id);
  return number;
}

void World::AddToConversation(std::int32_t conversation, std::u16string_view id) {
  RequireSession();
  auto it = conversations_.find(conversation);
  if (it == conversations_.end()) Refuse(kInvalidArgument, "no such conversation");
  if (id.empty()) Refuse(kInvalidArgument, "a conversation needs a sign-in name");
  if (!Contains(it->second, id)) it->second.emplace_back(id);
  PersonOf(id);
  MakeKnown(id);
}

void World::Shutdown() {
  Event(Generation::Modern, u"OnAppShutdown", {});
  Event(Generation::Legacy, u"OnAppShutdown", {});
}

void World::NoteRequest(std::u16string text) {
  constexpr std::size_t kKept = 100;
  if (requests_.size() == kKept) requests_.erase(requests_.begin());
  requests_.push_back(std::move(text));
}

// ---------------------------------------------------------------- messages

void World::Event(Generation generation, std::u16string_view name, Fields args) {
  if (!(generation == Generation::Modern ? modern_ : legacy_)) return;
  Fields message{u"event", std::u16string(GenerationName(generation)), std::u16string(name)};
  message.insert(message.end(), std::make_move_iterator(args.begin()),
                 std::make_move_iterator(args.end()));
  Send(message);
}

void World::MakeKnown(std::u16string_view id) {
  if (session_ && known_.emplace(id).second) Send(PersonMessage(id));
}

Fields World::PersonMessage(std::u16string_view id) const {
  auto it = people_.find(std::u16string(id));
  const bool blocked = session_ && accounts_.at(*session_).blocked.count(std::u16string(id));
  return {u"person", std::u16string(id),
          it == people_.end() ? std::u16string(id) : it->second.friendlyName,
          NumberField(it == people_.end() ? kStatusOffline : it->second.status), Flag(blocked)};
}

Fields World::MeMessage() const {
  if (!session_) return {u"me", NumberField(myStatus_), u"", u""};
  return {u"me", NumberField(myStatus_), *session_, people_.at(*session_).friendlyName};
}

Fields World::WindowMessage() const {
  return {u"window", Flag(windowClosed_), NumberField(windowHandle_), windowClass_};
}

std::u16string World::ServiceField() const {
  auto it = std::find(services_.begin(), services_.end(), u".NET Messenger Service");
  return NumberField(it == services_.end() ? 0 : it - services_.begin());
}

std::vector<Fields> World::SessionMessages() const {
  std::vector<Fields> messages{{u"session-clear"}, MeMessage()};
  if (!session_) return messages;
  const Account& a = accounts_.at(*session_);
  std::vector<std::u16string> known(known_.begin(), known_.end());
  std::sort(known.begin(), known.end());
  for (const std::u16string& id : known) messages.push_back(PersonMessage(id));
  for (const std::u16string& id : a.contacts)
    messages.push_back({u"list-add", NumberField(kContactListKind), id});
  for (const std::u16string& id : a.reverse)
    messages.push_back({u"list-add", NumberField(kReverseListKind), id});
  for (const Group& g : a.groups) {
    messages.push_back({u"group-add", g.name});
    for (const std::u16string& id : g.members)
      messages.push_back({u"group-member-add", g.name, id});
  }
  messages.push_back({u"mail", NumberField(a.unreadMail)});
  return messages;
}

std::vector<Fields> World::Snapshot() const {
  Fields services{u"services"};
  services.insert(services.end(), services_.begin(), services_.end());
  std::vector<Fields> messages{{u"generations", Flag(modern_), Flag(legacy_)},
                               services,
                               WindowMessage(),
                               {u"files", receivedFiles_}};
  for (Fields& message : SessionMessages()) messages.push_back(std::move(message));
  messages.push_back({u"ready"});
  return messages;
}

SessionView World::View() const {
  SessionView view;
  view.modern = modern_;
  view.legacy = legacy_;
  view.services = services_;
  view.window = WindowView{windowClosed_, windowHandle_, windowClass_};
  view.receivedFiles = receivedFiles_;
  view.myStatus = myStatus_;
  if (!session_) return view;
  const Account& a = accounts_.at(*session_);
  view.mySigninName = *session_;
  view.myFriendlyName = people_.at(*session_).friendlyName;
  for (const std::u16string& id : known_) {
    const Person& p = people_.at(id);
    view.people[id] = PersonView{p.friendlyName, p.status, a.blocked.count(id) != 0};
  }
  view.contacts = a.contacts;
  view.reverse = a.reverse;
  for (const Group& g : a.groups) view.groups.push_back(GroupView{g.name, g.members});
  view.unreadMail = a.unreadMail;
  return view;
}

std::vector<std::u16string> World::Describe() const {
  auto line = [](std::initializer_list<std::u16string_view> words) {
    std::u16string text;
    for (std::u16string_view word : words) text += (text.empty() ? u"" : u" ") + Quote(word);
    return text;
  };
  std::vector<std::u16string> lines;
  std::u16string generations = u"generations";
  if (modern_) generations += u" modern";
  if (legacy_) generations += u" legacy";
  lines.push_back(modern_ || legacy_ ? generations : u"generations none");
  std::u16string services = u"services";
  for (const std::u16string& name : services_) services += u" " + Quote(name);
  lines.push_back(services);
  lines.push_back(line({u"window-class", windowClass_}));
  lines.push_back(line({u"window-closed", windowClosed_ ? u"yes" : u"no"}));
  lines.push_back(line({u"received-files", receivedFiles_}));
  for (const std::u16string& id : accountOrder_) {
    const Account& a = accounts_.at(id);
    lines.push_back(line({u"account", id, people_.at(id).friendlyName}));
    for (const Group& g : a.groups) lines.push_back(line({u"group-add", g.name}));
    for (const std::u16string& contact : a.contacts)
      lines.push_back(line({u"contact-add", contact}));
    for (const Group& g : a.groups) {
      for (const std::u16string& member : g.members)
        lines.push_back(line({u"group-member-add", g.name, member}));
    }
    for (const std::u16string& other : a.reverse) lines.push_back(line({u"reverse-add", other}));
    std::vector<std::u16string> blocked(a.blocked.begin(), a.blocked.end());
    std::sort(blocked.begin(), blocked.end());
    for (const std::u16string& other : blocked) lines.push_back(line({u"block", other}));
    if (a.unreadMail) lines.push_back(line({u"mail", NumberField(a.unreadMail)}));
  }
  std::vector<std::u16string> ids;
  for (const auto& [id, person] : people_) {
    if (!accounts_.count(id)) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  for (const std::u16string& id : ids) {
    const Person& p = people_.at(id);
    if (p.friendlyName != id) lines.push_back(line({u"name", id, p.friendlyName}));
    if (p.status != kStatusOffline) lines.push_back(line({u"status", id, NumberField(p.status)}));
  }
  if (session_) {
    lines.push_back(line({u"signin", *session_}));
    if (myStatus_ != kStatusOnline) lines.push_back(line({u"mystatus", NumberField(myStatus_)}));
  }
  return lines;
}

std::u16string World::FriendlyNameOf(std::u16string_view id) const {
  auto it = people_.find(std::u16string(id));
  return it == people_.end() ? std::u16string(id) : it->second.friendlyName;
}

std::int32_t World::StatusOf(std::u16string_view id) const {
  auto it = people_.find(std::u16string(id));
  return it == people_.end() ? kStatusOffline : it->second.status;
}

std::vector<std::u16string> World::DescribeConversations() const {
  std::vector<std::u16string> lines;
  for (const auto& [number, people] : conversations_) {
    std::u16string text = NumberField(number) + u":";
    for (const std::u16string& id : people) text += u" " + id;
    lines.push_back(std::move(text));
  }
  return lines;
}

}  // namespace telvinor::msgrd
