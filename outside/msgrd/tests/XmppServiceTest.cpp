// The XMPP service over a recording link: what the server's news does to the world (its state,
// as an object's copy shows it, and the messenger's events), and what the objects' requests
// ask of the server. No server and no socket: the news are the link's calls, made by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "World.h"
#include "WorldRecorder.h"
#include "XmppService.h"
#include "text/Utf8.h"

namespace telvinor::msgrd::xmpp {
namespace {

using std::chrono::milliseconds;

// Writes down what the service asks of the connection, one line each.
class RecordingLink final : public XmppLink {
 public:
  void Connect(milliseconds delay) override { Note("connect " + std::to_string(delay.count())); }
  void Disconnect() override { Note("disconnect"); }
  void RequestRoster() override { Note("roster?"); }
  void RequestServerFeatures() override { Note("features?"); }
  void RequestBlockList() override { Note("blocklist?"); }
  void RequestOwnNick() override { Note("own-nick?"); }
  void SendPresence(const OwnPresence& p) override {
    static constexpr const char* kShows[] = {"available", "chat", "away", "xa", "dnd"};
    Note(std::string("presence ") +
         (p.available ? kShows[static_cast<int>(p.show)] : "unavailable") +
         (p.status.empty() ? "" : " " + text::ToUtf8(p.status)));
  }
  void PublishNick(std::u16string_view nick) override { Note("nick " + text::ToUtf8(nick)); }
  void SendChatState(std::u16string_view id, ChatState state) override {
    Note("chat-state " + text::ToUtf8(id) + " " + std::to_string(static_cast<int>(state)));
  }
  void SetBlocked(std::u16string_view id, bool blocked) override {
    Note("block " + text::ToUtf8(id) + " " + (blocked ? "1" : "0"));
  }
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;

 private:
  void Note(std::string line) { calls.push_back(std::move(line)); }
};

RosterItem Item(std::u16string id, std::u16string name, Subscription subscription,
                std::vector<std::u16string> groups = {}) {
  return RosterItem{std::move(id), std::move(name), subscription, std::move(groups)};
}

PresenceNews Presence(std::u16string id, Show show, std::u16string status = u"",
                      std::u16string resource = u"phone", std::int32_t priority = 0) {
  return PresenceNews{std::move(id), std::move(resource), PresenceNews::Kind::Available, show,
                      std::move(status), priority};
}

PresenceNews Offline(std::u16string id, std::u16string resource = u"") {
  PresenceNews p;
  p.id = std::move(id);
  p.resource = std::move(resource);
  p.kind = PresenceNews::Kind::Unavailable;
  return p;
}

class XmppServiceTest : public ::testing::Test {
 protected:
  XmppServiceTest() {
    world.SetGenerations(true, true);
    for (const Fields& message : world.Snapshot()) out.Send(message);
  }

  // Signs in with this roster, a server with or without a block list, and no own nickname.
  void SignIn(std::vector<RosterItem> roster, bool blocking = false) {
    service.SignIn(u"");
    service.OnConnected();
    service.OnRoster(std::move(roster));
    service.OnServerFeatures(blocking);
    if (blocking) service.OnBlockList({});
    service.OnOwnNick(std::nullopt);
    ASSERT_EQ(world.Session(), u"me@x");
    (void)out.Take();
    (void)link.Take();
  }
  std::int32_t StatusOf(std::u16string_view id) {
    const PersonView* person = out.mirror.Person(id);
    return person ? person->status : -1;
  }
  std::u16string NameOf(std::u16string_view id) {
    const PersonView* person = out.mirror.Person(id);
    return person ? person->friendlyName : u"(unknown)";
  }
  std::int32_t Refusal(const std::function<void()>& request) {
    try {
      request();
    } catch (const WorldError& e) {
      return e.Code();
    }
    return 0;
  }

