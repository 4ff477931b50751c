/*
 * Checks the registry file writer and reader against a golden file, random round trips and
 * hand-written inputs. GoldenFile and kGoldenText hold the same content: writing must give that
 * text with CR LF line ends, and reading it in several encodings must give GoldenFile back.
 * Cp1252System supplies the System the reader takes and counts AnsiToUtf8 calls, so tests can show
 * whether ANSI conversion ran. Generator builds seeded random files for the round-trip test, and
 * ExpectWrappedLinesFit checks how long hex data is wrapped. Error cases compare the reported
 * line, message text and untouched output.
 */
#include "core/reg_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "platform/utf.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Only AnsiToUtf8 matters here: Windows-1252, counting its calls.
class Cp1252System final : public System {
 public:
  // Tests read this to show whether ANSI conversion took place, expecting 0 for UTF-8 and UTF-16
  // input.
  int ansiCalls = 0;

  std::string CurrentDirectory() override { return "C:\\"; }
  std::string WindowsDirectory() override { return "C:\\Windows"; }
  std::string SystemDirectory() override { return "C:\\Windows\\system32"; }
  std::string ExpandEnvironment(std::string_view text) override { return std::string(text); }
  std::string UpperLocale(std::string_view text) override { return std::string(text); }
  std::string AnsiToUtf8(std::string_view bytes) override {
    // Bytes 0x80 through 0x9F are looked up in this 32-entry table; every other byte becomes the
    // code point of the same number.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    ++ansiCalls;
    std::u16string wide;
    for (unsigned char c : bytes)
      wide += (c >= 0x80 && c < 0xA0) ? kHigh[c - 0x80] : static_cast<char16_t>(c);
    return Utf16ToUtf8(wide);
  }
  LibraryHandle LoadModule(std::string_view) override { return nullptr; }
  void* ModuleProc(LibraryHandle, const char*) override { return nullptr; }
  void UnloadModule(LibraryHandle) override {}
};

// Inserts a CR before each LF without checking for one already there, so it is only applied to
// LF-only text: "a\nb" becomes "a\r\nb".
std::string Crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The true flag appends a UTF-16 NUL, as the golden text shows: Sz("%TEMP%") is 6 units, 12 bytes,
// written as hex(2) with a final 00,00 for 14 bytes.
Bytes Sz(std::string_view text) { return Utf8ToUtf16LeBytes(text, true); }

// Consecutive byte values from first, wrapping past 0xFF through the cast: Range(0xa0, 23) gives
// a0 through b6.
Bytes Range(std::uint8_t first, std::size_t count) {
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(first + i));
  return out;
}

RegFileValue Val(std::string name, std::uint32_t type, Bytes data) {
  return {std::move(name), false, {type, std::move(data)}};
}

// A removal entry: remove flag true and an empty value, written as name=-.
RegFileValue Removed(std::string name) { return {std::move(name), true, {}}; }

