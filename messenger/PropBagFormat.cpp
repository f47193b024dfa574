#include "PropBagFormat.h"

#include "automation/ClassInfo.h"

namespace telvinor::messenger {
namespace {

// VB's Replace: every occurrence, left to right, without overlaps.
std::u16string Replace(std::u16string_view text, std::u16string_view find,
                       std::u16string_view with) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(find); at != std::u16string_view::npos;
       at = text.find(find, from)) {
    out.append(text.substr(from, at - from)).append(with);
    from = at + find.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

std::u16string EncodeValue(std::u16string_view value) {
  return Replace(Replace(Replace(value, u"\\", u"\\d"), u"\r\n", u"\\n"), u"\r", u"\\n");
}

std::u16string DecodeValue(std::u16string_view encoded) {
  return Replace(Replace(encoded, u"\\n", u"\r\n"), u"\\d", u"\\");
}

std::optional<BagItem> SplitItemLine(std::u16string_view line) {
  std::size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos) return std::nullopt;
  return BagItem{std::u16string(line.substr(0, equals)), DecodeValue(line.substr(equals + 1))};
}

bool IsStorableKey(std::u16string_view key) {
  return !key.empty() && key.find_first_of(u"=\r") == std::u16string_view::npos;
}

std::u16string ItemLine(const BagItem& item) {
  if (item.value.empty() || !IsStorableKey(item.key)) return {};
  return item.key + u"=" + EncodeValue(item.value);
}

std::vector<std::u16string_view> SplitFileLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

const std::u16string* BagItems::Find(std::u16string_view key) const {
  auto it = byKey_.find(automation::FoldCase(key));
  return it == byKey_.end() ? nullptr : &items_[it->second].value;
}

void BagItems::Set(std::u16string_view key, std::u16string value) {
  auto [it, added] = byKey_.try_emplace(automation::FoldCase(key), items_.size());
  if (added) {
    items_.push_back(BagItem{std::u16string(key), std::move(value)});
  } else {
    items_[it->second].value = std::move(value);
  }
}

bool BagItems::Add(std::u16string key, std::u16string value) {
  auto [it, added] = byKey_.try_emplace(automation::FoldCase(key), items_.size());
  if (added) items_.push_back(BagItem{std::move(key), std::move(value)});
  return added;
}

void BagItems::Merge(std::u16string_view fileText) {
  for (std::u16string_view line : SplitFileLines(fileText)) {
    if (line.empty()) continue;
    std::optional<BagItem> item = SplitItemLine(line);
    if (!item || item->key.empty()) continue;
    (void)Add(std::move(item->key), std::move(item->value));
  }
}

std::u16string BagItems::FileText() const {
  std::u16string text;
  for (const BagItem& item : items_) {
    std::u16string line = ItemLine(item);
    if (line.empty()) continue;
    text.append(line).append(u"\r\n");
  }
  return text;
}

void BagItems::Clear() {
  items_.clear();
  byKey_.clear();
}

}  // namespace telvinor::messenger
