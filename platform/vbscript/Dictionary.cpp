#include "vbscript/Dictionary.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "automation/Conversions.h"
#include "automation/SafeArray.h"
#include "vbscript/ScriptError.h"

namespace telvinor::vbscript {

using automation::ClassBuilder;
using automation::ClassInfo;
using automation::DispId;
using automation::InvokeKind;
using automation::OptionalParam;
using automation::Param;
using automation::SafeArray;
using automation::VarType;

namespace {
constexpr DispId kItem = automation::kDispIdValue;
constexpr DispId kKey = 5;
constexpr DispId kAdd = 1, kCount = 2, kExists = 3;
}  // namespace

Dictionary::Canon Dictionary::KeyOf(const Variant& in, std::u16string& k) const {
  const Variant& key = in.Deref();
  k.clear();
  switch (key.Type()) {
    case VarType::String: {
      if (mode_ == CompareMode::Binary) return Canon{u's', key.AsString()};
      for (char16_t c : key.AsString()) k += FoldChar(c);
      return Canon{u's', k};
    }
    case VarType::Empty:
      return Canon{u'e', k};
    case VarType::Null:
      return Canon{u'z', k};
    case VarType::Object: {
      auto p = reinterpret_cast<std::uintptr_t>(key.AsObject());
      for (int i = 0; i < 4; ++i) k += static_cast<char16_t>((p >> (16 * i)) & 0xFFFF);
      return Canon{u'o', k};
    }
    case VarType::Error:
      ThrowRuntime(err::kTypeMismatch);
    default: {
      if (key.IsArray()) ThrowRuntime(err::kTypeMismatch);
      double d = automation::ToDouble(key);
      if (d == 0) d = 0;  // -0 and 0 are one key
      std::uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      for (int i = 0; i < 4; ++i) k += static_cast<char16_t>((bits >> (16 * i)) & 0xFFFF);
      return Canon{key.Type() == VarType::Date ? u'd' : u'n', k};
    }
  }
}

namespace {
std::size_t HashOf(char16_t kind, std::u16string_view text) {
  // The kind mixed in, so that a text and a number with the same units are apart.
  return std::hash<std::u16string_view>{}(text) ^ (kind * static_cast<std::size_t>(0x9E3779B97F4A7C15ull));
}
// The part of a hash a slot keeps beside its entry's number (the slot's place comes from the
// low bits, this from the high ones).
std::uint64_t TagOf(std::size_t hash) {
  return static_cast<std::uint64_t>(hash) & ~std::uint64_t{0xFFFFFFFF};
}
}  // namespace

std::size_t Dictionary::Lookup(Canon canon, std::size_t hash, std::size_t& slot) const {
  slot = kNone;
  if (slots_.empty()) return kNone;
  std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = TagOf(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    std::uint64_t s = slots_[i];
    auto index = static_cast<std::uint32_t>(s);
    if (index == 0) {
      if (slot == kNone) slot = i;
      return kNone;
    }
    if (index == 1) {
      if (slot == kNone) slot = i;
      continue;
    }
    // The entry is looked at only when the slot's part of the hash matches.
    if ((s & ~std::uint64_t{0xFFFFFFFF}) != tag) continue;
    const Entry& e = entries_[index - 2];
    if (e.hash == hash && e.kind == canon.kind && e.Text() == canon.text) {
      slot = i;
      return index - 2;
    }
  }
}

void Dictionary::Rehash(std::size_t count) {
  std::size_t size = 16;
  while (size < count) size *= 2;
  slots_.assign(size, 0);
  used_ = 0;
  std::size_t mask = size - 1;
  for (std::size_t n = 0; n < entries_.size(); ++n) {
    if (!entries_[n].live) continue;
    std::size_t i = entries_[n].hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = TagOf(entries_[n].hash) | (n + 2);
    ++used_;
  }
}

// The key of an entry and its canonical form (from KeyOf of that key).
void Dictionary::SetKey(Entry& e, const Variant& key, Canon canon, std::size_t hash) {
  e.key = key.Deref();
  e.kind = canon.kind;
  e.hash = hash;
  // Text compared exactly is the key's own: nothing to keep beside it.
  e.canonIsKey = canon.kind == u's' && mode_ == CompareMode::Binary;
  if (e.canonIsKey)
    e.canon.clear();
  else
    e.canon.assign(canon.text);
}

// Adds an entry for the canonical key at `slot` (from a Lookup that missed).
std::size_t Dictionary::Insert(const Variant& key, Canon canon, Variant item, std::size_t hash,
                               std::size_t slot) {
  if (entries_.size() >= 0xFFFFFFF0u) ThrowRuntime(err::kOutOfMemory);
  if (slot == kNone || (used_ + 1) * 4 > slots_.size() * 3) {
    Rehash((live_ + 1) * 2);
    std::size_t mask = slots_.size() - 1;
    slot = hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
  }
  if (slots_[slot] == 0) ++used_;
  std::size_t n = entries_.size();
  Entry& e = entries_.emplace_back();
  SetKey(e, key, canon, hash);
  e.item = std::move(item);
  slots_[slot] = TagOf(hash) | (n + 2);
  ++live_;
  return n;
}

void Dictionary::Add(const Variant& key, const Variant& item) {
  Canon c = KeyOf(key, scratch_);
  std::size_t hash = HashOf(c.kind, c.text), slot;
  if (Lookup(c, hash, slot) != kNone) ThrowRuntime(err::kDuplicateKey);
  Insert(key, c, item.Deref(), hash, slot);
}

bool Dictionary::Exists(const Variant& key) const {
  Canon c = KeyOf(key, scratch_);
  std::size_t slot;
  return Lookup(c, HashOf(c.kind, c.text), slot) != kNone;
}

Variant& Dictionary::Item(const Variant& key) {
  Canon c = KeyOf(key, scratch_);
  std::size_t hash = HashOf(c.kind, c.text), slot;
  std::size_t n = Lookup(c, hash, slot);
  if (n == kNone) n = Insert(key, c, Variant(), hash, slot);
  return entries_[n].item;
}

void Dictionary::Remove(const Variant& key) {
  Canon c = KeyOf(key, scratch_);
  std::size_t slot;
  std::size_t n = Lookup(c, HashOf(c.kind, c.text), slot);
  if (n == kNone) ThrowRuntime(err::kElementNotFound);
  Entry& e = entries_[n];
  slots_[slot] = 1;
  --live_;
  e.live = false;
  Variant key0 = std::move(e.key), item0 = std::move(e.item);  // released after the bookkeeping
  e.canon.clear();
  ++dead_;
  if (dead_ > 16 && dead_ > entries_.size() / 2) Compact();
}

void Dictionary::Compact() {
  std::vector<Entry> kept;
  kept.reserve(live_);
  for (auto& e : entries_) {
    if (e.live) kept.push_back(std::move(e));
  }
  entries_ = std::move(kept);
  Rehash(live_ * 2);
  dead_ = 0;
}

void Dictionary::RemoveAll() {
  std::vector<Entry> old;
  old.swap(entries_);
  slots_.clear();
  used_ = 0;
  live_ = 0;
  dead_ = 0;
}

void Dictionary::RenameKey(const Variant& key, const Variant& newKey) {
  Canon old = KeyOf(key, scratch_);
  std::size_t slot;
  std::size_t n = Lookup(old, HashOf(old.kind, old.text), slot);
  if (n == kNone) ThrowRuntime(err::kElementNotFound);
  std::u16string buffer;
  Canon c = KeyOf(newKey, buffer);
  std::size_t hash = HashOf(c.kind, c.text), newSlot;
  if (Lookup(c, hash, newSlot) != kNone) ThrowRuntime(err::kDuplicateKey);
  slots_[slot] = 1;
  Entry& e = entries_[n];
  SetKey(e, newKey, c, hash);
  (void)Lookup(Canon{e.kind, e.Text()}, hash, newSlot);
  if (slots_[newSlot] == 0) ++used_;
  slots_[newSlot] = TagOf(hash) | (n + 2);
}

std::vector<Variant> Dictionary::Keys() const {
  std::vector<Variant> out;
  out.reserve(live_);
  for (const auto& e : entries_) {
    if (e.live) out.push_back(e.key);
  }
  return out;
}

std::vector<Variant> Dictionary::Items() const {
  std::vector<Variant> out;
  out.reserve(live_);
  for (const auto& e : entries_) {
    if (e.live) out.push_back(e.item);
  }
  return out;
}

void Dictionary::SetCompareMode(CompareMode mode) {
  if (live_ != 0) ThrowRuntime(err::kInvalidProcedureCall);
  mode_ = mode;
}

void Dictionary::ClearForReset() noexcept {
  RemoveAll();
}

Variant Dictionary::Invoke(DispId id, InvokeKind kind, std::span<Variant> args) {
  bool put = automation::Has(kind, InvokeKind::PropertyPut) ||
             automation::Has(kind, InvokeKind::PropertyPutRef);
  if (put && id == kItem) {
    // d(key) = item: replaces the item or adds the key.
    if (args.size() != 2) ThrowRuntime(err::kWrongNumberOfArguments);
    Variant value = args[1].Deref();
    if (automation::Has(kind, InvokeKind::PropertyPut) &&
        !automation::Has(kind, InvokeKind::PropertyPutRef) && value.IsObject())
      value = automation::DefaultValue(value);
    Item(args[0]) = std::move(value);
    return Variant();
  }
  if (!put) {
    // The members scripts call in their loops, without the member table's argument handling
    // (the same checks: a left-out argument goes the general way and is refused there).
    bool given = true;
    for (const auto& a : args) given = given && !a.IsMissing();
    if (given && id == kItem && args.size() == 1) return Item(args[0]);
    if (given && id == kExists && args.size() == 1) return Variant(Exists(args[0]));
    if (given && id == kAdd && args.size() == 2 && automation::Has(kind, InvokeKind::Method)) {
      Add(args[0], args[1]);
      return Variant();
    }
    if (id == kCount && args.empty()) return Variant(static_cast<std::int32_t>(Count()));
  }
  if (put && id == kKey) {
    if (args.size() != 2) ThrowRuntime(err::kWrongNumberOfArguments);
    RenameKey(args[0], args[1]);
    return Variant();
  }
  return AutomationObject::Invoke(id, kind, args);
}

const ClassInfo& Dictionary::Class() {
  static const ClassInfo info =
      ClassBuilder<Dictionary>(u"Dictionary")
          .ProgId(std::u16string(kDictionaryProgId))
          .ClassId(kDictionaryClassId)
          .IndexedGet(u"Item", kItem, {Param(u"Key")}, VarType::Variant,
                      [](Dictionary& d, std::span<Variant> a) { return d.Item(a[0]); })
          .Method(u"Add", 1, {Param(u"Key"), Param(u"Item")},
                  [](Dictionary& d, std::span<Variant> a) { d.Add(a[0], a[1]); })
          .Get(u"Count", 2, VarType::Long,
               [](Dictionary& d) { return static_cast<std::int32_t>(d.Count()); })
          .Method(u"Exists", 3, {Param(u"Key")},
                  [](Dictionary& d, std::span<Variant> a) { return d.Exists(a[0]); })
          .Method(u"Items", 4, {},
                  [](Dictionary& d, std::span<Variant>) {
                    return Variant(SafeArray::FromValues(d.Items()));
                  })
          .Let(u"Key", kKey, VarType::Variant,
               [](Dictionary&, const Variant&) { ThrowRuntime(err::kWrongNumberOfArguments); })
          .Method(u"Remove", 6, {Param(u"Key")},
                  [](Dictionary& d, std::span<Variant> a) { d.Remove(a[0]); })
          .Method(u"RemoveAll", 7, {}, [](Dictionary& d, std::span<Variant>) { d.RemoveAll(); })
          .Property(
              u"CompareMode", 8, VarType::Long,
              [](Dictionary& d) { return static_cast<std::int32_t>(d.Mode()); },
              [](Dictionary& d, const Variant& v) {
                if (v.AsLong() < 0) ThrowRuntime(err::kInvalidProcedureCall);
                d.SetCompareMode(v.AsLong() == 0 ? CompareMode::Binary : CompareMode::Text);
              })
          .Method(u"Keys", 10, {},
                  [](Dictionary& d, std::span<Variant>) {
                    return Variant(SafeArray::FromValues(d.Keys()));
                  })
          .Method(u"_NewEnum", automation::kDispIdNewEnum, {},
                  [](Dictionary& d, std::span<Variant>) {
                    return Variant(automation::MakeRef<automation::ValueEnumerator>(d.Keys()));
                  })
          .Build();
  return info;
}

}  // namespace telvinor::vbscript