// Each value tests one writer choice: a well-formed Sz is quoted, but data with no terminator, a
// CR LF, the Lone bytes, no bytes, an inner NUL or an odd size falls back to hex(1); four Dword
// bytes read little-endian become dword:00c0ffee, while two bytes become hex(4).
RegFile GoldenFile() {
  RegFile file;
  file.keys.push_back({RegRoot::CurrentUser, "Software\\Korvane\\Golden", false,
                       {
                           Val("", regtype::Sz, Sz("Default value")),
                           Val("Empty", regtype::Sz, {0, 0}),
                           Val("Quote\"Back\\slash", regtype::Sz,
                               Sz("C:\\Program Files\\\"Quoted\"")),
                           Val("Grüße", regtype::Sz, Sz("日本 😀")),
                           Val("Expand", regtype::ExpandSz, Sz("%TEMP%")),
                           Val("Multi", regtype::MultiSz, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}),
                           Val("Count", regtype::Dword, {0xee, 0xff, 0xc0, 0x00}),
                           Val("Big", regtype::Qword, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22,
                                                       0x11}),
                           Val("Bin", regtype::Binary, {0xde, 0xad, 0xbe, 0xef}),
                           Val("Nothing", regtype::None, {}),
                           Val("EmptyBin", regtype::Binary, {}),
                           Val("Odd", 0x12345, {1, 2}),
                           Val("NoNul", regtype::Sz, {'A', 0}),
                           Val("TwoLines", regtype::Sz, Sz("a\r\nb")),
                           Val("Lone", regtype::Sz, {0x00, 0xd8, 0, 0}),
                           Val("EmptySz", regtype::Sz, {}),
                           Val("InnerNul", regtype::Sz, {'a', 0, 0, 0, 'b', 0, 0, 0}),
                           Val("OddSize", regtype::Sz, {'a', 0, 0, 0, 0}),
                           Val("ShortDword", regtype::Dword, {1, 2}),
                           Val("BigEndian", regtype::DwordBigEndian, {0, 0, 0, 1}),
                           Removed("Gone"),
                       }});
  // Blob's 60 bytes wrap as 22, 25 and 13 per line: its first line has 11 columns of prefix,
  // continuations start with two spaces. The 15-byte MultiSz input is Grüße (7 UTF-8 bytes), NUL,
  // 日本 (6 bytes), NUL; the true flag adds the last NUL.
  file.keys.push_back({RegRoot::LocalMachine, "SOFTWARE\\Korvane\\日本\\Grüße 😀", false,
                       {
                           Val("Blob", regtype::Binary, Range(0x00, 60)),
                           Val("a😀b", regtype::Binary, Range(0xa0, 23)),
                           Val("日本", regtype::MultiSz,
                               Utf8ToUtf16LeBytes(std::string("Grüße\0日本\0", 15), true)),
                       }});
  // Key removal, written as a section with a leading minus.
  file.keys.push_back({RegRoot::ClassesRoot, "Korvane.Removed", true, {}});
  // Removing the default value, written as @=-.
  file.keys.push_back({RegRoot::Users, ".DEFAULT\\Korvane", false, {Removed("")}});
  // A root with an empty path, written as the bare root name in brackets.
  file.keys.push_back({RegRoot::LocalMachine, "", false, {}});
  return file;
}

// Hex lines break after the comma that reaches column 77, counted in UTF-16
// units: "a😀b" (11 columns of prefix) gets 22 bytes and leaves its last alone.
constexpr std::string_view kGoldenText =
    R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Korvane\Golden]
@="Default value"
"Empty"=""
"Quote\"Back\\slash"="C:\\Program Files\\\"Quoted\""
"Grüße"="日本 😀"
"Expand"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00
"Multi"=hex(7):61,00,00,00,62,00,00,00,00,00
"Count"=dword:00c0ffee
"Big"=hex(b):88,77,66,55,44,33,22,11
"Bin"=hex:de,ad,be,ef
"Nothing"=hex(0):
"EmptyBin"=hex:
"Odd"=hex(12345):01,02
"NoNul"=hex(1):41,00
"TwoLines"=hex(1):61,00,0d,00,0a,00,62,00,00,00
"Lone"=hex(1):00,d8,00,00
"EmptySz"=hex(1):
"InnerNul"=hex(1):61,00,00,00,62,00,00,00
"OddSize"=hex(1):61,00,00,00,00
"ShortDword"=hex(4):01,02
"BigEndian"=hex(5):00,00,00,01
"Gone"=-

[HKEY_LOCAL_MACHINE\SOFTWARE\Korvane\日本\Grüße 😀]
"Blob"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\
  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\
  2f,30,31,32,33,34,35,36,37,38,39,3a,3b
"a😀b"=hex:a0,a1,a2,a3,a4,a5,a6,a7,a8,a9,aa,ab,ac,ad,ae,af,b0,b1,b2,b3,b4,b5,\
  b6
"日本"=hex(7):47,00,72,00,fc,00,df,00,65,00,00,00,e5,65,2c,67,00,00,00,00

