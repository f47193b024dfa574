#include "EventTable.h"

namespace telvinor::msgrd {
namespace {

constexpr EventArg Hr{u"hr", ArgKind::Result};

constexpr EventSpec Modern(std::u16string_view name, std::int32_t id,
                           std::initializer_list<EventArg> args) {
  EventSpec entry{Generation::Modern, name, id, {}, args.size()};
  std::size_t i = 0;
  for (const EventArg& arg : args) entry.args[i++] = arg;
  return entry;
}
constexpr EventSpec Legacy(std::u16string_view name, std::int32_t id,
                           std::initializer_list<EventArg> args) {
  EventSpec entry = Modern(name, id, args);
  entry.generation = Generation::Legacy;
  return entry;
}

constexpr EventArg kContact{u"pMContact", ArgKind::Contact};
constexpr EventArg kGroup{u"pMGroup", ArgKind::Group};
constexpr EventArg kUser{u"pUser", ArgKind::User};
constexpr EventArg kService{u"pService", ArgKind::Service};
constexpr EventArg kSession{u"pIMSession", ArgKind::Session};

constexpr std::array kEvents{
    // The modern interface's events.
    Modern(u"OnSignin", 1, {Hr}),
    Modern(u"OnSignout", 2, {}),
    Modern(u"OnMyStatusChange", 3, {Hr, {u"mMyStatus", ArgKind::Number}}),
    Modern(u"OnMyFriendlyNameChange", 4, {Hr, {u"bstrPrevFriendlyName", ArgKind::Text}}),
    Modern(u"OnContactStatusChange", 5, {kContact, {u"mStatus", ArgKind::Number}}),
    Modern(u"OnContactFriendlyNameChange", 6,
           {Hr, kContact, {u"bstrPrevFriendlyName", ArgKind::Text}}),
    Modern(u"OnContactListAdd", 7, {Hr, kContact}),
    Modern(u"OnContactListRemove", 8, {Hr, kContact}),
    Modern(u"OnContactAddedToGroup", 9, {Hr, kGroup, kContact}),
    Modern(u"OnContactRemovedFromGroup", 10, {Hr, kGroup, kContact}),
    Modern(u"OnGroupAdded", 11, {Hr, kGroup}),
    Modern(u"OnGroupRemoved", 12, {Hr, kGroup}),
    Modern(u"OnGroupNameChanged", 13, {Hr, kGroup}),
    Modern(u"OnUnreadEmailChange", 14,
           {{u"mFolder", ArgKind::Number},
            {u"cUnreadEmail", ArgKind::Number},
            {u"pBoolfEnableDefault", ArgKind::DefaultAction}}),
    Modern(u"OnContactBlockChange", 15,
           {Hr, {u"pContact", ArgKind::Contact}, {u"pBoolBlock", ArgKind::Flag}}),
    Modern(u"OnAppShutdown", 16, {}),
    // The legacy interface's events.
    Legacy(u"OnLogonResult", 1, {Hr, kService}),
    Legacy(u"OnLogoff", 2, {}),
    Legacy(u"OnLocalStateChangeResult", 3, {Hr, {u"mLocalState", ArgKind::Number}, kService}),
    Legacy(u"OnLocalFriendlyNameChangeResult", 4,
           {Hr, kService, {u"bstrPrevFriendlyName", ArgKind::Text}}),
    Legacy(u"OnUserStateChanged", 5,
           {kUser, {u"mPrevState", ArgKind::Number}, {u"pfEnableDefault", ArgKind::DefaultAction}}),
    Legacy(u"OnUserFriendlyNameChangeResult", 6,
           {Hr, kUser, {u"bstrPrevFriendlyName", ArgKind::Text}}),
    Legacy(u"OnListAddResult", 7, {Hr, {u"MLIST", ArgKind::Number}, kUser}),
    Legacy(u"OnListRemoveResult", 8, {Hr, {u"MLIST", ArgKind::Number}, kUser}),
    Legacy(
        u"OnNewSessionRequest", 9,
        {{u"pRequestUser", ArgKind::User}, kSession, {u"pfEnableDefault", ArgKind::DefaultAction}}),
    Legacy(u"OnUserLeave", 10, {{u"pIMsgrUser", ArgKind::User}, kSession}),
    Legacy(u"OnUnreadEmailChanged", 11,
           {{u"mFolder", ArgKind::Number},
            {u"cUnreadEmail", ArgKind::Number},
            {u"pfEnableDefault", ArgKind::DefaultAction}}),
    Legacy(u"OnAppShutdown", 12, {}),
};

}  // namespace

std::u16string_view GenerationName(Generation generation) {
  return generation == Generation::Modern ? u"modern" : u"legacy";
}

std::optional<Generation> GenerationNamed(std::u16string_view name) {
  if (name == u"modern") return Generation::Modern;
  if (name == u"legacy") return Generation::Legacy;
  return std::nullopt;
}

std::size_t EventSpec::WireArgCount() const {
  std::size_t count = 0;
  for (const EventArg& arg : Args()) count += arg.kind != ArgKind::DefaultAction;
  return count;
}

std::span<const EventSpec> Events() {
  return kEvents;
}

const EventSpec* FindEvent(Generation generation, std::u16string_view name) {
  for (const EventSpec& entry : kEvents) {
    if (entry.generation == generation && entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace telvinor::msgrd
