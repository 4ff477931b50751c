// The memory boost page through the headless host, over figures and blocks
// injected by the memory system: the texts and bar, the boost's arithmetic
// and refusals while it runs, a commit limit half-way, and the booster links.
#include <gtest/gtest.h>

#include "boost/memory_page.h"
#include "core/registry.h"
#include "ui_test_bed.h"

namespace korvane {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;

class MemoryPageTest : public ::testing::Test {
 protected:
  MemoryPageTest() {
    bed.system.memory = {512 * kMiB, 200 * kMiB};
    page.Create();
    bed.host.Show(page);
    bed.host.WhenShown("InformationDialog", [this](Form& form) {
      messages.push_back(form.Get("InfoLabel").text);
      form.Close();
    });
  }
  // Runs the boost with the free memory the system reports once it is filling.
  void Boost(std::uint64_t freeAfterMb) {
    bed.host.OnPump(2, [this, freeAfterMb] { bed.system.memory.available = freeAfterMb * kMiB; });
    ASSERT_TRUE(HeadlessHost::Click(page, "Label4b"));
  }
  std::string Text(std::string_view name) { return page.Get(name).text; }

  test::UiTestBed bed;
  MemoryPage page{bed.ui};
  std::vector<std::string> messages;
};

TEST_F(MemoryPageTest, FiguresAndBarFollowTheMemoryQueryPastFourGiB) {
  EXPECT_EQ(Text("Label2a"), "Used memory 312 Mb");
  EXPECT_EQ(Text("Label3a"), "Free memory 200 Mb");
  EXPECT_EQ(page.Get("ProgressBar1B").fillWidth, 230);
  bed.system.memory = {24ull << 30, 20ull << 30};
  page.RefreshMemInfo();
  EXPECT_EQ(Text("Label3a"), "Free memory 20480 Mb");
  EXPECT_EQ(page.Get("ProgressBar1B").fillWidth, 61);  // 16 % of 384
}

TEST_F(MemoryPageTest, BoostFillsAndReleasesEightyPercentAndAddsItsResults) {
  bed.system.memory = {1023 * kMiB, 200 * kMiB};
  page.RefreshMemInfo();
  int clicksDuringBoost = 0;
  bed.host.OnPump(5, [&] {
    // Everything but the boost's own work is refused while it runs.
    for (const char* name : {"Label4b", "Button1Label", "Button2Label", "CloseButton", "Label5c", "Label6c"})
      clicksDuringBoost += HeadlessHost::Click(page, name);
    EXPECT_TRUE(page.Visible());
    EXPECT_TRUE(page.Get("ProgressBar2B").visible);
  });
  Boost(323);  // 123 of 1023 MiB more free: 12.02 %
  EXPECT_EQ(clicksDuringBoost, 6);
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(bed.app.registry.RegValueExists(RegRoot::CurrentUser, kRunKey, kBoosterTitle));
  EXPECT_EQ(bed.system.blocksObtained, 818);
  EXPECT_EQ(bed.system.blocksHeld, 0);
  EXPECT_EQ(page.NavResult, 0);
  EXPECT_EQ(Text("Label4a"), "12  % memory released!");
  EXPECT_TRUE(page.Get("Label4a").visible);
  EXPECT_FALSE(page.Get("ProgressBar2B").visible);
  EXPECT_FALSE(page.BoostBusy);

  bed.system.memory.available = 200 * kMiB;
  page.RefreshMemInfo();
  Boost(272);  // 7.04 %
  EXPECT_EQ(bed.app.results.MemoryReleasedPercent, 19);
  Boost(100);  // free memory fell: shown and added as it is
  EXPECT_EQ(Text("Label4a"), "-17  % memory released!");
  EXPECT_EQ(bed.app.results.MemoryReleasedPercent, 2);
}

TEST_F(MemoryPageTest, ABlockThatCannotBeHadEndsTheFillingAndEverythingGoesBack) {
  bed.system.blockLimit = 100;
  Boost(250);
  EXPECT_EQ(bed.system.blocksObtained, 100);
  EXPECT_EQ(bed.system.blocksHeld, 0);
  EXPECT_EQ(Text("Label4a"), "10  % memory released!");
  EXPECT_EQ(page.Get("Button1Label").colour, kBlack);
}

TEST_F(MemoryPageTest, BoosterLinksStartStopAndRegisterTheProgram) {
  EXPECT_EQ(Text("Label5b"), "Off");
  EXPECT_EQ(Text("Label5c"), "Run Turbix!");
  HeadlessHost::Click(page, "Label5c");  // not in the Program folder
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Turbix could not be started: C:\\Korvane\\KorvaneBooster.exe");

  bed.files.AddFile("C:\\Korvane\\KorvaneBooster.exe", "MZ");
  bed.system.windowOfProgram["C:\\KORVANE\\KORVANEBOOSTER.EXE"] = kBoosterTitle;
  HeadlessHost::Click(page, "Image1b");
  EXPECT_EQ(Text("Label5b"), "On");
  EXPECT_EQ(Text("Label5c"), "Disable Turbix !");
  EXPECT_TRUE(page.Get("Image1a").visible);
  HeadlessHost::Click(page, "Label5c");
  EXPECT_FALSE(bed.system.TopLevelWindowExists(kBoosterTitle));
  EXPECT_EQ(Text("Label5b"), "Off");

  HeadlessHost::Click(page, "Label6c");
  EXPECT_EQ(bed.app.registry.ReadRegStringAsStored(RegRoot::CurrentUser, kRunKey, kBoosterTitle),
            "\"C:\\Korvane\\KorvaneBooster.exe\"");
  EXPECT_EQ(Text("Label6c"), "Remove Turbix from stastup list!");
  HeadlessHost::Click(page, "Image2a");
  EXPECT_FALSE(bed.app.registry.RegValueExists(RegRoot::CurrentUser, kRunKey, kBoosterTitle));
  EXPECT_EQ(Text("Label6b"), "Off");
}

}  // namespace
}  // namespace korvane
