/*
 * Parses one line of msgrd's command language and applies it to the World and the ScriptedService.
 * Run splits the line with CommandLine, finds the first word in the kCommands table, refuses rows
 * owned by the network while a network is the news source, and calls the row's function with a
 * Context of references. Most commands read their arguments in order and call args.End() before
 * changing anything, so a line with extra words fails before any change. Parse and world errors
 * come back as the outcome's error text, and Help is built from the same table.
 */
#include "WorldScript.h"

#include <array>

#include "CommandLine.h"
#include "text/Utf8.h"

namespace telvinor::msgrd {
namespace {

// Built fresh in Run for each command. All fields are references: shutdown is the script's
// shutdown_ flag and output is the outcome's lines, so a command writes its results straight
// through them.
struct Context {
  World& world;
  ScriptedService& service;
  bool& shutdown;
  CommandLine& args;
  std::vector<std::u16string>& output;
};

// Whether a command is left to the network when one drives the world: the changes the
// network makes (people, lists, the session) are; the installation's settings and the
// reading commands are not.
enum class Owner : std::uint8_t { Network, Anyone };

// One table row. name is matched against the line's first word, usage and help are only printed by
// Help, and run reads the remaining arguments itself. owner defaults to Network, so any row that
// omits Owner::Anyone is refused while a network drives the world.
struct Command {
  std::u16string_view name;
  std::u16string_view usage;
  std::u16string_view help;
  void (*run)(Context&);
  Owner owner = Owner::Network;
};

struct StatusWord {
  std::u16string_view word;
  std::int32_t code;
};
// StatusCode scans these words before it tries a number. The words are distinct, so their order
// does not matter.
constexpr std::array kStatusWords{
    StatusWord{u"online", 2},
    StatusWord{u"offline", 1},
    StatusWord{u"away", 34},
    StatusWord{u"brb", 14},
    StatusWord{u"busy", 10},
    StatusWord{u"idle", 18},
    StatusWord{u"hidden", 6},
    StatusWord{u"phone", 50},
    StatusWord{u"lunch", 66},
    StatusWord{u"unknown", 0},
    StatusWord{u"connecting", kStatusConnecting},
};

// Parses with ParseNumberField and names the field on failure: Number(u"abc", "a count") throws `a
// count must be a number, not "abc"`.
std::int32_t Number(std::u16string_view word, std::string_view what) {
  std::optional<std::int32_t> number = ParseNumberField(word);
  if (!number)
    throw CommandLineError(std::string(what) + " must be a number, not \"" + text::ToUtf8(word) +
                           "\"");
  return *number;
}

// A status word from the table wins. Anything else must parse as a number, so an unknown word such
// as "gone" fails with "a status must be a number".
std::int32_t StatusCode(std::u16string_view word) {
  for (const StatusWord& s : kStatusWords) {
    if (s.word == word) return s.code;
  }
  return Number(word, "a status");
}

// Matching is exact and case-sensitive, so "Yes" or "true" throws.
bool YesNo(std::u16string_view word) {
  if (word == u"yes" || word == u"on" || word == u"1") return true;
  if (word == u"no" || word == u"off" || word == u"0") return false;
  throw CommandLineError("expected yes or no, not \"" + text::ToUtf8(word) + "\"");
}

// Help lists the rows in this order. Run takes the first row whose name matches.
const std::array kCommands{
    // ---- the installation
    Command{u"generations", u"modern|legacy|none...",
            u"which generations of the messenger's objects exist (for objects made from now on)",
            [](Context& c) {
              // Words may repeat and come in any order. "none" sets nothing, so "generations none"
              // or a bare "generations" clears both. An unknown word throws before SetGenerations,
              // leaving the world unchanged.
              bool modern = false, legacy = false;
              for (auto word = c.args.Next(); word; word = c.args.Next()) {
                if (*word == u"modern")
                  modern = true;
                else if (*word == u"legacy")
                  legacy = true;
                else if (*word != u"none")
                  throw CommandLineError("a generation is modern, legacy or none");
              }
              c.world.SetGenerations(modern, legacy);
            }, Owner::Anyone},
    Command{u"services", u"NAME...", u"the legacy object's services, in order",
            [](Context& c) {
              std::vector<std::u16string> names;
              // Every remaining word is kept in order. No words gives an empty list.
              for (auto word = c.args.Next(); word; word = c.args.Next()) names.push_back(*word);
              c.world.SetServices(std::move(names));
            }, Owner::Anyone},
    Command{u"window-class", u"NAME", u"the class name of the messenger's main window",
            [](Context& c) {
              std::u16string name = c.args.Word("a class name");
              c.args.End();
              c.world.SetWindowClass(std::move(name));
            }, Owner::Anyone},
    Command{u"window-closed", u"yes|no", u"whether the main window is closed",
            [](Context& c) {
              bool closed = YesNo(c.args.Word("yes or no"));
              c.args.End();
              c.world.SetWindowClosed(closed);
            }, Owner::Anyone},
    Command{u"received-files", u"PATH", u"the received-files folder",
            [](Context& c) { c.world.SetReceivedFiles(c.args.Text("a path")); }, Owner::Anyone},
    Command{u"signin-policy", u"auto|hold",
            u"auto: a sign-in request succeeds at once; hold: it waits for signin-result",
            [](Context& c) {
              // This row has no Owner::Anyone, so it is refused under a network. The word is
              // checked only after End, and anything but auto or hold throws before the service
              // changes.
              std::u16string word = c.args.Word("auto or hold");
              c.args.End();
              if (word != u"auto" && word != u"hold")
                throw CommandLineError("the policy is auto or hold");
              c.service.SetSignInPolicy(word == u"auto" ? SignInPolicy::Auto : SignInPolicy::Hold);
            }},
    // ---- accounts and people
    Command{u"account", u"ID [FRIENDLY NAME]",
            u"make an account that can sign in here (and select it for the list commands)",
            [](Context& c) {
              std::u16string id = c.args.Word("a sign-in name");
              // There is no End here, because OptionalText takes whatever rest of the line there
              // is as the friendly name.
              c.world.SelectAccount(id, c.args.OptionalText());
            }},
    Command{u"status", u"ID CODE", u"someone's status changes (the signed-in user's own: mystatus)",
            [](Context& c) {
              std::u16string id = c.args.Word("a sign-in name");
              std::int32_t code = StatusCode(c.args.Word("a status"));
              c.args.End();
              c.world.SetStatus(id, code);
            }},
    Command{u"name", u"ID TEXT",
            u"someone's friendly name changes (\"Name {status}\" for an extended status)",
            [](Context& c) {
              std::u16string id = c.args.Word("a sign-in name");
              c.world.SetFriendlyName(id, c.args.Text("a friendly name"));
            }},
    // ---- the session
    Command{u"signin", u"[ID]",
            u"the user signs in at the messenger (the selected account without ID)",
            [](Context& c) {
              // An absent ID is passed to BeginSignIn as an empty string. CompleteSignIn(0)
              // follows at once, with the same code that "signin-result 0" passes.
              std::u16string id = c.args.Next().value_or(u"");
              c.args.End();
              c.world.BeginSignIn(id);
              c.world.CompleteSignIn(0);
            }},
    Command{u"signin-result", u"HRESULT", u"ends a held sign-in: 0 succeeds, anything else fails",
            [](Context& c) {
              std::int32_t result = Number(c.args.Word("a result code"), "a result code");
              c.args.End();
              c.world.CompleteSignIn(result);
            }},
    Command{u"signout", u"", u"the user signs out",
            [](Context& c) {
              c.args.End();
              c.world.SignOut();
            }},
    Command{u"mystatus", u"CODE", u"the signed-in user's own status changes",
            [](Context& c) {
              std::int32_t code = StatusCode(c.args.Word("a status"));
              c.args.End();
              c.world.SetMyStatus(code);
            }},
    Command{u"myname", u"TEXT", u"the signed-in user's own friendly name changes",
            [](Context& c) { c.world.SetMyFriendlyName(c.args.Text("a friendly name")); }},
    // ---- the selected account's lists
    Command{u"contact-add", u"ID [GROUP]", u"someone joins the contact list (and a group)",
            [](Context& c) {
              std::u16string id = c.args.Word("a sign-in name");
              // The group is optional, and End then refuses a third word. The view handed to
              // AddContact points into group, which outlives the call.
              std::optional<std::u16string> group = c.args.Next();
              c.args.End();
              c.world.AddContact(id,
                                 group ? std::optional<std::u16string_view>(*group) : std::nullopt);
            }},
    Command{u"contact-remove", u"ID", u"someone leaves the contact list (and every group)",
            [](Context& c) {
              std::u16string id = c.args.Word("a sign-in name");
              c.args.End();
              c.world.RemoveContact(id);
            }},
    Command{u"group-add", u"NAME", u"a group is made",
            [](Context& c) {
              std::u16string name = c.args.Word("a group name");
              c.args.End();
              c.world.AddGroup(name);
            }},
    Command{u"group-remove", u"NAME", u"a group is removed",
            [](Context& c) {
              std::u16string name = c.args.Word("a group name");
              c.args.End();
              c.world.RemoveGroup(name);
            }},
    Command{u"group-rename", u"NAME NEW-NAME", u"a group is renamed",
            [](Context& c) {
              std::u16string name = c.args.Word("a group name");
              std::u16string newName = c.args.Word("the new name");
              c.args.End();
              c.world.RenameGroup(name, newName);
            }},
    Command{u"group-member-add", u"GROUP ID", u"a contact joins a group",
            [](Context& c) {
              std::u16string group = c.args.Word("a group name");
              std::u16string id = c.args.Word("a sign-in name");
              c.args.End();
              c.world.AddToGroup(group, id);
            }},
    Command{u"group-member-remove", u"GROUP ID", u"a contact leaves a group",
            [](Context& c) {
              std::u16string group = c.args.Word("a group name");
              std::u16string id = c.args.Word("a sign-in name");
              c.args.End();
              c.world.RemoveFromGroup(group, id);
            }},
    Command{u"reverse-add", u"ID", u"someone puts the user on their list",
            [](Context& c) {
              std::u16string id = c.args.Word("a sign-in name");
              c.args.End();
              c.world.AddReverse(id);
            }},
    Command{u"reverse-remove", u"ID", u"someone takes the user off their list",
            [](Context& c) {
              std::u16string id = c.args.Word("a sign-in name");
              c.args.End();
              c.world.RemoveReverse(id);
            }},
    Command{u"block", u"ID", u"the user blocks someone",
            [](Context& c) {
              std::u16string id = c.args.Word("a sign-in name");
              c.args.End();
              c.world.SetBlocked(id, true);
            }},
    Command{u"unblock", u"ID", u"the user unblocks someone",
            [](Context& c) {
              std::u16string id = c.args.Word("a sign-in name");
              c.args.End();
              c.world.SetBlocked(id, false);
            }},
    Command{u"mail", u"COUNT", u"the unread mail in the inbox",
            [](Context& c) {
              std::int32_t count = Number(c.args.Word("a count"), "a count");
              c.args.End();
              c.world.SetMail(count);
            }},
    // ---- conversations
    Command{u"conversation-request", u"ID", u"someone asks the user for a conversation",
            [](Context& c) {
              std::u16string id = c.args.Word("a sign-in name");
              c.args.End();
              // Replies "conversation N", with N being the number RequestConversation returned,
              // formatted by NumberField.
              c.output.push_back(u"conversation " + NumberField(c.world.RequestConversation(id)));
            }},
    Command{u"conversation-leave", u"ID [CONVERSATION]",
            u"someone leaves a conversation (the latest with them)",
            [](Context& c) {
              std::u16string id = c.args.Word("a sign-in name");
              std::optional<std::u16string> number = c.args.Next();
              c.args.End();
              std::optional<std::int32_t> conversation;
              // The number is parsed only when given. Otherwise nullopt goes to LeaveConversation.
              if (number) conversation = Number(*number, "a conversation");
              c.world.LeaveConversation(id, conversation);
            }},
    // ---- the program
    Command{u"shutdown", u"",
            u"the messenger program closes (its shutdown events, then msgrd ends)",
            [](Context& c) {
              c.args.End();
              // The world's Shutdown runs before the flag is set. If it throws a WorldError,
              // ShutdownRequested stays false and Run reports the error.
              c.world.Shutdown();
              c.shutdown = true;
            }, Owner::Anyone},
    Command{u"show", u"", u"the world, as commands that rebuild it",
            [](Context& c) {
              c.args.End();
              for (std::u16string& line : c.world.Describe()) c.output.push_back(std::move(line));
            }, Owner::Anyone},
    Command{u"conversations", u"", u"the open conversations and who is in them",
            [](Context& c) {
              c.args.End();
              for (std::u16string& line : c.world.DescribeConversations())
                c.output.push_back(std::move(line));
            }, Owner::Anyone},
    Command{u"requests", u"", u"the last requests that changed nothing (mail sent, inbox opened)",
            [](Context& c) {
              c.args.End();
              for (const std::u16string& line : c.world.Requests()) c.output.push_back(line);
            }, Owner::Anyone},
    Command{u"help", u"", u"this list",
            [](Context& c) {
              c.args.End();
              for (std::u16string& line : WorldScript::Help()) c.output.push_back(std::move(line));
            }, Owner::Anyone},
};

}  // namespace

// The outcome starts ok with no output. Only the catch paths below turn it into a failure.
CommandOutcome WorldScript::Run(std::u16string_view line) {
  CommandOutcome outcome;
  CommandLine args(line);
  try {
    std::optional<std::u16string> name = args.Next();
    // A blank line or any first word beginning with '#' (even "#show") is a comment and returns ok
    // with nothing done.
    if (!name || name->front() == u'#') return outcome;
    for (const Command& command : kCommands) {
      if (command.name != *name) continue;
      // The refusal comes before run, so no argument is read and nothing changes.
      if (source_ == NewsSource::Network && command.owner == Owner::Network)
        throw CommandLineError(text::ToUtf8(*name) +
                               ": the network makes this change here (msgrd --xmpp)");
      Context context{world_, service_, shutdown_, args, outcome.output};
      command.run(context);
      return outcome;
    }
    // This is reached only when no row's name matched.
    throw CommandLineError("no such command: " + text::ToUtf8(*name) + " (help lists them)");
  } catch (const CommandLineError& e) {
    outcome.error = text::FromUtf8(e.what());
  } catch (const WorldError& e) {
    outcome.error = text::FromUtf8(e.what());
  }
  outcome.ok = false;
  return outcome;
}

// One line per table row, in table order.
std::vector<std::u16string> WorldScript::Help() {
  std::vector<std::u16string> lines;
  for (const Command& command : kCommands) {
    // The space between name and usage is added only when there is a usage, so "signout" stays
    // "signout".
    std::u16string usage = std::u16string(command.name) + (command.usage.empty() ? u"" : u" ") +
                           std::u16string(command.usage);
    // Pads to column 34, or to two spaces past a longer usage; it never truncates. "signin [ID]"
    // (11 units) is padded to 34, and a 40-unit usage to 42.
    usage.resize(std::max<std::size_t>(usage.size() + 2, 34), u' ');
    lines.push_back(usage + std::u16string(command.help));
  }
  return lines;
}

}  // namespace telvinor::msgrd
