// Small text helpers shared by the core. All text is UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

class System;

// a-z to A-Z only; every other byte unchanged.
std::string AsciiUpper(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);  // ASCII rule
bool IsAscii(std::string_view text);
// Index of the first case-insensitive (ASCII) occurrence, or npos.
std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0);

// Strips blanks and control characters (code <= 32) from both ends.
std::string_view TrimControlAndBlanks(std::string_view text);
// Strips spaces, tabs, CR, LF, VT, FF from both ends.
std::string_view TrimWhitespace(std::string_view text);

// Appends a backslash unless the text already ends in one; "" becomes "\".
std::string WithBackslash(std::string_view text);

// Decodes a text file: UTF-16LE/BE or UTF-8 when it starts with a byte-order
// mark, otherwise the system's ANSI code page. Embedded NULs are kept.
std::string DecodeTextFile(std::string_view bytes, System& system);

// round(numerator / denominator) with ties to even; 0 for a zero denominator.
std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t denominator);

}  // namespace korvane
