// The registry repair page driven through the headless host: a scan over a
// memory registry with broken entries, Stop (Yes and No) while the engine
// pumps messages, the refusals while scanning, Fix and its undo file, the
// detail window, the undo manager and a Language file.
#include <gtest/gtest.h>

#include "core/language.h"
#include "core/registry.h"
#include "support/memory_regedit_launcher.h"
#include "regrepair/registry_page.h"
#include "undo/undo_manager.h"
#include "ui_test_bed.h"

namespace korvane {
namespace {

constexpr const char* kUndo = "C:\\Undo";
const std::string kRun = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";
const std::string kAppPaths = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const std::string kWalkText = "Scan system folders. Please wait...";

using Lines = std::vector<std::string>;

class RegistryPageTest : public ::testing::Test {
 protected:
  RegistryPageTest() {
    bed.system.windowsDirectory = "C:\\Windows";
    bed.system.systemDirectory = "C:\\Windows\\system32";
    bed.app.folders.programFiles = "C:\\Program Files\\";
    bed.app.folders.undo = kUndo;
    bed.files.CreateDirectories(kUndo);
    // A few files so the folder walk has items to pump on.
    for (int i = 0; i < 20; ++i) bed.files.AddFile("C:\\Windows\\file" + std::to_string(i) + ".dll", "x");
    bed.files.AddFile("C:\\Program Files\\App\\app.exe", "x");
    // Broken: an App Paths entry (category 1) and two Run values (category 5).
    Write(RegRoot::LocalMachine, kAppPaths + "gone.exe", "", "c:\\gone\\gone.exe");
    Write(RegRoot::CurrentUser, kRun, "Gone", "c:\\gone\\run.exe");
    Write(RegRoot::CurrentUser, kRun, "Lost", "\"c:\\lost\\lost.exe\" /tray");
    // Valid: must survive the fix.
    Write(RegRoot::CurrentUser, kRun, "App", "C:\\Program Files\\App\\app.exe");
    undo.Create();
    page.Create();
    page.SetPumpInterval(std::chrono::milliseconds(0));  // every pump counts, in step with OnPump
    bed.host.Show(page);
  }

