// Reading OLE DB connection strings and deciding where they lead.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "ado/Connection.h"
#include "paths/WindowsPath.h"

namespace telvinor::ado {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DatabaseError& e) {
    return e.what();
  }
  return "";
}

TEST(ConnectionStringParse, KeywordsQuotesSynonymsAndRepeats) {
  const auto s = ConnectionString::Parse(
      " provider = SQLOLEDB.1 ;;Password='a;b=''c''';USER ID=sa;Initial Catalog=\"Norval db\";"
      "Data  Source=(local);Server=other;");
  EXPECT_EQ(s.Get("Provider"), "SQLOLEDB.1");
  EXPECT_EQ(s.Get("password"), "a;b='c'");
  EXPECT_EQ(s.Get("PWD"), "a;b='c'");
  EXPECT_EQ(s.Get("User ID"), "sa");
  EXPECT_EQ(s.Get("Database"), "Norval db");
  EXPECT_EQ(s.Get("Data Source"), "other");  // Server= came later and replaced it
  EXPECT_EQ(s.Get("Persist Security Info"), std::nullopt);
  EXPECT_EQ(ConnectionString::Parse("").Get("Provider"), std::nullopt);
  EXPECT_EQ(ConnectionString::Parse("Password=").Get("Password"), "");
  EXPECT_EQ(s.Redacted(),
            "provider=SQLOLEDB.1;Password=****;USER ID=sa;Initial Catalog=Norval db;Server=other");
  EXPECT_EQ(ConnectionString::Parse("PWD=x;Extended Properties='a;b'").Redacted(),
            "PWD=****;Extended Properties=\"a;b\"");
  // Blanks at either end of a value are kept in quotes, so what is shown reads back the same.
  const auto blanks = ConnectionString::Parse("Data Source=' cti ';Initial Catalog=\"n\t\"");
  EXPECT_EQ(blanks.Redacted(), "Data Source=\" cti \";Initial Catalog=\"n\t\"");
  EXPECT_EQ(ConnectionString::Parse(blanks.Redacted()).Get("Server"), " cti ");
  EXPECT_EQ(ConnectionString::Parse(blanks.Redacted()).Get("Database"), "n\t");
}

TEST(ConnectionStringParse, MalformedTextIsRefusedByPositionWithoutShowingIt) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"Provider=SQLite;Secret-7x;Data Source=x", "item 2 (at character 17) has no \"=\""},
      {"Provider=SQLite;=Secret-7x", "item 2 (at character 17) has no keyword"},
      {"Provider=SQLite;Password='Secret-7x", "item 2 (at character 17) opens a quote that is never closed"},
      {"Password=\"Secret\"-7x;Provider=SQLite", "text follows the closing quote of item 1 (at character 1)"},
      // A password with an unquoted ";": what follows it is an item of its own, whose keyword
      // is the password's text.
      {"Provider=SQLite;Password=Secret;Secret-7x='", "item 3 (at character 33) opens a quote that is never closed"},
      {"Password=Secret;Secret-7x='a'b", "text follows the closing quote of item 2 (at character 17)"},
  };
  for (const Case& c : cases) {
    const std::string error = ErrorOf([&] { (void)ConnectionString::Parse(c.text); });
    EXPECT_THAT(error, HasSubstr(c.message)) << c.text;
    EXPECT_THAT(error, Not(HasSubstr("Secret"))) << c.text;
  }
}

class ResolveTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_DATA_HOME", "/srv/data", 1); }
  void TearDown() override { unsetenv("XDG_DATA_HOME"); }
  static DataSource Resolve(const char* text) { return ResolveDataSource(ConnectionString::Parse(text)); }
};

TEST_F(ResolveTest, TheDefaultStringIsTheLocalStoreInTheDataFolder) {
  const DataSource s = Resolve(
      "Provider=SQLOLEDB.1;Password=qv;Persist Security Info=True;User ID=sa;"
      "Initial Catalog=Norvaldb;Data Source=(local)");
  EXPECT_EQ(s.provider, Provider::kSqlite);
  EXPECT_EQ(s.file, std::filesystem::path("/srv/data/telvinor/Norvaldb.sqlite"));
  EXPECT_EQ(s.Describe(), "SQLite database /srv/data/telvinor/Norvaldb.sqlite");
  EXPECT_EQ(Resolve("Provider=sqloledb;Data Source=.;Initial Catalog=X").file,
            std::filesystem::path("/srv/data/telvinor/X.sqlite"));
}