[-HKEY_CLASSES_ROOT\Korvane.Removed]

[HKEY_USERS\.DEFAULT\Korvane]
@=-

[HKEY_LOCAL_MACHINE]

)";

// Parses or fails the test with the reader's message.
RegFile MustParse(std::string_view bytes, System& system) {
  RegFile out;
  RegFileError error;
  // EXPECT rather than ASSERT, so a failure is reported and the empty RegFile comes back for the
  // caller's comparison to fail on.
  EXPECT_TRUE(ParseRegFile(bytes, system, out, error))
      << "line " << error.line << ": " << error.message;
  return out;
}

// ---------------------------------------------------------------- roots

TEST(RegFileRoots, NamesAndShortFormsInAnyCase) {
  EXPECT_EQ(RegRootName(RegRoot::ClassesRoot), "HKEY_CLASSES_ROOT");
  EXPECT_EQ(RegRootName(RegRoot::CurrentUser), "HKEY_CURRENT_USER");
  EXPECT_EQ(RegRootName(RegRoot::LocalMachine), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(RegRootName(RegRoot::Users), "HKEY_USERS");
  for (RegRoot root : {RegRoot::ClassesRoot, RegRoot::CurrentUser, RegRoot::LocalMachine,
                       RegRoot::Users})
    EXPECT_EQ(ParseRegRootName(RegRootName(root)), root);

  // Long and short names are matched without regard to case.
  EXPECT_EQ(ParseRegRootName("hkey_local_machine"), RegRoot::LocalMachine);
  EXPECT_EQ(ParseRegRootName("HKLM"), RegRoot::LocalMachine);
  EXPECT_EQ(ParseRegRootName("hkcu"), RegRoot::CurrentUser);
  EXPECT_EQ(ParseRegRootName("HkCr"), RegRoot::ClassesRoot);
  EXPECT_EQ(ParseRegRootName("hku"), RegRoot::Users);
  // No trimming, prefix matching or trailing separator: another root name, a leading space, an
  // extra letter or a truncated long name are all rejected.
  for (std::string_view bad : {"", "HKEY_CURRENT_CONFIG", "HKCC", "HKLM\\", " HKLM", "HKLMX",
                               "HKEY_USER"})
    EXPECT_FALSE(ParseRegRootName(bad).has_value()) << bad;
}

// ---------------------------------------------------------------- writing

TEST(RegFileWrite, TextMatchesGolden) {
  // The writer ends lines with CR LF; the golden literal uses LF, so Crlf converts it for the
  // comparison.
  EXPECT_EQ(FormatRegFileText(GoldenFile()), Crlf(kGoldenText));
}

TEST(RegFileWrite, EncodingIsUtf16LeWithByteOrderMark) {
  const std::string encoded = EncodeRegFile(GoldenFile());
  ASSERT_GE(encoded.size(), 2u);
  EXPECT_EQ(encoded.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(encoded.size() % 2, 0u);
  std::u16string wide;
  // Rebuilds each UTF-16 unit from a low and a high byte, starting after the mark, and decodes the
  // result to match the CR LF golden text.
  for (std::size_t i = 2; i + 1 < encoded.size(); i += 2)
    wide += static_cast<char16_t>(static_cast<unsigned char>(encoded[i]) |
                                  (static_cast<unsigned char>(encoded[i + 1]) << 8));
  EXPECT_EQ(Utf16ToUtf8(wide), Crlf(kGoldenText));
}

// ---------------------------------------------------------------- round trips

TEST(RegFileRoundTrip, GoldenFileReadsBackInEveryEncoding) {
  Cp1252System system;
  const RegFile golden = GoldenFile();
  // The same content must come back from the UTF-16LE encoding, CR LF text, CR LF text after a
  // UTF-8 byte-order mark, and LF-only text, none of them needing ANSI conversion.
  EXPECT_EQ(MustParse(EncodeRegFile(golden), system), golden);
  EXPECT_EQ(MustParse(Crlf(kGoldenText), system), golden);
  EXPECT_EQ(MustParse("\xEF\xBB\xBF" + Crlf(kGoldenText), system), golden);
  EXPECT_EQ(MustParse(kGoldenText, system), golden);
  EXPECT_EQ(system.ansiCalls, 0);
}

// Deterministic across compilers: only the engine's raw output is used.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  // n must be positive, since 0 would divide by zero; Below(4) yields 0 to 3.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }

  // Pieces that stress quoting, brackets, comments and multi-unit characters.
  std::string Text(std::size_t maxSize, bool allowBackslash, bool allowLineBreaks) {
    static constexpr std::string_view kPieces[] = {
        "a", "Z", "0", " ", "\"", "=", "@", ";", "[", "]", ",", "-", "ü", "日", "😀", "\t",
        "(", ")", "\\", "\\\\", "\\n", "\r", "\n"};
    // Dropping two entries removes "\r" and "\n", which works only while they stay last in
    // kPieces.
    const std::size_t usable = std::size(kPieces) - (allowLineBreaks ? 0 : 2);
    std::string out;
    // The loop stops once the size reaches count, so a multi-byte piece can overshoot maxSize:
    // count 1 with "😀" gives 4 bytes.
    const std::size_t count = Below(static_cast<std::uint32_t>(maxSize + 1));
    while (out.size() < count) {
      const std::string_view piece = kPieces[Below(static_cast<std::uint32_t>(usable))];
      // Rejected pieces are simply redrawn; pieces without a backslash exist, so the loop still
      // ends.
      if (!allowBackslash && piece.find('\\') != std::string_view::npos) continue;
      out += piece;
    }
    return out;
  }

  Bytes RandomBytes(std::size_t maxSize) {
    Bytes out(Below(static_cast<std::uint32_t>(maxSize + 1)));
    for (auto& b : out) b = static_cast<std::uint8_t>(Below(256));
    return out;
  }

  RegValue Value() {
    static constexpr std::uint32_t kTypes[] = {regtype::None,  regtype::Sz,
                                               regtype::ExpandSz, regtype::Binary,
                                               regtype::Dword, regtype::DwordBigEndian,
                                               regtype::MultiSz, regtype::Qword};
    RegValue v;
    // One type in ten is any 32-bit number, exercising hex(N) with arbitrary N.
    v.type = Below(10) == 0 ? static_cast<std::uint32_t>(rng_()) : kTypes[Below(8)];
    if (v.type == regtype::Sz && Below(3) != 0) {
      // Two Sz values in three get terminated text so the quoted form gets written; the rest get
      // random bytes.
      v.data = Utf8ToUtf16LeBytes(Text(12, true, true), true);
    } else if (v.type == regtype::Dword && Below(4) != 0) {
      // RandomBytes(0) is always empty, so three Dwords in four get exactly four bytes, the dword:
      // form.
      v.data = RandomBytes(0);
      for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<std::uint8_t>(Below(256)));
    } else {
      // One remaining value in four may reach 300 bytes, enough for several wrapped hex lines.
      v.data = RandomBytes(Below(4) == 0 ? 300 : 12);
    }
    return v;
  }

  RegFile File() {
    static constexpr RegRoot kRoots[] = {RegRoot::ClassesRoot, RegRoot::CurrentUser,
                                         RegRoot::LocalMachine, RegRoot::Users};
    RegFile file;
    // 0 to 4 keys; a depth of 0 leaves the path empty, a bare root.
    for (std::uint32_t k = Below(5); k > 0; --k) {
      RegFileKey key;
      key.root = kRoots[Below(4)];
      for (std::uint32_t depth = Below(4); depth > 0; --depth) {
        // Path parts exclude backslashes, which separate parts, and line breaks; an empty part
        // becomes "k".
        std::string part = Text(6, false, false);
        if (part.empty()) part = "k";
        key.path += (key.path.empty() ? "" : "\\") + part;
      }
      // Removed keys get no values, since the reader rejects values under a removed section.
      key.remove = Below(6) == 0;
      if (!key.remove) {
        for (std::uint32_t n = Below(6); n > 0; --n) {
          RegFileValue value;
          // Names may hold quotes and backslashes but no line breaks.
          value.name = Text(8, true, false);
          value.remove = Below(8) == 0;
          if (!value.remove) value.value = Value();
          key.values.push_back(std::move(value));
        }
      }
      file.keys.push_back(std::move(key));
    }
    return file;
  }

 private:
  std::mt19937 rng_;
};

