// The tweaks page driven through the headless host: what a show reads, the
// clicks and the link, hover hints and the blink, Apply (No, Yes, a refused
// write) and the leftover file removed on close.
#include <gtest/gtest.h>

#include "core/registry.h"
#include "tweaks/tweaks_page.h"
#include "ui_test_bed.h"

namespace korvane {
namespace {

constexpr RegRoot HKLM = RegRoot::LocalMachine;
constexpr const char* kCrash = "SYSTEM\\CurrentControlSet\\Control\\CrashControl";

class TweaksPageTest : public ::testing::Test {
 protected:
  TweaksPageTest() {
    bed.app.folders.undo = "C:\\Undo";
    bed.app.registry.WriteRegValue(HKLM, kCrash, "AutoReboot", MakeRegDword(1));
    bed.app.registry.WriteRegValue(HKLM, "SYSTEM\\CurrentControlSet\\Control", "AutoRestartShell",
                                   MakeRegString("2500 ms"));
    page.Create();
    bed.host.Show(page);
    bed.RecordNextMessage(messages);
  }
  // What a user sees of row n: the state word, and whether the On picture is
  // the one on top and the warning shows.
  std::string Row(int n) {
    const std::string row = std::to_string(n);
    const Control& image = page.Get("Image" + row + "a");
    const Control* top = page.ControlAt(image.bounds.left + 1, image.bounds.top + 1);
    const bool onTop = top == &image;
    const bool warned = page.Get("Image" + row + "c").visible;
    return page.Get("Label" + row + "a").text + (onTop ? " on-picture" : " off-picture") +
           (warned ? " warning" : "");
  }

  test::UiTestBed bed;
  TweaksPage page{bed.ui};
  std::vector<std::string> messages;
};

TEST_F(TweaksPageTest, ShowsTheRegistryAndSwitchesOnlyInThePage) {
  EXPECT_EQ(Row(1), "Off off-picture warning");
  EXPECT_EQ(Row(2), "On on-picture");
  EXPECT_EQ(Row(6), "On on-picture");
  EXPECT_EQ(page.Get("Image1a").hint, "On");
  EXPECT_EQ(page.Get("Image1b").hint, "Off");
  EXPECT_EQ(page.Get("Label7b").bounds.left,
            page.Get("Label7a").bounds.left +
                bed.host.TextWidth(page.Get("Label7a").font, "Click here") + 1 + 8);

  // The blink: blue on odd ticks, grey after the sixth, then the timer stops.
  HeadlessHost::Tick(page, "Timer1");
  EXPECT_EQ(page.Get("Label7a").colour, kLinkBlue);
  for (int i = 0; i < 5; ++i) HeadlessHost::Tick(page, "Timer1");
  EXPECT_EQ(page.Get("Label7a").colour, kTextGrey);
  EXPECT_FALSE(page.FindTimer("Timer1")->enabled);

  HeadlessHost::MouseMove(page, "Label4b");
  EXPECT_EQ(page.Get("HintLabel").text, "Do not use swap file for system kernel storage");
  HeadlessHost::MouseMove(page, "WndImage");
  EXPECT_EQ(page.Get("HintLabel").text, "All features recommended to be on");

  HeadlessHost::Click(page, "Image2a");  // On -> Off
  EXPECT_EQ(Row(2), "Off off-picture warning");
  HeadlessHost::Click(page, "Image2b");
  HeadlessHost::Click(page, "Image6a");
  HeadlessHost::Click(page, "Label7a");  // all On, those already On stay On
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(Row(n), "On on-picture") << n;

  // Next without Apply writes nothing; the next show reads the registry again.
  HeadlessHost::Click(page, "Button3Label");
  EXPECT_EQ(page.NavResult, 1);
  EXPECT_FALSE(bed.app.registry.RegValueExists(RegRoot::CurrentUser,
                                               kTweakSettings[2].key, "NoInstrumentation"));
  bed.host.Show(page);
  EXPECT_EQ(Row(1), "Off off-picture warning");
}

TEST_F(TweaksPageTest, ApplyAsksSavesWritesWhatWasSwitchedAndNamesWhatFailed) {
  HeadlessHost::Click(page, "Label7a");
  bed.AnswerNext(false);
  HeadlessHost::Click(page, "Button2Label");
  EXPECT_EQ(bed.app.registry.ReadRegInteger(HKLM, kTweakSettings[0].key, "AlwaysUnloadDLL"), 0);
  EXPECT_FALSE(bed.files.DirectoryExists("C:\\Undo"));
  EXPECT_EQ(Row(1), "On on-picture");  // the page keeps the user's choice
  EXPECT_TRUE(messages.empty());

  // Setting 2 is Off in the registry, switched On in the page, and its key
  // refuses writes; setting 4 holds a 2 (shown Off) and is left Off.
  bed.app.registry.WriteRegValue(HKLM, kCrash, "AutoReboot", MakeRegDword(0));
  bed.app.registry.WriteRegValue(HKLM, kTweakSettings[3].key, "DisablePagingExecutive",
                                 MakeRegDword(2));
  page.Close();
  bed.host.Show(page);
  for (int n : {1, 2, 3}) HeadlessHost::Click(page, "Image" + std::to_string(n) + "b");
  HeadlessHost::Click(page, "Image6a");
  HeadlessHost::Click(page, "Image6b");  // switched back: untouched
  ASSERT_TRUE(bed.registry.SetWriteProtected(HKLM, kCrash, true));
  bed.AnswerNext(true);
  HeadlessHost::Click(page, "Button2Label");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Automatic reload on system failure"), std::string::npos);
  EXPECT_NE(messages[0].find("after Windows restarts"), std::string::npos);
  EXPECT_EQ(messages[0].find("unused libraries"), std::string::npos);
  EXPECT_EQ(messages[0].find("swap file"), std::string::npos);  // not switched: not named
  EXPECT_EQ(Row(2), "Off off-picture warning");  // shown as the registry holds it
  EXPECT_EQ(Row(1), "On on-picture");
  EXPECT_EQ(bed.app.registry.ReadRegInteger(HKLM, kTweakSettings[0].key, "AlwaysUnloadDLL"), 1);
  EXPECT_EQ(bed.app.registry.ReadRegInteger(RegRoot::CurrentUser, kTweakSettings[2].key,
                                            "NoInstrumentation"),
            1);
  // What the user did not switch keeps its value, or its absence.
  EXPECT_EQ(bed.app.registry.ReadRegInteger(HKLM, kTweakSettings[3].key, "DisablePagingExecutive"),
            2);
  EXPECT_FALSE(bed.app.registry.RegValueExists(HKLM, kTweakSettings[4].key, "AutoRestartShell"));
  EXPECT_EQ(bed.app.registry.ReadRegStringAsStored(HKLM, kTweakSettings[5].key, "AutoRestartShell"),
            "2500 ms");
  FindEntry entry;
  EXPECT_NE(bed.files.FindFirst("C:\\Undo\\Tweaks *.reg", entry), nullptr);

  // Apply again with nothing switched: nothing is written, and the user is told.
  bed.RecordNextMessage(messages);
  bed.AnswerNext(true);
  HeadlessHost::Click(page, "Button2Label");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "The settings are already as you chose them; nothing was changed.");

  bed.files.AddFile("C:\\Korvane\\Korvane.reg", "x");
  page.KeyDown(kKeyEscape);
  EXPECT_FALSE(page.Visible());
  EXPECT_FALSE(bed.files.FileExists("C:\\Korvane\\Korvane.reg"));
}

}  // namespace
}  // namespace korvane
