// Contact trees: the ".usr" reader and writer, MergeGroup, MakeGroup, Flatten, ContactCount
// and BlockState, over lines in memory (and one round through a real file).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common.h"
#include "ContactList.h"
#include "FileNumbers.h"
#include "Initial.h"
#include "MessengerTestSupport.h"
#include "PropBag.h"
#include "automation/AutomationError.h"
#include "automation/Collection.h"

namespace telvinor::messenger::testing {
namespace {

using automation::AutomationError;
using automation::Collection;
using automation::MakeRef;
using automation::Ref;
using automation::Variant;

// A messenger contact as far as Blocked goes.
class BlockableContact final : public automation::AutomationObject<BlockableContact> {
 public:
  static const automation::ClassInfo& Class() {
    static const automation::ClassInfo info =
        automation::ClassBuilder<BlockableContact>(u"MessengerContact")
            .Property(
                u"Blocked", 1, automation::VarType::Boolean,
                [](BlockableContact& c) { return c.blocked; },
                [](BlockableContact& c, const Variant& v) { c.blocked = v.AsBoolean(); })
            .Build();
    return info;
  }
  bool blocked = false;
};

class ContactTreeTest : public ::testing::Test {
 protected:
  ContactTreeTest() {
    main->Contacts = MakeRef<Collection>();
    main->Users = MakeRef<Collection>();
    Module().DataPath = folder.Text() + u"/";
  }

  Ref<ContactList> Read(const std::vector<std::u16string>& lines) {
    auto list = MakeRef<ContactList>();
    std::size_t next = 0;
    list->ReadFrom([&]() -> std::optional<std::u16string> {
      if (next == lines.size()) return std::nullopt;
      return lines[next++];
    });
    return list;
  }
  static std::vector<std::string> Lines(const ContactList& list) {
    std::vector<std::string> out;
    list.WriteTo([&](std::u16string_view line) { out.push_back(automation::ToUtf8(line)); });
    return out;
  }
  static std::vector<std::string> Ids(const Collection& contacts) {
    std::vector<std::string> out;
    for (std::int32_t i = 1; i <= contacts.Count(); ++i)
      out.push_back(automation::ToUtf8(ObjectAs<Contact>(contacts.Item(i)).Id));
    return out;
  }
  static ContactList& Group(const ContactList& list, std::u16string_view name) {
    return ObjectAs<ContactList>(list.Groups->Item(Variant(name)));
  }
  Contact& Registered(std::u16string_view id) {
    return ObjectAs<Contact>(main->Contacts->Item(Variant(id)));
  }
  // Binds a registered contact to a messenger contact with the given blocked flag.
  void Bind(std::u16string_view id, bool blocked) {
    auto messengerContact = MakeRef<BlockableContact>();
    messengerContact->blocked = blocked;
    Registered(id).c_a = messengerContact;
  }

