// libFuzzer target: any bytes as what msgrd sends the in-process objects, taken as a client's
// connection takes them (proxy/Channel.cpp): cut into lines, each line decoded into fields, and
// each message either a request's answer, an event raised with arguments built from its
// fields, a state message applied to the copy of the messenger's state, or dropped.
//
// Checks beyond "no fault":
//  - the lines cut from the stream in one read are those cut from reads of any other size, and
//    a line past the limit stops both at the same place;
//  - a line is refused exactly when a plain reader finds a bad escape or too many fields, and
//    an accepted line's fields encode to a line that decodes to the same fields;
//  - a state message the copy does not apply leaves it as it was; the copy never holds two
//    entries of one list, two groups of one name or two members of one group, nor more people,
//    groups and services than its bounds, nor more text than the stream brought;
//  - an event is raised with exactly its arguments.
//
// Input: byte 0 picks the size of the reads (bits 0-5: 1 to 64 bytes) and how often the rest is
// repeated (bits 6-7: once, once, twice, or 24 times in reads of 1 to 64 KiB: enough to pass
// the line limit; such a stream is only cut into lines).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "EventTable.h"
#include "ProxyEvents.h"
#include "SessionView.h"
#include "WireLine.h"
#include "automation/EventSource.h"

namespace {

using namespace telvinor::msgrd;
using telvinor::automation::DispId;
using telvinor::automation::MakeRef;
using telvinor::automation::Variant;

[[noreturn]] void Fail() {
  __builtin_trap();
}

struct Cut {
  std::vector<std::string> lines;
  bool fits = true;
};

Cut CutLines(std::string_view stream, std::size_t readSize) {
  Cut cut;
  LineSplitter splitter;
  for (std::size_t at = 0; at < stream.size() && cut.fits; at += readSize) {
    cut.fits = splitter.Feed(stream.substr(at, readSize),
                             [&](std::string_view line) { cut.lines.emplace_back(line); });
  }
  return cut;
}

// The plain reader's verdict: a backslash not followed by one of \ t n r, or more fields than
// the limit.
bool PlainMalformed(std::string_view line) {
  std::size_t fields = 1;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') ++fields;
    if (line[i] != '\\') continue;
    if (i + 1 == line.size()) return true;
    const char next = line[++i];
    if (next != '\\' && next != 't' && next != 'n' && next != 'r') return true;
  }
  return fields > kMaxFields;
}

bool Unique(std::vector<std::u16string> items) {
  std::sort(items.begin(), items.end());
  return std::adjacent_find(items.begin(), items.end()) == items.end();
}

// The text the copy holds, in UTF-16 code units: each unit came from at least one byte.
std::size_t TextHeld(const SessionView& view) {
  std::size_t units = view.window.className.size() + view.receivedFiles.size() +
                      view.mySigninName.size() + view.myFriendlyName.size();
  for (const auto& s : view.services) units += s.size();
  for (const auto& [id, person] : view.people) units += id.size() + person.friendlyName.size();
  for (const auto& id : view.contacts) units += id.size();
  for (const auto& id : view.reverse) units += id.size();
  for (const GroupView& g : view.groups) {
    units += g.name.size();
    for (const auto& id : g.members) units += id.size();
  }
  return units;
}

void CheckView(const SessionView& view, std::size_t bytesSeen) {
  if (view.people.size() > kMaxPeople || view.groups.size() > kMaxGroups ||
      view.services.size() > kMaxServices)
    Fail();
  if (!Unique(view.contacts) || !Unique(view.reverse)) Fail();
  std::vector<std::u16string> names;
  for (const GroupView& g : view.groups) {
    names.push_back(g.name);
    if (!Unique(g.members)) Fail();
  }
  if (!Unique(names)) Fail();
  if (TextHeld(view) > bytesSeen) Fail();
}

// An object that raises the events it is handed, as the messenger objects do.
class Raiser final : public telvinor::automation::Dispatch, public telvinor::automation::EventSource {
 public:
  [[nodiscard]] DispId GetIdOfName(std::u16string_view) const override {
    return telvinor::automation::kDispIdUnknown;
  }
  Variant Invoke(DispId, telvinor::automation::InvokeKind, std::span<Variant>) override {
    return {};
  }
  [[nodiscard]] std::u16string_view TypeName() const override { return u"Raiser"; }
};

void RaiseEvent(const Fields& message) {
  // As Channel::RaiseEvent: a known event with exactly its fields, or dropped.
  auto generation = message.size() >= 3 ? GenerationNamed(message[1]) : std::nullopt;
  const EventSpec* event = generation ? FindEvent(*generation, message[2]) : nullptr;
  if (!event || message.size() != 3 + event->WireArgCount()) return;
  auto raiser = MakeRef<Raiser>();
  int raised = 0;
  raiser->Advise(MakeRef<telvinor::automation::FunctionSink>(
      [&](DispId id, std::span<Variant> args) {
        if (id != event->dispatchId || args.size() != event->argCount) Fail();
        ++raised;
      }));
  telvinor::msgrd::proxy::RaiseFromMessage(
      *raiser, *event, message,
      [](ArgKind, const std::u16string& field) { return Variant(field); });
  if (raised > 1) Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr int kRepeats[] = {1, 1, 2, 24};
  const int repeats = kRepeats[data[0] >> 6];
  const std::size_t readSize = ((data[0] & 0x3Fu) + 1) * (repeats > 2 ? 1024 : 1);
  const std::string_view once(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string stream;
  for (int i = 0; i < repeats; ++i) stream.append(once);

  const Cut whole = CutLines(stream, stream.size() + 1);
  const Cut pieces = CutLines(stream, readSize);
  if (whole.lines != pieces.lines || whole.fits != pieces.fits) Fail();
  // A long stream is there for the line limit; its lines are the short streams' lines again.
  if (repeats > 2) {
    for (const std::string& line : whole.lines) {
      if (line.size() > kMaxLineBytes) Fail();
    }
    return 0;
  }

  // Copying and checking the whole copy after each message is quadratic: for short streams
  // only; a long one is checked at its end.
  const bool eachMessage = stream.size() <= 4096;
  SessionView view;
  std::size_t bytesSeen = 0;
  for (const std::string& line : whole.lines) {
    if (line.size() > kMaxLineBytes) Fail();
    bytesSeen += line.size();
    std::optional<Fields> message = DecodeLine(line);
    if (message.has_value() == PlainMalformed(line)) Fail();
    if (!message) continue;
    if (message->size() > kMaxFields) Fail();
    const std::string encoded = EncodeLine(*message);
    if (DecodeLine(std::string_view(encoded).substr(0, encoded.size() - 1)) != message) Fail();

    if (message->empty()) continue;
    const std::u16string& kind = (*message)[0];
    if (kind == u"result") {
      // As Channel::Request reads an answer: the code, then a value or a reason.
      if (message->size() >= 3) (void)ParseNumberField((*message)[2]);
    } else if (kind == u"event") {
      RaiseEvent(*message);
    } else {
      if (!eachMessage) {
        (void)view.Apply(*message);
        continue;
      }
      const SessionView before = view;
      if (view.Apply(*message) != SessionView::Applied::State && !(view == before)) Fail();
      CheckView(view, bytesSeen);
    }
  }
  CheckView(view, bytesSeen);
  return 0;
}
