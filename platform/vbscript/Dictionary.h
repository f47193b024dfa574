#pragma once
// Scripting.Dictionary: keys in insertion order, each with an item. Keys compare by kind and
// value: text (exactly, or without case when CompareMode is 1), numbers by value whatever
// their type (1 and 1.0 are one key), objects by identity. Reading the item of a missing
// key adds the key, as the original does.

#include <string>
#include <vector>

#include "automation/ClassInfo.h"
#include "vbscript/Engine.h"
#include "vbscript/VariantOps.h"

namespace telvinor::vbscript {

inline constexpr std::u16string_view kDictionaryProgId = u"Scripting.Dictionary";
inline constexpr std::string_view kDictionaryClassId = "{ee09b103-97e0-11cf-978f-00a02463e06f}";

class Dictionary : public automation::AutomationObject<Dictionary>, public EngineTracked {
 public:
  static const automation::ClassInfo& Class();

  Variant Invoke(automation::DispId id, automation::InvokeKind kind,
                 std::span<Variant> args) override;

  void Add(const Variant& key, const Variant& item);
  [[nodiscard]] bool Exists(const Variant& key) const;
  // The item of the key, added (Empty) when missing.
  Variant& Item(const Variant& key);
  void Remove(const Variant& key);
  void RemoveAll();
  void RenameKey(const Variant& key, const Variant& newKey);
  [[nodiscard]] std::size_t Count() const noexcept { return live_; }
  [[nodiscard]] std::vector<Variant> Keys() const;
  [[nodiscard]] std::vector<Variant> Items() const;
  void SetCompareMode(CompareMode mode);
  [[nodiscard]] CompareMode Mode() const noexcept { return mode_; }

  void ClearForReset() noexcept override;
  [[nodiscard]] automation::Dispatch* AsDispatch() noexcept override { return this; }

 private:
  // A key's canonical form, what lookups compare: its kind (u's' text, u'n' number, u'd' date,
  // u'o' object, u'e' Empty, u'z' Null) and a text. Text compared exactly is the key's own
  // text, neither copied nor kept twice; anything else is built in a buffer.
  struct Canon {
    char16_t kind;
    std::u16string_view text;
  };
  struct Entry {
    Variant key, item;
    std::u16string canon;  // the canonical text, unless it is the key's own (canonIsKey)
    std::size_t hash = 0;
    char16_t kind = 0;
    bool canonIsKey = false;
    bool live = true;
    [[nodiscard]] std::u16string_view Text() const noexcept {
      return canonIsKey ? key.AsString() : std::u16string_view(canon);
    }
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The canonical form of a key; `buffer` holds its text when it is not the key's own (reused,
  // so a lookup allocates nothing).
  [[nodiscard]] Canon KeyOf(const Variant& key, std::u16string& buffer) const;
  // The entry of a canonical key, or kNone; `slot` gets its slot, or where it would go.
  [[nodiscard]] std::size_t Lookup(Canon canon, std::size_t hash, std::size_t& slot) const;
  std::size_t Insert(const Variant& key, Canon canon, Variant item, std::size_t hash,
                     std::size_t slot);
  void SetKey(Entry& e, const Variant& key, Canon canon, std::size_t hash);
  void Rehash(std::size_t slots);
  void Compact();

  std::vector<Entry> entries_;
  // The index: open addressing with linear probing over the entries, in one array. The low
  // half of a slot is 0 (empty), 1 (a removed entry's place) or n + 2 (entry n); the high half
  // is the high half of the entry's hash, so most mismatches never touch the entry.
  std::vector<std::uint64_t> slots_;
  std::size_t used_ = 0;  // slots not empty (entries and removed places)
  std::size_t live_ = 0;
  mutable std::u16string scratch_;
  std::size_t dead_ = 0;
  CompareMode mode_ = CompareMode::Binary;
};

}  // namespace telvinor::vbscript
