// The one place that converts between UTF-8 and UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Invalid sequences become U+FFFD; conversion never fails.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16LE byte helpers for registry data and files.
std::vector<std::uint8_t> Utf8ToUtf16LeBytes(std::string_view text, bool terminate);
// Decodes UTF-16LE bytes up to the first NUL unit (an odd last byte is dropped).
std::string Utf16LeBytesToUtf8(const std::uint8_t* data, std::size_t size);

// Decodes one well-formed UTF-8 sequence at text[i] into `cp` and returns its
// length; 0 when the bytes there are not one (overlong, surrogate, truncated).
std::size_t DecodeUtf8At(std::string_view text, std::size_t i, char32_t& cp);
void AppendUtf8(std::string& out, char32_t cp);

// Number of code points; cuts to at most `count` code points without splitting one.
std::size_t Utf8Length(std::string_view text);
std::string_view Utf8Prefix(std::string_view text, std::size_t count);

}  // namespace korvane
