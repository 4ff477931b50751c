// korvanec set-language: the "Language" value it writes, the list it prints,
// and the guard that lets it write that one value only.
#include <gtest/gtest.h>

#include "core/registry.h"
#include "core/settings.h"
#include "support/console_bed.h"

namespace korvane {
namespace {

class KorvanecLanguage : public ::testing::Test {
 protected:
  RegValue Language() {
    RegValue value;
    bed_.context.registry.ReadRegValue(RegRoot::CurrentUser, kSettingsKey, "Language", value);
    return value;
  }
  test::ConsoleBed bed_;
};

TEST_F(KorvanecLanguage, WritesTheNumberOfANameInAnyCase) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"German", 2}, {"portuguese", 6}, {"ITALIAN", 5}, {"english", 1}};
  for (const auto& [name, number] : cases) {
    SCOPED_TRACE(name);
    ASSERT_EQ(bed_.Korvanec({"set-language", name}), kExitOk) << bed_.err.str();
    EXPECT_EQ(Language().type, regtype::Dword);
    EXPECT_EQ(Language().data, MakeRegDword(number).data);
    const auto lines = bed_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["number"], number);
    EXPECT_EQ(lines[0]["file"].get<std::string>(),
              std::string(kLanguageNames[number - 1]) + ".ini");
  }
}

TEST_F(KorvanecLanguage, AnUnknownNameIsBadUsageAndChangesNothing) {
  bed_.Korvanec({"set-language", "French"});
  for (const char* name : {"Klingon", "", "Fren", "French.ini"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(bed_.Korvanec({"set-language", name}), kExitUsage);
    EXPECT_NE(bed_.err.str().find("unknown language"), std::string::npos);
    EXPECT_EQ(Language().data, MakeRegDword(3).data);
  }
  EXPECT_EQ(bed_.Korvanec({"set-language", "German", "French"}), kExitUsage);
}

TEST_F(KorvanecLanguage, WithoutANameListsTheChoicesAndMarksTheCurrentOne) {
  const auto current = [this] {
    std::vector<std::string> marked;
    EXPECT_EQ(bed_.Korvanec({"set-language"}), kExitOk);
    const auto lines = bed_.Lines();
    EXPECT_EQ(lines.size(), kLanguageNames.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i]["name"].get<std::string>(), kLanguageNames[i]);
      EXPECT_EQ(lines[i]["number"], i + 1);
      if (lines[i]["current"].get<bool>()) marked.push_back(lines[i]["name"]);
    }
    return marked;
  };
  // No value yet, or one the program does not know: it shows English.
  EXPECT_EQ(current(), std::vector<std::string>{"English"});
  bed_.context.registry.WriteRegValue(RegRoot::CurrentUser, kSettingsKey, "Language",
                                      MakeRegDword(9));
  EXPECT_EQ(current(), std::vector<std::string>{"English"});
  bed_.Korvanec({"set-language", "spanish"});
  EXPECT_EQ(current(), std::vector<std::string>{"Spanish"});
}

TEST_F(KorvanecLanguage, TheGuardWritesTheLanguageValueAndNothingElse) {
  SettingValueOnlyRegistry guarded(bed_.registry, "Language");
  AppContext context(guarded, bed_.files, bed_.system);
  std::ostringstream out, err;
  EXPECT_EQ(RunKorvanec({"set-language", "Italian"}, context, bed_.shell, out, err), kExitOk)
      << err.str();
  EXPECT_EQ(Language().data, MakeRegDword(5).data);
  context.registry.WriteRegString(RegRoot::CurrentUser, kSettingsKey, "Version", "x");
  context.registry.WriteRegString(RegRoot::CurrentUser, "SOFTWARE\\Other", "Language", "x");
  RegValue other;
  EXPECT_FALSE(bed_.context.registry.ReadRegValue(RegRoot::CurrentUser, kSettingsKey, "Version", other));
  EXPECT_FALSE(
      bed_.context.registry.ReadRegValue(RegRoot::CurrentUser, "SOFTWARE\\Other", "Language", other));
  // A registry that refuses the write is reported, not taken for success.
  ReadOnlyRegistry readOnly(bed_.registry);
  AppContext refused(readOnly, bed_.files, bed_.system);
  EXPECT_EQ(RunKorvanec({"set-language", "German"}, refused, bed_.shell, out, err), kExitFailed);
  EXPECT_EQ(Language().data, MakeRegDword(5).data);
}

}  // namespace
}  // namespace korvane
