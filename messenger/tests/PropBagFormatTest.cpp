// The bag file format over memory: escapes, line splitting, merging and writing, with the
// bytes of the files worked out by hand (GBK where the text is Chinese).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PropBagFormat.h"
#include "automation/Utf.h"
#include "text/AnsiText.h"

namespace telvinor::messenger {
namespace {

std::string Utf8(std::u16string_view text) {
  return automation::ToUtf8(text);
}

// Each value, its encoded form as the file holds it, and back.
TEST(PropBagFormatTest, ValuesEncodeBackslashFirstThenCrLf) {
  struct Case {
    const char* name;
    std::u16string value;
    std::u16string encoded;
  } cases[] = {
      {"plain", u"abc", u"abc"},
      {"backslash", u"a\\b", u"a\\db"},
      {"CR LF", u"a\r\nb", u"a\\nb"},
      {"backslash then CR LF is four characters", u"\\\r\n", u"\\d\\n"},
      {"backslash n as two characters", u"\\n", u"\\dn"},
      {"backslash d as two characters", u"\\d", u"\\dd"},
      {"a lone LF stays", u"a\nb", u"a\nb"},
      {"equals signs", u"a=b=c", u"a=b=c"},
      {"Chinese", u"张三 {开会}", u"张三 {开会}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(EncodeValue(c.value)), Utf8(c.encoded)) << c.name;
    EXPECT_EQ(Utf8(DecodeValue(c.encoded)), Utf8(c.value)) << c.name;
  }
}

// Regression: a lone CR was written as it is and ended the line, so the rest of the value (a
// contact's friendly name, from the network) read back as an item of its own.
TEST(PropBagFormatTest, ALoneCrIsWrittenAsALineBreak) {
  struct Case {
    const char* name;
    std::u16string value;
    std::u16string encoded;
    std::u16string readBack;
  } cases[] = {
      {"lone CR", u"a\rb", u"a\\nb", u"a\r\nb"},
      {"LF CR", u"\n\r", u"\n\\n", u"\n\r\n"},
      {"CR CR LF", u"\r\r\n", u"\\n\\n", u"\r\n\r\n"},
      {"CR at the end", u"x\r", u"x\\n", u"x\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(EncodeValue(c.value)), Utf8(c.encoded)) << c.name;
    EXPECT_EQ(Utf8(DecodeValue(c.encoded)), Utf8(c.readBack)) << c.name;
  }
}

TEST(PropBagFormatTest, DecodingUndoesCrLfBeforeBackslash) {
  // Text no encoder writes: each step of the decoding shows in the result.
  EXPECT_EQ(Utf8(DecodeValue(u"\\\\n")), Utf8(u"\\\r\n"));  // "\n" first, then a lone "\" stays
  EXPECT_EQ(Utf8(DecodeValue(u"\\x")), "\\x");
  EXPECT_EQ(Utf8(DecodeValue(u"\\ddn")), "\\dn");
}

TEST(PropBagFormatTest, ItemLinesSplitAtTheFirstEquals) {
  auto item = SplitItemLine(u"key=a=b\\n");
  ASSERT_TRUE(item);
  EXPECT_EQ(Utf8(item->key), "key");
  EXPECT_EQ(Utf8(item->value), "a=b\r\n");
  item = SplitItemLine(u"k=");
  ASSERT_TRUE(item);
  EXPECT_EQ(Utf8(item->value), "");
  EXPECT_FALSE(SplitItemLine(u"no equals sign"));

  EXPECT_EQ(Utf8(ItemLine(BagItem{u"k", u"\\\r\n"})), "k=\\d\\n");
  EXPECT_EQ(Utf8(ItemLine(BagItem{u"k", u""})), "");
  EXPECT_EQ(Utf8(ItemLine(BagItem{u"a b", u"v"})), "a b=v");  // the key is written as it is
  EXPECT_EQ(Utf8(ItemLine(BagItem{u"a=b", u"v"})), "");  // unless a line cannot carry it
}

// Regression: keys were written as they are, so a key with "=" or a CR in it read back as
// another key (shadowing the real one further down), and an empty key's line was skipped.
// Such items stay in memory and are left out of the file; every other item reads back.
TEST(PropBagFormatTest, ItemsALineCannotCarryAreLeftOutOfTheFile) {
  BagItems bag;
  bag.Set(u"a=b", u"shadow");
  bag.Set(u"x\ry", u"split");
  bag.Set(u"x\r\ny", u"split too");
  bag.Set(u"", u"no key");
  bag.Set(u"a", u"real");
  bag.Set(u"_lstName", u"Bob\r_lstOnline=2099/1/1 0:00:00");
  bag.Set(u"_lstOnline", u"2026/1/5 9:05:03");
  EXPECT_TRUE(IsStorableKey(u"a b"));
  for (const char16_t* key : {u"a=b", u"x\ry", u"x\r\ny", u""})
    EXPECT_FALSE(IsStorableKey(key)) << Utf8(key);

  EXPECT_EQ(Utf8(bag.FileText()),
            "a=real\r\n_lstName=Bob\\n_lstOnline=2099/1/1 0:00:00\r\n"
            "_lstOnline=2026/1/5 9:05:03\r\n");
  BagItems reread;
  reread.Merge(bag.FileText());
  ASSERT_EQ(reread.Items().size(), 3u);
  EXPECT_EQ(Utf8(*reread.Find(u"a")), "real");
  EXPECT_EQ(Utf8(*reread.Find(u"_lstName")), "Bob\r\n_lstOnline=2099/1/1 0:00:00");
  EXPECT_EQ(Utf8(*reread.Find(u"_lstOnline")), "2026/1/5 9:05:03");
  // The bag still holds them all.
  EXPECT_EQ(Utf8(*bag.Find(u"a=b")), "shadow");
}

// Reading a file's bytes (GBK) into an empty bag: the items it gives, in order.
TEST(PropBagFormatTest, ReadingFollowsLineInputAndKeepsTheFirstKey) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<BagItem> items;
  } cases[] = {
      {"one item", "k=v\r\n", {{u"k", u"v"}}},
      {"last line without a line end", "a=1\r\nb=2", {{u"a", u"1"}, {u"b", u"2"}}},
      {"empty lines and lines without = are skipped",
       "\r\n\r\njunk\r\nk=v\r\n\r\n",
       {{u"k", u"v"}}},
      {"a line ending right after = gives an empty value",
       "k=\r\nx=1\r\n",
       {{u"k", u""}, {u"x", u"1"}}},
      {"two = signs: the second is in the value", "k=a=b\r\n", {{u"k", u"a=b"}}},
      {"keys differing only in case: the first wins",
       "Key=1\r\nKEY=2\r\nkey=3\r\n",
       {{u"Key", u"1"}}},
      {"a lone CR ends a line", "k=a\rb=c\r\n", {{u"k", u"a"}, {u"b", u"c"}}},
      {"a lone LF stays in the line", "k=a\nb\r\n", {{u"k", u"a\nb"}}},
      {"CR CR LF: the line, then an empty one", "k=a\r\r\nm=1\r\n", {{u"k", u"a"}, {u"m", u"1"}}},
      {"escapes are decoded", "k=x\\d\\ny\r\n", {{u"k", u"x\\\r\ny"}}},
      {"an empty key is skipped", "=v\r\nk=1\r\n", {{u"k", u"1"}}},
      {"GBK text", "\xd0\xd5\xc3\xfb=\xd5\xc5\xc8\xfd\r\n", {{u"姓名", u"张三"}}},
  };
  for (const Case& c : cases) {
    BagItems bag;
    bag.Merge(text::FromAnsi(c.bytes, 936));
    std::vector<BagItem> got(bag.Items().begin(), bag.Items().end());
    ASSERT_EQ(got.size(), c.items.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(Utf8(got[i].key), Utf8(c.items[i].key)) << c.name;
      EXPECT_EQ(Utf8(got[i].value), Utf8(c.items[i].value)) << c.name;
    }
  }
}

TEST(PropBagFormatTest, MergingKeepsValuesAlreadyHeld) {
  BagItems bag;
  bag.Set(u"name", u"in memory");
  bag.Merge(u"NAME=from file\r\nother=x\r\n");
  EXPECT_EQ(Utf8(*bag.Find(u"Name")), "in memory");
  EXPECT_EQ(Utf8(*bag.Find(u"other")), "x");
  EXPECT_EQ(bag.Items().size(), 2u);
}

TEST(PropBagFormatTest, SetReplacesInPlaceAndAddRefusesAKeyInAnyCase) {
  BagItems bag;
  bag.Set(u"a", u"1");
  bag.Set(u"b", u"2");
  bag.Set(u"A", u"3");  // same key: the value changes, the place and the spelling stay
  EXPECT_FALSE(bag.Add(u"B", u"4"));
  EXPECT_TRUE(bag.Add(u"c", u"5"));
  EXPECT_EQ(Utf8(bag.FileText()), "a=3\r\nb=2\r\nc=5\r\n");
}

TEST(PropBagFormatTest, WritingLeavesOutEmptyValuesAndWritesTheAnsiPage) {
  BagItems bag;
  bag.Set(u"_lstName", u"张三");
  bag.Set(u"flag", u"");
  bag.Set(u"path", u"C:\\data\\x");
  bag.Set(u"note", u"line1\r\nline2");
  EXPECT_EQ(text::ToAnsi(bag.FileText(), 936),
            "_lstName=\xd5\xc5\xc8\xfd\r\npath=C:\\ddata\\dx\r\nnote=line1\\nline2\r\n");
  // And back: what was written reads as the same items, the empty one gone.
  BagItems reread;
  reread.Merge(bag.FileText());
  EXPECT_EQ(reread.Items().size(), 3u);
  EXPECT_EQ(Utf8(*reread.Find(u"note")), "line1\r\nline2");
  EXPECT_EQ(reread.Find(u"flag"), nullptr);
}

}  // namespace
}  // namespace telvinor::messenger