  void Write(RegRoot root, const std::string& key, const std::string& name,
             const std::string& text) {
    ASSERT_TRUE(bed.app.registry.WriteRegValue(root, key, name, MakeRegString(text, regtype::Sz)));
  }
  bool HasValue(RegRoot root, const std::string& key, const std::string& name) {
    return !bed.app.registry.ReadRegString(root, key, name).empty();
  }
  void Answer(bool yes) {
    bed.host.WhenShown("ConfirmationDialog", [this, yes](Form& form) {
      questions.push_back(form.Get("InfoLabel").text);
      HeadlessHost::Click(form, yes ? "Button1Label" : "Button2Label");
    });
  }
  void CaptureMessage() {
    bed.host.WhenShown("InformationDialog", [this](Form& form) {
      messages.push_back(form.Get("InfoLabel").text);
      form.Close();
    });
  }
  void Scan() { ASSERT_TRUE(HeadlessHost::Click(page, "Button3Label")); }
  std::string Text(std::string_view name) { return page.Get(name).text; }
  int Fill(int category) {
    return page.Get("ProgressBar" + std::to_string(category) + "B").fillWidth;
  }
  bool LinkEnabled(int category) {
    return page.Get("Label" + std::to_string(category) + "c").enabled;
  }
  Lines UndoFiles() {
    Lines names;
    FindEntry entry;
    auto search = bed.files.FindFirst(std::string(kUndo) + "\\*.reg", entry);
    while (search) {
      names.push_back(entry.name);
      if (!search->Next(entry)) break;
    }
    return names;
  }
  test::UiTestBed bed;
  MemoryRegeditLauncher regedit{bed.files, bed.system, bed.registry};
  UndoManager undo{bed.ui, regedit};
  RegistryPage page{bed.ui, undo};
  Lines questions, messages;
};

TEST_F(RegistryPageTest, ShowingThePageResetsTheDisplayAndBlinksScan) {
  EXPECT_EQ(page.caption, "Fix registry errors");
  EXPECT_EQ(Text("label1a"), "Software locations");
  EXPECT_EQ(Text("label5a"), "Startup programs list");
  EXPECT_EQ(Text("Label3c"), "Detail info");
  EXPECT_EQ(Text("HintLabel"), "Please click \"Scan\" button!");
  EXPECT_EQ(page.Get("Button4Label").colour, kCaptionGrey);
  EXPECT_EQ(bed.app.folders.windows, "C:\\Windows\\");
  EXPECT_EQ(bed.app.folders.system, "C:\\Windows\\system32\\");
  for (int i = 1; i <= 5; ++i) {
    EXPECT_FALSE(LinkEnabled(i));
    EXPECT_EQ(page.Get("label" + std::to_string(i) + "a").bounds.top, 140 + 44 * (i - 1));
    EXPECT_EQ(page.Get("ProgressBar" + std::to_string(i) + "A").bounds.width, 384);
  }
  // The blink: lit on ticks 1, 3, 5, normal after 2, 4, 6, then the timer stops.
  for (int tick = 0; tick < 6; ++tick) {
    ASSERT_TRUE(HeadlessHost::Tick(page, "Timer1")) << tick;
    EXPECT_EQ(page.ButtonLit(3), tick % 2 == 0) << tick;
  }
  EXPECT_FALSE(HeadlessHost::Tick(page, "Timer1"));
  EXPECT_FALSE(page.ButtonLit(3));
}

TEST_F(RegistryPageTest, ScanFillsTheRowsAndEndsWithTheSummary) {
  Scan();
  EXPECT_FALSE(page.State.ScanningFlag);
  EXPECT_EQ(Text("Label1b"), "1 errors found");
  EXPECT_EQ(Text("Label2b"), "0 errors found");
  EXPECT_EQ(Text("Label5b"), "2 errors found");
  EXPECT_TRUE(LinkEnabled(1));
  EXPECT_FALSE(LinkEnabled(2));
  EXPECT_FALSE(LinkEnabled(4));
  EXPECT_TRUE(LinkEnabled(5));
  for (int i = 1; i <= 5; ++i) {
    // Bar 1 ends with the extension checks, which have no classes here to move it.
    if (i > 1) {
      EXPECT_EQ(Fill(i), 384) << i;
    }
    const Control& count = page.Get("Label" + std::to_string(i) + "b");
    EXPECT_EQ(count.bounds.Right() + 8, page.Get("Label" + std::to_string(i) + "c").bounds.left);
  }
  const Control& info = page.Get("InfoLabel");
  EXPECT_EQ(info.text, "Summary: 3 errors found !");
  EXPECT_EQ(info.colour, kSummaryRed);
  EXPECT_TRUE(info.font.bold);
  EXPECT_EQ(info.font.points, 10);
  EXPECT_EQ(Text("HintLabel"), "Click \"Fix\" button to fix the errors.");
  EXPECT_EQ(Text("Button3Label"), "Scan");
  for (int n : {1, 2, 4, 5}) EXPECT_EQ(page.Get("Button" + std::to_string(n) + "Label").colour, kBlack);
  // Problems found: Fix is the one that blinks.
  ASSERT_TRUE(HeadlessHost::Tick(page, "Timer1"));
  EXPECT_TRUE(page.ButtonLit(4));
  EXPECT_FALSE(page.ButtonLit(3));
}

TEST_F(RegistryPageTest, ACleanRegistryBlinksNext) {
  bed.app.registry.DeleteRegValue(RegRoot::CurrentUser, kRun, "Gone");
  bed.app.registry.DeleteRegValue(RegRoot::CurrentUser, kRun, "Lost");
  bed.app.registry.DeleteRegKeyTree(RegRoot::LocalMachine, kAppPaths + "gone.exe");
  Scan();
  EXPECT_EQ(Text("InfoLabel"), "Summary: 0 errors found !");
  EXPECT_EQ(Text("HintLabel"), "");
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(LinkEnabled(i)) << i;
  ASSERT_TRUE(HeadlessHost::Tick(page, "Timer1"));
  EXPECT_TRUE(page.ButtonLit(5));
}

TEST_F(RegistryPageTest, WhileScanningOnlyStopWorks) {
  bool checked = false;
  bed.host.OnPump(3, [&] {
    ASSERT_TRUE(page.State.ScanningFlag);
    EXPECT_EQ(Text("Button3Label"), "Stop");
    EXPECT_EQ(page.Get("Button1Label").colour, kCaptionGrey);
    EXPECT_EQ(page.Get("Button5Label").colour, kCaptionGrey);
    HeadlessHost::Click(page, "Button1Label");  // Back
    HeadlessHost::Click(page, "Button5Label");  // Next
    page.KeyDown(kKeyEscape);
    HeadlessHost::Click(page, "CloseButton");
    HeadlessHost::Click(page, "Button2Label");  // Undo
    HeadlessHost::Click(page, "Button4Label");  // Fix
    HeadlessHost::Click(page, "HelpButton");
    page.KeyDown(kKeyF1);
    EXPECT_TRUE(page.Visible());
    EXPECT_EQ(page.NavResult, 0);
    // Hover: Back, Undo, Fix and Next stay dark; Stop lights up.
    HeadlessHost::MouseMove(page, "Button5A");
    HeadlessHost::MouseMove(page, "Button2A");
    EXPECT_FALSE(page.ButtonLit(5));
    EXPECT_FALSE(page.ButtonLit(2));
    HeadlessHost::MouseMove(page, "Button3A");
    EXPECT_TRUE(page.ButtonLit(3));
    checked = true;
  });
  Scan();
  EXPECT_TRUE(checked);
  EXPECT_TRUE(questions.empty());  // the close button asked nothing while busy
  EXPECT_TRUE(bed.host.ShownModally().empty());  // nor did help say anything
  EXPECT_TRUE(bed.host.Errors().empty());
  // Once the scan is over help answers again (no help file here: the message).
  CaptureMessage();
  page.KeyDown(kKeyF1);
  EXPECT_EQ(messages, Lines{"Help file not found !"});
  // Afterwards the page closes again.
  HeadlessHost::Click(page, "Button5Label");
  EXPECT_FALSE(page.Visible());
  EXPECT_EQ(page.NavResult, 1);
  EXPECT_TRUE(page.State.Problems[0].empty());  // closing empties the lists
}

TEST_F(RegistryPageTest, StopDuringTheFolderWalkEndsTheScanAndFixAsksForAScan) {
  bool inWalk = false;
  bed.host.OnPump(2, [&] {
    inWalk = Text("InfoLabel") == kWalkText;
    Answer(true);
    HeadlessHost::Click(page, "Button3Label");
  });
  Scan();
  EXPECT_TRUE(inWalk);
  EXPECT_EQ(questions, Lines{"Cancel operation?"});
  EXPECT_FALSE(page.State.ScanningFlag);
  EXPECT_TRUE(page.State.Index.empty());
  EXPECT_EQ(page.State.Total(), 0);  // no check ran
  EXPECT_EQ(Text("InfoLabel"), "Summary: 0 errors found !");
  EXPECT_EQ(Text("Button3Label"), "Scan");
  CaptureMessage();
  HeadlessHost::Click(page, "Button4Label");
  EXPECT_EQ(messages, Lines{"Please click \"Scan\" button!"});
  EXPECT_TRUE(UndoFiles().empty());
}

TEST_F(RegistryPageTest, StopDuringACheckKeepsWhatWasFoundAndNoLetsTheScanRun) {
  // A first scan finds the pump at which category 1 is counted and 5 is not yet.
  std::vector<std::pair<std::string, std::string>> seen;  // (Label1b, Label5b) per pump
  for (int n = 1; n <= 2000; ++n)
    bed.host.OnPump(n, [&] { seen.emplace_back(Text("Label1b"), Text("Label5b")); });
  Scan();
  ASSERT_EQ(page.State.Total(), 3);
  int stopAt = 0;
  for (std::size_t i = 0; i < seen.size() && !stopAt; ++i)
    if (!seen[i].first.empty() && seen[i].second.empty()) stopAt = static_cast<int>(i) + 1;
  ASSERT_GT(stopAt, 0);
  const int spare = 2000 - static_cast<int>(seen.size());  // unused actions still queued
  for (int n = 1; n <= spare; ++n) bed.host.ProcessMessages();

  // "No": the scan goes on to the end.
  bed.host.OnPump(stopAt, [&] {
    Answer(false);
    HeadlessHost::Click(page, "Button3Label");
  });
  Scan();
  EXPECT_EQ(page.State.Total(), 3);
  EXPECT_FALSE(page.State.Index.empty());
  // "Yes": the scan ends with what category 1 found and nothing of category 5.
  bool inCheck = false;
  bed.host.OnPump(stopAt, [&] {
    inCheck = Text("InfoLabel") != kWalkText;
    Answer(true);
    HeadlessHost::Click(page, "Button3Label");
  });
  Scan();
  EXPECT_TRUE(inCheck);
  EXPECT_EQ(questions, (Lines{"Cancel operation?", "Cancel operation?"}));
  EXPECT_TRUE(page.State.Index.empty());
  EXPECT_EQ(page.State.ProblemCount[0], 1);
  EXPECT_EQ(page.State.ProblemCount[4], 0);
  EXPECT_EQ(Text("InfoLabel"), "Summary: 1 errors found !");
  EXPECT_EQ(Text("Button3Label"), "Scan");
  // A stopped scan is no scan for Fix, and Fix does not light up.
  HeadlessHost::MouseMove(page, "Button4A");
  EXPECT_FALSE(page.ButtonLit(4));
  CaptureMessage();
  HeadlessHost::Click(page, "Button4Label");
  EXPECT_EQ(messages, Lines{"Please click \"Scan\" button!"});
  EXPECT_TRUE(HasValue(RegRoot::LocalMachine, kAppPaths + "gone.exe", ""));
}

TEST_F(RegistryPageTest, FixBeforeAScanIsRefused) {
  CaptureMessage();
  HeadlessHost::Click(page, "Button4Label");
  EXPECT_EQ(messages, Lines{"Please click \"Scan\" button!"});
  EXPECT_TRUE(UndoFiles().empty());
  // Nor after showing the page again, though the lists hold the last scan.
  Scan();
  bed.host.Hide(page);
  bed.host.Show(page);
  EXPECT_EQ(page.State.Total(), 3);
  EXPECT_FALSE(LinkEnabled(1));
  CaptureMessage();
  HeadlessHost::Click(page, "Button4Label");
  EXPECT_EQ(messages, (Lines{"Please click \"Scan\" button!", "Please click \"Scan\" button!"}));
  EXPECT_TRUE(HasValue(RegRoot::CurrentUser, kRun, "Gone"));
}

TEST_F(RegistryPageTest, FixRemovesTheEntriesWritesTheUndoFileAndUndoBringsThemBack) {
  Scan();
  HeadlessHost::MouseMove(page, "Button4Label");
  EXPECT_TRUE(page.ButtonLit(4));
  HeadlessHost::Click(page, "Button4Label");
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(HasValue(RegRoot::CurrentUser, kRun, "Gone"));
  EXPECT_FALSE(HasValue(RegRoot::CurrentUser, kRun, "Lost"));
  EXPECT_FALSE(HasValue(RegRoot::LocalMachine, kAppPaths + "gone.exe", ""));
  EXPECT_TRUE(HasValue(RegRoot::CurrentUser, kRun, "App"));
  EXPECT_EQ(Text("Label1b"), "1 errors fixed");
  EXPECT_EQ(Text("Label2b"), "0 errors fixed");
  EXPECT_EQ(Text("Label5b"), "2 errors fixed");
  EXPECT_EQ(Text("InfoLabel"), "Summary: 3 errors fixed !");
  EXPECT_EQ(Text("HintLabel"), "");
  EXPECT_EQ(bed.app.results.FixedItems, 3);
  EXPECT_EQ(page.Get("Button4Label").colour, kCaptionGrey);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Fill(i), 0) << i;
  EXPECT_TRUE(LinkEnabled(5));  // the links still show what was found
  ASSERT_TRUE(HeadlessHost::Tick(page, "Timer1"));
  EXPECT_TRUE(page.ButtonLit(5));  // Next blinks now
  const Lines files = UndoFiles();
  ASSERT_EQ(files.size(), 1u);

