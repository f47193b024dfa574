/*
 * Turns libstrophe stanzas into plain values for the bridge: roster items, presence, chat
 * messages, nickname events, JID lists and feature checks. The readers walk element children with
 * the Elements range, which skips text nodes. They map words through small tables and name people
 * by bare JID via IdOf, dropping anything whose address is invalid. Free text passes through
 * CleanText, which bounds its length in UTF-16 units and blanks control characters.
 */
#include "StanzaReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "Jid.h"
#include "text/Utf8.h"

namespace telvinor::msgrd::xmpp {
namespace {

// A null value, such as a missing attribute, never matches.
bool Is(const char* value, const char* expected) {
  return value && std::strcmp(value, expected) == 0;
}

// A null or invalid JID gives nothing. Otherwise the result is BareJid's normalized form (resource
// dropped, ASCII lower-cased) in UTF-16.
std::optional<std::u16string> IdOf(const char* jid) {
  if (!jid) return std::nullopt;
  std::optional<std::string> bare = BareJid(jid);
  if (!bare) return std::nullopt;
  return text::FromUtf8(*bare);
}

// Children elements in order, for range-for.
struct Elements {
  xmpp_stanza_t* parent;
  // ++ keeps stepping past non-element nodes, so the iterator rests only on tags or on null, which
  // is end.
  struct Iterator {
    xmpp_stanza_t* at;
    xmpp_stanza_t* operator*() const { return at; }
    Iterator& operator++() {
      do at = xmpp_stanza_get_next(at);
      while (at && !xmpp_stanza_is_tag(at));
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at != other.at; }
  };
  // Leading text nodes are skipped, and a null parent gives an empty range.
  Iterator begin() const {
    xmpp_stanza_t* first = parent ? xmpp_stanza_get_children(parent) : nullptr;
    while (first && !xmpp_stanza_is_tag(first)) first = xmpp_stanza_get_next(first);
    return {first};
  }
  Iterator end() const { return {nullptr}; }
};

struct SubscriptionWord {
  const char* word;
  Subscription subscription;
};
// An exact word match sets the subscription. A missing or unknown word leaves RosterItem's
// default.
constexpr std::array kSubscriptions{
    SubscriptionWord{"none", Subscription::None}, SubscriptionWord{"to", Subscription::To},
    SubscriptionWord{"from", Subscription::From}, SubscriptionWord{"both", Subscription::Both},
    SubscriptionWord{"remove", Subscription::Remove},
};

struct ShowWord {
  const char* word;
  Show show;
};
// There is no row for an absent <show/>, so the PresenceNews default stays.
constexpr std::array kShows{
    ShowWord{"chat", Show::Chat},
    ShowWord{"away", Show::Away},
    ShowWord{"xa", Show::ExtendedAway},
    ShowWord{"dnd", Show::DoNotDisturb},
};

struct ChatStateWord {
  const char* word;
  ChatState state;
};
constexpr std::array kChatStates{
    ChatStateWord{"active", ChatState::Active},     ChatStateWord{"composing", ChatState::Composing},
    ChatStateWord{"paused", ChatState::Paused},     ChatStateWord{"inactive", ChatState::Inactive},
    ChatStateWord{"gone", ChatState::Gone},
};

// RFC 6121 section 4.7.2.3: a priority is an integer from -128 to +127.
std::int32_t Priority(const std::string& text) {
  // Overflow saturates by sign: "-99999999999" gives -128 and "99999999999" gives 127. Trailing
  // text ("5x"), a leading '+' or a blank makes from_chars fail and gives 0. In-range ints are
  // clamped, so "300" gives 127. Callers must pass non-empty text because of front().
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return text.front() == '-' ? -128 : 127;
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return std::clamp(value, -128, 127);
}

// The nickname inside the <items/> of the nickname's node.
std::optional<std::u16string> NickIn(xmpp_stanza_t* items) {
  // Only items whose node attribute is kNsNick count. A retract gives an empty nickname, which is
  // news, unlike nullopt, which means no nickname was found.
  if (!items || !Is(xmpp_stanza_get_attribute(items, "node"), kNsNick)) return std::nullopt;
  if (ChildElement(items, "retract")) return std::u16string();
  // ChildElement of a null parent finds nothing, so the chain yields null when either element is
  // absent.
  xmpp_stanza_t* nick = ChildElement(ChildElement(items, "item"), "nick", kNsNick);
  if (!nick) return std::nullopt;
  return CleanText(TextOf(nick), kMaxNameUnits);
}

}  // namespace

std::u16string CleanText(std::string_view utf8, std::size_t maxUnits) {
  // Each UTF-16 unit comes from at most 3 UTF-8 bytes, so maxUnits * 3 + 3 bytes is enough input;
  // maxUnits 10 keeps 33 bytes.
  std::u16string text = text::FromUtf8(utf8.substr(0, maxUnits * 3 + 3));
  for (char16_t& c : text) {
    // C0 controls (tab and newline included), DEL and C1 controls all become spaces.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = u' ';
  }
  std::size_t begin = text.find_first_not_of(u' ');
  if (begin == std::u16string::npos) return u"";
  text.erase(0, begin);
  // When the last kept unit is a high surrogate, the cut steps back one so a pair is never split.
  // With maxUnits 5 and a high surrogate at index 4, 4 units remain.
  if (text.size() > maxUnits) {
    std::size_t cut = maxUnits;
    if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
    text.resize(cut);
  }
  // When the cut leaves nothing, npos + 1 wraps to 0 and the string stays empty. The result may be
  // shorter than maxUnits after trimming.
  text.erase(text.find_last_not_of(u' ') + 1);
  return text;
}

// Returns the first child element with this name. A null ns matches any namespace, and a null
// parent gives null.
xmpp_stanza_t* ChildElement(xmpp_stanza_t* parent, const char* name, const char* ns) {
  for (xmpp_stanza_t* child : Elements{parent}) {
    if (Is(xmpp_stanza_get_name(child), name) && (!ns || Is(xmpp_stanza_get_ns(child), ns)))
      return child;
  }
  return nullptr;
}

// Only direct text children are joined, so text inside nested elements is left out. A null element
// gives "".
std::string TextOf(xmpp_stanza_t* element) {
  std::string text;
  if (!element) return text;
  for (xmpp_stanza_t* child = xmpp_stanza_get_children(element); child;
       child = xmpp_stanza_get_next(child)) {
    if (xmpp_stanza_is_text(child)) {
      if (const char* part = xmpp_stanza_get_text_ptr(child)) text += part;
    }
  }
  return text;
}

std::optional<RosterItem> ReadRosterItem(xmpp_stanza_t* item) {
  // The element must be named item and carry a valid jid, or it is dropped.
  if (!item || !Is(xmpp_stanza_get_name(item), "item")) return std::nullopt;
  std::optional<std::u16string> id = IdOf(xmpp_stanza_get_attribute(item, "jid"));
  if (!id) return std::nullopt;
  RosterItem out;
  out.id = std::move(*id);
  if (const char* name = xmpp_stanza_get_attribute(item, "name"))
    out.name = CleanText(name, kMaxNameUnits);
  const char* subscription = xmpp_stanza_get_attribute(item, "subscription");
  for (const SubscriptionWord& s : kSubscriptions) {
    if (Is(subscription, s.word)) out.subscription = s.subscription;
  }
  for (xmpp_stanza_t* child : Elements{item}) {
    // The cap counts kept groups only: empty group names are skipped and not counted, and children
    // past the cap are ignored.
    if (out.groups.size() == kMaxGroupsPerItem) break;
    if (!Is(xmpp_stanza_get_name(child), "group")) continue;
    std::u16string group = CleanText(TextOf(child), kMaxNameUnits);
    if (!group.empty()) out.groups.push_back(std::move(group));
  }
  return out;
}

// Invalid items are dropped silently, and the rest keep their order.
std::vector<RosterItem> ReadRoster(xmpp_stanza_t* query) {
  std::vector<RosterItem> items;
  for (xmpp_stanza_t* child : Elements{query}) {
    if (std::optional<RosterItem> item = ReadRosterItem(child)) items.push_back(std::move(*item));
  }
  return items;
}

std::optional<PresenceNews> ReadPresence(xmpp_stanza_t* presence) {
  const char* from = xmpp_stanza_get_from(presence);
  std::optional<std::u16string> id = IdOf(from);
  if (!id) return std::nullopt;
  PresenceNews out;
  out.id = std::move(*id);
  // The resource is bounded at 1023 units, the same as the per-part limit of a JID.
  out.resource = CleanText(ResourceOf(from), 1023);
  const char* type = xmpp_stanza_get_type(presence);
  // No type means available, so kind keeps its default. Unavailable and error set it, and any
  // other type drops the stanza.
  if (Is(type, "unavailable")) {
    out.kind = PresenceNews::Kind::Unavailable;
  } else if (Is(type, "error")) {
    out.kind = PresenceNews::Kind::Error;
  } else if (type) {
    return std::nullopt;  // subscribe, subscribed, unsubscribe, unsubscribed, probe
  }
  const std::string show = TextOf(ChildElement(presence, "show"));
  for (const ShowWord& s : kShows) {
    if (show == s.word) out.show = s.show;
  }
  out.status = CleanText(TextOf(ChildElement(presence, "status")), kMaxNameUnits);
  const std::string priority = TextOf(ChildElement(presence, "priority"));
  // The priority is set only when <priority/> has text, which also keeps Priority's front() call
  // on non-empty input.
  if (!priority.empty()) out.priority = Priority(priority);
  return out;
}

std::optional<ChatNews> ReadChat(xmpp_stanza_t* message) {
  const char* type = xmpp_stanza_get_type(message);
  // A missing type, chat or normal is read; any other type is dropped.
  if (type && !Is(type, "chat") && !Is(type, "normal")) return std::nullopt;
  std::optional<std::u16string> id = IdOf(xmpp_stanza_get_from(message));
  if (!id) return std::nullopt;
  ChatNews out;
  out.id = std::move(*id);
  if (xmpp_stanza_t* body = ChildElement(message, "body"))
    out.body = CleanText(TextOf(body), kMaxChatUnits);
  // Every child in the chat-states namespace is checked, and the last known state name wins.
  for (xmpp_stanza_t* child : Elements{message}) {
    if (!Is(xmpp_stanza_get_ns(child), kNsChatStates)) continue;
    for (const ChatStateWord& s : kChatStates) {
      if (Is(xmpp_stanza_get_name(child), s.word)) out.state = s.state;
    }
  }
  // A message with neither a body nor a chat state carries no news.
  if (out.body.empty() && out.state == ChatState::None) return std::nullopt;
  return out;
}

std::optional<std::pair<std::u16string, std::u16string>> ReadNickEvent(xmpp_stanza_t* message) {
  xmpp_stanza_t* event = ChildElement(message, "event", kNsPubsubEvent);
  if (!event) return std::nullopt;
  // Both the sender and a nickname must be present. An empty nickname from a retract still passes.
  std::optional<std::u16string> id = IdOf(xmpp_stanza_get_from(message));
  std::optional<std::u16string> nick = NickIn(ChildElement(event, "items"));
  if (!id || !nick) return std::nullopt;
  return std::make_pair(std::move(*id), std::move(*nick));
}

std::optional<std::u16string> ReadOwnNick(xmpp_stanza_t* iq) {
  // Only a result iq is read, following the path pubsub, then items, then the nickname.
  if (!Is(xmpp_stanza_get_type(iq), "result")) return std::nullopt;
  return NickIn(ChildElement(ChildElement(iq, "pubsub", kNsPubsub), "items"));
}

std::vector<std::u16string> ReadJidItems(xmpp_stanza_t* element) {
  std::vector<std::u16string> ids;
  // Item children without a valid jid are skipped.
  for (xmpp_stanza_t* child : Elements{element}) {
    if (!Is(xmpp_stanza_get_name(child), "item")) continue;
    if (std::optional<std::u16string> id = IdOf(xmpp_stanza_get_attribute(child, "jid")))
      ids.push_back(std::move(*id));
  }
  return ids;
}

bool HasFeature(xmpp_stanza_t* query, std::string_view feature) {
  for (xmpp_stanza_t* child : Elements{query}) {
    const char* var = xmpp_stanza_get_attribute(child, "var");
    // The var must equal the feature exactly, and only on feature children.
    if (Is(xmpp_stanza_get_name(child), "feature") && var && feature == var) return true;
  }
  return false;
}

}  // namespace telvinor::msgrd::xmpp
