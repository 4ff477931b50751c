// The memory boost page through the headless host, over figures and blocks
// injected by the memory system: the texts and bar, the boost's arithmetic
// and refusals while it runs, a commit limit half-way, and the booster links.
#include <gtest/gtest.h>

#include <functional>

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
  // Room to spare in memory and commit: 80% of 2047 MiB is the bound.
  bed.system.memory = {2047 * kMiB, 2000 * kMiB, 8192 * kMiB, 6000 * kMiB};
  page.RefreshMemInfo();
  ASSERT_TRUE(HeadlessHost::Click(page, "Label4b"));
  EXPECT_EQ(bed.system.blocksObtained, 1638);
  EXPECT_EQ(bed.system.blocksHeld, 0);

  bed.system.memory = {1023 * kMiB, 400 * kMiB, 4096 * kMiB, 3000 * kMiB};
  page.RefreshMemInfo();
  int clicksDuringBoost = 0;
  bed.host.OnPump(5, [&] {
    // Everything but the boost's own work is refused while it runs.
    for (const char* name : {"Label4b", "Button1Label", "Button2Label", "CloseButton", "Label5c", "Label6c"})
      clicksDuringBoost += HeadlessHost::Click(page, name);
    EXPECT_TRUE(page.Visible());
    EXPECT_TRUE(page.Get("ProgressBar2B").visible);
  });
  Boost(523);  // 123 of 1023 MiB more free: 12.02 %
  EXPECT_EQ(clicksDuringBoost, 6);
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(bed.app.registry.RegValueExists(RegRoot::CurrentUser, kRunKey, kBoosterTitle));
  EXPECT_EQ(bed.system.blocksHeld, 0);
  EXPECT_EQ(page.NavResult, 0);
  EXPECT_EQ(Text("Label4a"), "12  % memory released!");
  EXPECT_TRUE(page.Get("Label4a").visible);
  EXPECT_FALSE(page.Get("ProgressBar2B").visible);
  EXPECT_FALSE(page.BoostBusy);

  bed.system.memory.available = 400 * kMiB;
  page.RefreshMemInfo();
  Boost(472);  // 7.04 %
  EXPECT_EQ(bed.app.results.MemoryReleasedPercent, 19);
  Boost(298);  // free memory fell below the 472 shown: shown and added as it is
  EXPECT_EQ(Text("Label4a"), "-17  % memory released!");
  EXPECT_EQ(bed.app.results.MemoryReleasedPercent, 2);
}

TEST_F(MemoryPageTest, ABlockThatCannotBeHadEndsTheFillingAndEverythingGoesBack) {
  bed.system.memory = {1023 * kMiB, 400 * kMiB, 4096 * kMiB, 3000 * kMiB};
  page.RefreshMemInfo();
  bed.system.blockLimit = 100;
  Boost(500);
  EXPECT_EQ(bed.system.blocksObtained, 100);
  EXPECT_EQ(bed.system.blocksHeld, 0);
  EXPECT_EQ(Text("Label4a"), "10  % memory released!");
  EXPECT_EQ(page.Get("Button1Label").colour, kBlack);
}

TEST_F(MemoryPageTest, TheBoostLeavesAReserveInPhysicalMemoryAndInCommit) {
  constexpr std::uint64_t kGiB = 1ull << 30;
  const std::uint64_t reserve = 64 * kGiB / 20;  // 5% of 64 GiB is more than 256 MiB
  EXPECT_EQ(BoostReserve(MemoryFigures{64 * kGiB}), reserve);
  EXPECT_EQ(BoostReserve(MemoryFigures{kGiB}), 256 * kMiB);

  // 64 GiB with 2 GiB free and a small page file: below the reserve already,
  // so nothing is taken (it used to try 52 GiB).
  bed.system.memory = {64 * kGiB, 2 * kGiB, 65 * kGiB, 3 * kGiB};
  page.RefreshMemInfo();
  ASSERT_TRUE(HeadlessHost::Click(page, "Label4b"));
  EXPECT_EQ(bed.system.blocksObtained, 0);
  EXPECT_TRUE(page.Get("Label4a").visible);
  EXPECT_FALSE(page.BoostBusy);

  // More free memory, but commit is short: the fill stops at the commit reserve.
  bed.system.memory = {64 * kGiB, 8 * kGiB, 65 * kGiB, 4 * kGiB};
  page.RefreshMemInfo();
  ASSERT_TRUE(HeadlessHost::Click(page, "Label4b"));
  EXPECT_EQ(bed.system.blocksObtained, static_cast<long>((4 * kGiB - reserve) / kMiB));
  EXPECT_GE(bed.system.lowestCommitAvailable, reserve);
  EXPECT_LT(bed.system.lowestCommitAvailable, reserve + kMiB);
  EXPECT_EQ(bed.system.blocksHeld, 0);
  EXPECT_EQ(bed.system.memory.commitAvailable, 4 * kGiB);

  // Another program takes memory while the boost fills: the next reading of
  // the figures ends the filling near the reserve.
  bed.system.memory = {4 * kGiB, 3000 * kMiB, 16 * kGiB, 12 * kGiB};
  page.RefreshMemInfo();
  bed.system.blocksObtained = 0;
  std::function<void()> watch = [&] {
    if (bed.system.blocksHeld < 100) return bed.host.OnPump(1, watch);
    bed.system.memory.available -= 2500 * kMiB;
  };
  bed.host.OnPump(1, watch);
  ASSERT_TRUE(HeadlessHost::Click(page, "Label4b"));
  EXPECT_LE(bed.system.blocksObtained, 2744 - 2500);  // not the 2744 planned
  EXPECT_GE(bed.system.lowestAvailable + 64 * kMiB, 256 * kMiB);
  EXPECT_EQ(bed.system.blocksHeld, 0);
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
