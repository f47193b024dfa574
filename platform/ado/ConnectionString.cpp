#include <algorithm>
#include <cctype>
#include <charconv>

#include "ado/Connection.h"
#include "paths/WindowsPath.h"
#include "text/Utf8.h"

namespace telvinor::ado {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Keywords as the callers ask for them, with the synonyms OLE DB and ODBC users write.
std::string Canonical(std::string_view keyword) {
  std::string k = Lower(keyword);
  // Inner runs of blanks count as one ("Data  Source").
  k.erase(std::unique(k.begin(), k.end(), [](char a, char b) { return a == ' ' && b == ' '; }), k.end());
  static constexpr std::pair<std::string_view, std::string_view> kSynonyms[] = {
      {"server", "data source"},     {"address", "data source"}, {"database", "initial catalog"},
      {"uid", "user id"},            {"user", "user id"},        {"pwd", "password"},
      {"connection timeout", "connect timeout"}, {"timeout", "connect timeout"},
  };
  for (auto [synonym, name] : kSynonyms) {
    if (k == synonym) return std::string(name);
  }
  return k;
}

}  // namespace

ConnectionString ConnectionString::Parse(std::string_view text) {
  ConnectionString result;
  std::size_t pos = 0;
  int item = 0;
  while (pos < text.size()) {
    ++item;
    const std::size_t start = pos;
    const std::size_t equals = text.find('=', pos);
    const std::size_t semicolon = text.find(';', pos);
    if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
      // An item without "=": blank items are separators only.
      const std::size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
      if (!Trim(text.substr(start, end - start)).empty()) {
        throw DatabaseError("malformed connection string: item " + std::to_string(item) +
                            " (at character " + std::to_string(start + 1) + ") has no \"=\"");
      }
      pos = end + 1;
      --item;
      continue;
    }
    const std::string_view keyword = Trim(text.substr(start, equals - start));
    if (keyword.empty()) {
      throw DatabaseError("malformed connection string: item " + std::to_string(item) +
                          " (at character " + std::to_string(start + 1) + ") has no keyword");
    }
    pos = equals + 1;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    std::string value;
    if (pos < text.size() && (text[pos] == '\'' || text[pos] == '"')) {
      const char quote = text[pos++];
      for (;;) {
        if (pos >= text.size()) {
          throw DatabaseError("malformed connection string: item " + std::to_string(item) +
                              " (at character " + std::to_string(start + 1) +
                              ") opens a quote that is never closed");
        }
        if (text[pos] == quote) {
          if (pos + 1 < text.size() && text[pos + 1] == quote) {
            value += quote;
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        value += text[pos++];
      }
      while (pos < text.size() && text[pos] != ';') {
        if (!std::isspace(static_cast<unsigned char>(text[pos]))) {
          throw DatabaseError("malformed connection string: text follows the closing quote of item " +
                              std::to_string(item) + " (at character " + std::to_string(start + 1) + ")");
        }
        ++pos;
      }
    } else {
      const std::size_t end = text.find(';', pos);
      value = std::string(Trim(text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos)));
      pos = end == std::string_view::npos ? text.size() : end;
    }
    ++pos;  // the ";"
    std::string name = Canonical(keyword);
    auto same = [&](const Item& i) { return i.canonical == name; };
    result.items_.erase(std::remove_if(result.items_.begin(), result.items_.end(), same),
                        result.items_.end());
    result.items_.push_back(Item{std::move(name), std::string(keyword), std::move(value)});
  }
  return result;
}

std::optional<std::string> ConnectionString::Get(std::string_view keyword) const {
  const std::string name = Canonical(keyword);
  for (const Item& i : items_) {
    if (i.canonical == name) return i.value;
  }
  return std::nullopt;
}

