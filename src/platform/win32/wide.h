// UTF-8 <-> UTF-16 at the W API boundary (through platform/utf.h), and the one
// ANSI code page decoder. Nothing else in the adapters converts text.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

static_assert(sizeof(wchar_t) == 2, "the W APIs take UTF-16");

// Invalid sequences become U+FFFD; embedded NULs are kept.
std::wstring ToWide(std::string_view text);
std::string FromWide(std::wstring_view text);

// For arguments that a W API reads as a NUL-terminated string: false when the
// text holds a NUL, because the API would silently act on a shorter name.
bool ToWideArg(std::string_view text, std::wstring& out);

// Text in the system's ANSI code page (CP_ACP) to UTF-8.
std::string FromAnsi(std::string_view bytes);

}  // namespace korvane
