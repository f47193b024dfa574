#include "ContactList.h"

#include "Common.h"
#include "Contact.h"
#include "FileNumbers.h"
#include "GMain.h"
#include "Initial.h"
#include "LorrimundIds.h"
#include "Module.h"

namespace telvinor::messenger {

using namespace automation;

namespace {

// What a line of a ".usr" file can carry and read back as itself (ContactList.h).
bool FitsOneLine(std::u16string_view text) {
  return text.find(u'\r') == std::u16string_view::npos;
}
bool IsContactLine(std::u16string_view id) {
  return !id.empty() && id != u"}" && id.front() != u'{' && FitsOneLine(id);
}

void CheckDepth(int depth) {
  if (depth > kMaxGroupDepth) ThrowError(errc::kOutOfStackSpace);
}

// The collection fields (Contacts, Groups) take only collections.
void SetCollection(Ref<Collection>& field, const Variant& value) {
  field = ObjectOrNothing<Collection>(value);
}
Variant CollectionValue(const Ref<Collection>& field) {
  return field ? Variant(field) : Variant::Nothing();
}

Collection& Require(const Ref<Collection>& field) {
  if (!field) ThrowError(errc::kObjectVariableNotSet);
  return *field;
}

}  // namespace

const ClassInfo& ContactList::Class() {
  using Args = std::span<Variant>;
  static const ClassInfo info =
      ClassBuilder<ContactList>(u"ContactList")
          .ClassId(ids::kContactListClass)
          .InterfaceId(ids::kContactListInterface)
          .TypeLibId(ids::kTypeLib)
          .Property(
              u"Name", 0x40030000, VarType::String, [](ContactList& l) { return Variant(l.Name); },
              [](ContactList& l, const Variant& v) { l.Name = v.AsString(); })
          .Get(u"Contacts", 0x40030001, VarType::Object,
               [](ContactList& l) { return CollectionValue(l.Contacts); })
          .Set(u"Contacts", 0x40030001,
               [](ContactList& l, const Variant& v) { SetCollection(l.Contacts, v); })
          .Get(u"Groups", 0x40030002, VarType::Object,
               [](ContactList& l) { return CollectionValue(l.Groups); })
          .Set(u"Groups", 0x40030002,
               [](ContactList& l, const Variant& v) { SetCollection(l.Groups, v); })
          .Method(u"ReadIn", 0x60030003, {Param(u"FileNo", VarType::Integer, Pass::ByRef)},
                  [](ContactList& l, Args a) { l.ReadIn(a[0].AsInteger()); })
          .Method(u"WriteOut", 0x60030004, {Param(u"FileNo", VarType::Integer, Pass::ByRef)},
                  [](ContactList& l, Args a) { l.WriteOut(a[0].AsInteger()); })
          .Method(
              u"Flatten", 0x60030005,
              {ParamInfo{u"OnlineOnly", VarType::Boolean, Pass::ByRef, true, false}},
              [](ContactList& l, Args a) { return Variant(l.Flatten(a[0].AsBoolean())); },
              VarType::Object)
          .Method(
              u"ContactCount", 0x60030006, {},
              [](ContactList& l, Args) { return l.ContactCount(); }, VarType::Long)
          .Let(u"Blocked", 0x68030007, VarType::Boolean,
               [](ContactList& l, const Variant& v) { l.SetBlocked(v.AsBoolean()); })
          .Method(
              u"AllBlocked", 0x60030008, {}, [](ContactList& l, Args) { return l.AllBlocked(); },
              VarType::Boolean)
          .Build();
  return info;
}

ContactList::ContactList() : Contacts(MakeRef<Collection>()), Groups(MakeRef<Collection>()) {}

void ContactList::ReadIn(std::int16_t FileNo) {
  ReadFrom([FileNo] { return FileNumbers::Table().LineInput(FileNo); });
}

void ContactList::WriteOut(std::int16_t FileNo) const {
  WriteTo([FileNo](std::u16string_view line) { FileNumbers::Table().PrintLine(FileNo, line); });
}

void ContactList::ReadFrom(const LineSource& next, int depth) {
  int droppedLevels = 0;  // groups opened past kMaxGroupDepth whose "}" is still to come
  while (std::optional<std::u16string> line = next()) {
    if (*line == u"}") {
      if (droppedLevels == 0) return;
      --droppedLevels;
    } else if (!line->empty() && line->front() == u'{') {
      if (depth >= kMaxGroupDepth) {
        ++droppedLevels;
        continue;
      }
      auto group = MakeRef<ContactList>();
      group->Name = line->substr(1);
      group->ReadFrom(next, depth + 1);
      MergeGroup(*group);
    } else if (!line->empty()) {
      // An empty line names nobody; the library never writes one.
      AddContact(*FindOrAddContact(*line));
    }
  }
}

void ContactList::WriteTo(const std::function<void(std::u16string_view)>& line, int depth) const {
  CheckDepth(depth);
  ForEachItem<ContactList>(Require(Groups), [&](const ContactList& group) {
    if (!FitsOneLine(group.Name)) return;
    line(u"{" + group.Name);
    group.WriteTo(line, depth + 1);
    line(u"}");
  });
  ForEachItem<Contact>(Require(Contacts), [&](const Contact& contact) {
    if (IsContactLine(contact.Id)) line(contact.Id);
  });
}

void ContactList::AddContact(Contact& contact) {
  Require(Contacts).Add(Variant(&contact));
}

void ContactList::MergeGroup(ContactList& group, int depth) {
  CheckDepth(depth);
  ContactList* existing = ItemOrNothing<ContactList>(Require(Groups), group.Name);
  if (!existing) {
    Groups->Add(Variant(&group), Variant(group.Name));
    return;
  }
  ForEachItem<Contact>(Require(group.Contacts), [&](Contact& c) { existing->AddContact(c); });
  ForEachItem<ContactList>(Require(group.Groups),
                           [&](ContactList& g) { existing->MergeGroup(g, depth + 1); });
}

ContactList& ContactList::GroupNamed(std::u16string_view name) {
  if (ContactList* existing = ItemOrNothing<ContactList>(Require(Groups), name)) return *existing;
  auto group = MakeRef<ContactList>();
  group->Name = name;
  Groups->Add(Variant(group), Variant(name));
  return *group;
}

ContactList& ContactList::MakeGroup(std::u16string_view path) {
  ContactList* current = this;
  for (int depth = 1; depth < kMaxGroupDepth; ++depth) {
    std::size_t dash = path.find(u'-');
    if (dash == std::u16string_view::npos) break;
    current = &current->GroupNamed(path.substr(0, dash));
    path.remove_prefix(dash + 1);
  }
  return current->GroupNamed(path);
}

Ref<Collection> ContactList::Flatten(bool OnlineOnly) const {
  auto result = MakeRef<Collection>();
  if (OnlineOnly && !RequireMain().Online()) return result;
  Collect(*result, OnlineOnly, 0);
  return result;
}

void ContactList::Collect(Collection& result, bool onlineOnly, int depth) const {
  CheckDepth(depth);
  ForEachItem<ContactList>(Require(Groups),
                           [&](const ContactList& g) { g.Collect(result, onlineOnly, depth + 1); });
  ForEachItem<Contact>(Require(Contacts), [&](Contact& c) {
    if (onlineOnly && !c.Online()) return;
    if (!HasKey(result, c.Id)) result.Add(Variant(&c), Variant(c.Id));
  });
}

std::int32_t ContactList::ContactCount() const {
  struct Counter {
    static std::int32_t Of(const ContactList& list, int depth) {
      CheckDepth(depth);
      std::int32_t count = Require(list.Contacts).Count();
      ForEachItem<ContactList>(Require(list.Groups),
                               [&](const ContactList& g) { count += Of(g, depth + 1); });
      return count;
    }
  };
  return Counter::Of(*this, 0);
}

void ContactList::SetBlocked(bool blocked) {
  struct Blocker {
    static void Apply(ContactList& list, bool blocked, int depth) {
      CheckDepth(depth);
      ForEachItem<ContactList>(Require(list.Groups),
                               [&](ContactList& g) { Apply(g, blocked, depth + 1); });
      ForEachItem<Contact>(Require(list.Contacts), [&](Contact& c) { c.SetBlocked(blocked); });
    }
  };
  Blocker::Apply(*this, blocked, 0);
}

int ContactList::BlockState(int depth) const {
  CheckDepth(depth);
  const Collection& contacts = Require(Contacts);
  for (std::int32_t i = 1; i <= contacts.Count(); ++i) {
    if (!ObjectAs<Contact>(contacts.Item(i)).Blocked()) return 1;
  }
  int state = std::max(-1, -contacts.Count());  // -1 with contacts (all blocked), 0 without
  const Collection& groups = Require(Groups);
  for (std::int32_t i = 1; i <= groups.Count(); ++i) {
    int inner = ObjectAs<ContactList>(groups.Item(i)).BlockState(depth + 1);
    if (inner == 1) return 1;
    if (inner == -1) state = -1;
  }
  return state;
}

}  // namespace telvinor::messenger
