#pragma once
// ContactList: a user's contact tree, or one group of it (Lorrimund.ContactList; only the
// library creates lists). A list holds its own contacts (without keys; one contact may occur
// twice) and its subgroups (keyed by name, letter case ignored), both in insertion order.
//
// The ".usr" file format, written by WriteOut and read by ReadIn, for one list: each group as
// a line "{" + name, the group's own content by the same rules, and a line "}"; then one line
// per contact id. Groups come before contacts at every level; the top list has no header.
// Reading merges two groups of one name at one level into one (MergeGroup), and a "}" at the
// top level ends the reading.
//
// Ids and group names come from the messenger, that is from the network. A contact whose id a
// line cannot carry as a contact (empty, "}", beginning with "{", or holding a CR, where the
// reader ends a line) and a group whose name holds a CR are left out of the file, as they would
// read back as other lines, closing a group early or opening one; they stay in the tree in
// memory.
//
// Nesting is limited to kMaxGroupDepth levels, in both places that make groups: a ".usr" file
// nested deeper keeps the contacts of the deeper groups in the group at the limit (their group
// lines are dropped), and a messenger group name with more "-" separators than that keeps the
// rest of the name, separators included, as the name of the deepest group. Walks over lists
// that a client nested deeper by hand (or into a cycle) stop with error 28 "Out of stack
// space" at that depth, as runaway recursion ends in VB.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "automation/ClassInfo.h"
#include "automation/Collection.h"

namespace telvinor::messenger {

class Contact;

inline constexpr int kMaxGroupDepth = 64;

class ContactList final : public automation::AutomationObject<ContactList> {
 public:
  static const automation::ClassInfo& Class();
  ContactList();

  std::u16string Name;
  automation::Ref<automation::Collection> Contacts;
  automation::Ref<automation::Collection> Groups;

  // The ".usr" format through a VB file number (FileNumbers.h) that the caller opened.
  void ReadIn(std::int16_t FileNo);
  void WriteOut(std::int16_t FileNo) const;
  // Every contact once, at its first place depth first (groups before own contacts), keyed by
  // Id; with OnlineOnly, only online ones, and none at all while no user is signed in.
  [[nodiscard]] automation::Ref<automation::Collection> Flatten(bool OnlineOnly = false) const;
  [[nodiscard]] std::int32_t ContactCount() const;
  void SetBlocked(bool blocked);
  [[nodiscard]] bool AllBlocked() const { return BlockState() == -1; }

  // ---- for the library
  using LineSource = std::function<std::optional<std::u16string>()>;
  // Reads this list's part of a ".usr" file: up to its "}" or the end.
  void ReadFrom(const LineSource& next, int depth = 0);
  // Hands this list's lines, in order, to `line`.
  void WriteTo(const std::function<void(std::u16string_view)>& line, int depth = 0) const;
  void AddContact(Contact& contact);
  void MergeGroup(ContactList& group, int depth = 0);
  // The group a messenger group name stands for, "-" separating the levels; made as needed.
  ContactList& MakeGroup(std::u16string_view path);
  // 1: some contact is not blocked; -1: there are contacts and all are blocked; 0: none.
  [[nodiscard]] int BlockState(int depth = 0) const;

 private:
  void Collect(automation::Collection& result, bool onlineOnly, int depth) const;
  [[nodiscard]] ContactList& GroupNamed(std::u16string_view name);
};

}  // namespace telvinor::messenger
