/*
 * Reads registry editor export text into a Hive of keys holding named, typed byte values, and
 * writes a Hive back in the same form. parseHive decodes UTF-16LE input to UTF-8 when it begins
 * with that byte-order mark, then hands the text to Parser. Parser splits the text into lines,
 * requires the header line, and reads sections and values. Key paths and value names are matched
 * case-insensitively through sameName and foldName, so a repeated key or value merges into the
 * first one. Parser keeps hash indexes of folded names, while Hive's own lookups scan linearly.
 * formatHive always writes kHeader, then each value as a quoted string, a dword or a hex list.
 */
#include "platform/Hive.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace pictaro::platform {

namespace {

// Both headers are accepted on input; formatHive writes only kHeader.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// regedit's own export encoding is UTF-16LE behind this byte-order mark.
constexpr std::string_view kBomUtf16le = "\xFF\xFE";
// regedit wraps hex lists so that no line, the trailing backslash included, passes 80.
constexpr std::size_t kHexLineWidth = 80;

// Only space and tab count as blanks, so the trim functions keep every other character.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trimLeft(s);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses 1 to maxDigits hex digits, the whole of s.
std::optional<std::uint32_t> parseHex(std::string_view s, std::size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    const int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  return v;
}

// Builds digits from the lowest nibble up and pads with zeros to minDigits. toHex(0xa, 2) gives
// "0a" and toHex(0, 1) gives "0".
std::string toHex(std::uint32_t v, int minDigits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  while (v != 0 || static_cast<int>(s.size()) < minDigits) {
    s.insert(s.begin(), kDigits[v & 0xF]);
    v >>= 4;
  }
  return s;
}

// Decodes the UTF-8 sequence at s[i]; advances i. Rejects overlong forms, surrogates
// and code points past U+10FFFF.
std::optional<char32_t> nextUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;  // continuation bytes
  char32_t cp = 0;
  char32_t min = 0;  // the smallest code point that needs this many bytes
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return std::nullopt;
  }
  // The lead byte and all its continuation bytes must lie within s, so more than extra bytes must
  // remain from i.
  if (s.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (b & 0x3F);
  }
  // The min test rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();)
    if (!nextUtf8(s, i)) return false;
  return true;
}

// Performs no checks; callers pass code points that have already been validated.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes UTF-16LE text; on an odd byte or an unpaired surrogate, fails with the 1-based
// line it is on.
bool utf16leToUtf8(std::string_view bytes, std::string& out, std::size_t& badLine) {
  std::size_t line = 1;
  const auto unitAt = [&](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
  };
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes.size() - i < 2) break;
    const char16_t u = unitAt(i);
    i += 2;
    char32_t cp = u;
    if (u >= 0xD800 && u <= 0xDFFF) {
      const bool paired =
          u <= 0xDBFF && bytes.size() - i >= 2 && unitAt(i) >= 0xDC00 && unitAt(i) <= 0xDFFF;
      if (!paired) break;
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + (char32_t(u - 0xD800) << 10) + (unitAt(i) - 0xDC00);
      i += 2;
    }
    appendUtf8(out, cp);
    if (cp == '\n') ++line;
    if (i == bytes.size()) return true;
  }
  if (bytes.empty()) return true;
  badLine = line;
  return false;
}

