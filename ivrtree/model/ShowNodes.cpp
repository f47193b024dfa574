#include "model/ShowNodes.h"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/AutomationError.h"
#include "model/FlowVocabulary.h"

namespace telvinor::dunsavel {

namespace {

using xmldom::DomNode;
using xmldom::DomNodeType;

// Thrown inside the walk when the tree may grow no more.
struct TreeFull {};

class Builder {
 public:
  Builder(FlowTree& tree, Expansion expanded, const BuildLimits& limits)
      : tree_(tree), expanded_(expanded), limits_(limits) {}

  // Walks the children of `container` and of every flow node below it, in document order.
  // One level of the stack per open element list, so the depth of the document costs heap,
  // not call stack.
  void Walk(DomNode& container, std::optional<NodeIndex> parent) {
    std::vector<Level> levels;
    levels.push_back({container.FirstChild(), parent});
    while (!levels.empty()) {
      Level& level = levels.back();
      if (!level.next) {
        levels.pop_back();
        continue;
      }
      Ref<DomNode> node = std::move(level.next);
      level.next = node->NextSibling();
      const std::optional<NodeIndex> under = level.parent;
      if (node->NodeType() != DomNodeType::Element) continue;

      const std::u16string name = node->NodeName();
      std::optional<NodeIndex> childrenUnder;
      if (IsFlowNodeName(name)) {
        childrenUnder = AddFlowNode(*node, name, under);
      } else if (const Section* section = SectionNamed(name)) {
        childrenUnder = AddSection(*node, *section);
      }
      if (childrenUnder && node->HasChildNodes()) levels.push_back({node->FirstChild(), childrenUnder});
    }
  }

 private:
  struct Level {
    Ref<DomNode> next;  // the next node of this list to read
    std::optional<NodeIndex> parent;
  };

  // Adds a node; returns the node that now has its key (the new one, or the one that had the
  // key already).
  NodeIndex Add(std::optional<NodeIndex> parent, FlowTree::NewNode node, Expansion expansion) {
    if (tree_.Size() >= limits_.maxNodes) {
      // A node whose key is present adds nothing, so a full tree still takes it: the build
      // ends only when a node would be lost.
      const std::optional<NodeIndex> existing = tree_.Find(node.key);
      if (!existing) throw TreeFull{};
      return *existing;
    }
    FlowTree::AddResult added = tree_.Add(parent, std::move(node));
    if (added.status == FlowTree::AddStatus::Added) tree_.SetExpansion(added.node, expansion);
    return added.node;
  }

  // Returns the node the flow node's children go under.
  NodeIndex AddFlowNode(DomNode& element, std::u16string_view name, std::optional<NodeIndex> parent) {
    FlowTree::NewNode node;
    node.label = element.GetAttribute(u"Name").value_or(u"");
    if (name == kServiceKey) {
      node.key = kServiceKey;
    } else if (std::optional<std::u16string> id = element.GetAttribute(u"ID")) {
      node.key = std::u16string(kNodeKeyPrefix) + *id;
    }
    node.picture = NodeImage(element, name);
    node.element = Ref<DomNode>(&element);
    // A top-level flow node keeps the tree's default state; one under a parent takes the
    // build's.
    return Add(parent, std::move(node), parent ? expanded_ : Expansion::Collapsed);
  }

  // Returns the node the section's flow nodes go under, or nothing when the section's
  // content is already read (variables).
  std::optional<NodeIndex> AddSection(DomNode& element, const Section& section) {
    const NodeIndex sectionNode =
        Add(std::nullopt,
            {std::u16string(section.element), std::u16string(section.label), NodeImage(element, section.element),
             TextColour::Normal, Ref<DomNode>(&element)},
            expanded_);
    if (section.kind == SectionKind::Events) {
      TakeNameAsId(element);
      return sectionNode;
    }
    for (Ref<DomNode> entry = element.FirstChild(); entry; entry = entry->NextSibling()) {
      if (entry->NodeType() != DomNodeType::Element) continue;
      std::u16string name = entry->BaseName();
      Picture picture = NodeImage(*entry);
      Add(sectionNode, {name, name, picture, section.entryColour, entry}, expanded_);
    }
    return std::nullopt;
  }

  // The events section is identified by its name from here on: hosts that read the
  // document's "ID" of it find the name there. Nothing changes unless both are present.
  static void TakeNameAsId(DomNode& element) {
    std::optional<std::u16string> name = element.GetAttribute(u"Name");
    if (name && element.GetAttribute(u"ID")) element.SetAttribute(u"ID", *name);
  }

  FlowTree& tree_;
  Expansion expanded_;
  const BuildLimits& limits_;
};

}  // namespace

BuildStatus ShowNodes(DomNode& container, FlowTree& tree, std::optional<NodeIndex> parent,
                      Expansion expanded, const BuildLimits& limits) {
  try {
    Builder(tree, expanded, limits).Walk(container, parent);
    return BuildStatus::Complete;
  } catch (const TreeFull&) {
  } catch (const automation::AutomationError&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return BuildStatus::Ended;
}

}  // namespace telvinor::dunsavel
