// Malformed input for the registry file reader: it must fail cleanly (output
// untouched, a line and a message), and whatever it accepts must survive a
// write and a second read unchanged. The sanitizer build is the real check.
#include "core/reg_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/memory_system.h"
#include "platform/utf.h"

namespace korvane {
namespace {

// Non-empty starting content that a failed read must leave exactly as it was.
RegFile Sentinel() {
  RegFile file;
  file.keys.push_back({RegRoot::Users, "sentinel", false,
                       {{"untouched", false, {regtype::Dword, {1, 2, 3, 4}}}}});
  return file;
}

// Covers a Sz with quotes and backslashes, a binary long enough to wrap, a dword, an ExpandSz, a
// three-byte Sz, a raw type number, a removed value, a removed key and a bare root with an empty
// path.
RegFile Sample() {
  std::vector<std::uint8_t> blob;
  // Products pass 255 from i = 37 on and wrap through the cast: 37 * 7 = 259 gives 3.
  for (int i = 0; i < 90; ++i) blob.push_back(static_cast<std::uint8_t>(i * 7));
  RegFile file;
  file.keys.push_back(
      {RegRoot::CurrentUser, "Software\\Korvane\\Grüße 😀", false,
       {
           {"", false, {regtype::Sz, Utf8ToUtf16LeBytes("C:\\Tools\\\"x\"", true)}},
           {"Blob", false, {regtype::Binary, blob}},
           {"Count", false, {regtype::Dword, {0x2a, 0, 0, 0}}},
           {"Path", false, {regtype::ExpandSz, Utf8ToUtf16LeBytes("%TEMP%\\日本", true)}},
           {"Raw", false, {regtype::Sz, {0x00, 0xd8, 0x41}}},
           {"Type", false, {0x12345, {9, 8, 7}}},
           {"Gone", true, {}},
       }});
  file.keys.push_back({RegRoot::ClassesRoot, "Korvane.Old", true, {}});
  file.keys.push_back({RegRoot::LocalMachine, "", false, {}});
  return file;
}

::testing::AssertionResult SurvivesReading(std::string_view bytes, System& system) {
  // On failure the output must still equal the sentinel and the error must carry a line of at
  // least 1 and a message; on success the file is encoded, read again and must compare equal.
  const RegFile sentinel = Sentinel();
  RegFile out = sentinel;
  RegFileError error;
  if (!ParseRegFile(bytes, system, out, error)) {
    if (!(out == sentinel)) return ::testing::AssertionFailure() << "output changed on failure";
    if (error.line < 1) return ::testing::AssertionFailure() << "no line: " << error.message;
    if (error.message.empty()) return ::testing::AssertionFailure() << "no message";
    return ::testing::AssertionSuccess();
  }
  RegFile again;
  // The reader must accept the writer's encoding of anything it accepted; the text form is printed
  // to locate the problem.
  if (!ParseRegFile(EncodeRegFile(out), system, again, error))
    return ::testing::AssertionFailure()
           << "own output rejected at line " << error.line << ": " << error.message << "\n"
           << FormatRegFileText(out);
  if (!(again == out))
    return ::testing::AssertionFailure() << "changed by a round trip:\n" << FormatRegFileText(out);
  return ::testing::AssertionSuccess();
}

// Printable ASCII passes through except the backslash, which is hex-escaped like every other byte
// so the printed input is unambiguous: a backslash becomes \x5c, a CR becomes \x0d.
std::string Quote(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// The characters the grammar cares about, and some it does not.
constexpr std::string_view kSyntax = "[]\"\\@=-,:;()\r\n \thexdword0123456789abcdefHKLMCU\xFF\xC3";

TEST(RegFileFuzz, RandomBytesAfterAHeader) {
  MemorySystem system;  // Windows-1252 as the ANSI code page
  // A fixed seed makes any failing iteration reproducible from its index.
  std::mt19937 rng(7);
  // Starting points: nothing, the plain version line, a REGEDIT4 header with a section, the
  // version line after a UTF-8 byte-order mark, and a UTF-16LE byte-order mark followed by three
  // units.
  const std::string headers[] = {
      "",
      "Windows Registry Editor Version 5.00\r\n",
      "REGEDIT4\n[HKLM\\A]\n",
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n[HKCU\\B]\r\n",
      std::string("\xFF\xFEW\0i\0n\0", 8),
  };
  for (int i = 0; i < 3000; ++i) {
    std::string bytes = headers[rng() % std::size(headers)];
    const std::size_t size = rng() % 200;
    // Half the bytes are drawn from the grammar's characters so more of the input looks like
    // syntax; the rest are arbitrary.
    for (std::size_t k = 0; k < size; ++k)
      bytes += rng() % 2 ? kSyntax[rng() % kSyntax.size()] : static_cast<char>(rng() % 256);
    ASSERT_TRUE(SurvivesReading(bytes, system)) << "iteration " << i << ": " << Quote(bytes);
  }
}

TEST(RegFileFuzz, EveryTruncationOfAValidFile) {
  MemorySystem system;  // Windows-1252 as the ANSI code page
  const RegFile sample = Sample();
  // Both the encoded bytes and the plain text form are cut.
  for (const std::string& full : {EncodeRegFile(sample), FormatRegFileText(sample)}) {
    RegFile whole;
    RegFileError error;
    ASSERT_TRUE(ParseRegFile(full, system, whole, error)) << error.message;
    ASSERT_EQ(whole, sample);
    // Every proper prefix, the empty one included; the full file was checked just above.
    for (std::size_t size = 0; size < full.size(); ++size)
      ASSERT_TRUE(SurvivesReading(std::string_view(full).substr(0, size), system))
          << "size " << size;
  }
}

TEST(RegFileFuzz, SingleByteMutationsOfAValidFile) {
  MemorySystem system;  // Windows-1252 as the ANSI code page
  std::mt19937 rng(11);
  const RegFile sample = Sample();
  const std::string originals[] = {EncodeRegFile(sample), FormatRegFileText(sample)};
  for (int i = 0; i < 4000; ++i) {
    std::string bytes = originals[i % 2];
    // One position per iteration, with the two originals taken in turn.
    const std::size_t at = rng() % bytes.size();
    // Replace with any byte, flip one bit, replace with a grammar character, or delete the byte.
    switch (rng() % 4) {
      case 0: bytes[at] = static_cast<char>(rng() % 256); break;
      case 1: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8))); break;
      case 2: bytes[at] = kSyntax[rng() % kSyntax.size()]; break;
      default: bytes.erase(at, 1); break;
    }
    ASSERT_TRUE(SurvivesReading(bytes, system)) << "iteration " << i << ": " << Quote(bytes);
  }
}

}  // namespace
}  // namespace korvane
