// Reading the server's stanzas: bare JIDs, roster items, presence, chats, nicknames and block
// lists from libstrophe's trees, made here from text; and what hostile stanzas give (nothing,
// or texts made harmless).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Jid.h"
#include "StanzaReader.h"
#include "text/Utf8.h"

namespace telvinor::msgrd::xmpp {
namespace {

TEST(Jid, AddressesBecomeBareLowerCaseIdsOrNothing) {
  struct Case {
    const char* jid;
    std::optional<std::string> id;
  } cases[] = {
      {"li@callcentre.example", "li@callcentre.example"},
      {"Li.Lei@CallCentre.Example/Phone", "li.lei@callcentre.example"},
      {"李雷@呼叫中心.example", "李雷@呼叫中心.example"},
      {"callcentre.example.", "callcentre.example"},       // the domain's trailing dot
      {"li@x/res/with/slashes", "li@x"},                    // the resource may hold anything
      {"", std::nullopt},
      {"@x", std::nullopt},
      {"li@", std::nullopt},
      {"a@b@c", std::nullopt},
      {"li lei@x", std::nullopt},
      {"li@x..y", std::nullopt},
      {"li@.x", std::nullopt},
      {"..@x", "..@x"},  // a harmless local part: the bridge adds ".con"
      {"li\\@x", std::nullopt},
      {"li:x@y", std::nullopt},
      {"li*@y", std::nullopt},
      {"li\x01@y", std::nullopt},
      {"li@x\x7F", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BareJid(c.jid), c.id) << c.jid;
  EXPECT_FALSE(BareJid(std::string(1024, 'a') + "@x"));  // a part longer than 1023 bytes
  EXPECT_TRUE(BareJid(std::string(1023, 'a') + "@x"));
  EXPECT_EQ(ResourceOf("li@x/Phone 2"), "Phone 2");
  EXPECT_EQ(ResourceOf("li@x"), "");
}

TEST(CleanText, TextsBecomeSingleBoundedLines) {
  EXPECT_EQ(CleanText("  午饭\r\n去了\t ", 100), u"午饭  去了");
  EXPECT_EQ(CleanText("\x1b[31mred\x7f", 100), u"[31mred");
  EXPECT_EQ(CleanText("abcdef", 3), u"abc");
  // U+1F600 is two UTF-16 units: a cut never leaves half of it.
  EXPECT_EQ(CleanText("ab\xF0\x9F\x98\x80", 3), u"ab");
  EXPECT_EQ(CleanText("ab\xF0\x9F\x98\x80", 4), u"ab\U0001F600");
  EXPECT_EQ(CleanText("\xff\xfe", 10), u"\uFFFD\uFFFD");  // not UTF-8
  EXPECT_EQ(CleanText(std::string(1 << 20, 'x'), 256).size(), 256u);
}

class StanzaReaderTest : public ::testing::Test {
 protected:
  StanzaReaderTest() : ctx_(xmpp_ctx_new(nullptr, nullptr)) {}
  ~StanzaReaderTest() override {
    for (xmpp_stanza_t* s : made_) xmpp_stanza_release(s);
    xmpp_ctx_free(ctx_);
  }
  xmpp_stanza_t* Parse(const std::string& xml) {
    xmpp_stanza_t* s = xmpp_stanza_new_from_string(ctx_, xml.c_str());
    EXPECT_NE(s, nullptr) << xml;
    made_.push_back(s);
    return s;
  }

 private:
  xmpp_ctx_t* ctx_;
  std::vector<xmpp_stanza_t*> made_;
};

TEST_F(StanzaReaderTest, ARosterGivesItsItemsWithNamesSubscriptionsAndGroups) {
  xmpp_stanza_t* iq = Parse(
      "<iq type='result'><query xmlns='jabber:iq:roster'>"
      "<item jid='Li@X' name=' 李雷 ' subscription='both'><group>同事</group>"
      "<group>同事-班长</group><group> </group></item>"
      "<item jid='wang@x' subscription='from'/>"
      "<item jid='zhao@x' subscription='nonsense' ask='subscribe'/>"
      "<item jid='bad address@x' subscription='both'/>"
      "<item name='no jid'/>"
      "<item jid='gone@x' subscription='remove'/>"
      "<other jid='x@y'/>"
      "</query></iq>");
  std::vector<RosterItem> items = ReadRoster(ChildElement(iq, "query", kNsRoster));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].id, u"li@x");
  EXPECT_EQ(items[0].name, u"李雷");
  EXPECT_EQ(items[0].subscription, Subscription::Both);
  EXPECT_EQ(items[0].groups, (std::vector<std::u16string>{u"同事", u"同事-班长"}));
  EXPECT_EQ(items[1].subscription, Subscription::From);
  EXPECT_EQ(items[2].subscription, Subscription::None);
  EXPECT_EQ(items[3].subscription, Subscription::Remove);
}

TEST_F(StanzaReaderTest, AnItemWithEndlessGroupsKeepsTheFirstOnes) {
  std::string xml = "<item jid='li@x'>";
  for (int i = 0; i < 1000; ++i) xml += "<group>g" + std::to_string(i) + "</group>";
  std::optional<RosterItem> item = ReadRosterItem(Parse(xml + "</item>"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->groups.size(), kMaxGroupsPerItem);
  EXPECT_EQ(item->groups.back(), u"g63");
}

TEST_F(StanzaReaderTest, PresenceGivesItsKindShowTextAndPriority) {
  struct Case {
    const char* xml;
    std::optional<PresenceNews::Kind> kind;
    Show show;
    std::u16string status;
    std::int32_t priority;
  } cases[] = {
      {"<presence from='li@x/desk'/>", PresenceNews::Kind::Available, Show::Available, u"", 0},
      {"<presence from='li@x/desk'><show>away</show><status>午饭\n</status>"
       "<priority>5</priority></presence>",
       PresenceNews::Kind::Available, Show::Away, u"午饭", 5},
      {"<presence from='li@x'><show>xa</show></presence>", PresenceNews::Kind::Available,
       Show::ExtendedAway, u"", 0},
      {"<presence from='li@x'><show>dnd</show><priority>-300</priority></presence>",
       PresenceNews::Kind::Available, Show::DoNotDisturb, u"", -128},
      {"<presence from='li@x'><show>chat</show><priority>99999999999</priority></presence>",
       PresenceNews::Kind::Available, Show::Chat, u"", 127},
      {"<presence from='li@x'><show>sleeping</show><priority>x</priority></presence>",
       PresenceNews::Kind::Available, Show::Available, u"", 0},
      {"<presence from='li@x/desk' type='unavailable'><status>bye</status></presence>",
       PresenceNews::Kind::Unavailable, Show::Available, u"bye", 0},
      {"<presence from='li@x' type='error'/>", PresenceNews::Kind::Error, Show::Available, u"", 0},
      {"<presence from='li@x' type='subscribe'/>", std::nullopt, Show::Available, u"", 0},
      {"<presence from='li@x' type='probe'/>", std::nullopt, Show::Available, u"", 0},
      {"<presence/>", std::nullopt, Show::Available, u"", 0},
      {"<presence from='not valid@x'/>", std::nullopt, Show::Available, u"", 0},
  };
  for (const Case& c : cases) {
    std::optional<PresenceNews> p = ReadPresence(Parse(c.xml));
    ASSERT_EQ(p.has_value(), c.kind.has_value()) << c.xml;
    if (!p) continue;
    EXPECT_EQ(p->id, u"li@x") << c.xml;
    EXPECT_EQ(p->kind, *c.kind) << c.xml;
    EXPECT_EQ(p->show, c.show) << c.xml;
    EXPECT_EQ(p->status, c.status) << c.xml;
    EXPECT_EQ(p->priority, c.priority) << c.xml;
  }
  EXPECT_EQ(ReadPresence(Parse("<presence from='li@x/Desk 2'/>"))->resource, u"Desk 2");
}

TEST_F(StanzaReaderTest, MessagesGiveChatsOrNicknames) {
  struct Case {
    const char* xml;
    bool chat;
    std::u16string body;
    ChatState state;
  } cases[] = {
      {"<message from='li@x/d' type='chat'><body>你好</body></message>", true, u"你好",
       ChatState::None},
      {"<message from='li@x/d'><body>hi</body><active "
       "xmlns='http://jabber.org/protocol/chatstates'/></message>",
       true, u"hi", ChatState::Active},
      {"<message from='li@x/d' type='chat'><gone xmlns='http://jabber.org/protocol/chatstates'/>"
       "</message>",
       true, u"", ChatState::Gone},
      // Not a chat state without its namespace; not a chat of two in the other types.
      {"<message from='li@x/d' type='chat'><gone/></message>", false, u"", ChatState::None},
      {"<message from='li@x/d' type='groupchat'><body>hi</body></message>", false, u"",
       ChatState::None},
      {"<message from='li@x/d' type='headline'><body>hi</body></message>", false, u"",
       ChatState::None},
      {"<message from='li@x/d' type='error'><body>hi</body></message>", false, u"",
       ChatState::None},
      {"<message type='chat'><body>from nobody</body></message>", false, u"", ChatState::None},
      {"<message from='li@x' type='chat'><subject>no body</subject></message>", false, u"",
       ChatState::None},
  };
  for (const Case& c : cases) {
    std::optional<ChatNews> chat = ReadChat(Parse(c.xml));
    ASSERT_EQ(chat.has_value(), c.chat) << c.xml;
    if (!chat) continue;
    EXPECT_EQ(chat->id, u"li@x");
    EXPECT_EQ(chat->body, c.body) << c.xml;
    EXPECT_EQ(chat->state, c.state) << c.xml;
  }

  const std::string event =
      "<message from='li@x'><event xmlns='http://jabber.org/protocol/pubsub#event'>"
      "<items node='http://jabber.org/protocol/nick'>";
  auto nick = ReadNickEvent(Parse(event +
                                  "<item id='current'><nick xmlns='http://jabber.org/protocol/"
                                  "nick'>李雷</nick></item></items></event></message>"));
  ASSERT_TRUE(nick);
  EXPECT_EQ(nick->first, u"li@x");
  EXPECT_EQ(nick->second, u"李雷");
  nick = ReadNickEvent(Parse(event + "<retract id='current'/></items></event></message>"));
  ASSERT_TRUE(nick);
  EXPECT_EQ(nick->second, u"");
  EXPECT_FALSE(ReadNickEvent(Parse(
      "<message from='li@x'><event xmlns='http://jabber.org/protocol/pubsub#event'>"
      "<items node='urn:xmpp:avatar:metadata'><item/></items></event></message>")));
  EXPECT_FALSE(ReadNickEvent(Parse("<message from='li@x'><body>hi</body></message>")));
}

TEST_F(StanzaReaderTest, AnswersGiveTheOwnNicknameTheBlockListAndTheFeatures) {
  xmpp_stanza_t* own = Parse(
      "<iq type='result'><pubsub xmlns='http://jabber.org/protocol/pubsub'>"
      "<items node='http://jabber.org/protocol/nick'><item id='current'>"
      "<nick xmlns='http://jabber.org/protocol/nick'>座席</nick></item></items></pubsub></iq>");
  EXPECT_EQ(ReadOwnNick(own), u"座席");
  EXPECT_FALSE(ReadOwnNick(Parse("<iq type='error'/>")));

  xmpp_stanza_t* list = Parse(
      "<blocklist xmlns='urn:xmpp:blocking'><item jid='Spam@Y'/><item jid='bad address'/>"
      "<item/><item jid='ads.example'/></blocklist>");
  EXPECT_EQ(ReadJidItems(list), (std::vector<std::u16string>{u"spam@y", u"ads.example"}));

  xmpp_stanza_t* info = Parse(
      "<query xmlns='http://jabber.org/protocol/disco#info'><identity category='server'/>"
      "<feature var='urn:xmpp:ping'/><feature var='urn:xmpp:blocking'/></query>");
  EXPECT_TRUE(HasFeature(info, kNsBlocking));
  EXPECT_FALSE(HasFeature(info, "urn:xmpp:mam:2"));
}

}  // namespace
}  // namespace telvinor::msgrd::xmpp
