#pragma once
// ShowNodes: builds the control's tree from the nodes of a flow document.
//
// The children of `container` are read in document order, and everything below them that the
// vocabulary (FlowVocabulary.h) shows:
// - a flow node becomes a node labelled by its "Name", keyed "Node_" + its "ID" ("Service" for
//   the service), under `parent` (or at the top level), and its children are read under it;
// - a section becomes a top-level node, wherever it stands; a variable section's child
//   elements are its variables (keyed and labelled by their local names, their own content
//   not read), the events section's children are read like any flow nodes under it, and its
//   "ID" attribute takes the value of its "Name";
// - anything else is passed over with its content.
//
// What the tree shows when the document is not what it should be:
// - a node whose key is already in the tree is not added, and its children go under the node
//   that has that key (two nodes with one ID: the children of both under the first);
// - a flow node without "Name" has an empty label; one without "ID" is added without a key,
//   so it shows, and its children go under it, but BrowseNode cannot find it;
// - nesting has no limit: the walk keeps its own stack, so a flow nested a hundred thousand
//   deep is shown whole;
// - a build that fails part way (a new node finds `maxNodes` in the tree, or the document
//   cannot be read further) ends there, keeping the nodes added so far, and says so; a node
//   whose key is present needs no room.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/FlowTree.h"
#include "xmldom/DomNode.h"

namespace telvinor::dunsavel {

// Far beyond any real flow (a few thousand nodes), and small enough that a hostile document
// cannot make the control hold gigabytes of tree.
inline constexpr std::size_t kMaxTreeNodes = 1'000'000;

struct BuildLimits {
  std::size_t maxNodes = kMaxTreeNodes;
};

enum class BuildStatus : std::uint8_t {
  Complete,
  Ended,  // the build stopped part way; the tree holds what was added before
};

// `expanded` is the expanded state given to every node added under a parent and to every
// section; top-level flow nodes stay collapsed.
[[nodiscard]] BuildStatus ShowNodes(xmldom::DomNode& container, FlowTree& tree,
                                    std::optional<NodeIndex> parent, Expansion expanded,
                                    const BuildLimits& limits = {});

}  // namespace telvinor::dunsavel