// A hex line that continues ends in ",\" between columns 78 and 80.
void ExpectWrappedLinesFit(const std::string& text) {
  // Walks CR LF-terminated lines counting columns in UTF-16 units; continued says whether the
  // previous line ended in ",\".
  std::size_t start = 0;
  bool continued = false;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    const std::string line = text.substr(start, end - start);
    const std::size_t columns = Utf8ToUtf16(line).size();
    const bool continues = line.size() >= 2 && line.substr(line.size() - 2) == ",\\";
    if (continues) {
      // The break follows the first comma at column 77 or later, which lands at 77, 78 or 79, so
      // with the backslash the line has 78 to 80 columns.
      EXPECT_GE(columns, 78u) << line;
      EXPECT_LE(columns, 80u) << line;
    }
    if (continued) {
      // A continuation line starts with two spaces and also fits in 80 columns.
      EXPECT_EQ(line.substr(0, 2), "  ");
      EXPECT_LE(columns, 80u) << line;
    }
    continued = continues;
    start = end + 2;
  }
}

TEST(RegFileRoundTrip, RandomFilesSurviveWriteAndRead) {
  Cp1252System system;
  Generator gen(20240611);
  for (int i = 0; i < 1500; ++i) {
    const RegFile file = gen.File();
    RegFile back;
    RegFileError error;
    ASSERT_TRUE(ParseRegFile(EncodeRegFile(file), system, back, error))
        << "iteration " << i << ", line " << error.line << ": " << error.message << "\n"
        << FormatRegFileText(file);
    ASSERT_EQ(back, file) << "iteration " << i << "\n" << FormatRegFileText(file);
    ExpectWrappedLinesFit(FormatRegFileText(file));
    // EXPECT failures inside ExpectWrappedLinesFit do not stop the loop; this stops at the first
    // bad iteration and names it.
    if (HasFailure()) FAIL() << "iteration " << i;
  }
  EXPECT_EQ(system.ansiCalls, 0);
}

// ---------------------------------------------------------------- reading

TEST(RegFileRead, LineEndsBlankLinesAndComments) {
  Cp1252System system;
  // Blank and whitespace-only lines may precede the header, sections and comments may be indented,
  // spaces may surround '=', and a comment may follow a value.
  const std::string text =
      "\n  \nWindows Registry Editor Version 5.00\n"
      "; a comment\n"
      "\n"
      "  [HKEY_CURRENT_USER\\Software\\A]  \n"
      "   ; indented comment\n"
      "\"One\"=dword:1\n"
      "\t@ = \"x\"  ; trailing comment\n"
      "\n\n";
  const RegFile lf = MustParse(text, system);
  ASSERT_EQ(lf.keys.size(), 1u);
  EXPECT_EQ(lf.keys[0].path, "Software\\A");
  ASSERT_EQ(lf.keys[0].values.size(), 2u);
  // dword:1 is accepted with a single digit and stored as four little-endian bytes.
  EXPECT_EQ(lf.keys[0].values[0], Val("One", regtype::Dword, {1, 0, 0, 0}));
  EXPECT_EQ(lf.keys[0].values[1], Val("", regtype::Sz, Sz("x")));
  EXPECT_EQ(MustParse(Crlf(text), system), lf);
}

TEST(RegFileRead, SectionForms) {
  Cp1252System system;
  // Covers a trailing backslash that is dropped, a root alone, a removal with '-', a ']' inside
  // the path kept because the section closes at the line's last ']', and a root plus separator
  // giving an empty path.
  const RegFile file = MustParse(
      "Windows Registry Editor Version 5.00\r\n"
      "[hklm\\Software\\A\\]\r\n"
      "[HKCU]\r\n"
      "[-hkcr\\Old]\r\n"
      "[HkU\\S-1-5-18\\B]c]\r\n"
      "[HKEY_LOCAL_MACHINE\\]\r\n",
      system);
  ASSERT_EQ(file.keys.size(), 5u);
  EXPECT_EQ(file.keys[0], (RegFileKey{RegRoot::LocalMachine, "Software\\A", false, {}}));
  EXPECT_EQ(file.keys[1], (RegFileKey{RegRoot::CurrentUser, "", false, {}}));
  EXPECT_EQ(file.keys[2], (RegFileKey{RegRoot::ClassesRoot, "Old", true, {}}));
  EXPECT_EQ(file.keys[3], (RegFileKey{RegRoot::Users, "S-1-5-18\\B]c", false, {}}));
  EXPECT_EQ(file.keys[4], (RegFileKey{RegRoot::LocalMachine, "", false, {}}));
}

