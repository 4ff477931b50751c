#include "core/update_list.h"

#include <array>
#include <charconv>

#include "core/file_names.h"
#include "core/sha256.h"
#include "core/text.h"
#include "korvane_update_key.h"
#include "platform/system.h"

namespace korvane {
namespace {

bool IsHex64(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string UpperExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : AsciiUpper(name.substr(dot));
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Blanks and line ends are skipped; "=" ends the data.
bool DecodeBase64(std::string_view text, std::string& bytes) {
  bytes.clear();
  unsigned bits = 0;
  int count = 0;
  bool ended = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ended = true;
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0 || ended) return false;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return true;
}

// A DER INTEGER that is positive, minimally encoded and fits 32 bytes, as 32 bytes.
bool TakeInteger(std::string_view& der, std::string& out) {
  if (der.size() < 2 || der[0] != 0x02) return false;
  const std::size_t length = static_cast<unsigned char>(der[1]);
  if (length == 0 || length > 33 || der.size() < 2 + length) return false;
  std::string_view value = der.substr(2, length);
  der.remove_prefix(2 + length);
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(value[i]); };
  if (byte(0) & 0x80) return false;                                   // negative
  if (value.size() > 1 && byte(0) == 0 && !(byte(1) & 0x80)) return false;  // not minimal
  if (byte(0) == 0) value.remove_prefix(1);
  if (value.size() > 32 || value.find_first_not_of('\0') == std::string_view::npos) return false;
  out.assign(32 - value.size(), '\0');
  out.append(value);
  return true;
}

// SubjectPublicKeyInfo of id-ecPublicKey on prime256v1, up to the point.
constexpr std::array<unsigned char, 27> kP256KeyPrefix = {
    0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01, 0x06,
    0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

}  // namespace

std::string_view CheckUpdateLine(std::string_view line, UpdateEntry& entry) {
  const std::size_t first = line.find(',');
  if (first == std::string_view::npos) return "no-comma";
  const std::size_t last = line.rfind(',');
  const std::string_view name = line.substr(0, first);
  // ".." is refused even inside a name: no update file needs it.
  if (!IsBareFileName(name) || name.find("..") != std::string_view::npos) return "name";
  const std::string extension = UpperExtension(name);
  if (extension != ".AVB" && extension != ".DLL" && extension != ".TXT") return "extension";
  // A library beside the program runs with its rights: only the one it loads.
  if (extension == ".DLL" && !EqualsNoCase(name, kUpdateLibrary)) return "library";
  const std::string_view sizeText = TrimWhitespace(line.substr(last + 1));
  std::int64_t size = 0;
  const auto [stop, error] =
      std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
  // A negative size can never match a file, so it is as useless as 0.
  if (sizeText.empty() || stop != sizeText.data() + sizeText.size() ||
      (error != std::errc() && error != std::errc::result_out_of_range) ||
      (error == std::errc() && size <= 0))
    return "size";
  if (error == std::errc::result_out_of_range || size > kMaxUpdateFileBytes) return "too-large";
  std::string digest;
  if (last > first) {
    std::string_view middle = line.substr(first + 1, last - first - 1);
    while (!middle.empty()) {
      const std::size_t comma = middle.find(',');
      const std::string_view field = TrimWhitespace(middle.substr(0, comma));
      if (field.size() >= 7 && EqualsNoCase(field.substr(0, 7), "sha256=")) {
        if (!IsHex64(field.substr(7))) return "digest";
        digest = Lower(field.substr(7));
      }
      if (comma == std::string_view::npos) break;
      middle.remove_prefix(comma + 1);
    }
  }
  // The signature covers the list; only the digest ties a file to it.
  if (digest.empty()) return "no-digest";
  entry = UpdateEntry{std::string(name), size, std::move(digest)};
  return {};
}

UpdateKind UpdateKindOf(std::string_view name) {
  const std::string extension = UpperExtension(name);
  if (extension == ".AVB") return UpdateKind::Data;
  if (extension == ".DLL") return UpdateKind::Library;
  return UpdateKind::Rules;
}

std::vector<std::string> SplitUpdateLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view UpdatePublicKeyPem() { return kUpdatePublicKeyPem; }

bool ParseP256PublicKey(std::string_view pem, std::string& point) {
  constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
  constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";
  const std::size_t begin = pem.find(kBegin);
  if (begin == std::string_view::npos) return false;
  const std::size_t body = begin + kBegin.size();
  const std::size_t end = pem.find(kEnd, body);
  if (end == std::string_view::npos) return false;
  std::string der;
  if (!DecodeBase64(pem.substr(body, end - body), der)) return false;
  if (der.size() != kP256KeyPrefix.size() + 64 ||
      der.compare(0, kP256KeyPrefix.size(),
                  std::string_view(reinterpret_cast<const char*>(kP256KeyPrefix.data()),
                                   kP256KeyPrefix.size())) != 0)
    return false;
  point = der.substr(kP256KeyPrefix.size() - 1);  // from the 0x04
  return true;
}

bool ParseEcdsaSignature(std::string_view der, std::string& rs) {
  // 2 * (2 + 33) bytes of content at most, so the length is always one byte.
  if (der.size() < 2 || der[0] != 0x30) return false;
  const std::size_t length = static_cast<unsigned char>(der[1]);
  if (length > 70 || der.size() != 2 + length) return false;
  der.remove_prefix(2);
  std::string r, s;
  if (!TakeInteger(der, r) || !TakeInteger(der, s) || !der.empty()) return false;
  rs = r + s;
  return true;
}

bool UpdateListSigned(System& system, std::string_view list, std::string_view signature) {
  std::string point, rs;
  if (!ParseP256PublicKey(UpdatePublicKeyPem(), point) || !ParseEcdsaSignature(signature, rs))
    return false;
  Sha256 hash;
  hash.Update(list);
  const std::array<unsigned char, 32> digest = hash.Finish();
  return system.VerifyEcdsaP256(
      point, std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), rs);
}

}  // namespace korvane
