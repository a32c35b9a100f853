/*
 * Checks the text form of a registry hive. formatHive writes keys and values as export-format
 * lines. parseHive reads them back into Hive, RegKey and RegValue, or fails and fills ParseError
 * with the line and reason of the problem. Each value form is checked in both directions: one
 * value is written, its line compared exactly, and the text parsed back to the same name, type and
 * bytes. Other tests feed in text from other writers, UTF-16 exports, broken input, and names that
 * differ only in case, which must merge and keep the first spelling.
 */
#include "platform/Hive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

using namespace pictaro::platform;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Every written hive starts with this header and a blank line, so expected texts are built from
// it.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\n\n";

// Encodes UTF-16 code units low byte first, with two zero bytes as terminator unless told
// otherwise. For example u"a" becomes 61 00 00 00, the layout REG_SZ data has in these tests.
Bytes utf16(std::u16string_view s, bool terminate = true) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (terminate) out.insert(out.end(), {0, 0});
  return out;
}

// Writes a hive holding only key K with this one value, so the whole output is the header, "[K]",
// the value's line and a blank line.
std::string oneValueHive(const std::string& name, std::uint32_t type, const Bytes& data) {
  Hive hive;
  setValue(hive.createKey("K"), name, type, data);
  return formatHive(hive);
}

// The counts are checked with EXPECT, not ASSERT. at() then throws instead of reading past an
// empty list.
const RegValue& onlyValue(const Hive& hive) {
  EXPECT_EQ(hive.keys.size(), 1u);
  EXPECT_EQ(hive.keys.at(0).values.size(), 1u);
  return hive.keys.at(0).values.at(0);
}

struct FormCase {
  const char* what;
  std::string name;
  std::uint32_t type;
  Bytes data;
  std::string line;  // the value's line as written
};

class ValueForm : public testing::TestWithParam<FormCase> {};

TEST_P(ValueForm, IsWrittenInItsFormAndReadsBackTheSameBytes) {
  const FormCase& c = GetParam();
  // The exact text is compared before parsing, so the written form and the reading are both pinned
  // down.
  const std::string text = oneValueHive(c.name, c.type, c.data);
  EXPECT_EQ(text, std::string(kHeader) + "[K]\n" + c.line + "\n\n");

  ParseError error;
  const auto hive = parseHive(text, &error);
  ASSERT_TRUE(hive) << error.line << ": " << error.reason;
  const RegValue& v = onlyValue(*hive);
  EXPECT_EQ(v.name, c.name);
  EXPECT_EQ(v.type, c.type);
  EXPECT_EQ(v.data, c.data);
}

