/*
 * Keeps the program's settings as values under one registry key, encoding integers as four
 * little-endian bytes and strings as UTF-16LE with a terminating zero. Each read is checked
 * against kRules through allowed(); a wrong value gives the caller's default and its name goes
 * into the shared Notices. Each open or write hands its error to noteWritten. All notices are
 * gathered under one mutex and shown together by showNotices, queued once on the event loop.
 */
#include "lib/Config.h"

#include <QCoreApplication>
#include <QTimer>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "lib/Messages.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"
#include "platform/Registry.h"

namespace reg = pictaro::platform;

namespace {

// X holds positions in 16 signed bits and the program keeps window sizes to 32767; a hotkey
// is a key code and three modifier bits in 16 bits.
constexpr std::int64_t kCoordMin = -32768;
// Bounds for the window coordinate and size rules below; rules that give none take the whole int32
// range from TSettingRule's defaults.
constexpr std::int64_t kCoordMax = 32767;

constexpr std::array kRules{
    TSettingRule{"language", TSettingType::String},
    TSettingRule{"path", TSettingType::String},
    TSettingRule{"audio", TSettingType::Boolean},
    TSettingRule{"mouse", TSettingType::Boolean},
    TSettingRule{"ffmpeg_log", TSettingType::Boolean},
    TSettingRule{"notify", TSettingType::Boolean},
    TSettingRule{"area", TSettingType::Integer},
    TSettingRule{"saveto", TSettingType::Integer},
    TSettingRule{"jpeg_quality", TSettingType::Integer},
    TSettingRule{"append", TSettingType::Integer},
    TSettingRule{"sound", TSettingType::Integer},
    TSettingRule{"width", TSettingType::Integer, 0, kCoordMax},
    TSettingRule{"height", TSettingType::Integer, 0, kCoordMax},
    TSettingRule{"left", TSettingType::Integer, kCoordMin, kCoordMax},
    TSettingRule{"top", TSettingType::Integer, kCoordMin, kCoordMax},
    TSettingRule{"width_1", TSettingType::Integer, 0, kCoordMax},
    TSettingRule{"height_1", TSettingType::Integer, 0, kCoordMax},
    TSettingRule{"width_2", TSettingType::Integer, 0, kCoordMax},
    TSettingRule{"height_2", TSettingType::Integer, 0, kCoordMax},
    TSettingRule{"width_3", TSettingType::Integer, 0, kCoordMax},
    TSettingRule{"height_3", TSettingType::Integer, 0, kCoordMax},
    TSettingRule{"hotkey", TSettingType::Integer, 0, 0xFFFF},
    // The desktop's leave to share the screen for the next recording (Wayland).
    TSettingRule{"cast_token", TSettingType::String},
};

std::string utf8(const QString& s) { return s.toStdString(); }

// What the user is told about the settings. Reads and the first writes happen while the
// windows are made, before the language is applied and the event loop runs: notices wait
// for the loop, are put in the user's language then, and every wrong value read at
// start-up is named in one.
struct Notices {
  std::mutex mutex;
  // True from schedule() until showNotices starts, so many notes queue only one call.
  bool scheduled = false;
  QStringList wrong;
  std::optional<reg::HiveMovedAside> moved;
  std::optional<std::pair<std::string, std::error_code>> writeFailure;
  std::string writeFailureShownFor;  // the hive whose failed write the user was told of
};

Notices& notices() {
  static Notices n;
  return n;
}

void showNotices() {
  std::optional<reg::HiveMovedAside> moved;
  std::optional<std::pair<std::string, std::error_code>> writeFailure;
  {
    const std::lock_guard lock(notices().mutex);
    notices().scheduled = false;
    // Taken out under the lock and shown after it is released, so nothing is shown while the mutex
    // is held.
    moved = std::exchange(notices().moved, std::nullopt);
    writeFailure = std::exchange(notices().writeFailure, std::nullopt);
  }
  if (moved)
    pictaro::ShowNotice(SettingsMovedAsideText(QString::fromStdString(moved->path),
                                               QString::fromStdString(moved->movedTo)));
  if (writeFailure)
    pictaro::ShowNotice(
        SettingsNotSavedText(QString::fromStdString(writeFailure->first), writeFailure->second));
  const QStringList names = TakeWrongSettings();
  if (!names.isEmpty()) pictaro::ShowNotice(WrongSettingsText(names));
}

void schedule() {
  bool now = false;
  {
    const std::lock_guard lock(notices().mutex);
    if (notices().scheduled) return;
    notices().scheduled = true;
    // Without an application object there is no event loop to wait for, so the notices are shown
    // straight away.
    now = !QCoreApplication::instance();
  }
  if (now)
    showNotices();
  else
    QTimer::singleShot(0, QCoreApplication::instance(), &showNotices);
}

void noteWrong(const QString& Name) {
  {
    const std::lock_guard lock(notices().mutex);
    // A name read wrong twice is listed once, in the order it was first read.
    if (!notices().wrong.contains(Name)) notices().wrong.append(Name);
  }
  schedule();
}

void noteWritten(const std::error_code& Error) {
  const std::string hive = reg::userHivePath();
  bool show = false;
  {
    const std::lock_guard lock(notices().mutex);
    // Whatever reg::takeHiveDamage reports is kept for the next notice.
    if (auto moved = reg::takeHiveDamage()) {
      notices().moved = std::move(moved);
      show = true;
    }
    // Once until a write gets through again: not after every change.
    std::string& shownFor = notices().writeFailureShownFor;
    if (Error && shownFor != hive) {
      notices().writeFailure = std::make_pair(hive, Error);
      show = true;
    }
    // Holds the hive after a failed write and is cleared after a good one: failing, failing,
    // succeeding, failing tells the user at the first and fourth writes.
    shownFor = Error ? hive : std::string();
  }
  if (show) schedule();
}

bool allowed(const QString& Name, TSettingType Type, std::int64_t Value) {
  const TSettingRule* rule = FindSettingRule(Name);
  // A name without a rule takes any type and value.
  if (!rule) return true;
  // A Boolean rule also accepts Integer, since ReadBoolean reads through ReadInteger; its range is
  // the default int32 one, so any number passes.
  if (rule->Type != Type && !(rule->Type == TSettingType::Boolean && Type == TSettingType::Integer))
    return false;
  return Value >= rule->Min && Value <= rule->Max;
}

}  // namespace

