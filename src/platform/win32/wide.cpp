#include "platform/win32/wide.h"

#include <windows.h>

#include <climits>

#include "platform/utf.h"

namespace korvane {

std::wstring ToWide(std::string_view text) {
  const std::u16string units = Utf8ToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

std::string FromWide(std::wstring_view text) {
  return Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

bool ToWideArg(std::string_view text, std::wstring& out) {
  if (text.find('\0') != std::string_view::npos) return false;
  out = ToWide(text);
  return true;
}

std::string FromAnsi(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int inLength = static_cast<int>(bytes.size());
  const int units = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), inLength, nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  if (::MultiByteToWideChar(CP_ACP, 0, bytes.data(), inLength, wide.data(), units) != units) {
    return {};
  }
  return FromWide(wide);
}

}  // namespace korvane
