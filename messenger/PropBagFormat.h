#pragma once
// The text format of a property bag, over memory: what a bag's root file holds and how it is
// read back. The bag class (PropBag.h) is the edge that reads and writes the file; everything
// about the format is here, so it can be checked with tables of cases.
//
// A bag file has one line per item whose value is not empty, in item order (items whose key
// a line cannot carry left out, below):
//   key "=" encoded value CR LF
// The value is encoded in this order: each "\" becomes "\d", then each CR LF becomes "\n"
// (backslash, letter n), and so does a lone CR (it would end the line: the rest of the value,
// a friendly name from the network for instance, would read back as an item of its own); a
// lone LF stays as it is. Decoding undoes the escapes in the opposite order, so a lone CR
// reads back as CR LF. The key is written as it is; a key that a line cannot carry (empty, or
// holding "=" or a CR) is not written at all, as it would read back as another key, and its
// item lives in memory only.
//
// Reading follows VB's Line Input: a line ends at CR LF or at a lone CR (a lone LF stays in
// the line). Empty lines and lines without "=" are skipped; a line splits at its first "=";
// a key met twice (in any letter case) keeps its first value, and so does a key the bag held
// before the file was read. A line whose key is empty (it begins with "=") is skipped: such
// an item could never be asked for by key.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace telvinor::messenger {

struct BagItem {
  std::u16string key;
  std::u16string value;

  bool operator==(const BagItem&) const = default;
};

[[nodiscard]] std::u16string EncodeValue(std::u16string_view value);
[[nodiscard]] std::u16string DecodeValue(std::u16string_view encoded);

// PropItem.ReadIn: the text before the first "=" as key, the decoded rest as value; nothing
// when the line holds no "=".
[[nodiscard]] std::optional<BagItem> SplitItemLine(std::u16string_view line);
// Whether a line of the file can carry the key: not empty, no "=" and no CR in it.
[[nodiscard]] bool IsStorableKey(std::u16string_view key);
// PropItem.WriteOut: key, "=", encoded value, without a line end; empty for an empty value
// and for a key that is not storable.
[[nodiscard]] std::u16string ItemLine(const BagItem& item);

// The lines of a text as Line Input reads them (views into `text`).
[[nodiscard]] std::vector<std::u16string_view> SplitFileLines(std::u16string_view text);

// The items of a bag in insertion order, keys unique without regard to letter case.
class BagItems {
 public:
  [[nodiscard]] const std::u16string* Find(std::u16string_view key) const;
  // Replaces the value of the item under `key` in place, or appends a new item.
  void Set(std::u16string_view key, std::u16string value);
  // Appends a new item; false (and nothing changes) when the key is there already.
  [[nodiscard]] bool Add(std::u16string key, std::u16string value);
  // Merges a file's text: items whose keys are not held yet are appended in file order.
  void Merge(std::u16string_view fileText);
  // The whole file: one CR LF-terminated line per item with a value.
  [[nodiscard]] std::u16string FileText() const;

  void Clear();
  [[nodiscard]] bool Empty() const noexcept { return items_.empty(); }
  [[nodiscard]] std::span<const BagItem> Items() const noexcept { return items_; }

 private:
  std::vector<BagItem> items_;
  std::unordered_map<std::u16string, std::size_t> byKey_;  // FoldCase(key) -> place
};

}  // namespace telvinor::messenger