std::span<const TSettingRule> SettingRules() { return kRules; }

const TSettingRule* FindSettingRule(const QString& Name) {
  for (const TSettingRule& rule : kRules)
    if (Name.compare(QLatin1String(rule.Name), Qt::CaseInsensitive) == 0) return &rule;
  return nullptr;
}

QStringList TakeWrongSettings() {
  const std::lock_guard lock(notices().mutex);
  return std::exchange(notices().wrong, QStringList());
}

namespace {

// A string value's UTF-16LE text, up to its terminating zero.
QString stringOf(const std::vector<std::uint8_t>& Data) {
  QString text;
  // Bytes go in pairs, low byte first: 0x41 0x00 gives 'A'; an odd trailing byte is ignored, and
  // text without a terminator ends at the data's end.
  for (std::size_t i = 0; i + 1 < Data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(Data[i] | Data[i + 1] << 8);
    if (unit == 0) break;
    text.append(QChar(unit));
  }
  return text;
}

}  // namespace

QString StoredLanguage() {
  // Uses peek instead of creating the key as TConfig's constructor does.
  const auto value = reg::RegistryKey::peek(utf8("Software\\" + kConfigPath), "language");
  const QString language =
      value && (value->type == reg::REG_SZ || value->type == reg::REG_EXPAND_SZ)
          ? stringOf(value->data)
          : QString();
  // A missing, empty or non-string value falls back to the first two characters of
  // GetUserLanguage().
  return language.isEmpty() ? GetUserLanguage().left(2) : language;
}

TConfig::TConfig(const QString& Path) {
  std::error_code ec;
  FReg = reg::RegistryKey::create(utf8("Software\\" + Path), ec);
  // An error creating the key is reported like a failed write; if FReg stays null, reads give
  // defaults and writes throw.
  noteWritten(ec);
}

TConfig::~TConfig() = default;

int TConfig::ReadInteger(const QString& Name, int Default) const {
  if (!FReg) return Default;
  const auto value = FReg->query(utf8(Name));
  if (!value) return Default;
  // Only a REG_DWORD of exactly four bytes is an integer; anything else is flagged and read as the
  // default.
  if (value->type != reg::REG_DWORD || value->data.size() != 4) {
    noteWrong(Name);
    return Default;
  }
  const auto& d = value->data;
  // Little-endian bytes to a 32-bit pattern, then taken as int: FF FF FF FF reads as -1, which the
  // hotkey rule's 0 to 0xFFFF range then rejects.
  const auto number = static_cast<int>(
      static_cast<std::uint32_t>(d[0]) | static_cast<std::uint32_t>(d[1]) << 8 |
      static_cast<std::uint32_t>(d[2]) << 16 | static_cast<std::uint32_t>(d[3]) << 24);
  if (!allowed(Name, TSettingType::Integer, number)) {
    noteWrong(Name);
    return Default;
  }
  return number;
}

QString TConfig::ReadString(const QString& Name, const QString& Default) const {
  if (!FReg) return Default;
  const auto value = FReg->query(utf8(Name));
  if (!value) return Default;
  // Empty data reads as an empty string, not Default, whatever its type, and is not flagged.
  if (value->data.empty()) return QString();
  if ((value->type != reg::REG_SZ && value->type != reg::REG_EXPAND_SZ) ||
      !allowed(Name, TSettingType::String, 0)) {
    noteWrong(Name);
    return Default;
  }
  return stringOf(value->data);
}

bool TConfig::ReadBoolean(const QString& Name, bool Default) const {
  return ReadInteger(Name, Default ? 1 : 0) != 0;
}

void TConfig::WriteInteger(const QString& Name, int Value) {
  const auto v = static_cast<std::uint32_t>(Value);
  // Low byte first, the reverse of ReadInteger: -1 is stored as FF FF FF FF.
  const std::array<std::uint8_t, 4> data{
      static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
      static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  if (!FReg) throw EConfigError("Failed to set data for '" + utf8(Name) + "'");
  // A failed set does not throw; the error goes to noteWritten, which tells the user once until a
  // write succeeds.
  noteWritten(FReg->set(utf8(Name), reg::REG_DWORD, data));
}

void TConfig::WriteString(const QString& Name, const QString& Value) {
  std::vector<std::uint8_t> data;
  data.reserve(static_cast<std::size_t>(Value.size()) * 2 + 2);
  const auto* units = Value.utf16();
  for (qsizetype i = 0; i <= Value.size(); ++i) {  // through the terminating null
    const auto unit = static_cast<char16_t>(i < Value.size() ? units[i] : 0);
    data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  if (!FReg) throw EConfigError("Failed to set data for '" + utf8(Name) + "'");
  noteWritten(FReg->set(utf8(Name), reg::REG_SZ, data));
}

void TConfig::WriteBoolean(const QString& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }
