// The flow model: which elements show, with which key, label and picture, where they go in the
// tree, what the loaded document gains, and how the build ends when it cannot go on. Expected
// listings are written out by hand from the flow vocabulary.

#include <gtest/gtest.h>

#include <string>

#include "ModelTestSupport.h"
#include "model/FlowVocabulary.h"
#include "xmldom/DomNodeList.h"

namespace telvinor::dunsavel {
namespace {

using testing::ListingOf;
using testing::Listing;
using testing::Parse;
using testing::U;

struct ListingCase {
  const char* name;
  const char* xml;
  const char* listing;
};

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }

class Listings : public ::testing::TestWithParam<ListingCase> {};

TEST_P(Listings, ShowTheNodesOfTheVocabulary) {
  EXPECT_EQ(ListingOf(GetParam().xml), GetParam().listing) << GetParam().name;
}

const ListingCase kListings[] = {
    {"FlowNodePictures",
     R"(<?xml version="1.0"?>
        <Service Name="服务" ID="99">
          <Voice ID="1" Name="放音" Type="放音"/><Voice ID="2" Type="Play"/>
          <Voice ID="3" Type="录音"/><Voice ID="4" Type="Record"/>
          <Voice ID="5" Type="Beep"/><Voice ID="6"/>
          <Key ID="7"/><Event ID="8"/><Jump ID="9"/><ToAgent ID="10"/><CustomNode ID="11"/>
          <MakeCall ID="12"/><Talk ID="13"/><TCPIPNode ID="14"/><KeySpecial ID="15"/>
          <SendFax ID="16"/><ReceiveFax ID="17"/><EstConf ID="18"/><AddToConf ID="19"/>
          <RmFromConf ID="20"/>
        </Service>)",
     "Service\t服务\t46\n"
     "  Node_1\t放音\t44\n  Node_2\t\t44\n  Node_3\t\t45\n  Node_4\t\t45\n"
     "  Node_5\t\t0\n  Node_6\t\t44\n"
     "  Node_7\t\t57\n  Node_8\t\t41\n  Node_9\t\t20\n  Node_10\t\t33\n  Node_11\t\t35\n"
     "  Node_12\t\t52\n  Node_13\t\t34\n  Node_14\t\t36\n  Node_15\t\t58\n"
     "  Node_16\t\t56\n  Node_17\t\t55\n  Node_18\t\t42\n  Node_19\t\t53\n"
     "  Node_20\t\t54\n"},
    {"NamesAreComparedExactlyAndOthersArePassedOverWithTheirContent",
     R"(<Service><voice ID="1"/><Unknown ID="2"><Voice ID="3"/><Variables><v Type="x"/></Variables></Unknown>
        <!-- a comment --><?pi data?>text<s:Voice xmlns:s="urn:s" ID="4"/><Key ID="5"/></Service>)",
     "Service\t\t46\n  Node_5\t\t57\n"},
    {"FlowNodesNestAndARootOfAnotherNameHidesTheFlow",
     R"(<Flow><Service/></Flow>)", ""},
    {"NestedFlowNodes",
     R"(<Service Name="s"><Voice ID="1" Name="a"><Key ID="2" Name="b"><Jump ID="3" Name="c"/></Key></Voice>
        <Talk ID="4" Name="d"/></Service>)",
     "Service\ts\t46\n  Node_1\ta\t44\n    Node_2\tb\t57\n      Node_3\tc\t20\n  Node_4\td\t34\n"},
    {"VariablePicturesChineseAttributeFirst",
     R"(<Service><Variables>
          <nCount 类型="数值变量"/><conn 类型="数据库连接"/><text 类型="字符串"/>
          <both 类型="数据库连接" Type="VariantType"/><both2 类型="数值变量" Type="DBConnection"/>
          <eng Type="DBConnection"/><eng2 Type="VariantType"/><eng3 Type="Other"/><none/>
          <v:local xmlns:v="urn:v" Type="VariantType"/>
          <entry Type="VariantType"><Voice ID="50"/><Variables><deep/></Variables></entry>
        </Variables></Service>)",
     "Service\t\t46\n"
     "Variables\tPrivate Variables\t27\n"
     "  nCount\tnCount\t17\n  conn\tconn\t24\n  text\ttext\t17\n"
     "  both\tboth\t24\n  both2\tboth2\t17\n"
     "  eng\teng\t24\n  eng2\teng2\t17\n  eng3\teng3\t17\n  none\tnone\t0\n"
     "  local\tlocal\t17\n"
     "  entry\tentry\t17\n"},
    {"SectionsAtAnyDepthShowOnTop",
     R"(<Service Name="s"><Voice ID="1"><Key ID="2"><Variables><a Type="VariantType"/></Variables>
          <TransferVariables><t 类型="数值变量"/></TransferVariables></Key></Voice>
        <SystemVariables><sys Type="DBConnection"/></SystemVariables>
        <SystemEvents ID="0" Name="events"><Event ID="100" Name="挂机"><Voice ID="101"/></Event></SystemEvents>
        <Talk ID="3"/></Service>)",
     "Service\ts\t46\n  Node_1\t\t44\n    Node_2\t\t57\n  Node_3\t\t34\n"
     "Variables\tPrivate Variables\t27\n  a\ta\t17\n"
     "TransferVariables\tTransferVariables List\t27\n  t\tt\t17\n"
     "SystemVariables\tSystem Variables\t27\n  sys\tsys\t24\n"
     "SystemEvents\tSystemEvents\t47\n  Node_100\t挂机\t41\n    Node_101\t\t44\n"},
    {"OneVariableNameInTwoSectionsShowsUnderTheFirst",
     R"(<Service><Variables><x Type="VariantType"/></Variables>
        <SystemVariables><x Type="DBConnection"/><y/></SystemVariables></Service>)",
     "Service\t\t46\nVariables\tPrivate Variables\t27\n  x\tx\t17\n"
     "SystemVariables\tSystem Variables\t27\n  y\ty\t0\n"},
    {"TwoNodesWithOneIdPutAllChildrenUnderTheFirst",
     R"(<Service><Voice ID="1" Name="first"><Key ID="2"/></Voice><Talk ID="9"/>
        <Voice ID="1" Name="second"><Key ID="3"/></Voice></Service>)",
     "Service\t\t46\n  Node_1\tfirst\t44\n    Node_2\t\t57\n    Node_3\t\t57\n  Node_9\t\t34\n"},
    {"ASecondServiceAndASecondSectionAddUnderTheFirst",
     R"(<Service Name="a"><Service Name="b"><Key ID="1"/></Service>
        <Variables><x/></Variables><Variables><y/><x/></Variables></Service>)",
     "Service\ta\t46\n  Node_1\t\t57\nVariables\tPrivate Variables\t27\n  x\tx\t0\n  y\ty\t0\n"},
    {"KeysAreOneSpaceAcrossTheTree",
     R"(<Service><Variables><Node_1/><Service/><Variables/></Variables><Voice ID="1" Name="v"/></Service>)",
     "Service\t\t46\nVariables\tPrivate Variables\t27\n  Node_1\tNode_1\t0\n"},
    {"MissingNameOrIdDoesNotBorrowTheSiblings",
     R"(<Service><Voice ID="1" Name="named"/><Voice ID="2"/><Key Name="no id"><Talk ID="3" Name="child"/></Key>
        <Key Name="no id either"/><Key ID="" Name="empty id"/></Service>)",
     "Service\t\t46\n  Node_1\tnamed\t44\n  Node_2\t\t44\n  \tno id\t57\n    Node_3\tchild\t34\n"
     "  \tno id either\t57\n  Node_\tempty id\t57\n"},
    {"ControlCharactersInLabelsStayOnOneLine",
     "<Service Name=\"a&#9;b&#10;c&#13;\"/>", "Service\ta\\tb\\nc\\r\t46\n"},
};

