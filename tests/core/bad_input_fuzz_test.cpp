// Random and damaged input for the text readers: never a crash, always a
// well-formed answer. The sanitizers do the real checking natively.
#include <gtest/gtest.h>

#include <random>

#include "core/context.h"
#include "core/language.h"
#include "core/paths.h"
#include "platform/utf.h"
#include "support/test_platform.h"

namespace korvane {
namespace {

std::string RandomBytes(std::mt19937& rng, std::size_t maxLength, std::string_view alphabet) {
  std::string out(rng() % (maxLength + 1), '\0');
  for (char& c : out)
    c = alphabet.empty() ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
  return out;
}

bool IsValidUtf8(std::string_view text) { return Utf16ToUtf8(Utf8ToUtf16(text)) == text; }

TEST(BadInput, IniLookupOnRandomAndTruncatedText) {
  std::mt19937 rng(20261207);
  const std::string valid =
      "[Buttons]\r\nNext=Weiter\r\nBack=\"Zurück\"\r\n[Messages]\r\nInformation=Info\r\n";
  for (int i = 0; i < 3000; ++i) {
    std::string text = (i % 3 == 0) ? RandomBytes(rng, 200, "")
                       : (i % 3 == 1) ? RandomBytes(rng, 200, "[]=;\"' \r\n\tab")
                                      : valid.substr(0, rng() % (valid.size() + 1));
    if (i % 5 == 0 && !text.empty()) text[rng() % text.size()] = static_cast<char>(rng());
    const auto found = IniLookup(text, "Buttons", "Next");
    if (found) {
      EXPECT_LE(Utf8Length(*found), 2047u);
    }
  }
  // The truncations that still hold the whole line find it.
  EXPECT_EQ(IniLookup(valid.substr(0, 24), "Buttons", "Next"), "Weiter");
}

TEST(BadInput, LanguageFileOfRandomBytes) {
  auto platform = test::MakeTestPlatform();
  AppContext context(platform->Registry(), platform->Files(), platform->Sys());
  const std::string path = platform->ScratchDir() + "Random.ini";
  OpenLanguageFile(context, path);
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::string bytes = RandomBytes(rng, 300, "");
    if (i % 4 == 0) bytes.insert(0, "\xFF\xFE");
    if (i % 4 == 1) bytes.insert(0, "\xEF\xBB\xBF[Buttons]\nNext=");
    ASSERT_TRUE(platform->Files().WriteAtomic(path, bytes));
    const std::string text = ReadText(context, "Buttons", "Next", "Next");
    EXPECT_TRUE(IsValidUtf8(text)) << i;
  }
}

TEST(BadInput, CommandToFilePathOnRandomText) {
  auto platform = test::MakeTestPlatform();
  AppContext context(platform->Registry(), platform->Files(), platform->Sys());
  context.folders.windows = "C:\\Windows\\";
  context.folders.programFiles = "C:\\PROGRAM FILES\\";
  std::mt19937 rng(99);
  for (int i = 0; i < 2000; ++i) {
    const std::string command =
        (i % 2) ? RandomBytes(rng, 120, "") : RandomBytes(rng, 120, "%WINDIR\\\".EXDLBATCM start");
    const std::string path = CommandToFilePath(context, command);
    EXPECT_EQ(path.find('"'), std::string::npos);
    if (IsValidUtf8(command)) {
      EXPECT_TRUE(IsValidUtf8(path));
    }
  }
}

}  // namespace
}  // namespace korvane
