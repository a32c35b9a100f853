/*
 * Cuts values out of text between markers and decodes JSON escapes. FindBetween searches a copy of
 * Text with the letters a to z upper-cased and then slices the original, so case comes back
 * untouched. The uppercasing and the quote masking keep the copy's length, so 1-based positions
 * found in the copy index Text directly. TextBetween is a single search from position 1.
 */
#include "lib/Strings.h"

#include <stdexcept>
#include <string>

namespace {

// Upper-cases the letters a to z only, so every position stays where it was.
QString upperAsciiLetters(QString Text) {
  // Text is a by-value copy, changed in place.
  for (QChar& c : Text)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
  return Text;
}

// The 1-based position of Needle in Haystack at or after From, or 0. A From below 1 or past
// the end finds nothing.
int find(const QString& Haystack, const QString& Needle, int From) {
  if (From < 1 || From > Haystack.size()) return 0;
  // indexOf gives -1 when Needle is missing, so adding 1 yields 0 as well as converting to
  // 1-based.
  return static_cast<int>(Haystack.indexOf(Needle, From - 1)) + 1;
}

int hexDigit(QChar C) {
  const char16_t u = C.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  // -1 marks a character that is not a hex digit.
  return -1;
}

}  // namespace

QString FindBetween(const QString& Text, const QString& StartMarker, const QString& EndMarker,
                    int& Cursor) {
  QString search = upperAsciiLetters(Text);
  const QString start = upperAsciiLetters(StartMarker);
  const QString end = upperAsciiLetters(EndMarker);

  // An escaped quote must not end a quoted value: hide it from the search for the end.
  if (!end.isEmpty() && QStringLiteral("\"'").contains(end))
    search.replace(QLatin1Char('\\') + end, QStringLiteral("\\\\"));

  // A backslash-quote pair is swapped for two backslashes, two characters for two, so alignment
  // holds. With no start marker, Cursor is ignored.
  int valueStart = 1;
  if (!start.isEmpty()) {
    const int found = find(search, start, Cursor);
    if (found == 0) {
      // A Cursor of 0 also makes any later call find nothing.
      Cursor = 0;
      return {};
    }
    // Text "id=42;", markers "ID=" and ";", Cursor 1: the start marker is found at 1, so
    // valueStart is 4; ";" is found at 6, Cursor becomes 7, and the result is "42".
    valueStart = found + static_cast<int>(start.size());
  }
  // One past the end, so the slice runs to the end of Text; the next call then gets Cursor past
  // the end and finds nothing.
  int valueEnd = static_cast<int>(Text.size()) + 1;
  if (!end.isEmpty()) {
    valueEnd = find(search, end, valueStart);
    if (valueEnd == 0) {
      Cursor = 0;
      return {};
    }
  }
  Cursor = valueEnd + 1;
  return Text.mid(valueStart - 1, valueEnd - valueStart);
}

QString TextBetween(const QString& Text, const QString& StartMarker, const QString& EndMarker,
                    bool Wrap) {
  int cursor = 1;
  const QString value = FindBetween(Text, StartMarker, EndMarker, cursor);
  if (!Wrap) return value;
  // Blank means every code is 32 or below; an empty value is blank and comes back unwrapped.
  bool blank = true;
  for (QChar c : value)
    if (c.unicode() > 32) {
      blank = false;
      break;
    }
  return blank ? value : StartMarker + value + EndMarker;
}

QString UnescapeJson(const QString& Text) {
  QString result;
  // The result is never longer than Text.
  result.reserve(Text.size());
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = Text[i];
    if (c != u'\\') {
      result += c;
      continue;
    }
    if (++i >= n) break;  // a lone trailing backslash
    switch (Text[i].unicode()) {
      case u'"':
        result += u'"';
        break;
      case u'\'':
        result += u'\'';
        break;
      case u'/':
        result += u'/';
        break;
      case u'\\':
        result += u'\\';
        break;
      case u'b':
        result += QChar(0x08);
        break;
      case u'f':
        result += QChar(0x0C);
        break;
      case u'n':
        result += QChar(0x0A);
        break;
      case u'r':
        result += QChar(0x0D);
        break;
      case u't':
        result += QChar(0x09);
        break;
      case u'u': {
        const QString digits = Text.mid(i + 1, 4);
        char16_t value = 0;
        bool number = !digits.isEmpty();
        for (QChar d : digits) {
          const int v = hexDigit(d);
          number = number && v >= 0;
          value = static_cast<char16_t>(value * 16 + (v < 0 ? 0 : v));
        }
        if (!number)
          throw std::invalid_argument("'" + ("\\u" + digits).toStdString() +
                                      "' is not a valid character escape");
        result += QChar(value);
        // The loop's ++i then steps past the last digit.
        i += digits.size();
        break;
      }
      default:
        break;  // an unknown escape drops both characters
    }
  }
  return result;
}
