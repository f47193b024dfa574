// libFuzzer target: property bags, both ways.
//
// Byte 0 picks the code page (936, 65001, 1252) and the direction; the rest is either
//  - a bag's file, read as PropBag.ReadIn reads it: the items are the file's item lines in file
//    order, each key at its first occurrence in any letter case (a plain reader below is the
//    oracle); what the bag then writes reads back to the same items, and the bytes it writes
//    read and write again to the same bytes; each value goes through the getters;
//  - items a client sets (UTF-8, key and value separated by NUL bytes): the file the bag
//    writes reads back to exactly the items a file can hold (a non-empty value under a key
//    that a line can carry; a lone CR comes back as CR LF), and never to an item that was not
//    set.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "PropBag.h"
#include "PropBagFormat.h"
#include "automation/ClassInfo.h"
#include "text/AnsiText.h"
#include "text/Utf8.h"

namespace {

using telvinor::automation::FoldCase;
using namespace telvinor::messenger;

[[noreturn]] void Fail() {
  __builtin_trap();
}

// The oracle: VB's Line Input over the text (a line ends at CR LF or a lone CR), then each
// line with a non-empty key before its first "=" that no earlier line had in any letter case.
std::vector<BagItem> PlainRead(std::u16string_view text) {
  std::vector<BagItem> items;
  std::vector<std::u16string> seen;
  std::u16string line;
  auto take = [&] {
    std::size_t equals = line.find(u'=');
    if (equals != std::u16string::npos && equals > 0) {
      std::u16string folded = FoldCase(std::u16string_view(line).substr(0, equals));
      bool known = false;
      for (const std::u16string& s : seen) known = known || s == folded;
      if (!known) {
        seen.push_back(folded);
        items.push_back(BagItem{line.substr(0, equals), DecodeValue(line.substr(equals + 1))});
      }
    }
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r') {
      line += text[i];
      continue;
    }
    take();
    if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
  }
  if (!line.empty()) take();
  return items;
}

std::vector<BagItem> Read(std::u16string_view text) {
  BagItems bag;
  bag.Merge(text);
  return std::vector<BagItem>(bag.Items().begin(), bag.Items().end());
}

// The items a file written from `items` must give back: those with a value, in order.
std::vector<BagItem> Written(const std::vector<BagItem>& items) {
  std::vector<BagItem> out;
  for (const BagItem& item : items) {
    if (!item.value.empty()) out.push_back(item);
  }
  return out;
}

void FromFile(std::string_view bytes, int codePage) {
  const std::u16string text = telvinor::text::FromAnsi(bytes, codePage);
  BagItems bag;
  bag.Merge(text);
  const std::vector<BagItem> items(bag.Items().begin(), bag.Items().end());
  if (items != PlainRead(text)) Fail();

  // What the bag writes reads back the same, as text and, where the text survives the code
  // page, as bytes; the bytes are stable from the first write on.
  const std::u16string written = bag.FileText();
  if (Read(written) != Written(items)) Fail();
  const std::string file = telvinor::text::ToAnsi(written, codePage);
  const std::u16string back = telvinor::text::FromAnsi(file, codePage);
  if (back == written && Read(back) != Written(items)) Fail();
  BagItems again;
  again.Merge(back);
  const std::string second = telvinor::text::ToAnsi(again.FileText(), codePage);
  BagItems third;
  third.Merge(telvinor::text::FromAnsi(second, codePage));
  if (telvinor::text::ToAnsi(third.FileText(), codePage) != second) Fail();

  // Every value through the bag's getters (VB's number and date rules on any text).
  auto object = telvinor::automation::MakeRef<PropBag>();
  for (const BagItem& item : items) object->Add(item.key, item.value);
  for (const BagItem& item : items) {
    if (object->GetStr(item.key) != item.value) Fail();
    (void)object->GetNum(item.key);
    (void)object->GetDate(item.key);
    if (object->GetBool(item.key) != (item.value == u"1")) Fail();
  }
}

void FromItems(std::string_view bytes) {
  // key NUL value NUL key NUL value ...
  std::vector<std::u16string> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\0') continue;
    words.push_back(telvinor::text::FromUtf8(bytes.substr(start, i - start)));
    start = i + 1;
  }
  BagItems bag;
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) bag.Set(words[i], words[i + 1]);
  // The oracle: a key a line carries is not empty and holds no "=" (a line splits at its first)
  // and no CR (a line ends there); in a value, a lone CR comes back as CR LF.
  std::vector<BagItem> expected;
  for (const BagItem& item : bag.Items()) {
    if (item.value.empty() || item.key.empty()) continue;
    if (item.key.find_first_of(u"=\r") != std::u16string::npos) continue;
    std::u16string value;
    for (std::size_t i = 0; i < item.value.size(); ++i) {
      value += item.value[i];
      const bool nextIsLf = i + 1 < item.value.size() && item.value[i + 1] == u'\n';
      if (item.value[i] == u'\r' && !nextIsLf) value += u'\n';
    }
    expected.push_back(BagItem{item.key, value});
  }
  if (Read(bag.FileText()) != expected) Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr int kCodePages[] = {936, 65001, 1252};
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 0x80) {
    FromItems(rest);
  } else {
    FromFile(rest, kCodePages[data[0] % std::size(kCodePages)]);
  }
  return 0;
}