  // Undo: the undo manager lists the file; ticking it and Apply restores all.
  Lines listed;
  bed.host.WhenShown("UndoManager", [&](Form& form) {
    Control& list = form.Get("FList");
    listed = list.items;
    list.itemChecked.assign(list.items.size(), true);
    Answer(true);
    CaptureMessage();
    HeadlessHost::Click(form, "Button2Label");  // Apply
    HeadlessHost::Click(form, "Button4Label");  // Close
  });
  HeadlessHost::Click(page, "Button2Label");
  EXPECT_EQ(bed.host.ShownModally().back(), "InformationDialog");
  EXPECT_EQ(listed, files);
  EXPECT_TRUE(bed.host.Errors().empty());
  EXPECT_EQ(bed.app.registry.ReadRegString(RegRoot::CurrentUser, kRun, "Gone"),
            "C:\\GONE\\RUN.EXE");
  EXPECT_TRUE(HasValue(RegRoot::CurrentUser, kRun, "Lost"));
  EXPECT_TRUE(HasValue(RegRoot::LocalMachine, kAppPaths + "gone.exe", ""));
}

TEST_F(RegistryPageTest, FixSaysWhatItCouldNotFixAndCountsOnlyWhatItDid) {
  // A key below the entry that the user may not change.
  Write(RegRoot::LocalMachine, kAppPaths + "gone.exe\\Policy", "Lock", "1");
  ASSERT_TRUE(bed.registry.SetWriteProtected(
      RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe\\Policy",
      true));
  Scan();
  CaptureMessage();
  HeadlessHost::Click(page, "Button4Label");
  const std::string said = "1 errors could not be fixed: administrator rights are needed.";
  EXPECT_EQ(messages, Lines{said});
  EXPECT_EQ(Text("HintLabel"), said);
  EXPECT_EQ(Text("Label1b"), "0 errors fixed");
  EXPECT_EQ(Text("Label5b"), "2 errors fixed");
  EXPECT_EQ(Text("InfoLabel"), "Summary: 2 errors fixed !");
  EXPECT_EQ(bed.app.results.FixedItems, 2);
  EXPECT_TRUE(HasValue(RegRoot::LocalMachine, kAppPaths + "gone.exe", ""));
  // The results are spent: Fix neither lights up nor runs again without a scan.
  HeadlessHost::MouseMove(page, "Button4Label");
  EXPECT_FALSE(page.ButtonLit(4));
  CaptureMessage();
  HeadlessHost::Click(page, "Button4Label");
  EXPECT_EQ(messages.back(), "Please click \"Scan\" button!");
  EXPECT_EQ(bed.app.results.FixedItems, 2);
}

TEST_F(RegistryPageTest, DetailLinksListTheirCategoryInOrderFound) {
  Scan();
  Lines shown;
  std::string title;
  bed.host.WhenShown("DetailWindow", [&](Form& form) {
    title = form.Get("WndLabel").text;
    shown.push_back(form.Get("DetailList").text);
    EXPECT_EQ(form.Get("DetailList").kind, ControlKind::TextBox);
    EXPECT_FALSE(form.Get("Button1A").visible);  // the hidden Clean button
    HeadlessHost::MouseMove(form, "WndImage");
    EXPECT_FALSE(form.Get("Button1A").visible);
    HeadlessHost::Click(form, "Button2Label");
  });
  ASSERT_TRUE(HeadlessHost::Click(page, "Label5c"));
  std::string expected;
  for (const RegistryProblem& p : page.State.Problems[4])
    expected += (expected.empty() ? "" : "\n") + p.line;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], expected);
  EXPECT_EQ(expected, "File not found: RUN.EXE\nFile not found: LOST.EXE");
  EXPECT_EQ(title, "Detail info");
  // Released after it closed; an empty category's link cannot be clicked.
  EXPECT_EQ(bed.host.Forgotten().back(), "DetailWindow");
  EXPECT_FALSE(HeadlessHost::Click(page, "Label2c"));
  EXPECT_TRUE(bed.host.Errors().empty());
  // Esc closes it too.
  bed.host.WhenShown("DetailWindow", [](Form& form) { form.KeyDown(kKeyEscape); });
  HeadlessHost::Click(page, "Label1c");
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(RegistryPageTest, MessagesArePumpedAtMostEveryTenMilliseconds) {
  page.SetPumpInterval(std::chrono::milliseconds(10));
  const int before = bed.host.Pumps();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) page.ProcessMessages();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const int pumped = bed.host.Pumps() - before;
  EXPECT_GE(pumped, 1);  // the first call after a long pause pumps
  EXPECT_LE(pumped, 1 + elapsed / std::chrono::milliseconds(10));
  // With the default interval a whole scan still completes and shows its result.
  Scan();
  EXPECT_EQ(Text("InfoLabel"), "Summary: 3 errors found !");
}

