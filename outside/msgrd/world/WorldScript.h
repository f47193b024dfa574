#pragma once
// The command language that changes msgrd's world, one command a line: what msgrctl sends and
// what a script file (msgrd --script FILE) holds. Empty lines and lines starting with "#" do
// nothing. The commands, their arguments and their help are listed once (WorldScript.cpp);
// `help` prints them.
//
// Status codes may be given as numbers (34, 0x200) or words: online 2, offline 1, away 34,
// brb 14, busy 10, idle 18, hidden 6, phone 50, lunch 66, unknown 0, connecting 512.

#include <string>
#include <string_view>
#include <vector>

#include "ScriptedService.h"
#include "World.h"

namespace telvinor::msgrd {

struct CommandOutcome {
  bool ok = true;
  std::vector<std::u16string> output;  // lines to show
  std::u16string error;                // when not ok
};

// Who brings the network's news: the script itself, or a network (msgrd --xmpp), which then
// alone makes the changes it would make (people, lists, the session), so that the world never
// says what the network does not; the script keeps the installation's settings and the
// reading commands.
enum class NewsSource : std::uint8_t { Script, Network };

class WorldScript {
 public:
  WorldScript(World& world, ScriptedService& service) : world_(world), service_(service) {}

  void SetNewsSource(NewsSource source) noexcept { source_ = source; }

  // Runs one line; never throws for a bad line or a refused change.
  [[nodiscard]] CommandOutcome Run(std::u16string_view line);
  // Whether the line asked msgrd to shut down (after its events went out).
  [[nodiscard]] bool ShutdownRequested() const noexcept { return shutdown_; }

  // The commands' usage and help, one line each.
  [[nodiscard]] static std::vector<std::u16string> Help();

 private:
  World& world_;
  ScriptedService& service_;
  NewsSource source_ = NewsSource::Script;
  bool shutdown_ = false;
};

}  // namespace telvinor::msgrd