TEST_F(ResolveTest, SqliteFilesByPathAndWindowsPathsThroughTheDriveMap) {
  EXPECT_EQ(Resolve("Provider=SQLite;Data Source=/var/db/a.sqlite").file, "/var/db/a.sqlite");
  EXPECT_EQ(Resolve("Provider=SQLite;Data Source=:memory:").file, ":memory:");
  std::string map = ::testing::TempDir() + "telvinor-drives-XXXXXX";
  ASSERT_NE(mkdtemp(map.data()), nullptr);
  std::filesystem::create_directory_symlink("/srv", map + "/d:");
  setenv("TELVINOR_DRIVES", map.c_str(), 1);
  EXPECT_EQ(Resolve("Provider=SQLite;Data Source=D:\\cti\\a.sqlite").file, map + "/d:/cti/a.sqlite");
  unsetenv("TELVINOR_DRIVES");
  std::filesystem::remove_all(map);
}

TEST_F(ResolveTest, AHostIsPostgreSql) {
  const DataSource s = Resolve(
      "Provider=SQLOLEDB.1;Password=qv;User ID=sa;Initial Catalog=Norvaldb;Data Source=cti,6543;"
      "Connect Timeout=3");
  EXPECT_EQ(s.provider, Provider::kPostgreSql);
  EXPECT_EQ(s.host, "cti");
  EXPECT_EQ(s.port, "6543");
  EXPECT_EQ(s.database, "Norvaldb");
  EXPECT_EQ(s.user, "sa");
  EXPECT_EQ(s.password, "qv");
  EXPECT_EQ(s.timeout, std::chrono::seconds(3));
  EXPECT_EQ(s.Describe(), "PostgreSQL database Norvaldb on cti:6543 as sa");
  const DataSource p = Resolve("Provider=PostgreSQL;Data Source=(local);Initial Catalog=n");
  EXPECT_EQ(p.provider, Provider::kPostgreSql);  // the local store belongs to SQLOLEDB only
  EXPECT_EQ(p.host, "(local)");
  EXPECT_EQ(p.port, "");
}

TEST_F(ResolveTest, WhatCannotBeResolvedSaysWhy) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"Data Source=(local);Password=Secret-7x", "names no Provider"},
      {"Provider=Oracle;Data Source=x;Password=Secret-7x", "unknown provider \"Oracle\""},
      {"Provider=SQLOLEDB.1;Password=Secret-7x", "names no Data Source"},
      {"Provider=SQLOLEDB.1;Data Source=(local);Password=Secret-7x", "names no Initial Catalog"},
      {"Provider=SQLOLEDB.1;Data Source=(local);Initial Catalog=../../etc/x", "is not a plain database name"},
      {"Provider=SQLOLEDB.1;Data Source=cti,99999;Password=Secret-7x", "port \"99999\""},
      {"Provider=PostgreSQL;Data Source=cti,;Password=Secret-7x", "port \"\""},
      {"Provider=PostgreSQL;Data Source=cti;Connect Timeout=0", "Connect Timeout is \"0\""},
      {"Provider=SQLite;Data Source=Q:\\x.sqlite;Password=Secret-7x", "drive Q: is not mapped"},
  };
  setenv("TELVINOR_DRIVES", "/nonexistent-map", 1);
  for (const Case& c : cases) {
    const std::string error = ErrorOf([&] { (void)Resolve(c.text); });
    EXPECT_THAT(error, HasSubstr(c.message)) << c.text;
    EXPECT_THAT(error, Not(HasSubstr("Secret"))) << c.text;
  }
  unsetenv("TELVINOR_DRIVES");
}

}  // namespace
}  // namespace telvinor::ado