// A string is written as quoted text only when it is terminated, holds no NUL, CR or LF, and is
// valid UTF-16; otherwise it goes out as hex(1) bytes. A DWORD of exactly four bytes is written
// dword:, with 0xffffffff for all-ones; other sizes become hex(4). REG_BINARY is hex:, and any
// other type is hex(n) with n in hex, as in hex(b) for type 0xb. The empty value name is written
// as @.
INSTANTIATE_TEST_SUITE_P(
    Forms, ValueForm,
    testing::Values(
        FormCase{"dword", "n", REG_DWORD, {0x2a, 0, 0, 0}, R"("n"=dword:0000002a)"},
        FormCase{
            "negative dword", "n", REG_DWORD, {0xff, 0xff, 0xff, 0xff}, R"("n"=dword:ffffffff)"},
        FormCase{"escapes", R"(a"b\c)", REG_SZ, utf16(uR"(C:\x "y")"),
                 R"("a\"b\\c"="C:\\x \"y\"")"},
        FormCase{"empty string", "n", REG_SZ, {0, 0}, R"("n"="")"},
        FormCase{"default value", "", REG_SZ, utf16(u"d"), R"(@="d")"},
        FormCase{"non-ASCII text", "n\u00e9", REG_SZ, utf16(u"\u00e9\u20ac\U0001F600"),
                 "\"n\u00e9\"=\"\u00e9\u20ac\U0001F600\""},
        FormCase{"no terminating null", "n", REG_SZ, utf16(u"a", false), R"("n"=hex(1):61,00)"},
        FormCase{"null inside", "n", REG_SZ, utf16(std::u16string_view(u"a\0b", 3)),
                 R"("n"=hex(1):61,00,00,00,62,00,00,00)"},
        FormCase{"line feed inside", "n", REG_SZ, utf16(u"a\n"), R"("n"=hex(1):61,00,0a,00,00,00)"},
        FormCase{"carriage return inside", "n", REG_SZ, utf16(u"\r"), R"("n"=hex(1):0d,00,00,00)"},
        FormCase{"odd size", "n", REG_SZ, {0x61, 0, 0}, R"("n"=hex(1):61,00,00)"},
        FormCase{"lone surrogate", "n", REG_SZ, utf16(u"\xD800"), R"("n"=hex(1):00,d8,00,00)"},
        FormCase{"zero-byte string", "n", REG_SZ, {}, R"("n"=hex(1):)"},
        FormCase{"short dword", "n", REG_DWORD, {1, 2}, R"("n"=hex(4):01,02)"},
        FormCase{"long dword",
                 "n",
                 REG_DWORD,
                 {1, 0, 0, 0, 0, 0, 0, 0},
                 R"("n"=hex(4):01,00,00,00,00,00,00,00)"},
        FormCase{"expandable string", "n", REG_EXPAND_SZ, utf16(u"%H"),
                 R"("n"=hex(2):25,00,48,00,00,00)"},
        FormCase{"binary", "n", REG_BINARY, {0xde, 0xad}, R"("n"=hex:de,ad)"},
        FormCase{"empty binary", "n", REG_BINARY, {}, R"("n"=hex:)"},
        FormCase{"none", "n", REG_NONE, {7}, R"("n"=hex(0):07)"},
        FormCase{"multi string", "n", 7, {0, 0}, R"("n"=hex(7):00,00)"},
        FormCase{
            "qword", "n", 0xb, {1, 0, 0, 0, 0, 0, 0, 0}, R"("n"=hex(b):01,00,00,00,00,00,00,00)"}),
    [](const testing::TestParamInfo<FormCase>& param) {
      // gtest accepts only letters, digits and '_' in parameter names, so every other character of
      // the description becomes '_'.
      std::string s = param.param.what;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST(Hive, LongHexListsWrapWithinEightyColumnsAndReadBack) {
  // The 200 bytes count 0 to 199, so any bytes lost or reordered at a wrap would show in the
  // comparison after parsing.
  Bytes data(200);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  const std::string text = oneValueHive("blob", REG_BINARY, data);

  std::istringstream lines(text);
  int continued = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    // A line ending in ",\" continues on the next one. More than one such line shows the list was
    // wrapped several times.
    if (line.ends_with(",\\")) ++continued;
  }
  EXPECT_GT(continued, 1);
  const auto hive = parseHive(text);
  ASSERT_TRUE(hive);
  EXPECT_EQ(onlyValue(*hive).data, data);
}

