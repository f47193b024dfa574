// Conformance of the language's less common forms, as scripts written against the real engine
// use them: forms the compiler must accept, and run-time behaviour in the corners (constants,
// conversions, the order of argument checks, the Err object, On Error Resume Next at the head
// of a block, RegExp and Rnd). Each row states what it prints or the error it ends with.

#include "ScriptHarness.h"

namespace telvinor::vbscript::testing {
namespace {

// The lexer must end a hex or octal literal at the first character that is not a digit, so
// &h04or&h01 reads as 4 Or 1, which is 5 and stays Integer. A trailing & makes the literal a Long,
// so &hFFFF prints 65535 and &h8000 prints 32768 rather than a negative Integer.
TEST(LessCommon, LiteralsAndOperatorSpellings) {
  // The reversed spellings =>, =< and >< compare exactly like >=, <= and <>, so 2 => 2 and 2 =< 2
  // are both True while 2 >< 2 is False.
  RunTable({
      {"hex literal followed by a keyword", "n = &h04or&h01: Print n, TypeName(n)", "5 Integer\n"},
      {"hex and a keyword in a condition", "If &h2or&h0 Then Print \"yes\"", "yes\n"},
      {"long suffix on short hex", "Print &hFFFF&, TypeName(&hFFFF&), &h8000&, TypeName(&h8000&)",
       "65535 Long 32768 Long\n"},
      {"long suffix on octal", "Print &o177777&, TypeName(&o7&)", "65535 Long\n"},
      {"=> is >=", "Print 3 => 2, 2 => 3, 2 => 2", "True False True\n"},
      {"=< is <=", "Print 3 =< 2, 2 =< 3, 2 =< 2", "False True True\n"},
      {">< is <>", "Print 3 >< 2, 2 >< 2", "True False\n"},
  });
}

// A one-line If may end with End If after its last statement, on either branch and with or without
// Else.
TEST(LessCommon, OneLineIfForms) {
  // "Then :" followed directly by a line end is a complete one-line If with an empty body, so the
  // next lines run whatever the condition and need no End If. With a statement after the colon,
  // the If stays a block that reads to End If, so both a and b print.
  RunTable({
      {"trailing end if", "a = 1\nIf a Then x = 1 Else x = 2 End If\nPrint x", "1\n"},
      {"trailing end if on the else branch", "If 0 Then x = 1 Else x = 2 End If\nPrint x", "2\n"},
      {"trailing end if without else", "If True Then Print \"t\" End If", "t\n"},
      {"then colon then line end is a whole one-line if",
       "If True Then :\nPrint \"after\"\nIf False Then :\nPrint \"still\"", "after\nstill\n"},
      {"then colon then a statement stays a block",
       "If True Then: Print \"a\"\n Print \"b\"\nEnd If", "a\nb\n"},
  });
}

// Procedures are bound by name before the script runs, wherever they are written. A Function
// inside an If that never runs still exists, and a Sub inside a loop is defined once, not once per
// pass. The later of two same-named procedures replaces the earlier even for a call written above
// both, so F() prints 2.
TEST(LessCommon, ProceduresWhereTheyAreWritten) {
  // End Sub, End Function, End Property and End Class are accepted after a statement on the same
  // line. In the last row the one-line If in S ends at End Sub, so S True prints yes and S still
  // closes.
  RunTable({
      {"function inside a top-level if",
       "If False Then\n Function F(v)\n  F = v * 2\n End Function\nEnd If\nPrint F(4)", "8\n"},
      {"sub inside a loop is defined once",
       "For i = 1 To 2\n Sub S(): Print \"s\": End Sub\nNext\nS", "s\n"},
      {"the last of two procedures wins",
       "Sub G(): Print \"first\": End Sub\nSub G(): Print \"second\": End Sub\nG", "second\n"},
      {"the last of two functions wins, called before both",
       "Print F()\nFunction F(): F = 1: End Function\nFunction F(): F = 2: End Function", "2\n"},
      {"end sub on the statement's line", "Sub S()\n Print \"s\" End Sub\nS", "s\n"},
      {"end function on the statement's line", "Function F(): F = 3 End Function\nPrint F()",
       "3\n"},
      {"end property and end class on the statement's line",
       "Class C\n Public v\n Property Get P(): P = 5 End Property\n Sub S(): v = 1 End Sub End "
       "Class\nSet o = New C: o.S: Print o.P, o.v",
       "5 1\n"},
      {"a one-line if closed by end sub", "Sub S(x)\n If x Then Print \"yes\" End Sub\nS True",
       "yes\n"},
  });
}

// A parenthesised expression can be followed by a member access, a call or an index, and the
// compiler must treat those parentheses as grouping rather than as a call's argument list.
TEST(LessCommon, ParenthesisedExpressionsTakeMembersCallsAndIndices) {
  // Class_Initialize sets v to 7, so every (New Bag) reads 7, and F(x) returns x + 1. Each snippet
  // below is appended to these definitions.
  const char* bag =
      "Class Bag\n Public v\n Sub Class_Initialize(): v = 7: End Sub\n Sub Foo(): Print "
      "\"foo\", v: End Sub\n Function Twice(x): Twice = x * 2: End Function\nEnd Class\n"
      "Function F(x): F = x + 1: End Function\n";
  // Builds each full script as the shared prelude plus a snippet. The results are kept in named
  // strings because the table rows hold c_str() pointers into them.
  auto with = [&](const char* rest) { return std::string(bag) + rest; };
  std::string s1 = with("Print (New Bag).v");
  // ((t)) still names the array, so the index reaches its elements 5 and 6.
  std::string s2 = with("t = Array(5, 6): Print ((t))(0), ((t))(1)");
  std::string s3 = with("Call (New Bag).Foo()");
  // (F)(t) calls F with 4 and gives 5.
  std::string s4 = with("t = 4: r = (F)(t): Print r");
  // However deep the parentheses, Call passes 3 to P, printing p 3.
  std::string s5 = with("Sub P(x): Print \"p\", x: End Sub\nCall (((P))) (3)");
  // Twice(4) is 8, and the + 1 applies to the call's result, giving 9.
  std::string s6 = with("Print (New Bag).Twice(4) + 1");
  std::string s7 = with("x = (New Bag).v: Print x");
  // Found by the compiler fuzzer: parentheses around a call with arguments, then more.
  std::string s8 = with("t = Array(Array(7)): Print (t(0))(0)");
  // F(1) is 2, so the parentheses after P enclose one argument, Array(2), whose element 0 prints
  // as p 2.
  std::string s9 = with("Sub P(x): Print \"p\", x(0): End Sub\nSub Q(): End Sub\nP (Array(F(1)))");
  RunTable({
      {"member of a new object", s1.c_str(), "7\n"},
      {"index of a parenthesised array", s2.c_str(), "5 6\n"},
      {"call of a member of a new object", s3.c_str(), "foo 7\n"},
      {"parentheses around a function name", s4.c_str(), "5\n"},
      {"call through many parentheses", s5.c_str(), "p 3\n"},
      {"method call in an expression", s6.c_str(), "9\n"},
      {"assignment from a member of a new object", s7.c_str(), "7\n"},
      {"an index after parentheses around an indexed name", s8.c_str(), "7\n"},
      {"parentheses around a call with arguments", s9.c_str(), "p 2\n"},
  });
}

// Step, Property, Default, Explicit and Error act as keywords only in their own positions, so they
// also work as variable and member names. With step = 2, the loop counts 1, 3, 5 and prints 135.
// The four words used as variables sum 1 + 2 + 3 + 4 = 10.
TEST(LessCommon, UnreservedWordsAsNames) {
  // In the With row, .Id and .Name as the first argument of Out.Print must resolve against the
  // With object rather than against Out, giving 7 z.
  RunTable({
      {"step as a variable",
       "Dim step: step = 2\nFor i = 1 To 6 Step step: s = s & i: Next\nPrint "
       "s, step",
       "135 2\n"},
      {"a member call whose first argument is a With member",
       "Class C\n Public Id, Name\nEnd Class\nSet a = New C\nWith a\n .Id = 7: .Name = \"z\"\n "
       "Out.Print .Id, .Name\n Out.Print .Name & .Id\nEnd With\nWith New RegExp\n .Pattern = "
       "\"b\"\n Out.Print .Test(\"abc\")\nEnd With",
       "7 z\nz7\nTrue\n"},
      {"step as a member",
       "Class C\n Public Step\nEnd Class\nSet o = New C: o.Step = 4: Print o.Step", "4\n"},
      {"property, default, explicit and error as variables",
       "property = 1: default = 2: explicit = 3: error = 4\nPrint property + default + explicit + "
       "error",
       "10\n"},
  });
}

// A ReDim of a field inside a method resizes that field rather than a new local, so UBound reports
// 4. With Preserve, a(0) = "x" survives growth to two slots and Join gives x,y.
TEST(LessCommon, RunTimeForms) {
  // When evaluating an argument sets the called object's variable to Nothing, the pending call
  // still completes: o.Take returns 5 and o is Nothing afterwards, and d.Add likewise runs after
  // Lose drops d. Unary minus binds tighter than ^ but binary minus does not. So -3 ^ 2 is (-3)^2
  // = 9, while 10 - 3 ^ 2 is 10 - 9 = 1.
  RunTable({
      {"redim of a field inside a method resizes the field",
       "Class C\n Private items()\n Sub Grow(n): ReDim items(n): End Sub\n Function Size(): Size = "
       "UBound(items): End Function\nEnd Class\nSet o = New C: o.Grow 4: Print o.Size()",
       "4\n"},
      {"redim preserve of a field",
       "Class C\n Public a\n Sub Class_Initialize(): ReDim a(0): a(0) = \"x\": End Sub\n Sub "
       "Add(v): "
       "ReDim Preserve a(UBound(a) + 1): a(UBound(a)) = v: End Sub\nEnd Class\n"
       "Set o = New C: o.Add \"y\": Print Join(o.a, \",\")",
       "x,y\n"},
      {"unary plus keeps an object",
       "Set d = CreateObject(\"Scripting.Dictionary\"): Set e = +d: "
       "Print e Is d, TypeName(+d)",
       "True Dictionary\n"},
      {"an argument that lets go of the object being called",
       "Class C\n Function Take(x): Take = x: End Function\nEnd Class\n"
       "Function Drop(): Set o = Nothing: Drop = 5: End Function\n"
       "Set o = New C: Print o.Take(Drop()), o Is Nothing\n"
       "Set d = CreateObject(\"Scripting.Dictionary\")\n"
       "Function Lose(): Set d = Nothing: Lose = \"k\": End Function\n"
       "d.Add Lose(), 1: Print d Is Nothing",
       "5 True\nTrue\n"},
      {"unary minus binds tighter than ^", "Print -3 ^ 2, -2 ^ 3, 2 ^ -1, 10 - 3 ^ 2",
       "9 -8 0.5 1\n"},
  });
}

// Worked types: Integer 32767 + 1 widens to Long 32768, and Long 2147483647 + 1 widens to Double.
// 32767 * 32767 = 1073676289 fits a Long, b / b gives Double, and -7 Mod 3 is -1 because the sign
// follows the dividend. In the errors row, 5 / 0 and 5 Mod 0 raise 11 while 0 / 0 raises 6. The
// out-of-bounds v(9) raises 9, and the unassigned v(3) is Empty and adds as 0. A text local "2"
// gives Double 3 when 1 is added.
TEST(LessCommon, ArithmeticOnLocalsKeepsTheLanguagesTypes) {
  // Operations over locals and literals are computed on plain numbers first (Binder's "pure"
  // operations); the types and errors are the language's all the same.
  RunTable({
      {"types",
       "Sub S()\n Dim a, b, c, d: a = 32767: b = 1: c = 2147483647: d = 0.5\n"
       " Print TypeName(a + b), a + b, TypeName(c + b), c + b, TypeName(a * a), TypeName(b / b), "
       "TypeName(a - a), 7 Mod 3, -7 Mod 3, TypeName(a + d), a > b, TypeName(a < b), b = 1.0, "
       "d * 4 = 2\nEnd Sub\nS",
       "Long 32768 Double 2147483648 Long Double Integer 1 -1 Double True Boolean True True\n"},
      {"errors",
       "Sub S()\n Dim a, b: a = 0: b = 5\n On Error Resume Next\n x = b / a: Print "
       "Err.Number: Err.Clear\n x = a / a: Print Err.Number: Err.Clear\n x = b Mod a: Print "
       "Err.Number\nEnd Sub\nS",
       "11\n6\n11\n"},
      {"elements of a local array",
       "Sub S()\n Dim v(3), i: v(0) = 1: v(1) = 2.5: v(2) = \"4\": i = 1\n Print v(0) + v(i), "
       "TypeName(v(0) + v(0)), v(i + 1) * 2, v(0) + v(3)\n On Error Resume Next\n x = v(9) + 1: "
       "Print Err.Number\nEnd Sub\nS",
       "3.5 Integer 8 1\n9\n"},
      {"a local that is no number goes the general way",
       "Sub S()\n Dim a: a = \"2\"\n Print a + 1, TypeName(a + 1), a * a\nEnd Sub\nS",
       "3 Double 4\n"},
  });
}

// Each single letter of a twelve-letter subject is found at its own position, 1 to 12. The second
// row checks multi-letter needles near the end and a start past earlier matches (start 5 finds ab
// at 9). It also checks a needle longer than the subject, which gives 0.
TEST(LessCommon, InStrFindsEveryPlace) {
  RunTable({
      {"positions",
       "s = \"abcdefghijkl\": For i = 1 To 12: r = r & InStr(s, Mid(s, i, 1)) & \" \": Next: "
       "Print r",
       "1 2 3 4 5 6 7 8 9 10 11 12 \n"},
      {"longer needles and starts",
       "Print InStr(\"aXaXaXaXaXb\", \"Xb\"), InStr(5, \"aaaaaaaaab\", \"ab\"), "
       "InStr(\"abc\", \"abcd\"), InStr(\"abcabc\", \"cab\"), InStr(4, \"abcabc\", \"abc\"), "
       "InStr(\"abcdefghij\", \"hij\")",
       "10 9 0 3 4 8\n"},
  });
}

// The message box flags are single bits between 2^14 and 2^20 and, like the colour constants, are
// Long. vbRed is 255 and vbBlue is 16711680, that is &hFF0000.
TEST(LessCommon, Constants) {
  RunTable({
      {"message box flags",
       "Print vbMsgBoxHelpButton, vbMsgBoxSetForeground, vbMsgBoxRight, vbMsgBoxRtlReading",
       "16384 65536 524288 1048576\n"},
      {"message box flags are Long", "Print TypeName(vbMsgBoxHelpButton), TypeName(vbMsgBoxRight)",
       "Long Long\n"},
      {"colours are Long",
       "Print TypeName(vbBlack), TypeName(vbRed), TypeName(vbWhite), vbRed, vbBlue",
       "Long Long Long 255 16711680\n"},
  });
}

// CByte(True) gives 255 as a Byte. CDate of a numeric text uses it as a day count, so "1" equals
// 12/31/1899 and "2.5" is noon on 1900/1/1. CSng(0.1) = 0.1 compares at single precision and is
// True, but widened back with CDbl it no longer equals the double 0.1. 1.50000001 rounds to 1.5 as
// a Single, so the < is False.
TEST(LessCommon, Conversions) {
  // A conversion function used as a statement ends with error 458, even through Call. Under On
  // Error Resume Next the number is recorded, and the same function still works in an expression.
  RunTable({
      {"cbool of #TRUE# and #FALSE#", "Print CBool(\"#TRUE#\"), CBool(\"#FALSE#\")",
       "True False\n"},
      {"cbyte of true", "Print CByte(True), TypeName(CByte(True)), CByte(False)", "255 Byte 0\n"},
      {"cdate of a number in text", "Print CDate(\"1\") = #12/31/1899#, CDate(\"2.5\")",
       "True 1900/1/1 12:00:00\n"},
      {"chr of every byte", "For i = 0 To 255: s = s & Chr(i): Next: Print Len(s)", "256\n"},
      {"round keeps a boolean", "Print Round(True), TypeName(Round(True)), TypeName(Round(False))",
       "True Boolean Boolean\n"},
      {"single against double at single precision",
       "Print CSng(0.1) = 0.1, CSng(0.1) = CDbl(0.1), CDbl(CSng(0.1)) = 0.1, CSng(1.5) < "
       "1.50000001",
       "True True False False\n"},
      {"a conversion as a statement", "Call CInt(\"7\")", "", 458},
      {"another conversion as a statement", "CStr 5", "", 458},
      {"a conversion as a statement caught",
       "On Error Resume Next: CLng 1: Print Err.Number: Print CLng(\"3\")", "458\n3\n"},
  });
}

// The expected errors show which argument is checked first. A Null start, length or count raises
// 94 before a Null subject can make the result Null, while Mid(Null, 1) and InStrRev(Null, "b")
// return Null. The format functions reject Null with 13, and ReDim of a fixed-size array raises 10
// even when its bound is text that could not convert.
TEST(LessCommon, ArgumentChecksInTheRealOrder) {
  RunTable({
      {"mid with null start", "x = Mid(\"abc\", Null)", "", 94},
      {"mid of null with null length", "x = Mid(Null, 1, Null)", "", 94},
      {"mid of null", "Print IsNull(Mid(Null, 1))", "True\n"},
      {"instrrev with null start", "x = InStrRev(Null, \"b\", Null)", "", 94},
      {"instrrev of null", "Print IsNull(InStrRev(Null, \"b\"))", "True\n"},
      {"replace with null start", "x = Replace(Null, \"a\", \"b\", Null)", "", 94},
      {"replace with null count", "x = Replace(\"abc\", \"a\", \"b\", 1, Null)", "", 94},
      {"dateadd with null number", "x = DateAdd(\"d\", Null, #1/1/2020#)", "", 94},
      {"weekday with null first day", "x = Weekday(#1/1/2020#, Null)", "", 94},
      {"monthname of null", "x = MonthName(Null)", "", 94},
      {"split with a bad compare mode", "x = Split(\"a,b\", \",\", -1, 3)", "", 5},
      {"formatnumber of null", "x = FormatNumber(Null)", "", 13},
      {"formatcurrency of null", "x = FormatCurrency(Null)", "", 13},
      {"formatpercent of null", "x = FormatPercent(Null)", "", 13},
      {"formatdatetime of null", "x = FormatDateTime(Null)", "", 13},
      {"randomize with text", "Randomize \"abc\"", "", 13},
      {"redim of a fixed array with a text bound", "Dim a(2): ReDim a(\"x\")", "", 10},
      {"redim of a fixed array", "Dim a(2): ReDim a(5)", "", 10},
  });
}

// Err.Raise with only a number keeps the Source, Description, HelpFile and HelpContext already
// set. It falls back to the standard texts only when those are clear. &h8007000E& is reported as
// 7, Out of memory, and &h800A0009& as 9. A plain number above 65535 ends with error 5, while
// vbObjectError + 1 is kept whole.
TEST(LessCommon, ErrObject) {
  RunTable({
      {"raise keeps help file and context",
       "On Error Resume Next\nErr.Raise 1000, \"Src\", \"Text\", \"help.chm\", 42\nPrint "
       "Err.Number, Err.Source, Err.Description, Err.HelpFile, Err.HelpContext",
       "1000 Src Text help.chm 42\n"},
      {"raise with only a number keeps the other properties",
       "On Error Resume Next\nErr.Source = \"Mine\": Err.Description = \"My text\": Err.HelpFile = "
       "\"h.chm\": Err.HelpContext = 7\nErr.Raise 1001\nPrint Err.Number, Err.Source, "
       "Err.Description, Err.HelpFile, Err.HelpContext",
       "1001 Mine My text h.chm 7\n"},
      {"raise with only a number after a clear uses the standard texts",
       "On Error Resume Next\nErr.Raise 9\nPrint Err.Number, Err.Source, Err.Description",
       "9 Microsoft VBScript runtime error Subscript out of range\n"},
      {"raise of an hresult",
       "On Error Resume Next\nErr.Raise &h8007000E&\nPrint Err.Number, "
       "Err.Description",
       "7 Out of memory\n"},
      {"raise of a vb hresult", "On Error Resume Next\nErr.Raise &h800A0009&\nPrint Err.Number",
       "9\n"},
      {"raise of a number past 65535", "Err.Raise &h10000&", "", 5},
      {"raise of an object error keeps it",
       "On Error Resume Next\nErr.Raise vbObjectError + 1\nPrint Err.Number = vbObjectError + 1",
       "True\n"},
  });
}

// With On Error Resume Next, an error in the head of a loop, Select Case or With goes on into the
// block, so each loop body runs once and n ends as 1, and the first Case runs. Do heads and Select
// Case leave the head's own error, 11 or 13. For and For Each heads leave 92, including For Each
// over Empty.
TEST(LessCommon, ResumeNextAtTheHeadOfABlock) {
  // Without Resume Next, the head's error ends the script, here 451 for For Each over Empty. A
  // leading-dot member outside any With ends with 505.
  RunTable({
      {"do while with a failing condition runs the body once",
       "On Error Resume Next\nDo While 1 / 0\n n = n + 1\nLoop\nPrint n, Err.Number", "1 11\n"},
      {"do until with a failing condition",
       "On Error Resume Next\nDo Until CInt(\"x\")\n n = n + 1\nLoop\nPrint n, Err.Number",
       "1 13\n"},
      {"for each over a failing expression",
       "On Error Resume Next\nFor Each x In 1 / 0\n n = n + 1\nNext\nPrint n, Err.Number",
       "1 92\n"},
      {"for each over empty",
       "On Error Resume Next\nFor Each x In Empty\n n = n + 1\nNext\nPrint n, Err.Number",
       "1 92\n"},
      {"for with a failing start",
       "On Error Resume Next\nFor i = 1 / 0 To 3\n n = n + 1\nNext\nPrint n, Err.Number", "1 92\n"},
      {"for with a failing end",
       "On Error Resume Next\nFor i = 1 To CInt(\"x\")\n n = n + 1\nNext\nPrint n, Err.Number",
       "1 92\n"},
      {"select case with a failing subject",
       "On Error Resume Next\nSelect Case 1 / 0\n Case 1: Print \"one\"\n Case 2: Print "
       "\"two\"\nEnd Select\nPrint Err.Number",
       "one\n11\n"},
      {"with a failing object",
       "On Error Resume Next\nWith CreateObject(\"No.Such\")\n Print \"inside\", Err.Number\nEnd "
       "With\nPrint \"after\"",
       "inside 429\nafter\n"},
      {"a member reference outside any with", "x = .Prop", "", 505},
      {"without resume next the head's error stops", "For Each x In Empty: Next", "", 451},
  });
}

// New RegExp creates the built-in object even when the script defines a class of that name, so
// TypeName is IRegExp2. A Boolean replacement text converts to -1 or 0. Rnd(0) as the first call
// returns 0.01953125, and the next calls produce the fixed sequence 0.7055475, 0.533424.
TEST(LessCommon, RegExpAndRnd) {
  RunTable({
      {"new regexp is the built-in even with a script class of that name",
       "Class RegExp: Public Pattern: End Class\nSet r = New RegExp: r.Pattern = \"b+\": Print "
       "TypeName(r), r.Test(\"abbc\")",
       "IRegExp2 True\n"},
      {"a boolean replacement is -1",
       "Set r = New RegExp: r.Pattern = \"b\": Print r.Replace(\"abc\", True), r.Replace(\"abc\", "
       "False)",
       "a-1c a0c\n"},
      {"rnd starts from the documented initial value", "Print Rnd(0)", "0.01953125\n"},
      {"the first numbers", "Print Rnd(), Rnd()", "0.7055475 0.533424\n"},
  });
}

}  // namespace
}  // namespace telvinor::vbscript::testing
