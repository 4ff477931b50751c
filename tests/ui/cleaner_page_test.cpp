// The cleaner page driven through the headless host: show, a scan with the
// refusals while it runs, Stop (No and Yes), the animation's loop, Clean and
// what the page shows afterwards, the detail windows and Undo.
#include <gtest/gtest.h>

#include "cleaner/cleaner_page.h"
#include "core/folders.h"
#include "core/registry.h"
#include "support/memory_regedit_launcher.h"
#include "undo/undo_manager.h"
#include "ui_test_bed.h"

namespace korvane {
namespace {

constexpr const char* kUndo = "C:\\Undo";
constexpr const char* kCache = "C:\\Users\\Ann\\Temporary Internet Files\\";

class CleanerPageTest : public ::testing::Test {
 protected:
  CleanerPageTest() {
    bed.app.folders.undo = kUndo;
    bed.files.CreateDirectories(kUndo);
    bed.app.registry.WriteRegString(RegRoot::LocalMachine, kCachePathsKey, "Directory", kCache);
    bed.files.AddFile(std::string(kCache) + "a.gif", std::string(1500, 'a'));
    bed.files.AddFile(std::string(kCache) + "X1\\b.htm", "b");
    bed.files.AddFile(std::string(kCache) + "X1\\index.dat", "i");
    bed.app.registry.WriteRegValue(RegRoot::CurrentUser, "Software\\Vendor\\Recent", "File1",
                                   MakeRegString("C:\\Old\\report.doc"));
    bed.files.AddFile("C:\\Korvane\\Korvane.avi", "clip");
    undo.Create();
    page.Create();
    page.SetPumpInterval(std::chrono::milliseconds(0));
    bed.host.Show(page);
    bed.RecordNextMessage(messages);
  }
  void Answer(bool yes) { bed.AnswerNext(yes); }
  std::vector<std::string> DetailLines(const char* link) {
    std::vector<std::string> lines;
    bed.host.WhenShown("DetailWindow", [&](Form& form) {
      lines.push_back(form.Get("DetailList").text);
      form.Close();
    });
    HeadlessHost::Click(page, link);
    return lines;
  }
  std::string Text(std::string_view name) { return page.Get(name).text; }

  test::UiTestBed bed;
  MemoryRegeditLauncher regedit{bed.files, bed.system, bed.registry};
  UndoManager undo{bed.ui, regedit};
  CleanerPage page{bed.ui, undo};
  std::vector<std::string> messages;
};

TEST_F(CleanerPageTest, ScanListsTheCacheAndHistoryWhileRefusingEverythingButStop) {
  EXPECT_EQ(Text("Label1b"), "0");
  EXPECT_EQ(Text("HintLabel"), "Please click \"Scan\" button!");
  EXPECT_EQ(page.Get("Button4Label").colour, kCaptionGrey);
  EXPECT_TRUE(page.AnimationAvailable());
  EXPECT_EQ(page.CacheFolder(), "C:\\USERS\\ANN\\TEMPORARY INTERNET FILES\\");
  HeadlessHost::Click(page, "Button4Label");  // Clean with nothing counted: nothing
  EXPECT_TRUE(messages.empty());

  bool checked = false;
  bed.host.OnPump(3, [&] {
    checked = true;
    EXPECT_EQ(Text("Button3Label"), "Stop");
    EXPECT_EQ(page.Get("Button5Label").colour, kCaptionGrey);
    EXPECT_TRUE(page.FindTimer("AviTimer")->enabled);
    HeadlessHost::Click(page, "Button1Label");
    HeadlessHost::Click(page, "Button5Label");
    HeadlessHost::Click(page, "CloseButton");
    HeadlessHost::Click(page, "Label1c");
    HeadlessHost::Click(page, "Button2Label");
    page.KeyDown(kKeyEscape);
    EXPECT_TRUE(page.Visible());
    EXPECT_EQ(page.NavResult, 0);
  });
  HeadlessHost::Click(page, "Button3Label");
  EXPECT_TRUE(checked);
  EXPECT_TRUE(bed.host.ShownModally().empty());  // no window opened during the scan
  EXPECT_EQ(Text("Label1b"), "2");
  EXPECT_EQ(Text("Label2b"), "1");
  EXPECT_EQ(Text("InfoLabel"), "Summary: 3 items found (1 Kb)");
  EXPECT_TRUE(page.Get("InfoLabel").font.bold);
  EXPECT_EQ(Text("HintLabel"), "Click \"Clean\" button to remove temporary items.");
  EXPECT_EQ(Text("Button3Label"), "Scan");
  EXPECT_EQ(page.Get("Button4Label").colour, kBlack);
  EXPECT_FALSE(page.FindTimer("AviTimer")->enabled);
  EXPECT_EQ(DetailLines("Label2c"),
            std::vector<std::string>{"[HKCU]\\Software\\Vendor\\Recent\\File1"});
  // The attention blink moves to Clean: it lights on the first tick.
  HeadlessHost::Tick(page, "Timer1");
  EXPECT_TRUE(page.ButtonLit(4));
  HeadlessHost::Tick(page, "Timer1");
  EXPECT_FALSE(page.ButtonLit(4));
}

TEST_F(CleanerPageTest, StopAnsweredNoGoesOnAndYesEndsWithWhatWasFound) {
  Answer(false);
  bed.host.OnPump(2, [&] { HeadlessHost::Click(page, "Button3Label"); });
  HeadlessHost::Click(page, "Button3Label");
  EXPECT_EQ(Text("InfoLabel"), "Summary: 3 items found (1 Kb)");

  Answer(true);
  bed.host.OnPump(2, [&] { HeadlessHost::Click(page, "Button3Label"); });
  HeadlessHost::Click(page, "Button3Label");
  EXPECT_EQ(Text("InfoLabel"), "Summary: 0 items found (0 Kb)");
  EXPECT_EQ(Text("HintLabel"), "");
  EXPECT_TRUE(page.State.ScanDone);
  HeadlessHost::Click(page, "Label1c");
  EXPECT_EQ(messages, std::vector<std::string>{"You have nothing to view !"});
}

TEST_F(CleanerPageTest, AnimationRewindsAtFrame37AndAMissingClipIsLeftOut) {
  const HeadlessHost::Clip* clip = bed.host.OpenClip(page, "AviPanel");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->file, "C:\\Korvane\\Korvane.avi");
  EXPECT_TRUE(clip->playing);
  page.EnableTimer("AviTimer", true);
  while (clip->position < 36) bed.host.ProcessMessages();
  HeadlessHost::Tick(page, "AviTimer");  // its pump reaches 37
  EXPECT_EQ(clip->position, 0);
  EXPECT_TRUE(clip->playing);

