#pragma once
// msgrd's world: everything the stand-in messenger knows, and every change to it with the
// messages that change sends to the connected in-process objects. It does not know who drives
// it: msgrctl commands and script files (WorldScript) change it as the network would, and the
// objects' requests reach it through a MessengerService (ScriptedService), which decides when
// and how each request takes effect.
//
// The world holds which generations of the messenger's objects exist, the legacy services,
// the main window and the received-files folder; the people (friendly name, status code); the
// accounts that can sign in here, each with its contact list, reverse list, groups, blocked
// people and unread mail; the session (which account is signed in, the own status code); and
// the conversations. Every change goes out as state messages (SessionView.h) and then the
// events the real messenger sends for it on each generation that exists, in that order, so an
// object has applied the state before it raises the event. Changes to an account that is not
// signed in send nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "EventTable.h"
#include "SessionView.h"
#include "WireLine.h"

namespace telvinor::msgrd {

// A change the world refuses, with the result code a request gets for it.
class WorldError : public std::runtime_error {
 public:
  WorldError(std::int32_t code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  [[nodiscard]] std::int32_t Code() const noexcept { return code_; }

 private:
  std::int32_t code_;
};

// Result codes (HRESULTs) the world gives.
inline constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005u);  // E_FAIL
inline constexpr std::int32_t kInvalidArgument =
    static_cast<std::int32_t>(0x80070057u);  // E_INVALIDARG
inline constexpr std::int32_t kNotSignedIn = static_cast<std::int32_t>(0x81000305u);  // no session
inline constexpr std::int32_t kAlreadySignedIn = static_cast<std::int32_t>(0x81000304u);
inline constexpr std::int32_t kUnknownAccount =
    static_cast<std::int32_t>(0x81000306u);  // sign-in refused

// Status codes the world uses itself.
inline constexpr std::int32_t kStatusOffline = 1;
inline constexpr std::int32_t kStatusOnline = 2;
inline constexpr std::int32_t kStatusConnecting = 512;  // signing in: not yet signed in

// The legacy object's block list, whose changes it reports as list results.
inline constexpr std::int32_t kBlockListKind = 2;

// Where the world's messages go (msgrd's server: to every connected object).
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Send(const Fields& message) = 0;
};

class World {
 public:
  explicit World(MessageSink& out) : out_(out) {}

  // ---- the installation: state only, no events (the generations and services matter to
  // objects made afterwards)
  void SetGenerations(bool modern, bool legacy);
  void SetServices(std::vector<std::u16string> names);
  void SetWindowClass(std::u16string name);
  void SetWindowClosed(bool closed);
  void SetReceivedFiles(std::u16string path);

  // ---- accounts and people
  // Makes the account (and its person) if needed and selects it: the list, group, block and
  // mail changes below apply to the selected account.
  void SelectAccount(std::u16string_view id,
                     std::optional<std::u16string> friendlyName = std::nullopt);
  [[nodiscard]] const std::u16string& SelectedAccount() const noexcept { return selected_; }
  void SetStatus(std::u16string_view id, std::int32_t code);
  void SetFriendlyName(std::u16string_view id, std::u16string name);

  // ---- the session
  // Sign-in starts (status "connecting"); the name is an account, or empty for the selected
  // one. CompleteSignIn gives the result: 0 signs the account in, anything else fails it.
  void BeginSignIn(std::u16string_view name);
  void CompleteSignIn(std::int32_t result);
  [[nodiscard]] bool SigningIn() const noexcept { return pending_.has_value(); }
  void SignOut();
  void SetMyStatus(std::int32_t code);
  void SetMyFriendlyName(std::u16string name);
  [[nodiscard]] const std::optional<std::u16string>& Session() const noexcept { return session_; }

  // ---- the selected account's lists
  void AddContact(std::u16string_view id, std::optional<std::u16string_view> group = std::nullopt);
  void RemoveContact(std::u16string_view id);
  void AddGroup(std::u16string_view name);
  void RemoveGroup(std::u16string_view name);
  void RenameGroup(std::u16string_view name, std::u16string_view newName);
  void AddToGroup(std::u16string_view group, std::u16string_view id);
  void RemoveFromGroup(std::u16string_view group, std::u16string_view id);
  void AddReverse(std::u16string_view id);
  void RemoveReverse(std::u16string_view id);
  void SetBlocked(std::u16string_view id, bool blocked);
  void SetMail(std::int32_t unread);

