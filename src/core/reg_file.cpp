#include "core/reg_file.h"

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.h"
#include "platform/system.h"
#include "platform/utf.h"

namespace korvane {

namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr char kHexDigits[] = "0123456789abcdef";

// Hex data breaks after the comma that brings a line to this many columns, so
// no line passes 80 and continuation lines hold 25 bytes, as the registry
// editor writes them.
constexpr std::size_t kHexWrapColumn = 77;

// ---------------------------------------------------------------- writing

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string ValueNameField(std::string_view name) {
  if (name.empty()) return "@";
  std::string out(1, '"');
  out += Escape(name);
  out += '"';
  return out;
}

// Data the quoted form carries exactly: one terminating NUL unit and nothing the
// UTF-8 text cannot give back byte for byte (odd sizes, inner NULs, lone
// surrogates). CR and LF would end the line.
//
// The hex(1) fallback is exact in the file, but Wine 8's importer appends a NUL
// unit to string-type hex data that lacks one and crashes on one-byte data, so
// callers verify an import by reading the values back.
bool QuotableString(const std::vector<std::uint8_t>& data, std::string& text) {
  std::string decoded = Utf16LeBytesToUtf8(data.data(), data.size());
  if (decoded.find_first_of("\r\n") != std::string::npos) return false;
  if (Utf8ToUtf16LeBytes(decoded, true) != data) return false;
  text = std::move(decoded);
  return true;
}

std::string TypeNumber(std::uint32_t type) {
  std::string digits;
  do {
    digits.insert(digits.begin(), kHexDigits[type & 0xF]);
    type >>= 4;
  } while (type != 0);
  return digits;
}

// Columns as the editor counts them: UTF-16 units.
std::size_t Columns(std::string_view text) { return Utf8ToUtf16(text).size(); }

void AppendHexValue(std::string& out, std::string_view prefix,
                    const std::vector<std::uint8_t>& data) {
  out += prefix;
  std::size_t column = Columns(prefix);
  for (std::size_t i = 0; i < data.size(); ++i) {
    out += kHexDigits[data[i] >> 4];
    out += kHexDigits[data[i] & 0xF];
    if (i + 1 == data.size()) break;
    out += ',';
    column += 3;
    if (column >= kHexWrapColumn) {
      out += "\\\r\n  ";
      column = 2;
    }
  }
  out += "\r\n";
}

void AppendValue(std::string& out, const RegFileValue& value) {
  const std::string name = ValueNameField(value.name);
  if (value.remove) {
    out += name + "=-\r\n";
    return;
  }
  const RegValue& v = value.value;
  std::string text;
  if (v.type == regtype::Sz && QuotableString(v.data, text)) {
    out += name + "=\"" + Escape(text) + "\"\r\n";
  } else if (v.type == regtype::Dword && v.data.size() == 4) {
    const std::uint32_t n = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                            (static_cast<std::uint32_t>(v.data[3]) << 24);
    std::string digits(8, '0');
    for (int i = 0; i < 8; ++i) digits[7 - i] = kHexDigits[(n >> (4 * i)) & 0xF];
    out += name + "=dword:" + digits + "\r\n";
  } else if (v.type == regtype::Binary) {
    AppendHexValue(out, name + "=hex:", v.data);
  } else {
    AppendHexValue(out, name + "=hex(" + TypeNumber(v.type) + "):", v.data);
  }
}

// ---------------------------------------------------------------- reading

struct Failure {
  int line;
  std::string message;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to `maxDigits` hex digits, nothing else.
bool ParseHexNumber(std::string_view s, std::size_t maxDigits, std::uint32_t& value) {
  if (s.empty() || s.size() > maxDigits) return false;
  std::uint32_t n = 0;
  for (char c : s) {
    const int d = HexValue(c);
    if (d < 0) return false;
    n = (n << 4) | static_cast<std::uint32_t>(d);
  }
  value = n;
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Text after a value's data: only blanks or a ';' comment.
bool OnlyCommentLeft(std::string_view rest) {
  rest = TrimBlanks(rest);
  return rest.empty() || rest.front() == ';';
}

// Bytes without a byte-order mark are UTF-8 when they are valid UTF-8 (this
// covers plain ASCII), otherwise the ANSI code page.
std::string DecodeRegText(std::string_view bytes, System& system) {
  const bool hasBom = (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                             (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) ||
                      (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF");
  if (hasBom) return DecodeTextFile(bytes, system);
  // The converter turns every invalid sequence into U+FFFD, so only valid
  // UTF-8 survives the round trip unchanged.
  if (Utf16ToUtf8(Utf8ToUtf16(bytes)) == bytes) return std::string(bytes);
  return system.AnsiToUtf8(bytes);
}

// String data in a REGEDIT4 file is in the ANSI code page; the registry holds
// UTF-16LE, so each NUL-separated run is converted and the NULs kept.
std::vector<std::uint8_t> AnsiStringBytes(const std::vector<std::uint8_t>& data,
                                          System& system) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < data.size()) {
    if (data[i] == 0) {
      out.push_back(0);
      out.push_back(0);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < data.size() && data[end] != 0) ++end;
    const std::string run(reinterpret_cast<const char*>(data.data() + i), end - i);
    const std::vector<std::uint8_t> wide = Utf8ToUtf16LeBytes(system.AnsiToUtf8(run), false);
    out.insert(out.end(), wide.begin(), wide.end());
    i = end;
  }
  return out;
}

class Reader {
 public:
  Reader(std::string_view text, System& system) : text_(text), system_(system) {}

  bool Run(RegFile& file, Failure& failure) {
    if (!ReadHeader(failure)) return false;
    std::string_view line;
    while (NextLine(line)) {
      line = TrimBlanks(line);
      if (line.empty() || line.front() == ';') continue;
      const bool ok = line.front() == '[' ? ReadSection(line, file, failure)
                                          : ReadValue(line, file, failure);
      if (!ok) return false;
    }
    return true;
  }

 private:
  // Physical lines split at LF; a CR before the LF is dropped. A final LF
  // ends the last line rather than starting an empty one.
  bool NextLine(std::string_view& line) {
    if (pos_ > text_.size() || (pos_ == text_.size() && pos_ > 0)) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++lineNumber_;
    return true;
  }

  bool Fail(Failure& failure, std::string message) const {
    failure = {lineNumber_ > 0 ? lineNumber_ : 1, std::move(message)};
    return false;
  }

  bool ReadHeader(Failure& failure) {
    std::string_view line;
    while (NextLine(line)) {
      line = TrimWhitespace(line);
      if (line.empty()) continue;
      if (line == kHeader5) return true;
      if (line == kHeader4) {
        ansiStrings_ = true;
        return true;
      }
      break;
    }
    return Fail(failure, "not a registry file: the first line must be \"" +
                             std::string(kHeader5) + "\" or \"" + std::string(kHeader4) + "\"");
  }

  bool ReadSection(std::string_view line, RegFile& file, Failure& failure) {
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos) return Fail(failure, "key line without a closing ']'");
    std::string_view name = line.substr(1, close - 1);
    RegFileKey key;
    if (!name.empty() && name.front() == '-') {
      key.remove = true;
      name.remove_prefix(1);
    }
    const std::size_t slash = name.find('\\');
    const std::string_view rootName = name.substr(0, slash);
    const std::optional<RegRoot> root = ParseRegRootName(rootName);
    if (!root) return Fail(failure, "unknown root key \"" + std::string(rootName) + "\"");
    key.root = *root;
    if (slash != std::string_view::npos) {
      std::string_view path = name.substr(slash + 1);
      while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
      key.path = path;
    }
    file.keys.push_back(std::move(key));
    return true;
  }

  // A quoted field at s[0] == '"' with \\ and \" escapes, plus \n, \r and \0
  // as Wine's registry editor exports line breaks and NULs; any other backslash
  // stays as written. On success `s` is left after the closing quote.
  static bool ReadQuoted(std::string_view& s, std::string& text) {
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '"') {
        text = std::move(out);
        s.remove_prefix(i + 1);
        return true;
      }
      if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
        out += s[++i];
      } else if (c == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 'r' || s[i + 1] == '0')) {
        const char escaped = s[++i];
        out += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : '\0';
      } else {
        out += c;
      }
    }
    return false;
  }

  bool ReadValue(std::string_view line, RegFile& file, Failure& failure) {
    if (file.keys.empty()) return Fail(failure, "value before any [key] line");
    RegFileKey& key = file.keys.back();
    if (key.remove) return Fail(failure, "value under a key that is being removed");

    RegFileValue value;
    std::string_view rest = line;
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (rest.front() == '"') {
      if (!ReadQuoted(rest, value.name)) return Fail(failure, "value name without closing quote");
    } else {
      return Fail(failure, "expected a key in [brackets], \"name\"= or @=");
    }
    rest = TrimBlanks(rest);
    if (rest.empty() || rest.front() != '=') return Fail(failure, "expected '=' after value name");
    rest = TrimBlanks(rest.substr(1));

    if (!rest.empty() && rest.front() == '-' && OnlyCommentLeft(rest.substr(1))) {
      value.remove = true;
    } else if (!rest.empty() && rest.front() == '"') {
      std::string text;
      if (!ReadQuoted(rest, text)) return Fail(failure, "string without closing quote");
      if (!OnlyCommentLeft(rest)) return Fail(failure, "unexpected text after the string");
      value.value = {regtype::Sz, Utf8ToUtf16LeBytes(text, true)};
    } else if (StartsWithNoCase(rest, "dword:")) {
      std::string_view digits = rest.substr(6);
      const std::size_t comment = digits.find(';');
      digits = TrimBlanks(digits.substr(0, comment));
      std::uint32_t n = 0;
      if (!ParseHexNumber(digits, 8, n))
        return Fail(failure, "dword needs 1 to 8 hex digits");
      value.value = {regtype::Dword,
                     {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                      static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)}};
    } else if (StartsWithNoCase(rest, "hex")) {
      if (!ReadHexValue(rest.substr(3), value.value, failure)) return false;
    } else {
      return Fail(failure, "unrecognised value data (expected \"text\", dword:, hex: or -)");
    }
    key.values.push_back(std::move(value));
    return true;
  }

  // After "hex": either ":" or "(N):", then comma-separated bytes, continued on
  // the next line while a line ends in ",\".
  bool ReadHexValue(std::string_view rest, RegValue& value, Failure& failure) {
    std::uint32_t type = regtype::Binary;
    if (!rest.empty() && rest.front() == '(') {
      const std::size_t close = rest.find(')');
      if (close == std::string_view::npos ||
          !ParseHexNumber(rest.substr(1, close - 1), 8, type))
        return Fail(failure, "hex(N) needs a type of 1 to 8 hex digits");
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') return Fail(failure, "expected ':' after hex");
    rest.remove_prefix(1);

    std::vector<std::uint8_t> data;
    for (;;) {
      rest = TrimBlanks(rest.substr(0, rest.find(';')));
      bool continues = false;
      if (!rest.empty() && rest.back() == '\\') {
        continues = true;
        rest = TrimBlanks(rest.substr(0, rest.size() - 1));
      }
      if (!ReadHexBytes(rest, continues, data, failure)) return false;
      if (!continues) break;
      if (!NextLine(rest)) return Fail(failure, "file ends inside a continued hex value");
    }
    if (ansiStrings_ && (type == regtype::Sz || type == regtype::ExpandSz ||
                         type == regtype::MultiSz))
      data = AnsiStringBytes(data, system_);
    value = {type, std::move(data)};
    return true;
  }

  // One line's share of hex bytes. A trailing comma is accepted; a line that
  // continues must end in one (or hold nothing at all).
  bool ReadHexBytes(std::string_view s, bool continues, std::vector<std::uint8_t>& data,
                    Failure& failure) {
    if (s.empty()) return true;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = s.find(',', start);
      const std::string_view piece =
          TrimBlanks(s.substr(start, comma == std::string_view::npos ? s.npos : comma - start));
      const bool last = comma == std::string_view::npos;
      if (last && piece.empty()) return true;  // after a trailing comma
      std::uint32_t byte = 0;
      if (!ParseHexNumber(piece, 2, byte))
        return Fail(failure, "bad hex byte \"" + std::string(Utf8Prefix(piece, 16)) + "\"");
      data.push_back(static_cast<std::uint8_t>(byte));
      if (last) {
        if (continues) return Fail(failure, "a continued hex line must end with \",\\\"");
        return true;
      }
      start = comma + 1;
    }
  }

  std::string_view text_;
  System& system_;
  std::size_t pos_ = 0;
  int lineNumber_ = 0;
  bool ansiStrings_ = false;
};

}  // namespace

