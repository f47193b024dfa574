#pragma once
// The people of an XMPP account as msgrd's world names them: by bare JID ("li@callcentre.example",
// RFC 7622 section 3), the way the messenger named them by sign-in name. The bridge keeps one
// file per person named after that id, so an id is only taken when it is a plausible address
// and a harmless file name.

#include <optional>
#include <string>
#include <string_view>

namespace telvinor::msgrd::xmpp {

// The bare JID of a full or bare JID (the resource after the first "/" dropped), its local
// part and domain with ASCII letters in lower case and a trailing dot of the domain dropped;
// nothing when it is not one: an empty or over-long part, a second "@", a blank, a control
// character, or a character the address or a file name forbids (" & ' / : < > @ \ * ? |).
[[nodiscard]] std::optional<std::string> BareJid(std::string_view jid);

// The resource of a full JID ("" for a bare one).
[[nodiscard]] std::string_view ResourceOf(std::string_view jid);

}  // namespace telvinor::msgrd::xmpp
