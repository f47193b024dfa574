#include "ProxyEvents.h"

namespace telvinor::msgrd::proxy {

using namespace automation;

std::vector<EventInfo> EventsOf(Generation generation) {
  std::vector<EventInfo> events;
  for (const EventSpec& entry : Events()) {
    if (entry.generation != generation) continue;
    EventInfo info{std::u16string(entry.name), entry.dispatchId, {}};
    for (const EventArg& arg : entry.Args()) {
      VarType type = arg.kind == ArgKind::Text ? VarType::String
                     : arg.kind == ArgKind::Flag || arg.kind == ArgKind::DefaultAction
                         ? VarType::Boolean
                     : arg.kind == ArgKind::Result || arg.kind == ArgKind::Number ? VarType::Long
                                                                                  : VarType::Object;
      info.params.push_back(Param(std::u16string(arg.name), type,
                                  arg.kind == ArgKind::DefaultAction ? Pass::ByRef : Pass::ByVal));
    }
    events.push_back(std::move(info));
  }
  return events;
}

void RaiseFromMessage(EventSource& source, const EventSpec& event, const Fields& message,
                      const ObjectArg& objectArg) {
  std::vector<Variant> values;
  values.reserve(event.argCount);
  std::size_t field = 3;
  for (const EventArg& arg : event.Args()) {
    switch (arg.kind) {
      case ArgKind::DefaultAction:
        values.emplace_back(true);
        continue;
      case ArgKind::Result:
      case ArgKind::Number: {
        std::optional<std::int32_t> number = ParseNumberField(message[field++]);
        if (!number) return;
        values.emplace_back(*number);
        continue;
      }
      case ArgKind::Text:
        values.emplace_back(message[field++]);
        continue;
      case ArgKind::Flag:
        values.emplace_back(message[field++] == u"1");
        continue;
      default:
        values.push_back(objectArg(arg.kind, message[field++]));
    }
  }
  // Every argument goes by reference, as the outgoing interfaces declare them.
  std::vector<Variant> refs;
  refs.reserve(values.size());
  for (Variant& value : values) refs.push_back(Variant::ByRef(value));
  source.Fire(event.dispatchId, refs);
}

}  // namespace telvinor::msgrd::proxy