std::string_view RegRootName(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case RegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegRoot::Users: return "HKEY_USERS";
  }
  return {};
}

std::optional<RegRoot> ParseRegRootName(std::string_view name) {
  struct Entry {
    std::string_view full;
    std::string_view shortName;
    RegRoot root;
  };
  static constexpr Entry kRoots[] = {
      {"HKEY_CLASSES_ROOT", "HKCR", RegRoot::ClassesRoot},
      {"HKEY_CURRENT_USER", "HKCU", RegRoot::CurrentUser},
      {"HKEY_LOCAL_MACHINE", "HKLM", RegRoot::LocalMachine},
      {"HKEY_USERS", "HKU", RegRoot::Users},
  };
  for (const Entry& e : kRoots)
    if (EqualsNoCase(name, e.full) || EqualsNoCase(name, e.shortName)) return e.root;
  return std::nullopt;
}

std::string FormatRegFileText(const RegFile& file) {
  std::string out(kHeader5);
  out += "\r\n\r\n";
  for (const RegFileKey& key : file.keys) {
    out += key.remove ? "[-" : "[";
    out += RegRootName(key.root);
    if (!key.path.empty()) out += "\\" + key.path;
    out += "]\r\n";
    if (!key.remove)
      for (const RegFileValue& value : key.values) AppendValue(out, value);
    out += "\r\n";
  }
  return out;
}

std::string EncodeRegFile(const RegFile& file) {
  const std::vector<std::uint8_t> wide = Utf8ToUtf16LeBytes(FormatRegFileText(file), false);
  std::string out = "\xFF\xFE";
  out.append(reinterpret_cast<const char*>(wide.data()), wide.size());
  return out;
}

bool ParseRegFile(std::string_view bytes, System& system, RegFile& out, RegFileError& error) {
  try {
    const std::string text = DecodeRegText(bytes, system);
    RegFile file;
    Failure failure{0, {}};
    if (!Reader(text, system).Run(file, failure)) {
      error = {failure.line, std::move(failure.message)};
      return false;
    }
    out = std::move(file);
    return true;
  } catch (const std::bad_alloc&) {
    error = {0, "out of memory while reading the registry file"};
    return false;
  }
}

}  // namespace korvane