TEST(RegFileRead, ValueForms) {
  Cp1252System system;
  // Esc decodes to 13 bytes: a, backslash, b, quote, c, LF, d, CR, NUL, e, backslash, q, quote.
  const RegFile file = MustParse(
      "Windows Registry Editor Version 5.00\r\n"
      "[HKCU\\A]\r\n"
      "\"Esc\"=\"a\\\\b\\\"c\\nd\\r\\0e\\q\\\"\"\r\n"  // "a\\b\"c\nd\r\0e\q\""
      "\"Name \\\"q\\\" \\\\\"=\"\"\r\n"
      "\"Max\"=DWORD:FFFFFFFF\r\n"
      "\"Padded\"=hex(00000002):41,00,00,00\r\n"
      "\"Upper\"=HEX:AB, cd ,E\r\n"
      "\"Gone\"=-\r\n",
      system);
  ASSERT_EQ(file.keys.size(), 1u);
  // Padded's type has eight digits with leading zeros and still reads as ExpandSz; Upper shows
  // uppercase hex, spaces around bytes and a one-digit byte E read as 0x0e.
  const std::vector<RegFileValue> expected = {
      // \n, \r and \0 as Wine's registry editor writes them; \q stays as written.
      Val("Esc", regtype::Sz, Sz(std::string_view("a\\b\"c\nd\r\0e\\q\"", 13))),
      Val("Name \"q\" \\", regtype::Sz, {0, 0}),
      Val("Max", regtype::Dword, {0xff, 0xff, 0xff, 0xff}),
      Val("Padded", regtype::ExpandSz, {'A', 0, 0, 0}),
      Val("Upper", regtype::Binary, {0xab, 0xcd, 0x0e}),
      Removed("Gone"),
  };
  EXPECT_EQ(file.keys[0].values, expected);
}

TEST(RegFileRead, ContinuationLines) {
  Cp1252System system;
  // A continuation may follow a comma or the colon itself, the next line may start with tabs or
  // spaces, spaces may surround commas and the backslash, a trailing comma is accepted, and a
  // comment may end the data.
  const RegFile file = MustParse(
      "Windows Registry Editor Version 5.00\n"
      "[HKCU\\A]\n"
      "\"Two\"=hex(7):61,00,\\\n"
      "\t  62,00,\\\n"
      "00,00\n"
      "\"FromColon\"=hex:\\\n"
      "  01,02,\n"
      "\"Spaced\"=hex:01 , 02 ,  \\  \n"
      "  03 ; done\n"
      "\"After\"=dword:00000007\n",
      system);
  ASSERT_EQ(file.keys.size(), 1u);
  const std::vector<RegFileValue> expected = {
      Val("Two", regtype::MultiSz, {'a', 0, 'b', 0, 0, 0}),
      Val("FromColon", regtype::Binary, {1, 2}),
      Val("Spaced", regtype::Binary, {1, 2, 3}),
      Val("After", regtype::Dword, {7, 0, 0, 0}),
  };
  EXPECT_EQ(file.keys[0].values, expected);
}

