// Many writers: eight msgrbridge processes on one data folder, as when several sessions of one
// agent's desktop run the bridge at once. Every list change makes each of them rewrite every
// contact's ".con" file and the user's ".usr" file at the same moment. No file may go missing,
// be cut short or mix two writers' lines, no temporary file may stay behind, and each file
// ends as the last writer wrote it (here all write the same picture of the messenger).

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "BridgeFixture.h"

namespace {

using telvinor::msgrbridge::testing::Bridge;
using telvinor::msgrd::testing::ReadWhole;
using ManyWritersTest = telvinor::msgrbridge::testing::BridgeFixture;
namespace fs = std::filesystem;

constexpr int kBridges = 8;
constexpr int kContacts = 40;  // in the world at the start
constexpr int kAdded = 12;     // added while the bridges run, each a resynchronisation

std::string Id(const char* prefix, int n) {
  char id[16];
  std::snprintf(id, sizeof id, "%s%02d@x", prefix, n);
  return id;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

TEST_F(ManyWritersTest, EightBridgesOnOneFolderLoseNoContactFile) {
  Register();
  std::map<std::string, std::string> names;  // every contact's friendly name at the end
  std::string world = "account agent@x Agent\ngroup-add Team\ngroup-add Leads\n";
  for (int i = 0; i < kContacts; ++i) {
    const std::string id = Id("c", i);
    names[id] = "Name " + std::to_string(i);
    world += "contact-add " + id + (i % 2 ? " Team" : " Leads") + "\nname " + id + " " + names[id] +
             "\nstatus " + id + (i % 3 ? " online" : " away") + "\n";
  }
  world += "signin agent@x\n";
  StartMsgrd(world);

  std::vector<std::unique_ptr<Bridge>> bridges;
  for (int b = 0; b < kBridges; ++b)
    bridges.push_back(
        std::make_unique<Bridge>(folder / ("msgrbridge" + std::to_string(b) + ".err")));
  for (auto& bridge : bridges) {
    std::vector<std::string> started = bridge->Until("=initend");
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.back(), "=initend");
  }

  // Renames, and additions that make every bridge rewrite every file; the last change is an
  // addition, so the files end with every name below. Then a mail count as the end mark.
  std::string commands;
  for (int k = 0; k < kAdded; ++k) {
    const std::string renamed = Id("c", k), added = Id("n", k);
    names[renamed] = "Renamed " + std::to_string(k);
    names[added] = "New " + std::to_string(k);
    commands += "name " + renamed + " " + names[renamed] + "\nname " + added + " " + names[added] +
                "\ncontact-add " + added + " Team\nstatus " + added + " online\n";
  }
  commands += "mail 7\n";
  std::ofstream(folder / "changes.txt") << commands;
  Ctl({"--file", (folder / "changes.txt").string()});

  std::vector<std::string> tree;  // the user's tree, as the last bridge shows it
  for (auto& bridge : bridges) {
    // Each bridge resynchronises 12 times, all at once with the others, each time flushing its
    // files: on a busy machine that takes seconds; the wait is far longer.
    for (const std::string& line : bridge->Until("chgEmail\t0", std::chrono::seconds(300)))
      EXPECT_NE(line.rfind("errFileWrite", 0), 0u) << line;
    bridge->Send("tree");
    bridge->Send("quit");
    for (const std::string& line : bridge->Rest()) {
      if (line.rfind("=tree\t", 0) == 0) tree = Fields(line);
    }
    EXPECT_EQ(bridge->Exit(), 0);
  }

  // Every contact has its file, and nothing else is there (no new file left unrenamed).
  const fs::path data = folder / "data";
  std::set<std::string> expected = {"settings.dat", "agent@x.con", "agent@x.usr"};
  for (const auto& [id, name] : names) expected.insert(id + ".con");
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(data)) found.insert(entry.path().filename());
  EXPECT_EQ(found, expected);

  // Each file whole: one writer's lines, the last name, and when last seen online.
  names["agent@x"] = "Agent";
  const std::regex seen("(_lstOnline=\\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{2}:\\d{2}\r\n)?");
  for (const auto& [id, name] : names) {
    const std::string bytes = ReadWhole(data / (id + ".con"));
    const std::string first = "_lstName=" + name + "\r\n";
    ASSERT_EQ(bytes.substr(0, first.size()), first) << id;
    EXPECT_TRUE(std::regex_match(bytes.substr(first.size()), seen)) << id << ": " << bytes;
  }

  // The tree file is the tree every bridge holds: 40 + 12 contacts in two groups.
  ASSERT_EQ(tree.size(), 2u + 4u + kContacts + kAdded) << ::testing::PrintToString(tree);
  std::string lines;
  for (std::size_t i = 2; i < tree.size(); ++i) lines += tree[i] + "\r\n";
  EXPECT_EQ(ReadWhole(data / "agent@x.usr"), lines);
}

}  // namespace
