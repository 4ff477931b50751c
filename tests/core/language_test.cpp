// Language files: the lookup rules and the encodings, on both platforms.
#include <gtest/gtest.h>

#include "core/context.h"
#include "core/language.h"
#include "platform/utf.h"
#include "support/test_platform.h"

namespace korvane {
namespace {

std::string Utf16Le(std::string_view text, bool bom) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (std::uint8_t b : Utf8ToUtf16LeBytes(text, false)) out += static_cast<char>(b);
  return out;
}

std::string Utf16Be(std::string_view text) {
  std::string le = Utf16Le(text, false);
  for (std::size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
  return "\xFE\xFF" + le;
}

class LanguageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = test::MakeTestPlatform();
    context_ = std::make_unique<AppContext>(platform_->Registry(), platform_->Files(),
                                            platform_->Sys());
    path_ = platform_->ScratchDir() + "German.ini";
  }
  void Write(std::string_view bytes) { ASSERT_TRUE(platform_->Files().WriteAtomic(path_, bytes)); }
  std::string Text(std::string_view section, std::string_view key, std::string_view def = "DEF") {
    return ReadText(*context_, section, key, def);
  }

  std::unique_ptr<test::TestPlatform> platform_;
  std::unique_ptr<AppContext> context_;
  std::string path_;
};

TEST_F(LanguageFiles, DefaultsWithoutAFile) {
  EXPECT_EQ(Text("Buttons", "Next", "Next"), "Next");  // nothing opened yet
  OpenLanguageFile(*context_, platform_->ScratchDir() + "Missing.ini");
  EXPECT_EQ(Text("Buttons", "Next", "Next"), "Next");
  CloseLanguageFile(*context_);
  EXPECT_EQ(Text("Buttons", "Back", "Back"), "Back");
}

TEST_F(LanguageFiles, LookupRules) {
  Write("; translated buttons\r\n"
        "[Buttons]\r\n"
        "Next=Weiter\r\n"
        "  Check all =  Alle markieren  \r\n"
        "Empty=\r\n"
        "Quoted=\"  mit Leerzeichen  \"\r\n"
        "Single='x'\r\n"
        "Half=\"offen\r\n"
        "Equals=a=b\r\n"
        "no equals sign here\r\n"
        "[messages]\r\n"
        "HelpNotFound=Hilfedatei fehlt !\r\n"
        "[Buttons]\r\n"
        "Back=Zurück\r\n");
  OpenLanguageFile(*context_, path_);
  EXPECT_EQ(Text("Buttons", "Next"), "Weiter");
  EXPECT_EQ(Text("buttons", "next"), "Weiter");
  EXPECT_EQ(Text("BUTTONS", "CHECK ALL"), "Alle markieren");
  EXPECT_EQ(Text("Buttons", "Empty"), "");  // present but empty: not the default
  EXPECT_EQ(Text("Buttons", "Quoted"), "  mit Leerzeichen  ");
  EXPECT_EQ(Text("Buttons", "Single"), "x");
  EXPECT_EQ(Text("Buttons", "Half"), "\"offen");
  EXPECT_EQ(Text("Buttons", "Equals"), "a=b");
  EXPECT_EQ(Text("Buttons", "no equals sign here"), "DEF");
  EXPECT_EQ(Text("Messages", "HelpNotFound"), "Hilfedatei fehlt !");
  EXPECT_EQ(Text("Buttons", "Yes"), "DEF");
  EXPECT_EQ(Text("Nowhere", "Next"), "DEF");
}

TEST_F(LanguageFiles, TheFileIsReadAtEachLookup) {
  Write("[Buttons]\nNext=Weiter\n");
  OpenLanguageFile(*context_, path_);
  EXPECT_EQ(Text("Buttons", "Next"), "Weiter");
  Write("[Buttons]\nNext=Suivant\n");
  EXPECT_EQ(Text("Buttons", "Next"), "Suivant");
}

TEST_F(LanguageFiles, OverlongTextIsCut) {
  const std::string longText(3000, 'x');
  Write("[Page1]\nLong=" + longText + "\nUmlauts=" + std::string(1500, 'a') +
        [] {
          std::string s;
          for (int i = 0; i < 1000; ++i) s += "ä";
          return s;
        }() + "\n");
  OpenLanguageFile(*context_, path_);
  EXPECT_EQ(Text("Page1", "Long"), std::string(2047, 'x'));
  const std::string cut = Text("Page1", "Umlauts");
  EXPECT_EQ(Utf8Length(cut), 2047u);
  EXPECT_EQ(cut.substr(0, 1500), std::string(1500, 'a'));
}

TEST_F(LanguageFiles, EveryEncodingCarriesNonAsciiText) {
  const std::string ini = "[Buttons]\r\nBack=Zurück\r\nNext=Página siguiente\r\n";
  const std::vector<std::pair<std::string, std::string>> files{
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + ini},
      {"UTF-16LE with BOM", Utf16Le(ini, true)},
      {"UTF-16BE with BOM", Utf16Be(ini)},
      // The ANSI code page here is Windows-1252: ü = FC, á = E1.
      {"ANSI", "[Buttons]\r\nBack=Zur\xFC" "ck\r\nNext=P\xE1gina siguiente\r\n"},
  };
  OpenLanguageFile(*context_, path_);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    Write(bytes);
    EXPECT_EQ(Text("Buttons", "Back"), "Zurück");
    EXPECT_EQ(Text("buttons", "NEXT"), "Página siguiente");
  }
  // Non-ASCII text in the other scripts survives the Unicode encodings.
  Write(Utf16Le("[Buttons]\nNext=次へ 😀\n", true));
  EXPECT_EQ(Text("Buttons", "Next"), "次へ 😀");
}

TEST_F(LanguageFiles, AGermanFileChangesJustItsKeys) {
  Write("[Buttons]\nNext=Weiter\n");
  OpenLanguageFile(*context_, path_);
  EXPECT_EQ(Text("Buttons", "Next", "Next"), "Weiter");
  EXPECT_EQ(Text("Buttons", "Back", "Back"), "Back");
  EXPECT_EQ(Text("Messages", "Confirmation", "Confirmation"), "Confirmation");
}

}  // namespace
}  // namespace korvane
