#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/Strings.h"

namespace {

QString q(const char16_t* Text) { return QString::fromUtf16(Text); }

}  // namespace

TEST(TextBetween, CutsFieldsAsTheirReadersAskForThem) {
  struct Case {
    const char16_t* text;
    const char16_t* start;
    const char16_t* end;
    bool wrap;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"{\"update\":\"x\"}", u"\"update\":\"", u"\"", false, u"x"},
      // An escaped quote does not end the value; UnescapeJson decodes it later.
      {u"{\"url\":\"a\\\"b\",\"c\":1}", u"url\":\"", u"\"", false, u"a\\\"b"},
      // A value ending in an escaped backslash runs on to the next unescaped quote.
      {u"\"url\":\"a\\\\\",\"x\":\"y\"", u"url\":\"", u"\"", false, u"a\\\\\","},
      // a to z match in either case; other letters only in the same case.
      {u"frame=1 TIME=00:00:01.00 bitrate", u"time=", u" ", false, u"00:00:01.00"},
      {u"\u00c9t\u00e9=1 ", u"\u00e9t\u00e9=", u" ", false, u""},
      {u"head DirectShow audio devices\nrest", u"DirectShow audio devices", u"", false, u"\nrest"},
      {u"abc", u"", u"c", false, u"ab"},
      {u"no marker here", u"time=", u" ", false, u""},
      {u"time=12", u"time=", u" ", false, u""},  // the end marker is missing
      {u"<  >", u"<", u">", true, u"  "},        // blanks only: no markers
      {u"<x>", u"<", u">", true, u"<x>"},
      {u"<X>", u"<", u">", true, u"<X>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextBetween(q(c.text), q(c.start), q(c.end), c.wrap), q(c.expected))
        << QString::fromUtf16(c.text).toStdString();
}

TEST(FindBetween, MovesTheCursorPastEachValue) {
  const QString text = QStringLiteral("a=1; a=2; a=3");
  int cursor = 1;
  EXPECT_EQ(FindBetween(text, "a=", ";", cursor), "1");
  EXPECT_EQ(cursor, 5);
  EXPECT_EQ(FindBetween(text, "a=", ";", cursor), "2");
  EXPECT_EQ(FindBetween(text, "a=", ";", cursor), "");  // the last one has no end marker
  EXPECT_EQ(cursor, 0);
  // A cursor of 0, as a failed search leaves it, finds nothing with a start marker...
  EXPECT_EQ(FindBetween(text, "a=", ";", cursor), "");
  // ... and an empty start marker starts at position 1 whatever the cursor holds.
  cursor = 9;
  EXPECT_EQ(FindBetween(text, "", ";", cursor), "a=1");
  EXPECT_EQ(cursor, 5);
}

TEST(UnescapeJson, DecodesEveryEscape) {
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"", u""},
      {u"https:\\/\\/x.test\\/a", u"https://x.test/a"},
      {u"\\\"\\'\\\\\\b\\f\\n\\r\\t", u"\"'\\\b\f\n\r\t"},
      {u"\\u00e9\\u00C9", u"\u00e9\u00c9"},
      {u"\\ud83d\\ude00", u"\U0001F600"},  // a surrogate pair from two escapes
      {u"a\\qb\\Nc", u"abc"},              // unknown escapes and upper-case letters drop
      {u"x\\", u"x"},
      {u"\\u41", u"A"},  // fewer than four digits at the very end
  };
  for (const Case& c : cases)
    EXPECT_EQ(UnescapeJson(q(c.text)), q(c.expected)) << QString::fromUtf16(c.text).toStdString();
}

TEST(UnescapeJson, RejectsAnEscapeThatIsNoNumber) {
  for (const char16_t* text : {u"\\u", u"\\uzz12", u"a\\u12g4b"})
    EXPECT_THROW(UnescapeJson(q(text)), std::invalid_argument)
        << QString::fromUtf16(text).toStdString();
}
