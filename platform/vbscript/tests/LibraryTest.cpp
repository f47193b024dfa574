// Conformance of the function library, Scripting.Dictionary and VBScript.RegExp.

#include "ScriptHarness.h"

namespace telvinor::vbscript::testing {
namespace {

// Mid past the end gives an empty string, shown by the | right after it. Len of a number measures
// its text, so Len(12.5) is 4. A negative length or a start of 0 ends with error 5. InStr with an
// empty needle returns the start, 2. Replace with start 2 returns only the text from position 2
// on, so "abcd" gives Bcd, and a count of 1 changes only the first dash.
TEST(Library, Strings) {
  // Split keeps empty fields, so "a,b,,c" has UBound 3, and Split("") has UBound -1. With a limit
  // of 2, the last element holds the rest, 2,3,4. StrComp is binary by default, so "A" sorts
  // before "a", and it returns 0 with text compare. Hex of the Integer -1 is FFFF, but of CLng(-1)
  // it is FFFFFFFF. Escape writes characters above 255 as %u and four hex digits.
  RunTable({
      {"len left right mid",
       "s = \"Hello\": Print Len(s), Left(s, 2), Right(s, 3), Mid(s, 2), Mid(s, 2, 2), Mid(s, 9) & "
       "\"|\"",
       "5 He llo ello el |\n"},
      {"len of number", "Print Len(123), Len(12.5), IsNull(Len(Null))", "3 4 True\n"},
      {"bad lengths", "x = Left(\"a\", -1)", "", 5, "Invalid procedure call or argument"},
      {"mid from zero", "x = Mid(\"a\", 0)", "", 5},
      {"instr",
       "Print InStr(\"abcabc\", \"c\"), InStr(4, \"abcabc\", \"c\"), InStr(\"abc\", \"x\"), "
       "InStr(1, \"ABC\", \"b\", 1), InStr(2, \"abc\", \"\")",
       "3 6 0 2 2\n"},
      {"instrrev",
       "Print InStrRev(\"abcabc\", \"b\"), InStrRev(\"abcabc\", \"b\", 4), InStrRev(\"abc\", "
       "\"x\")",
       "5 2 0\n"},
      {"replace",
       "Print Replace(\"a-b-c\", \"-\", \"+\"), Replace(\"a-b-c\", \"-\", \"\", 1, 1), "
       "Replace(\"aXbxc\", \"x\", \"_\", 1, -1, 1), Replace(\"abcd\", \"b\", \"B\", 2)",
       "a+b+c ab-c a_b_c Bcd\n"},
      {"split and join",
       "a = Split(\"a,b,,c\", \",\"): Print UBound(a), a(3), Join(a, \"|\"), UBound(Split(\"\")), "
       "Join(Split(\"x y\"))",
       "3 c a|b||c -1 x y\n"},
      {"split with limit", "a = Split(\"1,2,3,4\", \",\", 2): Print UBound(a), a(1)", "1 2,3,4\n"},
      {"filter",
       "Print Join(Filter(Array(\"apple\", \"pear\", \"grape\"), \"ap\"), \",\"), "
       "Join(Filter(Array(\"a\", \"b\"), \"a\", False))",
       "apple,grape b\n"},
      {"case and trim",
       "Print UCase(\"abc\"), LCase(\"ÀBC\"), \"[\" & Trim(\"  x  \") & \"]\", \"[\" & LTrim(\" x "
       "\") & \"]\", \"[\" & RTrim(\" x \") & \"]\"",
       "ABC àbc [x] [x ] [ x]\n"},
      {"space string strreverse",
       "Print \"[\" & Space(3) & \"]\", String(3, \"ab\"), String(2, 65), StrReverse(\"abc\")",
       "[   ] aaa AA cba\n"},
      {"strcomp",
       "Print StrComp(\"a\", \"b\"), StrComp(\"b\", \"a\"), StrComp(\"A\", \"a\"), StrComp(\"A\", "
       "\"a\", 1), IsNull(StrComp(Null, \"a\"))",
       "-1 1 -1 0 True\n"},
      {"chr asc", "Print Chr(65), Asc(\"A\"), ChrW(20013), AscW(\"中\"), Asc(\"中\")",
       "A 65 中 20013 -10544\n"},
      {"asc of empty", "x = Asc(\"\")", "", 5},
      {"hex oct", "Print Hex(255), Hex(-1), Hex(&HFFFF), Hex(65536), Oct(8), Hex(CLng(-1))",
       "FF FFFF FFFF 10000 10 FFFFFFFF\n"},
      {"escape", "Print Escape(\"a b&中\"), Unescape(\"a%20b%26%u4E2D\")",
       "a%20b%26%u4E2D a b&中\n"},
  });
}

// CInt rounds halves to the even neighbour: 2.5 to 2, 3.5 to 4, -2.5 to -2. 40000 exceeds the
// Integer range and 256 the Byte range, both error 6. CStr keeps 15 significant digits, so 0.1 +
// 0.2 prints 0.3. CDbl accepts a thousands separator, an exponent and &H hex, but "12a" is error
// 13. CCur keeps four decimals, so 1.23456 gives 1.2346.
TEST(Library, ConversionsAndTests) {
  // CDate(0) is 1899/12/30. IsNumeric of Empty is True but of "" is False, and IsDate rejects
  // 2026/2/30. The VarType codes are 8 for String, 5 for Double and 11 for Boolean.
  RunTable({
      {"cint rounds half to even",
       "Print CInt(2.5), CInt(3.5), CInt(-2.5), CLng(\"12\"), CInt(\" 7 \")", "2 4 -2 12 7\n"},
      {"overflow", "x = CInt(40000)", "", 6, "Overflow"},
      {"cbyte range", "x = CByte(256)", "", 6},
      {"cstr of numbers",
       "Print CStr(1.5), CStr(1E+20), CStr(123456789012345), CStr(0.1 + 0.2), CStr(1 / 3)",
       "1.5 1E+20 123456789012345 0.3 0.333333333333333\n"},
      {"cbool", "Print CBool(\"true\"), CBool(\"False\"), CBool(5), CBool(\"0\"), CBool(Empty)",
       "True False True False False\n"},
      {"cbool of text", "x = CBool(\"yes\")", "", 13},
      {"cdbl of text", "Print CDbl(\"1,234.5\"), CDbl(\"1e3\"), CDbl(\"&H10\"), CDbl(\" -2 \")",
       "1234.5 1000 16 -2\n"},
      {"cdbl of junk", "x = CDbl(\"12a\")", "", 13},
      {"ccur", "Print CCur(1.23456), TypeName(CCur(1)), CCur(\"2.5\") * 2", "1.2346 Currency 5\n"},
      {"csng", "Print CSng(1.1), TypeName(CSng(1))", "1.1 Single\n"},
      {"cdate",
       "Print CDate(\"2026-12-11\"), CDate(\"12/11/2026 13:05\"), CDate(0), TypeName(CDate(1))",
       "2026/12/11 2026/12/11 13:05:00 1899/12/30 Date\n"},
      {"isnumeric",
       "Print IsNumeric(\"12\"), IsNumeric(\"1e5\"), IsNumeric(\"abc\"), IsNumeric(\"\"), "
       "IsNumeric(Empty), IsNumeric(Null), IsNumeric(\"&HFF\")",
       "True True False False True False True\n"},
      {"isdate",
       "Print IsDate(\"2026/1/31\"), IsDate(\"2026/2/30\"), IsDate(5), IsDate(#1/1/2000#)",
       "True False False True\n"},
      {"typename vartype",
       "Print TypeName(Empty), TypeName(Null), VarType(\"x\"), VarType(1.5), VarType(True), "
       "TypeName(CByte(1))",
       "Empty Null 8 5 11 Byte\n"},
  });
}

// Int rounds toward minus infinity and Fix toward zero, so -2.5 gives -3 and -2, and Int of a
// Double stays Double. Round also rounds halves to even, so 0.125 becomes 0.12. 1.005 gives 1
// because its double value lies just below 1.005. Sqr(-1) and Log(0) end with error 5.
TEST(Library, Maths) {
  // Rnd with a negative argument reseeds, so the value after Rnd(-1) is the same both times.
  // Rnd(0) repeats the most recent number.
  RunTable({
      {"abs int fix",
       "Print Abs(-3), TypeName(Abs(-3)), Int(-2.5), Fix(-2.5), Int(2.7), TypeName(Int(2.7))",
       "3 Integer -3 -2 2 Double\n"},
      {"round half to even",
       "Print Round(2.5), Round(3.5), Round(-2.5), Round(2.567, 2), Round(0.125, 2), Round(1.005, "
       "2)",
       "2 4 -2 2.57 0.12 1\n"},
      {"sgn sqr exp log", "Print Sgn(-5), Sgn(0), Sqr(16), Exp(0), Log(1), Round(Atn(1) * 4, 5)",
       "-1 0 4 1 0 3.14159\n"},
      {"sqr of negative", "x = Sqr(-1)", "", 5},
      {"log of zero", "x = Log(0)", "", 5},
      {"rnd is repeatable with a negative argument",
       "a = Rnd(-1): b = Rnd: x = Rnd(-1): y = Rnd: Print a = x, b = y, b >= 0 And b < 1",
       "True True True\n"},
      {"rnd zero repeats", "a = Rnd: Print Rnd(0) = a", "True\n"},
  });
}

// December 11, 2026 is a Friday, so Weekday gives 6 with Sunday as 1. DateSerial carries
// overflowing parts: month 13 becomes January of 2027, day 0 becomes the last day of the previous
// month, and year 26 is read as 2026. DateAdd clamps to the month's end, so one month after
// 1/31/2026 is 2/28.
TEST(Library, Dates) {
  // DateDiff counts boundaries crossed, so 1/31 to 2/1 is one month and 12/31 to 1/1 is one year.
  // 1/1 to 3/1/2026 is 31 + 28 = 59 days. The expected date and name texts follow Chinese regional
  // settings, as in 2026年12月11日 and 十二月.
  RunTable({
      {"parts",
       "d = #12/11/2026 13:05:09#: Print Year(d), Month(d), Day(d), Hour(d), Minute(d), Second(d), "
       "Weekday(d)",
       "2026 12 11 13 5 9 6\n"},
      {"dateserial carries",
       "Print DateSerial(2026, 13, 1), DateSerial(2026, 3, 0), DateSerial(26, 1, 1)",
       "2027/1/1 2026/2/28 2026/1/1\n"},
      {"timeserial", "Print TimeSerial(13, 5, 0), TimeSerial(0, 90, 0)", "13:05:00 1:30:00\n"},
      {"dateadd",
       "Print DateAdd(\"m\", 1, #1/31/2026#), DateAdd(\"d\", -1, #3/1/2026#), DateAdd(\"yyyy\", 1, "
       "#2/29/2024#), DateAdd(\"h\", 25, #1/1/2026#)",
       "2026/2/28 2026/2/28 2025/2/28 2026/1/2 1:00:00\n"},
      {"datediff",
       "Print DateDiff(\"d\", #1/1/2026#, #3/1/2026#), DateDiff(\"m\", #1/31/2026#, #2/1/2026#), "
       "DateDiff(\"yyyy\", #12/31/2025#, #1/1/2026#), DateDiff(\"n\", #1/1/2026 10:00#, #1/1/2026 "
       "11:30#)",
       "59 1 1 90\n"},
      {"datepart",
       "Print DatePart(\"q\", #5/1/2026#), DatePart(\"y\", #2/1/2026#), DatePart(\"w\", "
       "#12/11/2026#)",
       "2 32 6\n"},
      {"datevalue timevalue",
       "Print DateValue(\"2026/12/11 13:00\"), TimeValue(\"2026/12/11 13:00\")",
       "2026/12/11 13:00:00\n"},
      {"formatdatetime",
       "d = #12/11/2026 13:05:09#: Print FormatDateTime(d, 1), FormatDateTime(d, 2), "
       "FormatDateTime(d, 3), FormatDateTime(d, 4)",
       "2026年12月11日 2026/12/11 13:05:09 13:05\n"},
      {"names", "Print MonthName(12), MonthName(1, True), WeekdayName(1), WeekdayName(2, True)",
       "十二月 1月 星期日 周一\n"},
      {"bad interval", "x = DateAdd(\"zz\", 1, Now)", "", 5},
      {"now is a date", "Print TypeName(Now), TypeName(Date), Int(Now) = Date, Timer >= 0",
       "Date Date True True\n"},
  });
}

// FormatNumber's later arguments set decimals, leading zero, parentheses for negatives and
// grouping. So 0.5 with no leading zero prints .50, -3 with parentheses prints (3.0), and grouping
// 0 prints 1234. The ¥ symbol follows the same regional settings as the dates.
TEST(Library, Formatting) {
  RunTable({
      {"formatnumber",
       "Print FormatNumber(1234567.891), FormatNumber(-0.5, 0), FormatNumber(0.5, 2, 0), "
       "FormatNumber(-3, 1, , -1), FormatNumber(1234, 0, , , 0)",
       "1,234,567.89 -1 .50 (3.0) 1234\n"},
      {"formatpercent currency",
       "Print FormatPercent(0.125), FormatCurrency(1234.5), FormatCurrency(-2)",
       "12.50% ¥1,234.50 ¥-2.00\n"},
  });
}

// RGB puts red in the low byte and blue in the third, so 255 + 1 * 65536 = 65791. A failed
// CreateObject ends with 429 and names the ProgID in the message.
TEST(Library, ArraysAndMisc) {
  RunTable({
      {"array lbound ubound",
       "a = Array(1, \"b\", 3.5): Print UBound(a), LBound(a), a(1), IsArray(a)", "2 0 b True\n"},
      {"rgb and engine", "Print RGB(255, 0, 1), ScriptEngine, ScriptEngineMajorVersion",
       "65791 VBScript 5\n"},
      {"builtin constants", "Print Len(vbCrLf), vbTextCompare, vbObjectError, vbSunday",
       "2 1 -2147221504 1\n"},
      {"create object failure", "Set x = CreateObject(\"No.Such\")", "", 429,
       "ActiveX component can't create object: 'No.Such'"},
  });
}

// Keys and Items keep insertion order. Assigning d("c"), or merely reading a missing key, adds
// that key, and the read stores Empty. Add of an existing key ends with 457, and Remove of a
// missing one with 32811. The numbers 1 and 1.0 are one key, but the text "1" is another.
TEST(Library, Dictionary) {
  // Empty text, Empty and Null are three distinct keys, and text keys are case-sensitive unless
  // CompareMode is 1. The 300-key row adds 300 keys, removes keys 1 to 200 and renames 250,
  // leaving 100. A renamed key is found under its new name and no longer under its old, in text
  // compare mode too.
  RunTable({
      {"add item count keys",
       "Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"b\", 1: d.Add \"a\", 2: d(\"c\") = "
       "3\nPrint d.Count, Join(d.Keys, \",\"), Join(d.Items, \",\"), TypeName(d)",
       "3 b,a,c 1,2,3 Dictionary\n"},
      {"reading adds the key",
       "Set d = CreateObject(\"Scripting.Dictionary\"): x = d(\"k\"): Print d.Count, "
       "d.Exists(\"k\"), IsEmpty(x)",
       "1 True True\n"},
      {"duplicate", "Set d = CreateObject(\"Scripting.Dictionary\"): d.Add 1, 1: d.Add 1, 2", "",
       457},
      {"remove missing", "Set d = CreateObject(\"Scripting.Dictionary\"): d.Remove \"x\"", "",
       32811, "Element not found"},
      {"numbers are one key",
       "Set d = CreateObject(\"Scripting.Dictionary\"): d.Add 1, \"one\": Print d(1.0), "
       "d.Exists(\"1\")",
       "one False\n"},
      {"text compare",
       "Set d = CreateObject(\"Scripting.Dictionary\"): d.CompareMode = 1: d.Add \"Key\", 1: Print "
       "d.Exists(\"KEY\")",
       "True\n"},
      {"rename and remove",
       "Set d = CreateObject(\"Scripting.Dictionary\"): d.Add \"a\", 1: d.Key(\"a\") = \"z\": "
       "d.Add \"b\", 2: d.Remove \"z\": Print Join(d.Keys), d(\"b\")",
       "b 2\n"},
      {"for each gives keys",
       "Set d = CreateObject(\"Scripting.Dictionary\"): d.Add \"x\", 1: d.Add \"y\", 2\nFor Each k "
       "In d: s = s & k & d(k): Next: Print s",
       "x1y2\n"},
      {"objects as items",
       "Set d = CreateObject(\"Scripting.Dictionary\"): Set d(\"me\") = d: Print d(\"me\") Is d: "
       "d.RemoveAll: Print d.Count",
       "True\n0\n"},
      {"empty text, Empty and Null are three keys; text is exact by default",
       "Set d = CreateObject(\"Scripting.Dictionary\"): d.Add \"\", 1: d.Add Empty, 2: d.Add Null, "
       "3: d.Add \"a\", 4\nPrint d.Count, d(\"\"), d(Empty), d(Null), d.Exists(\"A\"), d.Count",
       "4 1 2 3 False 4\n"},
      {"many keys through growth, removal and renaming",
       "Set d = CreateObject(\"Scripting.Dictionary\")\nFor i = 1 To 300: d.Add \"key number \" & i, "
       "i: Next\nFor i = 1 To 200: d.Remove \"key number \" & i: Next\nd.Key(\"key number 250\") = "
       "\"renamed\"\nPrint d.Count, d.Exists(\"key number 1\"), d(\"key number 300\"), d(\"renamed\"), "
       "d.Exists(\"key number 250\"), d.Count",
       "100 False 300 250 False 100\n"},
      {"renamed in text compare mode",
       "Set d = CreateObject(\"Scripting.Dictionary\"): d.CompareMode = 1: d.Add \"One\", 1: "
       "d.Key(\"ONE\") = \"Two\": Print d.Exists(\"two\"), d.Exists(\"one\"), Join(d.Keys)",
       "True False Two\n"},
  });
}

// FirstIndex counts from 0, so in "one two  three" the third word starts at 9 and is 5 long.
// Without Global, Execute stops at the first match. A global Replace with a pattern that can match
// empty text inserts at each of the 4 positions of "abc", giving -a-b-c-. In "aab bbz" only bb is
// followed by z, so the lookahead rejects aa.
TEST(Library, RegExp) {
  // Pattern errors surface on first use: an unclosed group ends with 5020, a reversed range with
  // 5021 and a leading quantifier with 5018. Nested quantifiers over 40 a's with no b end with
  // error 28 instead of running on. A 200000-character subject still matches and prints True.
  RunTable({
      {"test",
       "Set r = New RegExp: r.Pattern = \"^\\d{3}-\\d{4}$\": Print r.Test(\"555-1234\"), "
       "r.Test(\"55-1234\")",
       "True False\n"},
      {"ignore case",
       "Set r = New RegExp: r.Pattern = \"abc\": Print r.Test(\"ABC\"): r.IgnoreCase = True: Print "
       "r.Test(\"ABC\")",
       "False\nTrue\n"},
      {"execute global",
       "Set r = New RegExp: r.Pattern = \"\\w+\": r.Global = True\nSet ms = r.Execute(\"one two  "
       "three\")\nPrint ms.Count, ms(1).Value, ms(2).FirstIndex, ms(2).Length",
       "3 two 9 5\n"},
      {"not global finds one",
       "Set r = New RegExp: r.Pattern = \"a\": Print r.Execute(\"aaa\").Count", "1\n"},
      {"submatches",
       "Set r = CreateObject(\"VBScript.RegExp\"): r.Pattern = \"(\\w+)@(\\w+)\\.com\"\nSet m = "
       "r.Execute(\"mail joe@example.com now\")(0)\nPrint m.SubMatches.Count, m.SubMatches(0), "
       "m.SubMatches(1), m",
       "2 joe example joe@example.com\n"},
      {"replace with groups",
       "Set r = New RegExp: r.Pattern = \"(\\d+)/(\\d+)\": r.Global = True: Print r.Replace(\"1/2 "
       "and 3/4\", \"$2-$1 [$&]\")",
       "2-1 [1/2] and 4-3 [3/4]\n"},
      {"replace empty matches",
       "Set r = New RegExp: r.Pattern = \"x*\": r.Global = True: Print r.Replace(\"abc\", \"-\")",
       "-a-b-c-\n"},
      {"classes alternation lazy",
       "Set r = New RegExp: r.Pattern = \"<(.+?)>|[^<>\\s]+\": r.Global = True\nFor Each m In "
       "r.Execute(\"<a> b <cc>\"): s = s & \"[\" & m & \"]\": Next: Print s",
       "[<a>][b][<cc>]\n"},
      {"backreference and lookahead",
       "Set r = New RegExp: r.Pattern = \"(\\w)\\1(?=z)\": Print r.Execute(\"aab bbz\")(0).Value",
       "bb\n"},
      {"multiline anchors",
       "Set r = New RegExp: r.Pattern = \"^b$\": r.Multiline = True: Print r.Test(\"a\" & vbLf & "
       "\"b\")",
       "True\n"},
      {"unmatched group is empty",
       "Set r = New RegExp: r.Pattern = \"(a)|(b)\": Print "
       "IsEmpty(r.Execute(\"b\")(0).SubMatches(0))",
       "True\n"},
      {"syntax error", "Set r = New RegExp: r.Pattern = \"(a\": x = r.Test(\"a\")", "", 5020},
      {"bad range", "Set r = New RegExp: r.Pattern = \"[z-a]\": x = r.Test(\"a\")", "", 5021},
      {"nothing to repeat", "Set r = New RegExp: r.Pattern = \"*a\": x = r.Test(\"a\")", "", 5018},
      {"runaway backtracking stops",
       "Set r = New RegExp: r.Pattern = \"(a+)+b\": x = r.Test(String(40, \"a\"))", "", 28},
      {"long subject does not overflow",
       "Set r = New RegExp: r.Pattern = \"(a|b)*c\": Print r.Test(String(200000, \"a\") & \"c\")",
       "True\n"},
  });
}

}  // namespace
}  // namespace telvinor::vbscript::testing
