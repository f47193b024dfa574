// The world and its script: what each change sends (state, then the events of each
// generation), checked against a copy that applies the messages as the in-process objects do
// and against the view the world computes directly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedService.h"
#include "WorldRecorder.h"
#include "World.h"
#include "WorldScript.h"
#include "text/Utf8.h"

namespace telvinor::msgrd {
namespace {

using Recorder = testing::WorldRecorder;

class WorldTest : public ::testing::Test {
 protected:
  // Runs command lines; each must succeed.
  void Run(std::initializer_list<std::u16string_view> lines) {
    for (std::u16string_view line : lines) {
      CommandOutcome outcome = script.Run(line);
      ASSERT_TRUE(outcome.ok) << text::ToUtf8(line) << ": " << text::ToUtf8(outcome.error);
    }
  }
  std::string Error(std::u16string_view line) {
    CommandOutcome outcome = script.Run(line);
    EXPECT_FALSE(outcome.ok) << text::ToUtf8(line);
    return text::ToUtf8(outcome.error);
  }

  Recorder out;
  World world{out};
  ScriptedService service{world};
  WorldScript script{world, service};
};

TEST_F(WorldTest, TheCopyFedByMessagesAlwaysMatchesTheWorld) {
  for (const Fields& message : world.Snapshot()) out.Send(message);
  const std::vector<std::u16string_view> lines = {
      u"account me@x Me",
      u"group-add 同事",
      u"group-add \"Team A\"",
      u"contact-add a@x 同事",
      u"contact-add b@x",
      u"reverse-add c@x",
      u"status a@x busy",
      u"signin",
      u"contact-add d@x \"Team A\"",
      u"group-member-add 同事 b@x",
      u"name a@x Alice {在开会}",
      u"status b@x away",
      u"status z@x online",  // nobody the session knows
      u"group-rename \"Team A\" Team-B",
      u"group-member-remove 同事 a@x",
      u"block b@x",
      u"mail 3",
      u"reverse-add e@x",
      u"conversation-request stranger@x",
      u"myname Me {午饭}",
      u"mystatus lunch",
      u"contact-remove b@x",
      u"group-remove Team-B",
      u"unblock b@x",
      u"reverse-remove c@x",
      u"window-class MSBLClass",
      u"window-closed yes",
      u"received-files D:\\in box",
      u"services Other \".NET Messenger Service\"",
      u"signout",
      u"account me2@x",
      u"contact-add q@x",  // not signed in: nothing is sent
      u"signin me@x",
  };
  for (std::u16string_view line : lines) {
    Run({line});
    ASSERT_EQ(out.mirror, world.View()) << "after " << text::ToUtf8(line);
  }
  EXPECT_EQ(out.mirror.contacts, (std::vector<std::u16string>{u"a@x", u"d@x"}));
  EXPECT_EQ(out.mirror.groups.at(0).name, u"同事");
}

TEST_F(WorldTest, EachChangeSendsTheEventsOfBothGenerations) {
  Run({u"account me@x Me", u"group-add G", u"contact-add a@x G", u"signin"});
  (void)out.Take();
  struct Case {
    std::u16string_view command;
    std::vector<std::string> events;
  } cases[] = {
      {u"status a@x busy",
       {"modern OnContactStatusChange a@x 10", "legacy OnUserStateChanged a@x 1"}},
      {u"name a@x Ann",
       {"modern OnContactFriendlyNameChange 0 a@x a@x",
        "legacy OnUserFriendlyNameChangeResult 0 a@x a@x"}},
      {u"mystatus away",
       {"modern OnMyStatusChange 0 34", "legacy OnLocalStateChangeResult 0 34 0"}},
      {u"myname Me2",
       {"modern OnMyFriendlyNameChange 0 Me", "legacy OnLocalFriendlyNameChangeResult 0 0 Me"}},
      {u"contact-add b@x G",
       {"modern OnContactListAdd 0 b@x", "legacy OnListAddResult 0 0 b@x",
        "modern OnContactAddedToGroup 0 G b@x"}},
      {u"contact-remove b@x",
       {"modern OnContactRemovedFromGroup 0 G b@x", "modern OnContactListRemove 0 b@x",
        "legacy OnListRemoveResult 0 0 b@x"}},
      {u"group-add H", {"modern OnGroupAdded 0 H"}},
      {u"group-rename H I", {"modern OnGroupNameChanged 0 I"}},
      {u"group-remove I", {"modern OnGroupRemoved 0 I"}},
      {u"reverse-add r@x", {"legacy OnListAddResult 0 3 r@x"}},
      {u"block a@x", {"modern OnContactBlockChange 0 a@x 1", "legacy OnListAddResult 0 2 a@x"}},
      {u"block a@x", {}},  // already blocked
      {u"mail 5", {"modern OnUnreadEmailChange 0 5", "legacy OnUnreadEmailChanged 0 5"}},
      {u"conversation-request s@x", {"legacy OnNewSessionRequest s@x 1"}},
      {u"conversation-leave s@x", {"legacy OnUserLeave s@x 1"}},
      {u"status nobody@x busy", {}},  // not on the list
      {u"shutdown", {"modern OnAppShutdown", "legacy OnAppShutdown"}},
      {u"signout", {"modern OnSignout", "legacy OnLogoff"}},
      {u"status a@x online", {}},  // signed out
      {u"signin",
       {"modern OnMyStatusChange 0 512", "legacy OnLocalStateChangeResult 0 512 0",
        "modern OnSignin 0", "legacy OnLogonResult 0 0", "modern OnMyStatusChange 0 2",
        "legacy OnLocalStateChangeResult 0 2 0"}},
  };
  for (const Case& c : cases) {
    Run({c.command});
    EXPECT_EQ(out.Take(), c.events) << text::ToUtf8(c.command);
  }
}

TEST_F(WorldTest, OnlyTheGenerationsThatExistHearAnything) {
  Run({u"generations legacy", u"account me@x", u"contact-add a@x", u"signin"});
  (void)out.Take();
  Run({u"status a@x busy", u"group-add G"});
  EXPECT_EQ(out.Take(), std::vector<std::string>{"legacy OnUserStateChanged a@x 1"});
  Run({u"generations modern"});
  Run({u"status a@x away"});
  EXPECT_EQ(out.Take(), std::vector<std::string>{"modern OnContactStatusChange a@x 34"});
}

TEST_F(WorldTest, AHeldSignInWaitsForItsResult) {
  Run({u"account me@x", u"signin-policy hold"});
  service.SignIn(u"");
  EXPECT_TRUE(world.SigningIn());
  EXPECT_EQ(world.View().myStatus, kStatusConnecting);
  (void)out.Take();
  Run({u"signin-result 0x81000306"});
  EXPECT_EQ(out.Take(),
            (std::vector<std::string>{
                "modern OnSignin -2130705658", "legacy OnLogonResult -2130705658 0",
                "modern OnMyStatusChange 0 1", "legacy OnLocalStateChangeResult 0 1 0"}));
  EXPECT_FALSE(world.Session());
  service.SignIn(u"unknown@x");
  Run({u"signin-result 0"});  // no such account: refused all the same
  EXPECT_FALSE(world.Session());
  EXPECT_EQ(Error(u"signin-result 0"), "no sign-in is under way");
}

TEST_F(WorldTest, ShowGivesCommandsThatRebuildTheWorld) {
  Run({u"generations modern", u"services \"A B\" \".NET Messenger Service\"",
       u"window-class MSBLClass", u"account me@x Me {午饭}", u"group-add \"Team A\"",
       u"contact-add a@x \"Team A\"", u"reverse-add r@x", u"block a@x", u"mail 2",
       u"name a@x \"  spaced \"", u"status a@x busy", u"signin", u"mystatus away"});
  CommandOutcome shown = script.Run(u"show");
  ASSERT_TRUE(shown.ok);

  Recorder again;
  World rebuilt(again);
  ScriptedService rebuiltService(rebuilt);
  WorldScript rebuiltScript(rebuilt, rebuiltService);
  for (const std::u16string& line : shown.output) {
    CommandOutcome outcome = rebuiltScript.Run(line);
    ASSERT_TRUE(outcome.ok) << text::ToUtf8(line) << ": " << text::ToUtf8(outcome.error);
  }
  EXPECT_EQ(rebuilt.View(), world.View());
  EXPECT_EQ(rebuilt.Describe(), world.Describe());
}

TEST_F(WorldTest, BadLinesAndRefusedChangesAreErrorsThatChangeNothing) {
  EXPECT_EQ(Error(u"frobnicate"), "no such command: frobnicate (help lists them)");
  EXPECT_EQ(Error(u"status a@x"), "missing a status");
  EXPECT_EQ(Error(u"status a@x sleepy"), "a status must be a number, not \"sleepy\"");
  EXPECT_EQ(Error(u"group-add \"unclosed"), "a quoted word has no closing quote");
  EXPECT_EQ(Error(u"signout extra"), "unexpected words at the end of the line");
  EXPECT_EQ(Error(u"contact-add a@x"), "there is no account yet (account ID makes one)");
  EXPECT_EQ(Error(u"mystatus online"), "nobody is signed in");
  Run({u"account me@x", u"contact-add a@x"});
  EXPECT_EQ(Error(u"contact-add a@x"), "already on the contact list: \"a@x\"");
  EXPECT_EQ(Error(u"group-member-add G a@x"), "no such group: \"G\"");
  EXPECT_TRUE(script.Run(u"  # a comment").ok);
  EXPECT_TRUE(script.Run(u"").ok);
  EXPECT_FALSE(script.ShutdownRequested());
}

TEST_F(WorldTest, WhenANetworkDrivesTheWorldTheScriptKeepsToTheInstallation) {
  script.SetNewsSource(NewsSource::Network);
  Run({u"generations modern", u"window-class MSBLClass", u"received-files /tmp", u"show",
       u"conversations", u"requests", u"help"});
  EXPECT_EQ(Error(u"status li@x away"),
            "status: the network makes this change here (msgrd --xmpp)");
  for (std::u16string_view line : {u"account a@x", u"signin", u"signin-policy hold",
                                   u"contact-add b@x", u"name b@x B", u"block b@x", u"mail 3",
                                   u"conversation-request b@x", u"mystatus away"})
    EXPECT_NE(Error(line).find("the network makes this change"), std::string::npos)
        << text::ToUtf8(line);
  EXPECT_FALSE(world.Session());
}

}  // namespace
}  // namespace telvinor::msgrd
