#pragma once
// Reads the server's stanzas (libstrophe's parsed trees) into the plain values of XmppNews.h.
// A stanza is hostile input: the readers follow fixed paths (never recursing into what the
// server nested), take only well-formed ids (Jid.h), make every text a single line of bounded
// length, and give nothing for what does not read, which the caller then ignores.

#include <strophe.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "XmppNews.h"

namespace telvinor::msgrd::xmpp {

// Namespaces of the XMPP extensions msgrd speaks.
inline constexpr const char* kNsRoster = "jabber:iq:roster";                    // RFC 6121
inline constexpr const char* kNsDiscoInfo = "http://jabber.org/protocol/disco#info";  // XEP-0030
inline constexpr const char* kNsCaps = "http://jabber.org/protocol/caps";            // XEP-0115
inline constexpr const char* kNsBlocking = "urn:xmpp:blocking";                      // XEP-0191
inline constexpr const char* kNsPing = "urn:xmpp:ping";                              // XEP-0199
inline constexpr const char* kNsChatStates = "http://jabber.org/protocol/chatstates";  // XEP-0085
inline constexpr const char* kNsNick = "http://jabber.org/protocol/nick";             // XEP-0172
inline constexpr const char* kNsPubsub = "http://jabber.org/protocol/pubsub";         // XEP-0060
inline constexpr const char* kNsPubsubEvent = "http://jabber.org/protocol/pubsub#event";
inline constexpr const char* kNsHints = "urn:xmpp:hints";  // XEP-0334

// Lengths the world takes, in UTF-16 units: names, group names and status texts; chat text.
inline constexpr std::size_t kMaxNameUnits = 256;
inline constexpr std::size_t kMaxChatUnits = 2000;
// Groups of one roster item at most (the rest are left out).
inline constexpr std::size_t kMaxGroupsPerItem = 64;

// UTF-8 text as one line: control characters become blanks, blanks at the ends go, and the
// text is cut to `maxUnits` UTF-16 units (never inside a surrogate pair).
[[nodiscard]] std::u16string CleanText(std::string_view utf8, std::size_t maxUnits);

// The first child element named `name` in namespace `ns` (any namespace when null).
[[nodiscard]] xmpp_stanza_t* ChildElement(xmpp_stanza_t* parent, const char* name,
                                          const char* ns = nullptr);
// The text directly inside an element ("" for none).
[[nodiscard]] std::string TextOf(xmpp_stanza_t* element);

// <item/> of a roster (RFC 6121 section 2.1.2); nothing without a usable jid.
[[nodiscard]] std::optional<RosterItem> ReadRosterItem(xmpp_stanza_t* item);
// The items of a roster <query/>.
[[nodiscard]] std::vector<RosterItem> ReadRoster(xmpp_stanza_t* query);
// An available, unavailable or error presence; nothing for the subscription kinds and probes.
[[nodiscard]] std::optional<PresenceNews> ReadPresence(xmpp_stanza_t* presence);
// A one-to-one message with a body or a chat state; nothing for group chat, headlines and
// errors.
[[nodiscard]] std::optional<ChatNews> ReadChat(xmpp_stanza_t* message);
// A nickname published or withdrawn, from a pubsub event message: (who, nickname).
[[nodiscard]] std::optional<std::pair<std::u16string, std::u16string>> ReadNickEvent(
    xmpp_stanza_t* message);
// The nickname in the answer to a request for the own nickname's items.
[[nodiscard]] std::optional<std::u16string> ReadOwnNick(xmpp_stanza_t* iq);
// The jids of the <item/>s of a block list, block or unblock element.
[[nodiscard]] std::vector<std::u16string> ReadJidItems(xmpp_stanza_t* element);
// Whether a disco#info <query/> lists the feature.
[[nodiscard]] bool HasFeature(xmpp_stanza_t* query, std::string_view feature);

}  // namespace telvinor::msgrd::xmpp