void appendUtf16le(std::vector<std::uint8_t>& out, char16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

// The registry form of a quoted string: UTF-16LE with one terminating null.
// The text is valid UTF-8 here: the parser checks every line first.
std::vector<std::uint8_t> toRegSz(std::string_view text) {
  std::vector<std::uint8_t> data;
  data.reserve(text.size() * 2 + 2);
  for (std::size_t i = 0; i < text.size();) {
    // Dereferenced unchecked; this relies on the text having passed validUtf8.
    const char32_t cp = *nextUtf8(text, i);
    if (cp >= 0x10000) {
      // The split inverts the decoding in utf16leToUtf8: 0x1F600 becomes D83D then DE00. An ASCII
      // "A" alone gives 41 00 00 00.
      appendUtf16le(data, static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      appendUtf16le(data, static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      appendUtf16le(data, static_cast<char16_t>(cp));
    }
  }
  appendUtf16le(data, 0);
  return data;
}

// The text of a REG_SZ when the quoted form gives its bytes back exactly: whole UTF-16
// units, valid surrogate pairs, one null at the end and none before, no line breaks.
std::optional<std::string> quotableText(const std::vector<std::uint8_t>& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  const std::size_t units = data.size() / 2;
  auto unit = [&](std::size_t k) {
    return static_cast<char16_t>(data[2 * k] | data[2 * k + 1] << 8);
  };
  if (unit(units - 1) != 0) return std::nullopt;
  std::string text;
  for (std::size_t k = 0; k + 1 < units; ++k) {
    const char16_t u = unit(k);
    if (u == 0 || u == u'\r' || u == u'\n') return std::nullopt;
    if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
    if (u >= 0xD800 && u <= 0xDBFF) {
      // The k + 2 < units test keeps the terminating null from being taken as the low half of a
      // pair.
      const char16_t low = k + 2 < units ? unit(k + 1) : 0;
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      appendUtf8(text, 0x10000 + (char32_t(u - 0xD800) << 10) + (low - 0xDC00));
      ++k;
    } else {
      appendUtf8(text, u);
    }
  }
  return text;
}

// Escapes only backslash and quote, the two escapes that unquote accepts.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

bool hasLineBreakOrNull(std::string_view s) {
  return s.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

// A name in the form in which names that sameName() calls equal are equal.
std::string foldName(std::string_view name) {
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(name);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
      .toCaseFolded()
      .toStdString();
}

// lines_ holds views into the text passed in, so that text must outlive the Parser.
class Parser {
 public:
  // Splits on '\n' and drops one trailing '\r'. The <= bound reads the last segment as a line,
  // even when it is empty after a final newline.
  explicit Parser(std::string_view text) {
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      lines_.push_back(line);
      start = end + 1;
    }
  }

  // The first nonblank line must be a header, and comments are recognised only after it. An error
  // reports index_ + 1 as a 1-based line number.
  std::optional<Hive> parse(ParseError* error) {
    bool sawHeader = false;
    for (index_ = 0; index_ < lines_.size(); ++index_) {
      const std::string_view line = trim(lines_[index_]);
      const char* reason = nullptr;
      if (line.empty()) continue;
      if (!validUtf8(line)) {
        reason = "the line is not valid UTF-8";
      } else if (!sawHeader) {
        sawHeader = line == kHeader || line == kHeader4;
        if (!sawHeader) reason = "the file does not start with the registry editor header";
      } else if (line.front() == ';') {
        continue;
      } else if (line.front() == '[') {
        reason = section(line);
      } else if (line.front() == '"' || line.front() == '@') {
        const std::size_t first = index_;
        reason = value(line);
        // A hex list can advance index_ over its continuation lines; resetting index_ makes the
        // error name the line where the value begins.
        if (reason) index_ = first;
      } else {
        reason = "the line is neither a key, a value nor a comment";
      }
      if (reason) {
        if (error) *error = ParseError{static_cast<int>(index_ + 1), reason};
        return std::nullopt;
      }
    }
    return std::move(hive_);
  }

 private:
  const char* section(std::string_view line) {
    if (!line.ends_with(']')) return "the line is neither a key, a value nor a comment";
    const std::string_view path = line.substr(1, line.size() - 2);
    // "[-path]" is the key-deleting form, and it is refused rather than read as a key.
    if (path.starts_with('-')) return "deleting a key is not supported here";
    if (!validKeyPath(path)) return "the key name is not valid";
    key_ = createKey(path);
    return nullptr;
  }

  // As Hive::createKey, through an index of the names, so that a file of many keys and
  // values is read in time linear in its size. Returns the key's index (an index, not a
  // pointer: later sections grow the vector).
  std::size_t createKey(std::string_view path) {
    std::string built;
    std::size_t index = 0;
    for (std::size_t start = 0; start <= path.size();) {
      std::size_t end = path.find('\\', start);
      if (end == std::string_view::npos) end = path.size();
      std::string candidate = built.empty() ? std::string() : built + '\\';
      candidate += path.substr(start, end - start);
      // The index is keyed by the folded full path, so "SOFTWARE" and "Software" find the same
      // entry. Each new key also gets an empty value index at the same position.
      const auto [it, added] = keyIndex_.try_emplace(foldName(candidate), hive_.keys.size());
      if (added) {
        hive_.keys.push_back(RegKey{candidate, {}});
        valueIndex_.emplace_back();
      }
      index = it->second;
      // Continues from the stored spelling of the parent, as Hive::createKey does.
      built = hive_.keys[index].path;
      start = end + 1;
    }
    return index;
  }

  // A later value whose folded name is already present replaces the type and data, but keeps the
  // first spelling of the name and its position.
  void setValue(std::size_t key, std::string name, std::uint32_t type,
                std::vector<std::uint8_t> data) {
    auto& values = hive_.keys[key].values;
    const auto [it, added] = valueIndex_[key].try_emplace(foldName(name), values.size());
    if (added) {
      values.push_back(RegValue{std::move(name), type, std::move(data)});
    } else {
      values[it->second].type = type;
      values[it->second].data = std::move(data);
    }
  }

  // Reads a quoted string at the start of s into out; returns the rest after it.
  static const char* unquote(std::string_view& s, std::string& out) {
    for (std::size_t i = 1; i < s.size(); ++i) {
      if (s[i] == '"') {
        s.remove_prefix(i + 1);
        return nullptr;
      }
      if (s[i] == '\\') {
        if (i + 1 == s.size() || (s[i + 1] != '\\' && s[i + 1] != '"'))
          return "a backslash must be followed by a backslash or a quote";
        ++i;
      }
      out += s[i];
    }
    return "a quote is not closed";
  }

  const char* value(std::string_view line) {
    if (!key_) return "a value comes before the first key";
    std::string name;
    // '@' names the default value, which has an empty name.
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else if (const char* reason = unquote(line, name)) {
      return reason;
    }
    if (!validValueName(name)) return "the value name is not valid";
    line = trimLeft(line);
    if (!line.starts_with('=')) return "a value name must be followed by '='";
    line = trimLeft(line.substr(1));
    if (line == "-") return "deleting a value is not supported here";

    std::uint32_t type = REG_SZ;
    std::vector<std::uint8_t> data;
    if (line.starts_with('"')) {
      std::string text;
      if (const char* reason = unquote(line, text)) return reason;
      if (!line.empty()) return "text follows the closing quote";
      data = toRegSz(text);
    } else if (line.starts_with("dword:")) {
      const auto v = parseHex(line.substr(6), 8);
      if (!v) return "a dword needs 1 to 8 hex digits";
      type = REG_DWORD;
      // Stored little-endian: "dword:ff" gives ff 00 00 00.
      data = {static_cast<std::uint8_t>(*v), static_cast<std::uint8_t>(*v >> 8),
              static_cast<std::uint8_t>(*v >> 16), static_cast<std::uint8_t>(*v >> 24)};
    } else if (line.starts_with("hex")) {
      if (const char* reason = hexValue(line.substr(3), type, data)) return reason;
    } else {
      return "the value data are not in a known form";
    }
    setValue(*key_, std::move(name), type, std::move(data));
    return nullptr;
  }

  // s follows "hex": either ":" or "(N):", then the byte list.
  const char* hexValue(std::string_view s, std::uint32_t& type, std::vector<std::uint8_t>& data) {
    type = REG_BINARY;
    if (s.starts_with('(')) {
      const std::size_t close = s.find(')');
      const auto n =
          close == std::string_view::npos ? std::nullopt : parseHex(s.substr(1, close - 1), 8);
      if (!n) return "hex(N) needs a type of 1 to 8 hex digits";
      type = *n;
      s.remove_prefix(close + 1);
    }
    if (!s.starts_with(':')) return "the value data are not in a known form";
    s.remove_prefix(1);

    std::string list;
    // A trailing backslash joins the next trimmed line, so "hex:01,02,\" followed by "  03" gives
    // 01 02 03. index_ moves onto each continuation line.
    while (s.ends_with('\\')) {
      s.remove_suffix(1);
      list += s;
      if (++index_ == lines_.size()) return "a hex list continues past the end of the file";
      s = trim(lines_[index_]);
    }
    list += s;

    std::string_view rest = trim(list);
    // An empty list gives empty data. Each item must be one or two hex digits, and a trailing
    // comma is refused.
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const auto byte = parseHex(trim(rest.substr(0, comma)), 2);
      if (!byte) return "a hex list holds something that is not a byte";
      data.push_back(static_cast<std::uint8_t>(*byte));
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
      if (trim(rest).empty()) return "a hex list ends with a comma";
    }
    return nullptr;
  }

  std::vector<std::string_view> lines_;
  std::size_t index_ = 0;
  Hive hive_;
  // Empty until the first section; it holds an index into hive_.keys.
  std::optional<std::size_t> key_;
  // Keys and, per key, values by their folded names.
  std::unordered_map<std::string, std::size_t> keyIndex_;
  std::vector<std::unordered_map<std::string, std::size_t>> valueIndex_;
};

void appendHex(std::string& out, std::string_view prefix, const std::vector<std::uint8_t>& data) {
  out += prefix;
  std::size_t column = prefix.size();
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Each byte takes "xx,"; the line still needs room for the backslash.
    if (i > 0 && column + 3 + 1 > kHexLineWidth) {
      out += "\\\n  ";
      column = 2;
    }
    out += toHex(data[i], 2);
    if (i + 1 < data.size()) out += ',';
    column += 3;
  }
}

// A REG_SZ whose bytes the quoted form could not give back exactly, and a REG_DWORD not four bytes
// long, both fall through to the hex(N) form carrying their type number.
void appendValue(std::string& out, const RegValue& v) {
  std::string prefix = v.name.empty() ? std::string("@") : quote(v.name);
  prefix += '=';
  if (v.type == REG_SZ) {
    if (const auto text = quotableText(v.data)) {
      out += prefix + quote(*text);
      return;
    }
  }
  if (v.type == REG_DWORD && v.data.size() == 4) {
    const std::uint32_t d =
        v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<std::uint32_t>(v.data[3]) << 24;
    out += prefix + "dword:" + toHex(d, 8);
    return;
  }
  prefix += v.type == REG_BINARY ? std::string("hex:") : "hex(" + toHex(v.type, 1) + "):";
  appendHex(out, prefix, v.data);
}

}  // namespace