std::string ConnectionString::Redacted() const {
  std::string out;
  for (const Item& i : items_) {
    if (!out.empty()) out += ';';
    out += i.keyword + '=';
    // Quotes keep separators, quotes and blanks at either end (which an unquoted value loses)
    // when the text is read back.
    const bool plain = i.value.find_first_of(";'\"") == std::string::npos && Trim(i.value) == i.value;
    if (i.canonical == "password") {
      out += "****";
    } else if (plain) {
      out += i.value;
    } else {
      out += '"';
      for (char c : i.value) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
  }
  return out;
}

namespace {

bool IsLocalServer(std::string_view dataSource) {
  const std::string s = Lower(dataSource);
  return s == "(local)" || s == ".";
}

// The local server keeps catalog NAME in NAME.sqlite: a plain name, never a path.
void CheckCatalogName(const std::string& catalog) {
  const bool plain =
      !catalog.empty() && catalog.front() != '.' && catalog.size() <= 128 &&
      std::all_of(catalog.begin(), catalog.end(), [](char c) {
        return c != '/' && c != '\\' && c != ':' && static_cast<unsigned char>(c) >= 0x20;
      });
  if (!plain) {
    throw DatabaseError("the connection string's Initial Catalog \"" + catalog +
                        "\" is not a plain database name");
  }
}

// "host" or "host,port" as SQL Server's Data Source writes them.
void SplitHostAndPort(std::string_view dataSource, DataSource& source) {
  const std::size_t comma = dataSource.rfind(',');
  source.host = std::string(Trim(dataSource.substr(0, comma)));
  if (comma == std::string_view::npos) return;
  const std::string_view port = Trim(dataSource.substr(comma + 1));
  int number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (error != std::errc{} || end != port.data() + port.size() || number < 1 || number > 65535) {
    throw DatabaseError("the connection string's Data Source names port \"" + std::string(port) +
                        "\"; a port is a number from 1 to 65535");
  }
  source.port = std::to_string(number);
}

}  // namespace

DataSource ResolveDataSource(const ConnectionString& text) {
  const std::optional<std::string> provider = text.Get("Provider");
  if (!provider || provider->empty()) {
    throw DatabaseError("the connection string names no Provider (SQLOLEDB.1, SQLite or PostgreSQL)");
  }
  const std::string p = Lower(*provider);
  const bool sqlServer = p == "sqloledb" || p.starts_with("sqloledb.");
  if (!sqlServer && p != "sqlite" && p != "postgresql") {
    throw DatabaseError("unknown provider \"" + *provider +
                        "\" in the connection string; known: SQLOLEDB.1, SQLite, PostgreSQL");
  }
  const std::string dataSource = text.Get("Data Source").value_or("");
  if (dataSource.empty()) throw DatabaseError("the connection string names no Data Source");

  DataSource source;
  if (const auto seconds = text.Get("Connect Timeout")) {
    int n = 0;
    const auto [end, error] = std::from_chars(seconds->data(), seconds->data() + seconds->size(), n);
    if (error != std::errc{} || end != seconds->data() + seconds->size() || n < 1 || n > 3600) {
      throw DatabaseError("the connection string's Connect Timeout is \"" + *seconds +
                          "\"; it is a number of seconds from 1 to 3600");
    }
    source.timeout = std::chrono::seconds(n);
  }
  const std::string catalog = text.Get("Initial Catalog").value_or("");
  if (p == "sqlite" || (sqlServer && IsLocalServer(dataSource))) {
    source.provider = Provider::kSqlite;
    if (p == "sqlite") {
      try {
        source.file = dataSource == ":memory:" ? std::filesystem::path(dataSource)
                                               : paths::NativePath(text::FromUtf8(dataSource));
      } catch (const paths::UnmappedPath& e) {
        throw DatabaseError(e.what());
      }
    } else {
      if (catalog.empty()) throw DatabaseError("the connection string names no Initial Catalog");
      CheckCatalogName(catalog);
      source.file = paths::DataFolder() / (catalog + ".sqlite");
    }
    return source;
  }
  source.provider = Provider::kPostgreSql;
  SplitHostAndPort(dataSource, source);
  source.database = catalog;
  source.user = text.Get("User ID").value_or("");
  source.password = text.Get("Password").value_or("");
  return source;
}

std::string DataSource::Describe() const {
  if (provider == Provider::kSqlite) return "SQLite database " + file.string();
  std::string out = "PostgreSQL database " + (database.empty() ? std::string("(default)") : database) +
                    " on " + host + (port.empty() ? "" : ":" + port);
  if (!user.empty()) out += " as " + user;
  return out;
}

}  // namespace telvinor::ado
