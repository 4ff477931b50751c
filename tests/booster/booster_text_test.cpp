// The booster's texts: sizes, the tooltip and the report, and its words from
// the Language file the Settings key names, beside the booster.
#include "booster_text.h"

#include <gtest/gtest.h>

#include "core/context.h"
#include "core/registry.h"
#include "core/settings.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_system.h"

namespace korvane {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;

TEST(BoosterText, SizesSwitchFromMegabytesToGigabytesAtOneGigabyte) {
  EXPECT_EQ(FormatMemorySize(0), "0 MB");
  EXPECT_EQ(FormatMemorySize(kMiB - 1), "0 MB");
  EXPECT_EQ(FormatMemorySize(kGiB - 1), "1023 MB");  // truncated, never "1024 MB"
  EXPECT_EQ(FormatMemorySize(kGiB), "1.0 GB");
  EXPECT_EQ(FormatMemorySize(kGiB + 51 * kMiB), "1.0 GB");  // 1.0498 GB
  EXPECT_EQ(FormatMemorySize(kGiB + 52 * kMiB), "1.1 GB");  // 1.0508 GB
  EXPECT_EQ(FormatMemorySize(10 * kGiB - kMiB), "10.0 GB");
  // Beyond 4 GiB and far beyond: 64-bit all the way.
  EXPECT_EQ(FormatMemorySize(5 * kGiB + 205 * kMiB), "5.2 GB");
  EXPECT_EQ(FormatMemorySize(4096 * kGiB), "4096.0 GB");

  EXPECT_EQ(BoosterTooltip(24 * kGiB, 20 * kGiB + 820 * kMiB), "Used 3.2 GB, free 20.8 GB");
  EXPECT_EQ(BoosterTooltip(kGiB, 200 * kMiB), "Used 824 MB, free 200 MB");
  EXPECT_EQ(BoosterTooltip(2 * kGiB, 3 * kGiB), "Used 0 MB, free 2.0 GB");
  EXPECT_EQ(BoosterTrimReport(1, 512 * kMiB), "Trimmed 1 process, free 512 MB");
  EXPECT_EQ(BoosterTrimReport(37, 6 * kGiB), "Trimmed 37 processes, free 6.0 GB");
}

TEST(BoosterText, WordsComeFromTheLanguageFileTheSettingsKeyNames) {
  MemoryRegistry registry;
  MemoryFileSystem files;
  MemorySystem system;
  AppContext context(registry, files, system);
  files.CreateDirectories("C:\\Tools\\Korvane");
  files.AddFile("C:\\Tools\\Korvane\\German.ini",
                "[Booster]\r\nFreeNow=Speicher jetzt freigeben\r\nExit=Beenden\r\nUsed=Belegt\r\n"
                "Free=frei\r\nTrimmed=Verkleinert:\r\nProcess=Prozess\r\nProcesses=Prozesse\r\n");
  const auto open = [&] {
    OpenBoosterLanguage(context, "C:\\Tools\\Korvane");
    return ReadBoosterTexts(context);
  };

  // No Settings value yet: English, and the key is not written by the booster.
  BoosterTexts texts = open();
  EXPECT_EQ(texts.freeNow, "Free memory now");
  EXPECT_FALSE(context.registry.RegKeyExists(RegRoot::CurrentUser, kSettingsKey));

  context.registry.WriteRegValue(RegRoot::CurrentUser, kSettingsKey, "Language", MakeRegDword(2));
  texts = open();
  EXPECT_EQ(texts.freeNow, "Speicher jetzt freigeben");
  EXPECT_EQ(texts.exit, "Beenden");
  EXPECT_EQ(BoosterTooltip(24 * kGiB, 20 * kGiB + 820 * kMiB, texts), "Belegt 3.2 GB, frei 20.8 GB");
  EXPECT_EQ(BoosterTrimReport(37, 512 * kMiB, texts), "Verkleinert: 37 Prozesse, frei 512 MB");
  EXPECT_EQ(BoosterTrimReport(1, 512 * kMiB, texts), "Verkleinert: 1 Prozess, frei 512 MB");

  // A language whose file is not there, or a number no language has: English.
  for (std::uint32_t number : {3u, 9u}) {
    context.registry.WriteRegValue(RegRoot::CurrentUser, kSettingsKey, "Language",
                                   MakeRegDword(number));
    EXPECT_EQ(open().exit, "Exit") << number;
  }
}

}  // namespace
}  // namespace korvane