// ASCII pairs compare by lowercasing A to Z. Any other text uses Qt's case-insensitive comparison.
bool sameName(std::string_view a, std::string_view b) {
  const auto ascii = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (ascii(a) && ascii(b)) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
  }
  return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                      Qt::CaseInsensitive) == 0;
}

bool validValueName(std::string_view name) { return !hasLineBreakOrNull(name) && validUtf8(name); }

bool validKeyPath(std::string_view path) {
  // A leading '-' would read back as the form that deletes a key.
  if (path.empty() || path.starts_with('-') || !validValueName(path)) return false;
  // Refusing leading, trailing and doubled backslashes means that splitting on '\' never yields an
  // empty level.
  return !path.starts_with('\\') && !path.ends_with('\\') &&
         path.find("\\\\") == std::string_view::npos;
}

// The returned pointer points into keys and becomes invalid once keys grows.
RegKey* Hive::findKey(std::string_view path) {
  const auto it = std::find_if(keys.begin(), keys.end(),
                               [&](const RegKey& key) { return sameName(key.path, path); });
  return it == keys.end() ? nullptr : &*it;
}

const RegKey* Hive::findKey(std::string_view path) const {
  const auto it = std::find_if(keys.begin(), keys.end(),
                               [&](const RegKey& key) { return sameName(key.path, path); });
  return it == keys.end() ? nullptr : &*it;
}

