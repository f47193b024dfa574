// libFuzzer target of the database layer: any bytes as a connection string, parsed and
// resolved as Connection::Open does before it connects (nothing here connects).
//
// - A refusal quotes nothing of the string: the same string with every letter, digit and
//   sign but the separators, quotes and blanks turned into "x" is refused with the same
//   message, because the message says where, never what.
// - What parses, written out again (Redacted), parses to the same items, and written out once
//   more gives the same text.
// - The password appears in nothing a program shows: with a password added, the string's
//   redacted form, the resolved description and every refusal hold no trace of it, and the
//   refusals are the ones given without it.
//
// Run by scripts/fuzz.sh (docs/fuzzing.md).

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ado/Connection.h"
#include "fuzzing/PropertyCheck.h"

namespace {

using telvinor::ado::ConnectionString;
using telvinor::ado::DatabaseError;
using telvinor::ado::DataSource;

using telvinor::fuzzing::Check;

// The keywords the toolkit reads (the password apart).
constexpr std::string_view kKeywords[] = {"Provider", "Data Source",     "Initial Catalog",
                                          "User ID",  "Connect Timeout", "Persist Security Info"};

constexpr std::string_view kSecret = "Pw-8q0Zt7";

template <class Result, class F>
std::variant<Result, std::string> Attempt(F f) {
  try {
    return f();
  } catch (const DatabaseError& e) {
    return std::string(e.what());
  }
}

std::string Masked(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const bool structure = c == ';' || c == '=' || c == '\'' || c == '"' ||
                           std::isspace(static_cast<unsigned char>(c));
    if (!structure) c = 'x';
  }
  return out;
}

void CheckRewritten(const ConnectionString& parsed) {
  const std::string written = parsed.Redacted();
  const auto again = Attempt<ConnectionString>([&] { return ConnectionString::Parse(written); });
  Check(std::holds_alternative<ConnectionString>(again));
  const ConnectionString& back = std::get<ConnectionString>(again);
  for (std::string_view keyword : kKeywords) Check(back.Get(keyword) == parsed.Get(keyword));
  Check(back.Get("Password") ==
        (parsed.Get("Password") ? std::optional<std::string>("****") : std::nullopt));
  Check(back.Redacted() == written);
}

std::string Describe(const std::variant<DataSource, std::string>& resolved) {
  if (const auto* error = std::get_if<std::string>(&resolved)) return "refused: " + *error;
  return "resolved: " + std::get<DataSource>(resolved).Describe();
}

void CheckPasswordUnseen(std::string_view text) {
  // A string that names the secret itself may show it where it stands (as a provider, ...).
  if (text.find(kSecret) != std::string_view::npos) return;
  const ConnectionString plain = ConnectionString::Parse(text);
  const ConnectionString secret =
      ConnectionString::Parse(std::string(text) + ";Password=" + std::string(kSecret));
  Check(secret.Get("PWD") == kSecret);
  Check(secret.Redacted().find(kSecret) == std::string::npos);
  const auto withSecret = Attempt<DataSource>([&] { return ResolveDataSource(secret); });
  const auto without = Attempt<DataSource>([&] { return ResolveDataSource(plain); });
  const std::string shown = Describe(withSecret);
  Check(shown.find(kSecret) == std::string::npos);
  Check(shown == Describe(without));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Windows paths meet an empty drive map, and the data folder is one that does not exist:
  // resolving reads nothing of the machine it runs on.
  setenv("TELVINOR_DRIVES", "/nonexistent/telvinor-fuzz-drives", 1);
  setenv("XDG_DATA_HOME", "/nonexistent/telvinor-fuzz-data", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = Attempt<ConnectionString>([&] { return ConnectionString::Parse(text); });
  const std::string masked = Masked(text);
  const auto maskedParsed =
      Attempt<ConnectionString>([&] { return ConnectionString::Parse(masked); });
  Check(parsed.index() == maskedParsed.index());
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    Check(!error->empty());
    Check(*error == std::get<std::string>(maskedParsed));
    return 0;
  }
  CheckRewritten(std::get<ConnectionString>(parsed));
  CheckPasswordUnseen(text);
  return 0;
}