  page.Close();
  EXPECT_EQ(bed.host.OpenClip(page, "AviPanel"), nullptr);
  bed.files.RemoveFile("C:\\Korvane\\Korvane.avi");
  bed.host.Show(page);
  EXPECT_FALSE(page.AnimationAvailable());
  EXPECT_EQ(bed.host.OpenClip(page, "AviPanel"), nullptr);
}

TEST_F(CleanerPageTest, CleanRemovesWhatWasFoundAndUndoListsItsFile) {
  HeadlessHost::Click(page, "Button3Label");
  bed.files.HoldOpen(std::string(kCache) + "X1\\b.htm");
  // Clean pumps messages: a Scan or Next pressed meanwhile does nothing.
  bool pumped = false;
  bed.host.OnPump(1, [&] {
    pumped = true;
    HeadlessHost::Click(page, "Button3Label");
    HeadlessHost::Click(page, "Button5Label");
    EXPECT_TRUE(page.Visible());
  });
  HeadlessHost::Click(page, "Button4Label");
  EXPECT_TRUE(pumped);
  EXPECT_EQ(page.NavResult, 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Text("InfoLabel"),
            "Removed: 1 files (1 Kb), 1 registry values; skipped: 1 files in use.");
  EXPECT_EQ(Text("Label1b"), "1");
  EXPECT_EQ(Text("Label2b"), "0");
  EXPECT_EQ(DetailLines("Label1c"),
            std::vector<std::string>{"C:\\USERS\\ANN\\TEMPORARY INTERNET FILES\\X1\\b.htm"});
  EXPECT_EQ(bed.app.results.CleanedFiles, 1);
  EXPECT_EQ(bed.app.results.CleanedBytes, 1500);
  EXPECT_FALSE(bed.app.registry.RegValueExists(RegRoot::CurrentUser, "Software\\Vendor\\Recent", "File1"));

  // Undo first deletes a leftover Korvane.reg, then lists the cleaner's file.
  bed.files.AddFile(std::string(kUndo) + "\\Korvane.reg", "old");
  std::vector<std::string> listed;
  bed.host.WhenShown("UndoManager", [&](Form& form) {
    listed = form.Get("FList").items;
    form.Close();
  });
  HeadlessHost::Click(page, "Button2Label");
  EXPECT_FALSE(bed.files.FileExists(std::string(kUndo) + "\\Korvane.reg"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].rfind("Cleaner ", 0), 0u) << listed[0];
}

}  // namespace
}  // namespace korvane