  ModuleReset reset;
  ScratchFolder folder;
  Ref<GMain> main = MakeRef<GMain>();
};

TEST_F(ContactTreeTest, TheSevenLineExampleReadsAndWritesBack) {
  const std::vector<std::u16string> file = {u"{A", u"{B", u"x", u"}", u"y", u"}", u"z"};
  Ref<ContactList> top = Read(file);
  EXPECT_EQ(Ids(*top->Contacts), std::vector<std::string>{"z"});
  ContactList& a = Group(*top, u"A");
  EXPECT_EQ(automation::ToUtf8(a.Name), "A");
  EXPECT_EQ(Ids(*a.Contacts), std::vector<std::string>{"y"});
  EXPECT_EQ(Ids(*Group(a, u"B").Contacts), std::vector<std::string>{"x"});
  EXPECT_EQ(Lines(*top), (std::vector<std::string>{"{A", "{B", "x", "}", "y", "}", "z"}));
  // Reading registered every contact the file names.
  EXPECT_EQ(main->Contacts->Count(), 3);
}

TEST_F(ContactTreeTest, TwoBlocksOfOneGroupBecomeOne) {
  Ref<ContactList> top =
      Read({u"{A", u"{B", u"x", u"}", u"p", u"}", u"{a", u"{b", u"y", u"}", u"q", u"}", u"r"});
  EXPECT_EQ(top->Groups->Count(), 1);
  ContactList& a = Group(*top, u"A");
  EXPECT_EQ(Ids(*a.Contacts), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(a.Groups->Count(), 1);
  EXPECT_EQ(Ids(*Group(a, u"B").Contacts), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Lines(*top), (std::vector<std::string>{"{A", "{B", "x", "y", "}", "p", "q", "}", "r"}));
}

TEST_F(ContactTreeTest, AStrayClosingBraceEndsTheFile) {
  Ref<ContactList> top = Read({u"x", u"}", u"y", u"{A", u"z", u"}"});
  EXPECT_EQ(Ids(*top->Contacts), std::vector<std::string>{"x"});
  EXPECT_EQ(top->Groups->Count(), 0);
}

TEST_F(ContactTreeTest, DeepNestingStopsAtTheLimitAndKeepsEveryContact) {
  // Regression: each "{" was one more level of recursion, so a hostile file could overflow
  // the stack. Groups past the limit are dropped, their contacts kept at the limit.
  constexpr int kLevels = 200000;
  std::vector<std::u16string> file;
  for (int i = 0; i < kLevels; ++i) file.push_back(u"{g");
  file.push_back(u"deep");
  for (int i = 0; i < kLevels; ++i) file.push_back(u"}");
  file.push_back(u"top");
  Ref<ContactList> top = Read(file);
  EXPECT_EQ(Ids(*top->Contacts), std::vector<std::string>{"top"});
  const ContactList* level = top.get();
  int depth = 0;
  while (level->Groups->Count() == 1) {
    level = &Group(*level, u"g");
    ++depth;
  }
  EXPECT_EQ(depth, kMaxGroupDepth);
  EXPECT_EQ(Ids(*level->Contacts), std::vector<std::string>{"deep"});
  EXPECT_EQ(top->ContactCount(), 2);
}

TEST_F(ContactTreeTest, MessengerGroupNamesNestAtTheDashInEitherOrder) {
  for (bool parentFirst : {true, false}) {
    auto top = MakeRef<ContactList>();
    NewContact(u"p@x");
    NewContact(u"c@x");
    auto addGroup = [&](std::u16string_view name, std::u16string_view id) {
      top->MakeGroup(name).AddContact(Registered(id));
    };
    if (parentFirst) {
      addGroup(u"A", u"p@x");
      addGroup(u"A-B", u"c@x");
    } else {
      addGroup(u"A-B", u"c@x");
      addGroup(u"A", u"p@x");
    }
    EXPECT_EQ(top->Groups->Count(), 1) << parentFirst;
    ContactList& a = Group(*top, u"A");
    EXPECT_EQ(Ids(*a.Contacts), std::vector<std::string>{"p@x"}) << parentFirst;
    EXPECT_EQ(Ids(*Group(a, u"B").Contacts), std::vector<std::string>{"c@x"}) << parentFirst;
    main->Contacts = MakeRef<Collection>();
  }
}

TEST_F(ContactTreeTest, AGroupNameWithTooManyDashesKeepsTheRestInTheDeepestName) {
  std::u16string name;
  for (int i = 0; i < 3 * kMaxGroupDepth; ++i) name += u"g-";
  name += u"end";
  auto top = MakeRef<ContactList>();
  ContactList& deepest = top->MakeGroup(name);
  int depth = 0;
  for (const ContactList* level = top.get(); level->Groups->Contains(u"g");
       level = &Group(*level, u"g"))
    ++depth;
  EXPECT_EQ(depth, kMaxGroupDepth - 1);  // the "g" levels, then the deepest group below them
  std::u16string rest;
  for (int i = kMaxGroupDepth - 1; i < 3 * kMaxGroupDepth; ++i) rest += u"g-";
  EXPECT_EQ(deepest.Name, rest + u"end");
}

// Regression: ids and group names from the messenger were written as they are, so a contact
// "}" closed its group early, one beginning with "{" opened a group, and a CR split a line in
// two: the tree read back was another tree. Such entries stay in memory, out of the file.
TEST_F(ContactTreeTest, NamesThatWouldReadAsOtherLinesAreLeftOutOfTheFile) {
  auto top = MakeRef<ContactList>();
  auto add = [&](std::u16string_view group, std::u16string_view id) {
    top->MakeGroup(group).AddContact(*FindOrAddContact(id));
  };
  add(u"A", u"}");
  add(u"A", u"{B");
  add(u"A", u"x\ry@x");
  add(u"A", u"");
  add(u"A", u"a@x");
  add(u"A", u"line\nfeed@x");  // a lone LF is text inside a line
  add(u"A-B\r{C", u"hidden@x");
  add(u"{}", u"b@x");
  const std::vector<std::string> written = {"{A", "a@x", "line\nfeed@x", "}", "{{}", "b@x", "}"};
  EXPECT_EQ(Lines(*top), written);
  std::vector<std::u16string> file;
  for (const std::string& line : written) file.push_back(automation::FromUtf8(line));
  EXPECT_EQ(Lines(*Read(file)), written);
  // In memory the tree is whole.
  EXPECT_EQ(Group(*top, u"A").Contacts->Count(), 6);
  EXPECT_EQ(Group(Group(*top, u"A"), u"B\r{C").Contacts->Count(), 1);
}

TEST_F(ContactTreeTest, FlattenGivesEachContactOnceGroupsFirst) {
  Ref<ContactList> top =
      Read({u"{A", u"{B", u"b1", u"shared", u"}", u"a1", u"shared", u"}", u"t1", u"b1"});
  Ref<Collection> flat = top->Flatten();
  EXPECT_EQ(Ids(*flat), (std::vector<std::string>{"b1", "shared", "a1", "t1"}));
  EXPECT_TRUE(HasKey(*flat, u"SHARED"));  // keyed by Id
  EXPECT_EQ(top->ContactCount(), 6);      // duplicates counted

  // Online only, while nobody is signed in: nothing, whatever the tree holds.
  for (const char16_t* id : {u"b1", u"a1"}) Registered(id).LastStatus = u"上线";
  EXPECT_EQ(top->Flatten(true)->Count(), 0);
}

TEST_F(ContactTreeTest, BlockStateSummarisesTheWholeTree) {
  Ref<ContactList> empty = Read({u"{A", u"{B", u"}", u"}"});
  EXPECT_EQ(empty->BlockState(), 0);
  EXPECT_FALSE(empty->AllBlocked());

  Ref<ContactList> tree = Read({u"{A", u"{B", u"x", u"}", u"y", u"}"});
  EXPECT_EQ(tree->BlockState(), 1);  // no messenger binding: not blocked
  Bind(u"x", true);
  Bind(u"y", true);
  EXPECT_EQ(tree->BlockState(), -1);
  EXPECT_TRUE(tree->AllBlocked());  // the top list has no contacts of its own
  ObjectAs<BlockableContact>(Variant(Registered(u"x").c_a)).blocked = false;
  EXPECT_EQ(tree->BlockState(), 1);

  tree->SetBlocked(true);  // every contact of the tree, through its binding
  EXPECT_TRUE(tree->AllBlocked());
}

TEST_F(ContactTreeTest, ACycleAClientBuiltStopsWithOutOfStackSpace) {
  auto list = MakeRef<ContactList>();
  list->Groups->Add(Variant(list), Variant(u"self"));
  try {
    (void)list->Flatten();
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 28);
  }
  list->Groups = MakeRef<Collection>();  // break the cycle so the list can go
}

TEST_F(ContactTreeTest, FileNumbersCarryTheTreeThroughAFile) {
  const std::u16string path = folder.Text("u@x.usr");
  Ref<ContactList> tree = Read({u"{朋友", u"张三@x", u"}", u"z@x"});
  std::int16_t out = OpenForWrite(path);
  ASSERT_GT(out, 0);
  tree->WriteOut(out);
  EXPECT_FALSE(fs::exists(folder.Path() / "u@x.usr"));  // written at Close, whole
  EXPECT_FALSE(FileNumbers::Table().Close(out));
  EXPECT_EQ(ReadBytes(folder.Path() / "u@x.usr"),
            "{\xc5\xf3\xd3\xd1\r\n\xd5\xc5\xc8\xfd@x\r\n}\r\nz@x\r\n");

  std::optional<std::int16_t> in = FileNumbers::Table().OpenForInput(path);
  ASSERT_TRUE(in);
  auto again = MakeRef<ContactList>();
  again->ReadIn(*in);
  EXPECT_FALSE(FileNumbers::Table().Close(*in));
  EXPECT_EQ(Lines(*again), Lines(*tree));
  try {
    again->ReadIn(*in);  // closed
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 52);
  }
}

}  // namespace
}  // namespace telvinor::messenger::testing
