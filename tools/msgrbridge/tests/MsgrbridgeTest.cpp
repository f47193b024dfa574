// msgrbridge as a person or a script uses it: commands on standard input, events and results
// on standard output, with msgrd changed by msgrctl in between.

#include <gtest/gtest.h>

#include "BridgeFixture.h"

namespace {

using telvinor::msgrbridge::testing::Bridge;
using MsgrbridgeTest = telvinor::msgrbridge::testing::BridgeFixture;

TEST_F(MsgrbridgeTest, ASessionPrintsEventsAndResultsOneALine) {
  Register();
  StartMsgrd(
      "account agent@x 座席\ngroup-add 同事\ncontact-add li@x 同事\nname li@x 李雷\nstatus li@x "
      "online\nmail 1\n");
  Bridge bridge(folder / "msgrbridge.err");
  EXPECT_EQ(bridge.Until("=initend"),
            (std::vector<std::string>{"=init\t2\tSuccess\tSuccess", "=initend"}));
  bridge.Send("signin");
  bridge.Send("wait SignIn");
  EXPECT_EQ(bridge.Until("=wait\tSignIn"),
            (std::vector<std::string>{"=signin\tTrue", "SignIn", "=wait\tSignIn"}));

  Ctl({"status", "li@x", "away"});
  Ctl({"name", "li@x", "李\t四 {雷}"});  // a tab in a name is escaped
  Ctl({"mail", "4"});
  EXPECT_EQ(bridge.Until("chgEmail\t1"),
            (std::vector<std::string>{"chgStatus\tli@x\t上线", "chgName\tli@x\t李雷",
                                      "chgStatus\tli@x\t离开", "chgEmail\t1"}));

  bridge.Send("contacts");
  bridge.Send("tree");
  bridge.Send("mail");
  bridge.Send("im li@x");
  bridge.Send("block li@x");
  bridge.Send("wait chgBlock");
  bridge.Send("lastuser");
  bridge.Send("nonsense");
  bridge.Send("signout");
  bridge.Send("wait SignOut");
  EXPECT_EQ(bridge.Until("=wait\tSignOut"),
            (std::vector<std::string>{
                "=contacts\t1\tli@x\t李\\t四\t雷", "=tree\tagent@x\t{同事\tli@x\t}", "=mail\t4",
                "=im\tTrue", "=block", "chgBlock\tli@x", "=wait\tchgBlock", "=lastuser\tagent@x",
                "!nonsense\t0\tno such command (help lists them)", "=signout", "SignOut\tagent@x",
                "=wait\tSignOut"}));
  bridge.Send("signout");  // nobody is signed in: the bridge's error
  bridge.CloseInput();
  EXPECT_EQ(bridge.Until("!signout\t91\tObject variable not set").size(), 1u);
  EXPECT_EQ(bridge.Exit(), 0);
}

TEST_F(MsgrbridgeTest, WithoutTheMessengerItSaysWhyAndFails) {
  Register();
  Bridge bridge(folder / "msgrbridge.err");
  auto lines = bridge.Until("!initend\t91\tObject variable not set");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "=init\t0\tActiveX component can't create object\tActiveX component can't create "
            "object: MsgrObject(mb1)");
  EXPECT_EQ(bridge.Exit(), 1);
}

TEST_F(MsgrbridgeTest, AnUnregisteredBridgeTellsHowToRegisterIt) {
  auto r = telvinor::testing::RunProgram({TELVINOR_MSGRBRIDGE}, folder.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("register the library first: regsvr "), std::string::npos) << r.err;
}

}  // namespace