// Text as other writers produce it: a UTF-8 byte-order mark, the REGEDIT4 header, CR LF ends and a
// comment. It also has a short dword "1F", read as 1f 00 00 00, upper-case hex, and hex(3) read as
// REG_BINARY. A continued list has space and tab indents and mixed line ends. Finally "dup" and
// "DUP" sit under [A\B] and [a\b], which merge into one key.
TEST(Hive, ReadsWhatOtherWritersProduce) {
  const std::string text =
      "\xEF\xBB\xBF"
      "REGEDIT4\r\n"
      "\r\n"
      "; a comment\r\n"
      "[A\\B]\r\n"
      "\"short\"=dword:1F\r\n"
      "\"upper\"=hex(B):0A,Ff\r\n"
      "\"three\"=hex(3):01\r\n"
      "\"wrapped\"=hex(2):41,00,\\\r\n"
      "    42,00,\\\n"
      "\t00,00\n"
      "\"dup\"=dword:1\n"
      "[a\\b]\n"
      "\"DUP\"=dword:2\n";
  ParseError error;
  const auto hive = parseHive(text, &error);
  ASSERT_TRUE(hive) << error.line << ": " << error.reason;

  // Key A is created as the parent of A\B, before it.
  ASSERT_EQ(hive->keys.size(), 2u);  // the parent level exists too; sections merge
  EXPECT_EQ(hive->keys[0].path, "A");
  const RegKey& key = hive->keys[1];
  EXPECT_EQ(key.path, "A\\B");
  EXPECT_EQ(findValue(key, "short")->data, (Bytes{0x1f, 0, 0, 0}));
  EXPECT_EQ(findValue(key, "upper")->type, 0xbu);
  EXPECT_EQ(findValue(key, "upper")->data, (Bytes{0x0a, 0xff}));
  EXPECT_EQ(findValue(key, "three")->type, REG_BINARY);
  EXPECT_EQ(findValue(key, "wrapped")->data, utf16(u"AB"));
  // The later section's data wins, and the first spelling of the name stays.
  EXPECT_EQ(findValue(key, "dup")->name, "dup");
  EXPECT_EQ(findValue(key, "dup")->data, (Bytes{2, 0, 0, 0}));
}

// regedit exports UTF-16LE behind a byte-order mark, with CR LF line ends.
std::string utf16leFile(std::u16string_view text) {
  // FF FE is the little-endian byte-order mark; each code unit follows low byte first, with no
  // terminator because this is file text.
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// A UTF-16LE export with a byte-order mark and a surrogate pair is decoded before parsing. String
// data is stored as UTF-16 bytes again, as utf16() builds them.
TEST(Hive, ReadsRegeditsOwnUtf16Export) {
  const std::string text = utf16leFile(
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Varnhold\\Pictaro]\r\n"
      u"\"language\"=\"ja\"\r\n"
      u"\"path\"=\"/home/\u5c71\u7530/\U0001F4F7\"\r\n"
      u"\"\uc800\uc7a5\"=dword:00000002\r\n\r\n");
  ParseError error;
  const auto hive = parseHive(text, &error);
  ASSERT_TRUE(hive) << error.line << ": " << error.reason;
  const RegKey* key = hive->findKey("HKEY_CURRENT_USER\\Software\\Varnhold\\Pictaro");
  ASSERT_TRUE(key);
  EXPECT_EQ(findValue(*key, "language")->data, utf16(u"ja"));
  EXPECT_EQ(findValue(*key, "path")->data, utf16(u"/home/\u5c71\u7530/\U0001F4F7"));
  // The value name is found by its UTF-8 bytes, so names from the UTF-16 text are held as UTF-8.
  EXPECT_EQ(findValue(*key, "\xec\xa0\x80\xec\x9e\xa5")->data, (Bytes{2, 0, 0, 0}));
  // Writing back always uses the UTF-8 header form with LF line ends, whatever form was read.
  EXPECT_TRUE(formatHive(*hive).starts_with("Windows Registry Editor Version 5.00\n"))
      << "written back in the program's own form";
}

TEST(Hive, BrokenUtf16IsRejectedAtItsLine) {
  const std::u16string header = u"Windows Registry Editor Version 5.00\r\n";
  const struct {
    const char* what;
    std::string text;
    int line;
  } cases[] = {
      {"an odd byte at the end", utf16leFile(header + u"[K]\r\n") + "x", 3},
      {"a lone high surrogate", utf16leFile(header + u"[K\xD800]\r\n"), 2},
      {"a lone low surrogate", utf16leFile(u"\xDC00" + header), 1},
  };
  for (const auto& c : cases) {
    ParseError error;
    EXPECT_FALSE(parseHive(c.text, &error)) << c.what;
    EXPECT_EQ(error.line, c.line) << c.what;
  }
}

