// libFuzzer target of the tree control: any bytes as a flow document file, shown as a tree the
// way ShowTree shows it.
//
// What a loaded document gives must hold for every document, however odd:
// - keys are one space: every key names exactly one node, and Find gives that node back;
// - each node is the child of its parent at its row and one level below it, with a picture of
//   the image list, and no element shows twice, so the tree has at most as many nodes as the
//   document has elements;
// - building again over the control's (completed) copy gives the same listing, and so does
//   the copy written out and loaded again (what `ivrtree dump --document` prints shows the
//   same tree as the flow it came from);
// - a tree with room for only N nodes is the first N nodes of the whole tree, and says it
//   ended only when the whole tree has more.
//
// Input that starts with the byte 0x01 builds a deep flow instead: 0x01, two bytes of count
// (up to 4,096), then an opening text and a closing text separated by 0x01; the flow is the
// opening text repeated count times, then the closing text as often, inside a Service.
//
// Run by scripts/fuzz.sh (docs/fuzzing.md).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzzing/PropertyCheck.h"
#include "model/FlowTree.h"
#include "model/FlowVocabulary.h"
#include "model/ShowNodes.h"
#include "model/TreeListing.h"
#include "xmldom/DomDocument.h"

namespace {

using namespace telvinor;
using namespace telvinor::dunsavel;

using telvinor::fuzzing::Check;

// The elements of the document, counted without recursion.
std::size_t CountElements(xmldom::DomNode& root) {
  std::size_t count = 0;
  Ref<xmldom::DomNode> node = root.FirstChild();
  while (node) {
    if (node->NodeType() == xmldom::DomNodeType::Element) ++count;
    if (Ref<xmldom::DomNode> child = node->FirstChild()) {
      node = std::move(child);
      continue;
    }
    while (node && !node->NextSibling()) {
      node = node->ParentNode();
      if (node.get() == &root) node = nullptr;
    }
    if (node) node = node->NextSibling();
  }
  return count;
}

std::string Listing(const FlowTree& tree) {
  std::ostringstream out;
  WriteTreeListing(tree, out);
  return out.str();
}

void CheckShape(const FlowTree& tree, std::size_t elements) {
  Check(tree.Size() <= elements);
  for (std::size_t i = 0; i < tree.Size(); ++i) {
    const auto index = static_cast<NodeIndex>(i);
    const FlowTreeNode& node = tree.Node(index);
    Check(node.element != nullptr);
    Check(node.picture >= 0 && node.picture <= picture::kCount);
    if (!node.key.empty()) Check(tree.Find(node.key) == index);
    const std::span<const NodeIndex> siblings = tree.Children(node.parent);
    Check(node.row >= 0 && static_cast<std::size_t>(node.row) < siblings.size() &&
          siblings[static_cast<std::size_t>(node.row)] == index);
    Check(node.depth == (node.parent ? tree.Node(*node.parent).depth + 1 : 0));
    // Nodes are added after their parents: the tree holds no loop.
    Check(!node.parent || *node.parent < index);
  }
}

bool SameNode(const FlowTreeNode& a, const FlowTreeNode& b) {
  return a.key == b.key && a.label == b.label && a.picture == b.picture && a.parent == b.parent &&
         a.row == b.row && a.colour == b.colour && a.expansion == b.expansion;
}

void Exercise(xmldom::DomDocument& document, std::uint8_t room) {
  FlowTree whole;
  Check(ShowNodes(document, whole, std::nullopt, Expansion::Collapsed) == BuildStatus::Complete);
  CheckShape(whole, CountElements(document));
  const std::string listing = Listing(whole);

  FlowTree again;
  Check(ShowNodes(document, again, std::nullopt, Expansion::Collapsed) == BuildStatus::Complete);
  Check(Listing(again) == listing);

  Ref<xmldom::DomDocument> reloaded = xmldom::DomDocument::Create();
  Check(reloaded->LoadXml(document.Xml()));
  FlowTree fromCopy;
  Check(ShowNodes(*reloaded, fromCopy, std::nullopt, Expansion::Collapsed) ==
        BuildStatus::Complete);
  Check(Listing(fromCopy) == listing);

  const std::size_t limit = 1 + room % 16;
  FlowTree small;
  const BuildStatus status =
      ShowNodes(document, small, std::nullopt, Expansion::Collapsed, BuildLimits{limit});
  Check(small.Size() == std::min(limit, whole.Size()));
  Check((status == BuildStatus::Ended) == (whole.Size() > limit));
  for (std::size_t i = 0; i < small.Size(); ++i) {
    const auto index = static_cast<NodeIndex>(i);
    Check(SameNode(small.Node(index), whole.Node(index)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size >= 3 && data[0] == 0x01) {
    const std::string_view rest = std::string_view(bytes).substr(3);
    const std::size_t split = rest.find('\x01');
    const std::string_view open = rest.substr(0, split);
    const std::string_view close = split == std::string_view::npos ? "" : rest.substr(split + 1);
    // Deeper than the window shows (1,000 levels), and at most 256 KiB: each step stays
    // quick enough for the fuzzer to try many shapes.
    const std::size_t count = std::min<std::size_t>(
        1 + ((std::size_t{data[1]} << 8 | data[2]) & 0xfff), (1 << 18) / (rest.size() + 1));
    std::string flow = "<Service>";
    flow.reserve(flow.size() + count * (open.size() + close.size()) + 10);
    for (std::size_t i = 0; i < count; ++i) flow += open;
    for (std::size_t i = 0; i < count; ++i) flow += close;
    bytes = flow + "</Service>";
  }
  Ref<xmldom::DomDocument> document = xmldom::DomDocument::Create();
  if (!document->LoadBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}))
    return 0;
  Exercise(*document, size > 0 ? data[size - 1] : 0);
  return 0;
}