INSTANTIATE_TEST_SUITE_P(Flow, Listings, ::testing::ValuesIn(kListings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Vocabulary, IsFlowNodeKnowsTheSixteenNamesOnly) {
  Ref<xmldom::DomDocument> doc = Parse(
      "<r><Service/><Voice/><Event/><Jump/><Key/><MakeCall/><Talk/><ToAgent/><KeySpecial/>"
      "<TCPIPNode/><CustomNode/><SendFax/><ReceiveFax/><EstConf/><AddToConf/><RmFromConf/>"
      "<Variables/><TransferVariables/><SystemVariables/><SystemEvents/><voice/><SERVICE/><x:Key xmlns:x='u'/></r>");
  std::vector<std::u16string> flowNodes;
  for (Ref<xmldom::DomNode> n = doc->DocumentElement()->FirstChild(); n; n = n->NextSibling()) {
    if (IsFlowNode(*n)) flowNodes.push_back(n->NodeName());
  }
  EXPECT_EQ(flowNodes.size(), 16u);
  EXPECT_EQ(flowNodes.front(), u"Service");
  EXPECT_EQ(flowNodes.back(), u"RmFromConf");
}

TEST(Vocabulary, NodeImageOfSingleElements) {
  Ref<xmldom::DomDocument> doc = Parse(
      R"(<r><Voice Type="录音"/><SystemEvents/><Variables/><x 类型="数据库连接"/><voice Type="Play"/></r>)");
  // "voice" is no Voice: it is read as a variable entry, whose Type gives the plain picture.
  const Picture expected[] = {45, 47, 27, 24, 17};
  int i = 0;
  for (Ref<xmldom::DomNode> n = doc->DocumentElement()->FirstChild(); n; n = n->NextSibling(), ++i)
    EXPECT_EQ(NodeImage(*n), expected[i]) << i;
  EXPECT_EQ(i, 5);
}

TEST(Completion, VoiceAndJumpGainTheirMissingAttributesInTheLoadedDocument) {
  Ref<xmldom::DomDocument> doc = Parse(
      R"(<Service><Voice ID="1"/><Voice ID="2" Type="录音"/><Voice ID="3" Independant="True" Type="Beep"/>)"
      R"(<Jump ID="4"/><Jump ID="5" Condition="x=1"/><Unknown><Voice ID="6"/></Unknown>)"
      R"(<Variables><Voice/></Variables><Key ID="7"/></Service>)");
  FlowTree tree;
  ASSERT_EQ(ShowNodes(*doc, tree, std::nullopt, Expansion::Collapsed), BuildStatus::Complete);
  EXPECT_EQ(doc->Xml(),
            U(R"(<Service><Voice ID="1" Independant="False" Type="Play"/>)"
              R"(<Voice ID="2" Type="录音" Independant="False"/>)"
              R"(<Voice ID="3" Independant="True" Type="Beep"/>)"
              R"(<Jump ID="4" Type="" Condition=""/><Jump ID="5" Condition="x=1" Type=""/>)"
              // Not read, so not completed; a variable named like a flow node takes its rule.
              R"(<Unknown><Voice ID="6"/></Unknown><Variables><Voice Independant="False" Type="Play"/></Variables>)"
              R"(<Key ID="7"/></Service>)"
              "\r\n"));
}

TEST(Completion, SystemEventsTakesItsNameAsIdOnlyWhenItHasBoth) {
  for (auto [xml, completed] : {
           std::pair{R"(<SystemEvents ID="7" Name="系统事件"/>)", R"(<SystemEvents ID="系统事件" Name="系统事件"/>)"},
           std::pair{R"(<SystemEvents Name="n"/>)", R"(<SystemEvents Name="n"/>)"},
           std::pair{R"(<SystemEvents ID="7"/>)", R"(<SystemEvents ID="7"/>)"},
       }) {
    Ref<xmldom::DomDocument> doc = Parse(xml);
    FlowTree tree;
    ASSERT_EQ(ShowNodes(*doc, tree, std::nullopt, Expansion::Collapsed), BuildStatus::Complete);
    EXPECT_EQ(doc->Xml(), U(completed) + u"\r\n");
    EXPECT_EQ(Listing(tree), "SystemEvents\tSystemEvents\t47\n");
  }
}

TEST(Build, NodesCarryColourExpansionAndTheirElement) {
  Ref<xmldom::DomDocument> doc = Parse(
      R"(<Service><Voice ID="1"><Key ID="2"/></Voice><Variables><a/></Variables>)"
      R"(<SystemVariables><s/></SystemVariables></Service>)");
  for (Expansion expanded : {Expansion::Collapsed, Expansion::Expanded}) {
    FlowTree tree;
    ASSERT_EQ(ShowNodes(*doc, tree, std::nullopt, expanded), BuildStatus::Complete);
    ASSERT_EQ(tree.Size(), 7u);
    // Service, Node_1, Node_2, Variables, a, SystemVariables, s: in the order they were added.
    const Expansion top = Expansion::Collapsed;
    const Expansion expected[] = {top, expanded, expanded, expanded, expanded, expanded, expanded};
    for (NodeIndex i = 0; i < 7; ++i) EXPECT_EQ(tree.Node(i).expansion, expected[i]) << i;
    EXPECT_EQ(tree.Node(4).colour, TextColour::Normal);
    EXPECT_EQ(tree.Node(5).colour, TextColour::Normal);
    EXPECT_EQ(tree.Node(6).colour, TextColour::SystemHighlight);
    EXPECT_EQ(tree.Node(2).element->GetAttribute(u"ID"), u"2");
    EXPECT_EQ(tree.Node(6).element->NodeName(), u"s");
    EXPECT_EQ(tree.Node(2).parent, 1);
    EXPECT_EQ(tree.Node(5).row, 2);
  }
}

TEST(Build, TheChildrenOfAnExistingKeyGoUnderItWhereverItIs) {
  // Node_1 first stands deep inside Node_5; the second Node_1 at the top level puts its
  // children under the first one, not at the top.
  FlowTree tree;
  Ref<xmldom::DomDocument> doc =
      Parse(R"(<Service><Voice ID="5"><Voice ID="1"/></Voice><Voice ID="1"><Key ID="2"/></Voice></Service>)");
  ASSERT_EQ(ShowNodes(*doc, tree, std::nullopt, Expansion::Collapsed), BuildStatus::Complete);
  EXPECT_EQ(Listing(tree), "Service\t\t46\n  Node_5\t\t44\n    Node_1\t\t44\n      Node_2\t\t57\n");
}

TEST(Build, AFlowNestedAHundredThousandDeepIsShownWhole) {
  constexpr int kDepth = 100000;
  Ref<xmldom::DomDocument> doc = Parse(testing::NestedFlow(kDepth, "Voice"));
  FlowTree tree;
  ASSERT_EQ(ShowNodes(*doc, tree, std::nullopt, Expansion::Collapsed), BuildStatus::Complete);
  ASSERT_EQ(tree.Size(), static_cast<std::size_t>(kDepth + 1));
  std::optional<NodeIndex> deepest = tree.Find(u"Node_100000");
  ASSERT_TRUE(deepest);
  EXPECT_EQ(tree.Node(*deepest).depth, kDepth);
  EXPECT_EQ(tree.Node(*tree.Node(*deepest).parent).key, u"Node_99999");
}

TEST(Build, ATreeThatCannotGrowEndsTheBuildWithTheNodesAddedSoFar) {
  // Room for four nodes: the fifth (Node_4) fails, and so does everything after it at every
  // level (the section), as a nested build that fails ends all the builds above it.
  Ref<xmldom::DomDocument> doc = Parse(
      R"(<Service><Voice ID="1"><Key ID="2"/><Key ID="3"/></Voice><Voice ID="4"><Key ID="5"/></Voice>)"
      R"(<Variables><a/></Variables></Service>)");
  FlowTree tree;
  EXPECT_EQ(ShowNodes(*doc, tree, std::nullopt, Expansion::Collapsed, BuildLimits{4}), BuildStatus::Ended);
  EXPECT_EQ(Listing(tree), "Service\t\t46\n  Node_1\t\t44\n    Node_2\t\t57\n    Node_3\t\t57\n");
  // A duplicate adds nothing, so it does not count against the room, even when the tree is
  // full: its children go under the node that has its key, and they are duplicates too.
  for (std::size_t room : {3, 4}) {
    FlowTree roomy;
    EXPECT_EQ(ShowNodes(*Parse(R"(<Service><Key ID="1"/><Key ID="2"/><Event ID="1"><Key ID="2"/></Event>)"
                               R"(<Key ID="9" Name="lost when there is no room"/></Service>)"),
                        roomy, std::nullopt, Expansion::Collapsed, BuildLimits{room}),
              room == 3 ? BuildStatus::Ended : BuildStatus::Complete)
        << room;
    EXPECT_EQ(roomy.Size(), 3u + (room == 4)) << room;
  }
  FlowTree full;
  EXPECT_EQ(ShowNodes(*Parse(R"(<Service><Key ID="1"/><Key ID="2"/><Event ID="1"><Key ID="2"/></Event></Service>)"),
                      full, std::nullopt, Expansion::Collapsed, BuildLimits{3}),
            BuildStatus::Complete);
}

TEST(Build, ShowNodesAddsUnderTheParentItIsGiven) {
  FlowTree tree;
  const NodeIndex root = tree.Add(std::nullopt, {u"root", u"root", 0, TextColour::Normal, nullptr}).node;
  Ref<xmldom::DomDocument> doc = Parse(R"(<r><Key ID="1"/><Variables><v/></Variables></r>)");
  ASSERT_EQ(ShowNodes(*doc->DocumentElement(), tree, root, Expansion::Expanded), BuildStatus::Complete);
  EXPECT_EQ(Listing(tree), "root\troot\t0\n  Node_1\t\t57\nVariables\tPrivate Variables\t27\n  v\tv\t0\n");
  EXPECT_EQ(tree.Node(1).expansion, Expansion::Expanded);
}

}  // namespace
}  // namespace telvinor::dunsavel
