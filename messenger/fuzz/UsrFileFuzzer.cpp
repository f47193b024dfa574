// libFuzzer target: contact trees (".usr" files), both ways.
//
// Byte 0 picks the code page (936, 65001, 1252) and the direction; the rest is either
//  - a ".usr" file, read as a user's tree is read: no group deeper than the limit, and the
//    lines the tree writes read back to a tree that writes the same lines, as text and, from
//    the first write on, as bytes;
//  - a messenger's groups as a resynchronisation meets them (UTF-8 words separated by NUL
//    bytes: a group name with "-" between levels, then a contact's sign-in name, and so on):
//    the tree written reads back to the same tree, every contact a line can name included.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Common.h"
#include "Contact.h"
#include "ContactList.h"
#include "GMain.h"
#include "Initial.h"
#include "Module.h"
#include "PropBagFormat.h"
#include "text/AnsiText.h"
#include "text/Utf8.h"

namespace {

using namespace telvinor::messenger;
using telvinor::automation::Collection;
using telvinor::automation::MakeRef;
using telvinor::automation::Ref;

[[noreturn]] void Fail() {
  __builtin_trap();
}

Ref<ContactList> ReadTree(const std::vector<std::u16string>& lines) {
  auto tree = MakeRef<ContactList>();
  std::size_t next = 0;
  tree->ReadFrom([&]() -> std::optional<std::u16string> {
    if (next == lines.size()) return std::nullopt;
    return lines[next++];
  });
  return tree;
}

std::vector<std::u16string> LinesOf(const ContactList& tree) {
  std::vector<std::u16string> lines;
  tree.WriteTo([&](std::u16string_view line) { lines.emplace_back(line); });
  return lines;
}

// The lines of a file's text as the data folder's reader cuts them.
std::vector<std::u16string> FileLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  for (std::u16string_view line : SplitFileLines(text)) lines.emplace_back(line);
  return lines;
}

std::u16string FileText(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (const std::u16string& line : lines) text.append(line).append(u"\r\n");
  return text;
}

int Depth(const ContactList& list) {
  int deepest = 0;
  ForEachItem<ContactList>(*list.Groups, [&](const ContactList& group) {
    deepest = std::max(deepest, 1 + Depth(group));
  });
  return deepest;
}

// What a line of the file can carry, by the reader's rules (the oracle for the names).
bool PlainLineFits(std::u16string_view text) {
  return text.find(u'\r') == std::u16string_view::npos;
}
bool PlainContactLine(std::u16string_view id) {
  return !id.empty() && id != u"}" && id.front() != u'{' && PlainLineFits(id);
}

// The contacts a written file names: those whose line fits, in groups whose names fit.
int WritableContacts(const ContactList& list) {
  int count = 0;
  ForEachItem<Contact>(*list.Contacts, [&](const Contact& c) { count += PlainContactLine(c.Id); });
  ForEachItem<ContactList>(*list.Groups, [&](const ContactList& group) {
    if (PlainLineFits(group.Name)) count += WritableContacts(group);
  });
  return count;
}

void FromFile(std::string_view bytes, int codePage) {
  Ref<ContactList> tree = ReadTree(FileLines(telvinor::text::FromAnsi(bytes, codePage)));
  if (Depth(*tree) > kMaxGroupDepth) Fail();
  const std::vector<std::u16string> lines = LinesOf(*tree);
  if (LinesOf(*ReadTree(lines)) != lines) Fail();
  if (tree->ContactCount() != WritableContacts(*tree)) Fail();

  // As bytes: where the text does not survive the code page ("?" for what it cannot hold), the
  // tree read back from the bytes writes bytes that read back to the same tree.
  const std::u16string text = FileText(lines);
  const std::u16string back =
      telvinor::text::FromAnsi(telvinor::text::ToAnsi(text, codePage), codePage);
  if (back == text) return;
  const std::vector<std::u16string> second = LinesOf(*ReadTree(FileLines(back)));
  const std::string again = telvinor::text::ToAnsi(FileText(second), codePage);
  const std::vector<std::u16string> third =
      LinesOf(*ReadTree(FileLines(telvinor::text::FromAnsi(again, codePage))));
  if (third != second) Fail();
}

void FromGroups(std::string_view bytes) {
  std::vector<std::u16string> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\0') continue;
    words.push_back(telvinor::text::FromUtf8(bytes.substr(start, i - start)));
    start = i + 1;
  }
  auto tree = MakeRef<ContactList>();
  for (std::size_t i = 0; i + 1 < words.size(); i += 2)
    tree->MakeGroup(words[i]).AddContact(*FindOrAddContact(words[i + 1]));
  if (Depth(*tree) > kMaxGroupDepth) Fail();
  const std::vector<std::u16string> lines = LinesOf(*tree);
  Ref<ContactList> back = ReadTree(lines);
  if (LinesOf(*back) != lines) Fail();
  if (back->ContactCount() != WritableContacts(*tree)) Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Contacts read their ".con" bags from the data folder: one that does not exist.
  Module().DataPath = u"/nonexistent/telvinor-fuzz/";
  // A fresh application object for each input: its registry of contacts starts empty.
  auto main = MakeRef<GMain>();
  main->Contacts = MakeRef<Collection>();
  main->Users = MakeRef<Collection>();
  static constexpr int kCodePages[] = {936, 65001, 1252};
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 0x80) {
    FromGroups(rest);
  } else {
    FromFile(rest, kCodePages[data[0] % std::size(kCodePages)]);
  }
  return 0;
}