TEST(RegFileRead, Utf8WithByteOrderMark) {
  Cp1252System system;
  // With a UTF-8 byte-order mark, non-ASCII names, paths and data are read without ANSI
  // conversion.
  const RegFile file = MustParse(
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "[HKCU\\Grüße\\日本]\r\n\"😀\"=\"Grüße\"\r\n",
      system);
  ASSERT_EQ(file.keys.size(), 1u);
  EXPECT_EQ(file.keys[0].path, "Grüße\\日本");
  EXPECT_EQ(file.keys[0].values,
            std::vector<RegFileValue>{Val("😀", regtype::Sz, Sz("Grüße"))});
  EXPECT_EQ(system.ansiCalls, 0);
}

// Without a byte-order mark, valid UTF-8 is read as UTF-8, anything else as ANSI.
TEST(RegFileRead, BomLessTextIsUtf8WhenValidElseAnsi) {
  Cp1252System utf8System;
  const RegFile utf8 = MustParse(
      "Windows Registry Editor Version 5.00\r\n[HKCU\\Grüße]\r\n@=\"ü\"\r\n", utf8System);
  ASSERT_EQ(utf8.keys.size(), 1u);
  EXPECT_EQ(utf8.keys[0].path, "Grüße");
  EXPECT_EQ(utf8System.ansiCalls, 0);

  Cp1252System ansiSystem;
  // \xFC\xDF is not valid UTF-8, so this file goes through AnsiToUtf8 and the path reads as Grüße.
  const RegFile ansi = MustParse(
      "Windows Registry Editor Version 5.00\r\n[HKCU\\Gr\xFC\xDF" "e]\r\n@=\"\x80\"\r\n",
      ansiSystem);
  ASSERT_EQ(ansi.keys.size(), 1u);
  EXPECT_EQ(ansi.keys[0].path, "Grüße");
  EXPECT_EQ(ansi.keys[0].values, std::vector<RegFileValue>{Val("", regtype::Sz, Sz("€"))});
}

// REGEDIT4 string data (quoted and hex(1), hex(2), hex(7)) is ANSI and is
// stored as the UTF-16LE the registry holds; other hex data is kept as is.
TEST(RegFileRead, Regedit4StringsAreConvertedFromAnsi) {
  Cp1252System system;
  // Quoted, hex(1), hex(2) and hex(7) data become one UTF-16 unit per ANSI byte, NULs included,
  // with nothing added to hex data: hex(7)'s 5 bytes give 10, hex(1):e4 gives 2.
  const RegFile file = MustParse(
      "REGEDIT4\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\K\xE4se]\r\n"
      "\"Pr\xE4\"=\"\x80 5\"\r\n"
      "\"Exp\"=hex(2):25,e4,25,00\r\n"
      "\"Multi\"=hex(7):61,00,80,00,00\r\n"
      "\"Sz\"=hex(1):e4\r\n"
      "\"Bin\"=hex:e4,00\r\n"
      "\"Num\"=dword:00000010\r\n",
      system);
  EXPECT_GT(system.ansiCalls, 0);
  ASSERT_EQ(file.keys.size(), 1u);
  EXPECT_EQ(file.keys[0].path, "Software\\Käse");
  const std::vector<RegFileValue> expected = {
      Val("Prä", regtype::Sz, Sz("€ 5")),
      Val("Exp", regtype::ExpandSz, {'%', 0, 0xe4, 0, '%', 0, 0, 0}),
      Val("Multi", regtype::MultiSz, {'a', 0, 0, 0, 0xac, 0x20, 0, 0, 0, 0}),
      Val("Sz", regtype::Sz, {0xe4, 0}),
      Val("Bin", regtype::Binary, {0xe4, 0}),
      Val("Num", regtype::Dword, {0x10, 0, 0, 0}),
  };
  EXPECT_EQ(file.keys[0].values, expected);
}

