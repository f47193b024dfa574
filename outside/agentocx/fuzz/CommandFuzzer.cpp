// libFuzzer target of the agent control: a run of command datagrams, as bytes in the ANSI code
// page, with the host's own calls (Login, Logout, AutoResume) between them, taken through the
// words (AgentCommand.h) to the agent's rules (AgentState.h) as the control takes them.
//
// - A datagram that cannot be split into words is refused at a quote that opens there; one
//   that can gives words that, written back as a command, split into the same words.
// - A refused command changes nothing the control shows and fires no event; a command done
//   fires only events of the control's list, with their arguments, and a status event
//   carries the state the agent is in.
// - Logout is refused exactly when the agent may not log out.
//
// The input is a sequence of steps, each a kind and a text (libFuzzer's FuzzedDataProvider:
// a text ends at a backslash followed by another character, "\\" stands for one).
//
// Run by scripts/fuzz.sh (docs/fuzzing.md).

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "AgentCommand.h"
#include "AgentState.h"
#include "automation/AutomationError.h"
#include "fuzzing/PropertyCheck.h"
#include "text/AnsiText.h"

namespace {

using namespace telvinor;
using namespace telvinor::agentocx;

using telvinor::fuzzing::Check;

// Everything the control shows of the agent: its properties, its panel and its named items.
auto Shown(const AgentState& s) {
  return std::make_tuple(s.Status(), s.Linked(), s.AgentId(), s.Ani(), s.Dnis(), s.Skin(),
                         s.LastAction(), s.Indicator1(), s.Indicator2(), s.mailFrom, s.mailTo,
                         s.mailSubject, s.mailBody, s.Item(u"CalledNumber"), s.Item(u"UserID"),
                         s.Item(u"AgentID"));
}

void CheckWords(const std::u16string& text, const CommandWords& parsed) {
  if (!parsed.error.empty()) {
    // "a quote opened at character N is never closed": a quote stands there.
    const std::u16string prefix = u"a quote opened at character ";
    Check(parsed.error.starts_with(prefix));
    std::size_t at = 0;
    for (std::size_t i = prefix.size();
         i < parsed.error.size() && parsed.error[i] >= u'0' && parsed.error[i] <= u'9'; ++i)
      at = at * 10 + (parsed.error[i] - u'0');
    Check(at >= 1 && at <= text.size() && text[at - 1] == u'"');
    return;
  }
  const std::u16string joined = JoinCommand(parsed.words);
  const CommandWords again = SplitCommand(joined);
  Check(again.error.empty());
  Check(again.words == parsed.words);
  Check(JoinCommand(again.words) == joined);
}

void CheckCommand(AgentState& state, const std::vector<std::u16string>& words) {
  const auto before = Shown(state);
  const CommandResult result = state.Command(words);
  if (!result.error.empty()) {
    Check(result.events.empty() && result.reply.empty());
    Check(Shown(state) == before);
    // The refusal crosses the socket in the code page, as the control sends it.
    (void)text::ToAnsi(u"ERR " + result.error);
    return;
  }
  for (const Event& e : result.events) {
    const auto* entry =
        std::find_if(std::begin(kEvents), std::end(kEvents),
                     [&](const EventEntry& known) { return known.index == e.index; });
    Check(entry != std::end(kEvents));
    const std::size_t arguments[] = {0, 1, 3};
    Check(e.args.size() == arguments[static_cast<std::size_t>(entry->params)]);
  }
  const auto status = std::find_if(result.events.rbegin(), result.events.rend(),
                                   [](const Event& e) { return e.index == event::kStatusChanged; });
  if (status != result.events.rend())
    Check(status->args[0].AsString() == StatusText(state.Status()));
  if (!result.reply.empty()) Check(result.reply.starts_with(StatusText(state.Status())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  AgentState state;
  while (input.remaining_bytes() > 0) {
    const std::uint8_t kind = input.ConsumeIntegral<std::uint8_t>();
    const std::string bytes = input.ConsumeRandomLengthString(512);
    switch (kind % 8) {
      case 0: {  // the host logs an agent in
        (void)state.Login(text::FromAnsi(bytes));
        Check(state.Status() == AgentStatus::kReady && state.Item(u"agentid") == state.AgentId());
        break;
      }
      case 1: {  // the host logs out
        const bool allowed = state.CanLogout();
        try {
          (void)state.Logout();
          Check(allowed && state.Status() == AgentStatus::kLoggedOut);
        } catch (const automation::AutomationError&) {
          Check(!allowed);
        }
        break;
      }
      case 2:
        state.autoResume = !state.autoResume;
        break;
      default: {  // a datagram on the command port
        const std::u16string text = text::FromAnsi(bytes);
        const CommandWords parsed = SplitCommand(text);
        CheckWords(text, parsed);
        if (parsed.error.empty()) CheckCommand(state, parsed.words);
      }
    }
  }
  return 0;
}