  testing::WorldRecorder out;
  World world{out};
  RecordingLink link;
  std::vector<std::string> notes;
  XmppService service{world, link, u"me@x", [this](const std::string& line) {
                        notes.push_back(line);
                      }};
};

TEST_F(XmppServiceTest, SignInWaitsForTheRosterTheFeaturesTheBlockListAndTheOwnNickname) {
  service.SignIn(u"");
  EXPECT_EQ(link.Take(), std::vector<std::string>{"connect 0"});
  EXPECT_EQ(out.Take(), (std::vector<std::string>{"modern OnMyStatusChange 0 512",
                                                  "legacy OnLocalStateChangeResult 0 512 0"}));
  service.OnConnected();
  EXPECT_EQ(link.Take(), (std::vector<std::string>{"roster?", "features?", "own-nick?"}));
  service.OnRoster({Item(u"li@x", u"李雷", Subscription::Both, {u"同事", u"同事-班长"}),
                    Item(u"wang@x", u"", Subscription::To, {u"同事"}),
                    Item(u"me@x", u"Me myself", Subscription::Both)});
  service.OnServerFeatures(true);
  EXPECT_EQ(link.Take(), std::vector<std::string>{"blocklist?"});
  service.OnOwnNick(u"座席 007");
  EXPECT_FALSE(world.Session());  // the block list has not come yet
  EXPECT_TRUE(out.Take().empty());
  service.OnBlockList({u"spam@y"});

  EXPECT_EQ(out.Take(), (std::vector<std::string>{"modern OnSignin 0", "legacy OnLogonResult 0 0",
                                                  "modern OnMyStatusChange 0 2",
                                                  "legacy OnLocalStateChangeResult 0 2 0"}));
  EXPECT_EQ(link.Take(), std::vector<std::string>{"presence available"});
  EXPECT_EQ(out.mirror.myFriendlyName, u"座席 007");
  EXPECT_EQ(out.mirror.contacts, (std::vector<std::u16string>{u"li@x", u"wang@x"}));
  EXPECT_EQ(out.mirror.reverse, std::vector<std::u16string>{u"li@x"});  // "to": wang can't see us
  ASSERT_EQ(out.mirror.groups.size(), 2u);
  EXPECT_EQ(out.mirror.groups[0], (GroupView{u"同事", {u"li@x", u"wang@x"}}));
  EXPECT_EQ(out.mirror.groups[1], (GroupView{u"同事-班长", {u"li@x"}}));
  EXPECT_EQ(NameOf(u"li@x"), u"李雷");
  EXPECT_EQ(NameOf(u"wang@x"), u"wang@x");
  EXPECT_EQ(StatusOf(u"li@x"), 1);
  EXPECT_EQ(out.mirror.unreadMail, 0);
  // Blocked people are known to the session as such.
  service.SetBlocked(u"spam@y", false);
  EXPECT_EQ(link.Take(), std::vector<std::string>{"block spam@y 0"});
}

TEST_F(XmppServiceTest, PresenceBecomesTheMessengersStatusCodes) {
  SignIn({Item(u"li@x", u"李雷", Subscription::Both)});
  struct Case {
    const char* name;
    PresenceNews presence;
    std::int32_t code;
  } cases[] = {
      {"available", Presence(u"li@x", Show::Available), 2},
      {"away", Presence(u"li@x", Show::Away), 34},
      {"extended away", Presence(u"li@x", Show::ExtendedAway), 18},
      {"do not disturb", Presence(u"li@x", Show::DoNotDisturb), 10},
      {"chat", Presence(u"li@x", Show::Chat), 2},
      {"unavailable", Offline(u"li@x"), 1},
      {"back", Presence(u"li@x", Show::Away), 34},
      {"an error", PresenceNews{u"li@x", u"", PresenceNews::Kind::Error, Show::Available, u"", 0},
       1},
  };
  std::int32_t previous = 1;
  for (const Case& c : cases) {
    service.OnPresence(c.presence);
    EXPECT_EQ(StatusOf(u"li@x"), c.code) << c.name;
    std::vector<std::string> expected;
    if (c.code != previous)
      expected = {"modern OnContactStatusChange li@x " + std::to_string(c.code),
                  "legacy OnUserStateChanged li@x " + std::to_string(previous)};
    EXPECT_EQ(out.Take(), expected) << c.name;
    previous = c.code;
  }
}

TEST_F(XmppServiceTest, AStatusTextRidesInBracesAtTheEndOfTheFriendlyName) {
  SignIn({Item(u"li@x", u"李雷", Subscription::Both)});
  // Coming online with a text: the name first, so the bridge reads the braces with the code.
  service.OnPresence(Presence(u"li@x", Show::Away, u"午饭"));
  EXPECT_EQ(NameOf(u"li@x"), u"李雷 {午饭}");
  EXPECT_EQ(out.Take(), (std::vector<std::string>{
                            "modern OnContactFriendlyNameChange 0 li@x 李雷",
                            "legacy OnUserFriendlyNameChangeResult 0 li@x 李雷",
                            "modern OnContactStatusChange li@x 34",
                            "legacy OnUserStateChanged li@x 1"}));
  // Braces of the text's own would move the bridge's extended status.
  service.OnPresence(Presence(u"li@x", Show::Away, u"{x} y}"));
  EXPECT_EQ(NameOf(u"li@x"), u"李雷 {(x) y)}");
  (void)out.Take();
  // Going offline: the code first, and the text goes.
  service.OnPresence(Offline(u"li@x"));
  EXPECT_EQ(NameOf(u"li@x"), u"李雷");
  EXPECT_EQ(out.Take(), (std::vector<std::string>{
                            "modern OnContactStatusChange li@x 1",
                            "legacy OnUserStateChanged li@x 34",
                            "modern OnContactFriendlyNameChange 0 li@x 李雷 {(x) y)}",
                            "legacy OnUserFriendlyNameChangeResult 0 li@x 李雷 {(x) y)}"}));
}

TEST_F(XmppServiceTest, TheResourceWithTheHighestPriorityThenTheLatestNewsSpeaks) {
  SignIn({Item(u"li@x", u"", Subscription::Both)});
  service.OnPresence(Presence(u"li@x", Show::Available, u"", u"desk", 5));
  service.OnPresence(Presence(u"li@x", Show::Away, u"", u"phone", 1));
  EXPECT_EQ(StatusOf(u"li@x"), 2);  // the desk has the higher priority
  service.OnPresence(Presence(u"li@x", Show::DoNotDisturb, u"", u"desk", 5));
  EXPECT_EQ(StatusOf(u"li@x"), 10);
  service.OnPresence(Presence(u"li@x", Show::ExtendedAway, u"", u"tablet", 5));
  EXPECT_EQ(StatusOf(u"li@x"), 18);  // same priority: the latest
  service.OnPresence(Offline(u"li@x", u"tablet"));
  service.OnPresence(Offline(u"li@x", u"desk"));
  EXPECT_EQ(StatusOf(u"li@x"), 34);  // only the phone is left
  service.OnPresence(Offline(u"li@x", u"phone"));
  EXPECT_EQ(StatusOf(u"li@x"), 1);
}

TEST_F(XmppServiceTest, TheFriendlyNameIsTheRosterNameElseTheNicknameElseTheAddress) {
  SignIn({Item(u"li@x", u"", Subscription::Both), Item(u"wang@x", u"王芳", Subscription::Both)});
  EXPECT_EQ(NameOf(u"li@x"), u"li@x");
  service.OnNick(u"li@x", u"Leo");
  EXPECT_EQ(NameOf(u"li@x"), u"Leo");
  EXPECT_EQ(out.Take(), (std::vector<std::string>{
                            "modern OnContactFriendlyNameChange 0 li@x li@x",
                            "legacy OnUserFriendlyNameChangeResult 0 li@x li@x"}));
  service.OnNick(u"wang@x", u"Fang");  // the roster's name wins
  EXPECT_EQ(NameOf(u"wang@x"), u"王芳");
  EXPECT_TRUE(out.Take().empty());
  service.OnRosterPush(Item(u"li@x", u"李雷", Subscription::Both));
  EXPECT_EQ(NameOf(u"li@x"), u"李雷");
  service.OnNick(u"li@x", u"");  // withdrawn: no change while the roster names him
  service.OnRosterPush(Item(u"li@x", u"", Subscription::Both));
  EXPECT_EQ(NameOf(u"li@x"), u"li@x");
  service.OnNick(u"stranger@y", u"Nobody");  // not a contact: nothing
  EXPECT_EQ(out.mirror.Person(u"stranger@y"), nullptr);
}

TEST_F(XmppServiceTest, RosterPushesChangeTheListsAndTheGroups) {
  SignIn({Item(u"li@x", u"", Subscription::Both, {u"同事"})});
  service.OnRosterPush(Item(u"wang@x", u"", Subscription::From, {u"班长"}));
  EXPECT_EQ(out.Take(), (std::vector<std::string>{
                            "modern OnContactListAdd 0 wang@x", "legacy OnListAddResult 0 0 wang@x",
                            "modern OnGroupAdded 0 班长", "modern OnContactAddedToGroup 0 班长 wang@x",
                            "legacy OnListAddResult 0 3 wang@x"}));
  // Moved from 班长 to 同事: the group nobody is in any more goes.
  service.OnRosterPush(Item(u"wang@x", u"", Subscription::Both, {u"同事", u"同事"}));
  EXPECT_EQ(out.Take(), (std::vector<std::string>{"modern OnContactRemovedFromGroup 0 班长 wang@x",
                                                  "modern OnGroupRemoved 0 班长",
                                                  "modern OnContactAddedToGroup 0 同事 wang@x"}));
  EXPECT_EQ(out.mirror.groups, (std::vector<GroupView>{{u"同事", {u"li@x", u"wang@x"}}}));
  // Not seeing us any more: off the reverse list.
  service.OnRosterPush(Item(u"wang@x", u"", Subscription::None, {u"同事"}));
  EXPECT_EQ(out.Take(), std::vector<std::string>{"legacy OnListRemoveResult 0 3 wang@x"});
  service.OnRosterPush(Item(u"li@x", u"", Subscription::Remove));
  service.OnRosterPush(Item(u"wang@x", u"", Subscription::Remove));
  EXPECT_TRUE(out.mirror.contacts.empty());
  EXPECT_TRUE(out.mirror.groups.empty());
  EXPECT_TRUE(out.mirror.reverse.empty());
}

TEST_F(XmppServiceTest, TheNextSignInsRosterReplacesTheLastOne) {
  SignIn({Item(u"li@x", u"", Subscription::Both, {u"A"}),
          Item(u"wang@x", u"", Subscription::Both, {u"B"})});
  service.OnPresence(Presence(u"li@x", Show::Away));
  service.SignOut();
  EXPECT_EQ(link.Take(), std::vector<std::string>{"disconnect"});
  SignIn({Item(u"wang@x", u"", Subscription::Both, {u"C"}),
          Item(u"zhao@x", u"", Subscription::Both, {u"A"})});
  EXPECT_EQ(out.mirror.contacts, (std::vector<std::u16string>{u"wang@x", u"zhao@x"}));
  // A emptied when li went, so it came back after C.
  EXPECT_EQ(out.mirror.groups, (std::vector<GroupView>{{u"C", {u"wang@x"}}, {u"A", {u"zhao@x"}}}));
  EXPECT_EQ(StatusOf(u"wang@x"), 1);
}

TEST_F(XmppServiceTest, FailedSignInsGiveTheirResultAndBackOff) {
  service.OnEnded({kServerUnreachable, "cannot reach"});  // nothing under way: ignored
  EXPECT_TRUE(out.Take().empty());
  service.SignIn(u"");
  (void)out.Take();
  service.OnEnded({kSignInRefused, "refused"});
  EXPECT_EQ(out.Take(),
            (std::vector<std::string>{
                "modern OnSignin " + std::to_string(kSignInRefused),
                "legacy OnLogonResult " + std::to_string(kSignInRefused) + " 0",
                "modern OnMyStatusChange 0 1", "legacy OnLocalStateChangeResult 0 1 0"}));
  EXPECT_EQ(notes.back(), "xmpp: sign-in failed: refused");
  // Each failure in a row doubles the wait before the next attempt, up to a minute.
  const std::int64_t waits[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
  for (std::int64_t wait : waits) {
    service.SignIn(u"");
    EXPECT_EQ(link.Take().back(), "connect " + std::to_string(wait));
    service.OnConnected();  // a failure after connecting counts the same
    service.OnEnded({kServerTimedOut, "timed out"});
  }
  // A sign-in that succeeds ends the back-off.
  SignIn({});
  service.SignOut();
  service.SignIn(u"");
  EXPECT_EQ(link.Take(), (std::vector<std::string>{"disconnect", "connect 0"}));
}

TEST_F(XmppServiceTest, ALostConnectionSignsOutAndTheNextSignInWaits) {
  SignIn({Item(u"li@x", u"李雷", Subscription::Both)});
  service.OnPresence(Presence(u"li@x", Show::Away, u"午饭"));
  service.OpenConversation(u"li@x");
  (void)out.Take();
  service.OnEnded({kFailed, "the server closed the connection"});
  EXPECT_EQ(out.Take(), (std::vector<std::string>{"modern OnSignout", "legacy OnLogoff"}));
  EXPECT_FALSE(world.Session());
  EXPECT_EQ(notes.back(), "xmpp: signed out: the server closed the connection");
  EXPECT_EQ(Refusal([&] { service.SetMyStatus(2); }), kNotSignedIn);
  service.SignIn(u"");
  EXPECT_EQ(link.Take(), (std::vector<std::string>{"chat-state li@x 1", "connect 1000"}));
  service.OnConnected();
  service.OnRoster({Item(u"li@x", u"李雷", Subscription::Both)});
  service.OnServerFeatures(false);
  service.OnOwnNick(std::nullopt);
  // Nothing of the last session's presence is left.
  EXPECT_EQ(StatusOf(u"li@x"), 1);
  EXPECT_EQ(NameOf(u"li@x"), u"李雷");
}

TEST_F(XmppServiceTest, TheOwnStatusAndNameArePublished) {
  SignIn({});
  // Codes XMPP has no kind of its own for share one: the second says nothing new.
  struct Case {
    std::int32_t code;
    std::vector<std::string> presence;
  } cases[] = {
      {34, {"presence away"}}, {14, {}},     {18, {"presence xa"}},
      {66, {}},                {10, {"presence dnd"}}, {50, {}},
      {6, {"presence unavailable"}}, {2, {"presence available"}}, {2, {}},
  };
  for (const Case& c : cases) {
    service.SetMyStatus(c.code);
    EXPECT_EQ(link.Take(), c.presence) << c.code;
    EXPECT_EQ(out.mirror.myStatus, c.code);
  }
  for (std::int32_t code : {0, 1, 512, 99})
    EXPECT_EQ(Refusal([&] { service.SetMyStatus(code); }), kInvalidArgument) << code;

  service.SetMyFriendlyName(u"李雷 {午饭}");
  EXPECT_EQ(link.Take(), (std::vector<std::string>{"nick 李雷", "presence available 午饭"}));
  EXPECT_EQ(out.mirror.myFriendlyName, u"李雷 {午饭}");
  service.SetMyStatus(34);
  EXPECT_EQ(link.Take(), std::vector<std::string>{"presence away 午饭"});
  service.SetMyFriendlyName(u"Lei Li {午饭}");
  EXPECT_EQ(link.Take(), std::vector<std::string>{"nick Lei Li"});
  service.SetMyFriendlyName(u"Lei Li");
  EXPECT_EQ(link.Take(), std::vector<std::string>{"presence away"});
  // Another client of the account renames the user.
  service.OnNick(u"me@x", u"Leo");
  EXPECT_EQ(out.mirror.myFriendlyName, u"Leo");
}

TEST_F(XmppServiceTest, BlockingGoesThroughTheServersBlockListWhereItHasOne) {
  SignIn({Item(u"li@x", u"", Subscription::Both)}, /*blocking=*/true);
  service.SetBlocked(u"LI@X", true);
  EXPECT_EQ(link.Take(), std::vector<std::string>{"block li@x 1"});
  EXPECT_TRUE(out.Take().empty());  // blocked once the server says so
  service.OnBlockPush({u"li@x"}, true);
  EXPECT_EQ(out.Take(), (std::vector<std::string>{"modern OnContactBlockChange 0 li@x 1",
                                                  "legacy OnListAddResult 0 2 li@x"}));
  EXPECT_TRUE(out.mirror.Person(u"li@x")->blocked);
  service.OnChat({u"li@x", u"hello", ChatState::Active});  // the blocked are not heard
  EXPECT_TRUE(out.Take().empty());
  service.OnBlockPush({}, false);  // unblock everyone
  EXPECT_EQ(out.Take(), (std::vector<std::string>{"modern OnContactBlockChange 0 li@x 0",
                                                  "legacy OnListRemoveResult 0 2 li@x"}));
  EXPECT_EQ(Refusal([&] { service.SetBlocked(u"not an address", true); }), kInvalidArgument);
}

TEST_F(XmppServiceTest, WithoutABlockListBlockingIsRefused) {
  SignIn({Item(u"li@x", u"", Subscription::Both)}, /*blocking=*/false);
  EXPECT_EQ(Refusal([&] { service.SetBlocked(u"li@x", true); }), kNotImplemented);
  EXPECT_TRUE(link.Take().empty());
  service.OnBlockPush({u"li@x"}, true);  // a server with no list sends no pushes either
  EXPECT_TRUE(out.Take().empty());
}

TEST_F(XmppServiceTest, ChatsOpenConversationsAndGoingAwayLeavesThem) {
  SignIn({Item(u"li@x", u"", Subscription::Both), Item(u"wang@x", u"", Subscription::Both)});
  service.OnPresence(Presence(u"li@x", Show::Available));
  service.OnPresence(Presence(u"wang@x", Show::Available));
  (void)out.Take();
  service.OnChat({u"li@x", u"", ChatState::Composing});  // typing opens nothing
  service.OnChat({u"li@x", u"你好", ChatState::Active});
  service.OnChat({u"li@x", u"在吗", ChatState::None});  // the same conversation
  service.OnChat({u"stranger@y", u"hi", ChatState::None});  // someone never met before
  EXPECT_EQ(out.Take(), (std::vector<std::string>{"legacy OnNewSessionRequest li@x 1",
                                                  "legacy OnNewSessionRequest stranger@y 2"}));
  EXPECT_EQ(notes.back(), "xmpp: chat from stranger@y (conversation 2): hi");
  // The user opens a conversation with wang and adds li: each gets a chat state.
  const std::int32_t number = service.OpenConversation(u"wang@x");
  service.AddToConversation(number, u"li@x");
  EXPECT_EQ(link.Take(), (std::vector<std::string>{"chat-state wang@x 1", "chat-state li@x 1"}));
  // li goes offline: he leaves both conversations he is in.
  service.OnPresence(Offline(u"li@x"));
  std::vector<std::string> events = out.Take();
  EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
            (std::vector<std::string>{"legacy OnUserLeave li@x 1",
                                      "legacy OnUserLeave li@x " + std::to_string(number)}));
  // The stranger closes the chat.
  service.OnChat({u"stranger@y", u"", ChatState::Gone});
  EXPECT_EQ(out.Take(), std::vector<std::string>{"legacy OnUserLeave stranger@y 2"});
}

TEST_F(XmppServiceTest, AFloodOfStrangersOpensABoundedNumberOfConversations) {
  SignIn({});
  for (std::size_t i = 0; i < kMaxConversations + 5; ++i)
    service.OnChat({u"s" + text::FromUtf8(std::to_string(i)) + u"@y", u"hi", ChatState::None});
  EXPECT_EQ(out.Take().size(), kMaxConversations);
  EXPECT_EQ(Refusal([&] { (void)service.OpenConversation(u"one-more@y"); }), kFailed);
}

TEST_F(XmppServiceTest, RequestsThatDoNotFitAreRefused) {
  EXPECT_EQ(Refusal([&] { service.SetMyStatus(2); }), kNotSignedIn);
  EXPECT_EQ(Refusal([&] { service.SetMyFriendlyName(u"x"); }), kNotSignedIn);
  EXPECT_EQ(Refusal([&] { (void)service.OpenConversation(u"li@x"); }), kNotSignedIn);
  EXPECT_EQ(Refusal([&] { service.SignOut(); }), kNotSignedIn);
  EXPECT_EQ(Refusal([&] { service.SignIn(u"other@x"); }), kSignInRefused);
  EXPECT_EQ(Refusal([&] { service.SignIn(u"ME@X"); }), 0);  // the account, in other letters
  EXPECT_EQ(Refusal([&] { service.SignIn(u""); }), kFailed);  // one is under way
  EXPECT_EQ(link.Take(), std::vector<std::string>{"connect 0"});
}

TEST_F(XmppServiceTest, NewsOfStrangersAndOfTheAccountItselfChangeNothing) {
  SignIn({Item(u"li@x", u"", Subscription::Both)});
  service.OnPresence(Presence(u"stranger@y", Show::Available));
  service.OnPresence(Presence(u"me@x", Show::Away));  // another client of the account
  service.OnRosterPush(Item(u"me@x", u"Me", Subscription::Both));
  EXPECT_TRUE(out.Take().empty());
  EXPECT_EQ(out.mirror.myStatus, 2);
  EXPECT_EQ(out.mirror.contacts, std::vector<std::u16string>{u"li@x"});
}

}  // namespace
}  // namespace telvinor::msgrd::xmpp