TEST_F(RegistryPageTest, UndoShowsTheUndoManagerModally) {
  bool shown = false;
  bed.host.WhenShown("UndoManager", [&](Form& form) {
    shown = true;
    form.Close();
  });
  HeadlessHost::Click(page, "Button2Label");
  EXPECT_TRUE(shown);
  EXPECT_TRUE(page.Visible());
}

TEST_F(RegistryPageTest, TheLanguageFileNamesTheCaptions) {
  bed.files.WriteAtomic("C:\\Korvane\\German.ini",
                        "[Page2]\nItem1=Programmpfade\nFixProblems=PC-Probleme beheben\n"
                        "ErrorsFound=Fehler gefunden\n[Buttons]\nScan=Suchen\nStop=Anhalten\n"
                        "[Page1]\nDetailInfo=Details\n");
  OpenLanguageFile(bed.app, "C:\\Korvane\\German.ini");
  test::UiTestBed other;
  other.files.WriteAtomic("C:\\Korvane\\German.ini",
                          "[Page2]\nItem1=Programmpfade\nFixProblems=PC-Probleme beheben\n"
                          "ErrorsFound=Fehler gefunden\n[Buttons]\nScan=Suchen\nStop=Anhalten\n"
                          "[Page1]\nDetailInfo=Details\n");
  OpenLanguageFile(other.app, "C:\\Korvane\\German.ini");
  MemoryRegeditLauncher otherRegedit{other.files, other.system, other.registry};
  UndoManager otherUndo{other.ui, otherRegedit};
  RegistryPage german{other.ui, otherUndo};
  german.Create();
  german.SetPumpInterval(std::chrono::milliseconds(0));
  other.host.Show(german);
  EXPECT_EQ(german.Get("label1a").text, "Programmpfade");
  EXPECT_EQ(german.Get("label2a").text, "Shared programs");  // no entry: the English default
  EXPECT_EQ(german.Get("TopLabel").text, "PC-Probleme beheben");
  EXPECT_EQ(german.Get("Label4c").text, "Details");
  EXPECT_EQ(german.Get("Button3Label").text, "Suchen");
  std::string during;
  other.host.OnPump(1, [&] { during = german.Get("Button3Label").text; });
  HeadlessHost::Click(german, "Button3Label");
  EXPECT_EQ(during, "Anhalten");
  EXPECT_EQ(german.Get("Button3Label").text, "Suchen");
  EXPECT_EQ(german.Get("Label1b").text, "0 Fehler gefunden");
}

}  // namespace
}  // namespace korvane