TEST(RegFileRead, ErrorsNameTheLineAndLeaveOutputUntouched) {
  // Each case gives the input, the expected 1-based error line and text the message must contain.
  struct Case {
    std::string text;
    int line;
    std::string_view inMessage;
  };
  const std::string h = "Windows Registry Editor Version 5.00\r\n";
  // Lines count from 1 including blank ones, and the header must be the first non-blank line, so a
  // leading comment fails; dword and hex(N) reject more than eight digits even for a small value,
  // and errors in continued hex name the line holding the bad byte.
  const Case cases[] = {
      {"", 1, "first line"},
      {"\r\n\r\nWindows Registry Editor Version 4.00\r\n", 3, "first line"},
      {"; comment\r\n" + h, 1, "first line"},
      {h + "\"A\"=dword:1\r\n", 2, "before any"},
      {h + "[HKEY_CURRENT_CONFIG\\X]\r\n", 2, "HKEY_CURRENT_CONFIG"},
      {h + "[]\r\n", 2, "unknown root"},
      {h + "[HKLM\\X\r\n", 2, "']'"},
      {h + "[HKLM]\r\nA=1\r\n", 3, "expected"},
      {h + "[HKLM]\r\n\"A\r\n", 3, "closing quote"},
      {h + "[HKLM]\r\n\"A\"\"x\"\r\n", 3, "'='"},
      {h + "[HKLM]\r\n\"A\"=\"x\r\n", 3, "closing quote"},
      {h + "[HKLM]\r\n\"A\"=\"x\" y\r\n", 3, "after the string"},
      {h + "[HKLM]\r\n\r\n\"A\"=dword:\r\n", 4, "dword"},
      {h + "[HKLM]\r\n\"A\"=dword:123456789\r\n", 3, "dword"},
      {h + "[HKLM]\r\n\"A\"=dword:12x\r\n", 3, "dword"},
      {h + "[HKLM]\r\n\"A\"=hex:0g\r\n", 3, "bad hex"},
      {h + "[HKLM]\r\n\"A\"=hex:001\r\n", 3, "bad hex"},
      {h + "[HKLM]\r\n\"A\"=hex:00,,01\r\n", 3, "bad hex"},
      {h + "[HKLM]\r\n\"A\"=hex:00,\\\r\n  01,\\\r\n  zz\r\n", 5, "bad hex"},
      {h + "[HKLM]\r\n\"A\"=hex:00,01\\\r\n  02\r\n", 3, ",\\"},
      {h + "[HKLM]\r\n\"A\"=hex:00,\\\r\n", 3, "ends inside"},
      {h + "[HKLM]\r\n\"A\"=hex(123456789):00\r\n", 3, "hex(N)"},
      {h + "[HKLM]\r\n\"A\"=hex(00000000000000000002):00\r\n", 3, "hex(N)"},
      {h + "[HKLM]\r\n\"A\"=hex():00\r\n", 3, "hex(N)"},
      {h + "[HKLM]\r\n\"A\"=hex(2:00\r\n", 3, "hex(N)"},
      {h + "[HKLM]\r\n\"A\"=hex(2)00\r\n", 3, "':'"},
      {h + "[HKLM]\r\n\"A\"=str:x\r\n", 3, "unrecognised"},
      {h + "[HKLM]\r\n\"A\"=-1\r\n", 3, "unrecognised"},
      {h + "[-HKLM\\Old]\r\n\"A\"=dword:1\r\n", 3, "removed"},
  };
  Cp1252System system;
  for (const Case& c : cases) {
    RegFile out;
    // A prefilled key makes any change to the output on failure visible.
    out.keys.push_back({RegRoot::Users, "sentinel", true, {}});
    const RegFile before = out;
    RegFileError error;
    EXPECT_FALSE(ParseRegFile(c.text, system, out, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_NE(error.message.find(c.inMessage), std::string::npos)
        << c.text << "\nmessage: " << error.message;
    EXPECT_EQ(out, before) << c.text;
  }
}

}  // namespace
}  // namespace korvane
