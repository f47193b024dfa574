#include "Jid.h"

namespace telvinor::msgrd::xmpp {
namespace {

// RFC 7622 section 3.1: each part of a JID is at most 1023 octets.
constexpr std::size_t kMaxPartBytes = 1023;

bool Forbidden(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return true;
  switch (c) {
    case '"': case '&': case '\'': case '/': case ':': case '<': case '>': case '@': case '\\':
    case '*': case '?': case '|':
      return true;
    default:
      return false;
  }
}

// A part in lower case, or nothing when it has a character it must not have.
std::optional<std::string> Part(std::string_view part) {
  if (part.empty() || part.size() > kMaxPartBytes) return std::nullopt;
  std::string out(part);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (Forbidden(u)) return std::nullopt;
    if (u >= 'A' && u <= 'Z') c = static_cast<char>(u - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<std::string> BareJid(std::string_view jid) {
  jid = jid.substr(0, jid.find('/'));
  std::string_view local, domain = jid;
  if (const std::size_t at = jid.find('@'); at != std::string_view::npos) {
    local = jid.substr(0, at);
    domain = jid.substr(at + 1);
    if (local.empty()) return std::nullopt;
  }
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  // A domain is labels between dots: none empty (so neither ".." nor a leading dot).
  if (domain.empty() || domain.front() == '.' || domain.find("..") != std::string_view::npos)
    return std::nullopt;
  std::optional<std::string> d = Part(domain);
  if (!d) return std::nullopt;
  if (local.empty()) return d;
  std::optional<std::string> l = Part(local);
  if (!l) return std::nullopt;
  return *l + "@" + *d;
}

std::string_view ResourceOf(std::string_view jid) {
  const std::size_t slash = jid.find('/');
  return slash == std::string_view::npos ? std::string_view() : jid.substr(slash + 1);
}

}  // namespace telvinor::msgrd::xmpp