RegKey& Hive::createKey(std::string_view path) {
  // Each new level is named after its parent as stored, so a key created as "SOFTWARE\x"
  // under an existing "Software" becomes "Software\x".
  std::string built;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view level = path.substr(start, end - start);
    const std::string candidate =
        built.empty() ? std::string(level) : built + '\\' + std::string(level);
    if (const RegKey* existing = findKey(candidate)) {
      built = existing->path;
    } else {
      keys.push_back(RegKey{candidate, {}});
      built = candidate;
    }
    start = end + 1;
  }
  // built always names a stored key by this point, so findKey cannot return null here.
  return *findKey(built);
}

const RegValue* findValue(const RegKey& key, std::string_view name) {
  for (const RegValue& v : key.values)
    if (sameName(v.name, name)) return &v;
  return nullptr;
}

// Matching a name keeps the stored spelling and position, and only the type and data change.
void setValue(RegKey& key, std::string_view name, std::uint32_t type,
              std::vector<std::uint8_t> data) {
  for (RegValue& v : key.values) {
    if (sameName(v.name, name)) {
      v.type = type;
      v.data = std::move(data);
      return;
    }
  }
  key.values.push_back(RegValue{std::string(name), type, std::move(data)});
}

bool removeValue(RegKey& key, std::string_view name) {
  const auto it = std::find_if(key.values.begin(), key.values.end(),
                               [&](const RegValue& v) { return sameName(v.name, name); });
  if (it == key.values.end()) return false;
  key.values.erase(it);
  return true;
}

std::optional<Hive> parseHive(std::string_view text, ParseError* error) {
  // Without the UTF-16LE mark, the bytes are read as UTF-8; Parser strips a UTF-8 mark if present.
  if (!text.starts_with(kBomUtf16le)) return Parser(text).parse(error);
  std::string utf8;
  std::size_t badLine = 0;
  if (!utf16leToUtf8(text.substr(kBomUtf16le.size()), utf8, badLine)) {
    if (error) *error = ParseError{static_cast<int>(badLine), "the file is not valid UTF-16"};
    return std::nullopt;
  }
  return Parser(utf8).parse(error);
}

// Keys come out in stored order, each followed by a blank line; parent keys that were never stored
// are not added.
std::string formatHive(const Hive& hive) {
  std::string out(kHeader);
  out += "\n\n";
  for (const RegKey& key : hive.keys) {
    out += '[' + key.path + "]\n";
    for (const RegValue& v : key.values) {
      appendValue(out, v);
      out += '\n';
    }
    out += '\n';
  }
  return out;
}

}  // namespace pictaro::platform