  // ---- conversations (numbered from 1)
  // Someone asks the signed-in user for a conversation / leaves one.
  std::int32_t RequestConversation(std::u16string_view id);
  void LeaveConversation(std::u16string_view id,
                         std::optional<std::int32_t> conversation = std::nullopt);
  // The signed-in user opens one / adds someone to one.
  std::int32_t OpenConversation(std::u16string_view id);
  void AddToConversation(std::int32_t conversation, std::u16string_view id);

  // The messenger program is closing: its shutdown events.
  void Shutdown();

  // Requests that change nothing in the world (mail sent, inbox opened), kept for msgrctl.
  void NoteRequest(std::u16string text);

  // ---- reading
  // Everything an object that connects now must know, ending with "ready".
  [[nodiscard]] std::vector<Fields> Snapshot() const;
  // The view an object holds after the snapshot, computed directly (the tests' oracle).
  [[nodiscard]] SessionView View() const;
  // The world as commands that rebuild it (msgrctl show).
  [[nodiscard]] std::vector<std::u16string> Describe() const;
  [[nodiscard]] std::vector<std::u16string> DescribeConversations() const;
  [[nodiscard]] const std::vector<std::u16string>& Requests() const noexcept { return requests_; }
  // A person's friendly name and status code (the sign-in name and offline for someone the
  // world does not know).
  [[nodiscard]] std::u16string FriendlyNameOf(std::u16string_view id) const;
  [[nodiscard]] std::int32_t StatusOf(std::u16string_view id) const;

 private:
  struct Person {
    std::u16string friendlyName;
    std::int32_t status = kStatusOffline;
  };
  struct Group {
    std::u16string name;
    std::vector<std::u16string> members;
  };
  struct Account {
    std::vector<std::u16string> contacts, reverse;
    std::vector<Group> groups;
    std::unordered_set<std::u16string> blocked;
    std::int32_t unreadMail = 0;
  };

  Person& PersonOf(std::u16string_view id);
  Account& Selected();
  [[nodiscard]] bool Visible() const;  // the selected account is the signed-in one
  [[nodiscard]] Group* FindGroup(Account& account, std::u16string_view name);
  void RequireSession() const;

  void Send(const Fields& message) { out_.Send(message); }
  // An event on one generation, if that generation exists: its argument fields as the event
  // table lists them.
  void Event(Generation generation, std::u16string_view name, Fields args);
  // Tells the session about a person it did not know yet.
  void MakeKnown(std::u16string_view id);
  [[nodiscard]] Fields PersonMessage(std::u16string_view id) const;
  [[nodiscard]] Fields MeMessage() const;
  [[nodiscard]] Fields WindowMessage() const;
  // The signed-in session as messages: what a sign-in or a new object's snapshot sends.
  [[nodiscard]] std::vector<Fields> SessionMessages() const;
  [[nodiscard]] std::u16string ServiceField() const;

  MessageSink& out_;
  bool modern_ = true, legacy_ = true;
  std::vector<std::u16string> services_{u".NET Messenger Service"};
  std::int32_t windowHandle_ = 0x0001002A;
  bool windowClosed_ = false;
  std::u16string windowClass_ = u"MSNMSBLClass";
  std::u16string receivedFiles_ =
      u"C:\\Documents and Settings\\agent\\My Documents\\My Received Files";

  std::unordered_map<std::u16string, Person> people_;
  std::map<std::u16string, Account> accounts_;
  std::vector<std::u16string> accountOrder_;
  std::u16string selected_;
  std::optional<std::u16string> session_;
  std::optional<std::u16string> pending_;     // the account signing in
  std::unordered_set<std::u16string> known_;  // the people the session has been told about
  std::int32_t myStatus_ = kStatusOffline;

  std::map<std::int32_t, std::vector<std::u16string>> conversations_;
  std::int32_t nextConversation_ = 1;
  std::vector<std::u16string> requests_;
};

}  // namespace telvinor::msgrd