TEST(Hive, TextWithoutLinesIsAnEmptyHive) {
  // Text with no non-blank line, including a bare byte-order mark, is an empty hive rather than a
  // missing header. A text with any line must start with the header.
  for (const char* text : {"", "\xEF\xBB\xBF", "\n\r\n"}) {
    const auto hive = parseHive(text);
    ASSERT_TRUE(hive) << text;
    EXPECT_TRUE(hive->keys.empty());
  }
}

struct BadCase {
  std::string text;
  int line;
};

class InvalidHive : public testing::TestWithParam<BadCase> {};

// Each broken text must fail at the given line and give a non-empty reason.
TEST_P(InvalidHive, IsRejectedAtItsLine) {
  ParseError error;
  EXPECT_FALSE(parseHive(GetParam().text, &error));
  EXPECT_EQ(error.line, GetParam().line);
  EXPECT_FALSE(error.reason.empty());
}

const std::string kFirstLine = "Windows Registry Editor Version 5.00\n";
INSTANTIATE_TEST_SUITE_P(
    Texts, InvalidHive,
    testing::Values(
        BadCase{"[K]\n", 1}, BadCase{"; note\n" + kFirstLine, 1},
        BadCase{"Windows Registry Editor Version 4.00\n", 1},
        BadCase{kFirstLine + "\"a\"=dword:1\n", 2}, BadCase{kFirstLine + "\n[-K]\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=-\n", 3}, BadCase{kFirstLine + "[K]\nnonsense\n", 3},
        BadCase{kFirstLine + "[K\n", 2}, BadCase{kFirstLine + "[]\n", 2},
        BadCase{kFirstLine + "[a\\\\b]\n", 2}, BadCase{kFirstLine + "[\\a]\n", 2},
        BadCase{kFirstLine + "[K]\n\"a\"=\"x\\ny\"\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\\q\"=dword:1\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=\"x\n", 3}, BadCase{kFirstLine + "[K]\n\"a=dword:1\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=\"x\" y\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"dword:1\n", 3}, BadCase{kFirstLine + "[K]\n\"a\"=\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=dword:\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=dword:123456789\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=dword:1g\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=hex:0g\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=hex:123\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=hex:01,,02\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=hex:01,\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=hex(zz):01\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=hex(1)01\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=str:x\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=hex:01,\\", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=hex:01,\\\n  zz\n", 3},
        BadCase{kFirstLine + "[K]\n\"a\"=\"\xC3\x28\"\n", 3}));

// setValue with a name in another case replaces the data but keeps the first spelling, and this
// holds for Ä and ä too. removeValue needs the whole name, so "Lef" matches nothing. findKey
// matches paths without case. createKey reuses the existing parents' spelling for the new key.
TEST(Hive, NamesMatchWithoutCaseAndKeepTheFirstSpelling) {
  Hive hive;
  RegKey& key = hive.createKey("Software\\Varnhold\\Pictaro");
  setValue(key, "Left", REG_DWORD, {1, 0, 0, 0});
  setValue(key, "left", REG_DWORD, {2, 0, 0, 0});
  setValue(key, "\u00c4rger", REG_SZ, utf16(u"a"));
  setValue(key, "\u00e4RGER", REG_SZ, utf16(u"b"));

  ASSERT_EQ(key.values.size(), 2u);
  EXPECT_EQ(key.values[0].name, "Left");
  EXPECT_EQ(findValue(key, "LEFT")->data, (Bytes{2, 0, 0, 0}));
  EXPECT_EQ(key.values[1].name, "\u00c4rger");
  EXPECT_EQ(key.values[1].data, utf16(u"b"));

  EXPECT_FALSE(removeValue(key, "Lef"));
  EXPECT_TRUE(removeValue(key, "lEFT"));
  EXPECT_EQ(findValue(key, "Left"), nullptr);

  EXPECT_EQ(hive.findKey("SOFTWARE\\varnhold\\PICTARO"), &key);
  EXPECT_EQ(hive.createKey("software\\VARNHOLD\\New").path, "Software\\Varnhold\\New");
}

// The parser finds names through an index of its own; it must agree with the model's
// comparison, non-ASCII letters and keys repeated in another case included.
TEST(Hive, ParsedNamesMatchWithoutCaseAsTheModelDoes) {
  // The second section repeats the key in other case. "left" replaces Left's data and "k" replaces
  // the Kelvin sign's data 5 with 6, so there are still three values. New takes the first spelling
  // of its parents.
  const auto hive = parseHive(std::string(kHeader) +
                              "[Software\\Varnhold\\Pictaro]\n\"Left\"=dword:1\n"
                              "\"\u00c4rger\"=\"a\"\n\"\u212a\"=dword:5\n"
                              "[SOFTWARE\\varnhold\\pictaro]\n\"left\"=dword:2\n"
                              "\"\u00e4RGER\"=\"b\"\n\"k\"=dword:6\n"
                              "[software\\VARNHOLD\\New]\n");
  ASSERT_TRUE(hive);
  std::vector<std::string> paths;
  for (const RegKey& key : hive->keys) paths.push_back(key.path);
  EXPECT_THAT(paths,
              testing::ElementsAre("Software", "Software\\Varnhold", "Software\\Varnhold\\Pictaro",
                                   "Software\\Varnhold\\New"));
  const RegKey& key = hive->keys[2];
  ASSERT_EQ(key.values.size(), 3u);
  EXPECT_EQ(key.values[0].name, "Left");
  EXPECT_EQ(key.values[0].data, (Bytes{2, 0, 0, 0}));
  EXPECT_EQ(key.values[1].name, "\u00c4rger");
  EXPECT_EQ(key.values[1].data, utf16(u"b"));
  // The Kelvin sign folds to k, as the model's comparison has it.
  EXPECT_TRUE(sameName("\u212a", "k"));
  EXPECT_EQ(key.values[2].data, (Bytes{6, 0, 0, 0}));
}

// Missing parents are added before the key itself, and keys keep the order they were created in.
// formatHive writes every key, even an empty one, as a section followed by a blank line.
TEST(Hive, CreatingAKeyCreatesItsMissingLevelsInOrder) {
  Hive hive;
  hive.createKey("Software\\Other");
  hive.createKey("Software\\Varnhold\\Pictaro");
  std::vector<std::string> paths;
  for (const RegKey& key : hive.keys) paths.push_back(key.path);
  EXPECT_THAT(paths, testing::ElementsAre("Software", "Software\\Other", "Software\\Varnhold",
                                          "Software\\Varnhold\\Pictaro"));
  EXPECT_EQ(formatHive(hive), std::string(kHeader) +
                                  "[Software]\n\n[Software\\Other]\n\n[Software\\Varnhold]\n\n"
                                  "[Software\\Varnhold\\Pictaro]\n\n");
}

// A value name is refused only when a line cannot carry it: CR, LF, NUL or bytes that are not
// UTF-8. Quotes and backslashes are written escaped, so they are allowed. A key path is refused
// when it is empty, has a leading, trailing or doubled backslash, contains a line break, or starts
// with '-', which a section header would read as the [-K] deletion form.
TEST(Hive, NamesThatTheTextCannotHoldAreRefused) {
  EXPECT_TRUE(validValueName(""));
  EXPECT_TRUE(validValueName("a \"b\" \\c"));
  for (std::string_view bad : {std::string_view("a\nb"), std::string_view("a\rb"),
                               std::string_view("a\0b", 3), std::string_view("\xff")})
    EXPECT_FALSE(validValueName(bad)) << bad;

  EXPECT_TRUE(validKeyPath("Software\\Varnhold"));
  for (std::string_view bad : {"", "\\a", "a\\", "a\\\\b", "-a", "a\nb"})
    EXPECT_FALSE(validKeyPath(bad)) << bad;
}

}  // namespace
