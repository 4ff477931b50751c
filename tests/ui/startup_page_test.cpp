// The startup page and its details window driven through the headless host:
// the list read from Run values, Delete with Yes and No, the pop-up menu, the
// refusals while the list is read, the blink, and the details window's walk,
// version strings, web search and deletion. No classification library: files
// that exist are "User choice".
#include <gtest/gtest.h>

#include "core/registry.h"
#include "startup/startup_details.h"
#include "startup/startup_page.h"
#include "ui_test_bed.h"

namespace korvane {
namespace {

using Lines = std::vector<std::string>;
using Cells = std::vector<std::vector<std::string>>;

const std::string kRun = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kTray = "C:\\PROGRAM FILES\\TRAY\\TRAY.EXE";

class StartupPageTest : public ::testing::Test {
 protected:
  StartupPageTest() {
    bed.system.userName = "Ann";
    ProgramFolders& f = bed.app.folders;
    f.windows = "C:\\Windows\\";
    f.system = "C:\\Windows\\system32\\";
    f.undo = "C:\\Undo";
    bed.files.CreateDirectories(f.undo);
    bed.files.AddFile("C:\\Program Files\\Tray\\tray.exe", "x");
    bed.files.AddFile("C:\\Tools\\tool.exe", "x");
    Write(RegRoot::CurrentUser, "Tray", "\"C:\\Program Files\\Tray\\tray.exe\" /min");
    Write(RegRoot::CurrentUser, "My Sync", "C:\\Gone\\sync.exe");
    Write(RegRoot::CurrentUser, "Helper", "C:\\Windows\\system32\\helper.exe");
    Write(RegRoot::LocalMachine, "Tool=Extra", "C:\\Tools\\tool.exe");
    bed.shell.versions[kTray] = {{"CompanyName", "Tray Makers"}};
    bed.shell.signers[kTray] = "Tray Makers Code Signing";
    details.Create();
    page.SetDetails(&details);
    page.Create();
    page.SetPumpInterval(std::chrono::milliseconds(0));
  }

  void Write(RegRoot root, const std::string& name, const std::string& text) {
    ASSERT_TRUE(bed.app.registry.WriteRegValue(root, kRun, name, MakeRegString(text, regtype::Sz)));
  }
  bool HasValue(RegRoot root, const std::string& name) {
    return !bed.app.registry.ReadRegString(root, kRun, name).empty();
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
  Control& List() { return page.Get("InfoList"); }
  Lines Names() {
    Lines names;
    for (const auto& row : List().rows) names.push_back(row.at(2));
    return names;
  }
  void Select(int row) { ASSERT_TRUE(HeadlessHost::SelectRow(page, "InfoList", row)); }
  int UndoFiles() {
    int count = 0;
    FindEntry entry;
    for (auto search = bed.files.FindFirst("C:\\Undo\\*.reg", entry); search;) {
      ++count;
      if (!search->Next(entry)) break;
    }
    return count;
  }

  test::UiTestBed bed;
  StartupDetails details{bed.ui};
  StartupPage page{bed.ui};
  Lines questions, messages;
};

TEST_F(StartupPageTest, ShowingThePageListsTheRowsWithTheirMarksAndBlinksTheLink) {
  bed.host.Show(page);
  const Control& list = List();
  EXPECT_TRUE(list.gridLines);
  ASSERT_EQ(list.columns.size(), 4u);
  EXPECT_EQ(list.columns[2], (ListColumn{"Program", 100}));
  EXPECT_EQ(list.columns[3], (ListColumn{"Location", 276}));
  EXPECT_EQ(list.smallImages.size(), 3u);
  EXPECT_EQ(list.rows, (Cells{{"", "Ann", "Tray", "\"C:\\PROGRAM FILES\\TRAY\\TRAY.EXE\" /MIN"},
                              {"", "Ann", "My Sync", "C:\\GONE\\SYNC.EXE"},
                              {"", "Ann", "Helper", "C:\\WINDOWS\\SYSTEM32\\HELPER.EXE"},
                              {"", "All users", "Tool=Extra", "C:\\TOOLS\\TOOL.EXE"}}));
  // User choice (blue), Virus (red), System (green), User choice.
  EXPECT_EQ(list.rowImages, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(page.Get("MarkLabel2").text, "User choice");
  EXPECT_EQ(page.Get("InfoLabel1b").text, "click here");
  EXPECT_EQ(page.Get("Button1Label").text, "Update");
  EXPECT_FALSE(page.Busy());

  // Blue on odd ticks, grey on even ones; blue and stopped after the sixth.
  for (int round = 0; round < 2; ++round) {
    for (int tick = 1; tick <= 6; ++tick) {
      ASSERT_TRUE(HeadlessHost::Tick(page, "Timer1")) << tick;
      EXPECT_EQ(page.Get("InfoLabel1b").colour, tick % 2 == 1 || tick == 6 ? kLinkBlue : kTextGrey)
          << tick;
    }
    EXPECT_FALSE(HeadlessHost::Tick(page, "Timer1"));
    // Shown again, it blinks again.
    page.Close();
    bed.host.Show(page);
  }
}

TEST_F(StartupPageTest, DeleteAsksAndRemovesTheSelectedEntryOnlyOnYes) {
  bed.host.Show(page);
  EXPECT_TRUE(HeadlessHost::Click(page, "Button2Label"));  // nothing selected: no question
  EXPECT_TRUE(bed.host.ShownModally().empty());

  Select(1);
  Answer(false);
  HeadlessHost::Click(page, "Button2Label");
  EXPECT_EQ(questions, Lines{"Are you sure to delete selected item from startup ?"});
  EXPECT_TRUE(HasValue(RegRoot::CurrentUser, "My Sync"));
  EXPECT_EQ(UndoFiles(), 0);

  Answer(true);
  HeadlessHost::Click(page, "Button2Label");
  EXPECT_FALSE(HasValue(RegRoot::CurrentUser, "My Sync"));
  EXPECT_EQ(UndoFiles(), 1);
  EXPECT_EQ(Names(), (Lines{"Tray", "Helper", "Tool=Extra"}));
  EXPECT_EQ(List().selectedIndex, -1);
  EXPECT_TRUE(messages.empty());

  // A key the user may not change: saved, refused, and said so.
  ASSERT_TRUE(bed.registry.SetWriteProtected(RegRoot::LocalMachine, kRun.substr(1), true));
  Select(2);
  Answer(true);
  CaptureMessage();
  HeadlessHost::Click(page, "Button2Label");
  EXPECT_TRUE(HasValue(RegRoot::LocalMachine, "Tool=Extra"));
  EXPECT_EQ(messages, Lines{"The entry could not be removed: administrator rights are needed to "
                            "change it."});
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(StartupPageTest, MenuOpensTheFolderAndLaunchesOnlyAfterYes) {
  bed.host.Show(page);
  EXPECT_TRUE(HeadlessHost::ClickMenuItem(page, "InfoList", "MenuItem1"));  // no row: nothing
  EXPECT_TRUE(bed.shell.opened.empty());
  EXPECT_EQ(List().popupMenu.at(1).text, "Launch software");

  Select(0);
  HeadlessHost::ClickMenuItem(page, "InfoList", "MenuItem1");
  EXPECT_EQ(bed.shell.opened, Lines{"C:\\PROGRAM FILES\\TRAY\\"});
  Answer(false);
  HeadlessHost::ClickMenuItem(page, "InfoList", "MenuItem2");
  EXPECT_EQ(questions, Lines{"Are your sure to launch software ?"});
  EXPECT_EQ(bed.shell.opened.size(), 1u);
  Answer(true);
  HeadlessHost::ClickMenuItem(page, "InfoList", "MenuItem2");
  EXPECT_EQ(bed.shell.opened.back(), kTray);

  // The missing file: its folder is missing too.
  Select(1);
  CaptureMessage();
  HeadlessHost::ClickMenuItem(page, "InfoList", "MenuItem1");
  Answer(true);
  CaptureMessage();
  HeadlessHost::ClickMenuItem(page, "InfoList", "MenuItem2");
  EXPECT_EQ(messages, (Lines{"File not found !", "File not found !"}));
  EXPECT_EQ(bed.shell.opened.size(), 2u);
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(StartupPageTest, NextCloseDeleteAndDetailsAreRefusedWhileTheListIsRead) {
  bed.host.Show(page);
  bool tried = false;
  Answer(true);  // were Delete to ask, it would be answered and show up
  bed.host.OnPump(3, [&] {
    tried = true;
    EXPECT_TRUE(page.Busy());
    EXPECT_TRUE(HeadlessHost::SelectRow(page, "InfoList", 0));
    HeadlessHost::Click(page, "Button3Label");
    page.KeyDown(kKeyEscape);
    HeadlessHost::Click(page, "CloseButton");
    HeadlessHost::Click(page, "Button2Label");
    HeadlessHost::Click(page, "InfoLabel1b");
  });
  page.Close();
  bed.host.Show(page);  // reads the list again
  ASSERT_TRUE(tried);
  EXPECT_TRUE(page.Visible());
  EXPECT_TRUE(bed.host.ShownModally().empty());
  EXPECT_TRUE(HasValue(RegRoot::CurrentUser, "Tray"));
  EXPECT_EQ(page.NavResult, 0);
  // Done reading: Next closes.
  HeadlessHost::Click(page, "Button3Label");
  EXPECT_FALSE(page.Visible());
  EXPECT_EQ(page.NavResult, 1);
}

class StartupDetailsTest : public StartupPageTest {
 protected:
  // Opens the details window from the link and runs `inside` while it shows.
  void Open(std::function<void()> inside) {
    bed.host.WhenShown("StartupDetails", [this, inside](Form& form) {
      inside();
      form.Close();
    });
    ASSERT_TRUE(HeadlessHost::Click(page, "InfoLabel1b"));
  }
  std::string Shown(int n) { return details.Get("Label" + std::to_string(n) + "b").text; }
  void Click(const char* control) { ASSERT_TRUE(HeadlessHost::Click(details, control)); }
  int VisibleMark() {
    for (int i = 1; i <= 3; ++i)
      if (details.Get("Mark" + std::to_string(i)).visible) return i;
    return 0;
  }
};

TEST_F(StartupDetailsTest, BackAndNextWalkTheItemsAndWrapAtBothEnds) {
  bed.host.Show(page);
  Open([this] {
    EXPECT_EQ(details.Items, (Lines{"Tray=\"C:\\PROGRAM FILES\\TRAY\\TRAY.EXE\" /MIN",
                                    "My Sync=C:\\GONE\\SYNC.EXE",
                                    "Helper=C:\\WINDOWS\\SYSTEM32\\HELPER.EXE",
                                    "Tool=Extra=C:\\TOOLS\\TOOL.EXE"}));
    EXPECT_EQ(details.Tags, (Lines{"HKCU1", "HKCU1", "HKCU1", "HKLM1"}));
    // The first item: its file exists and has a company only.
    EXPECT_EQ(Shown(1), "Tray");
    EXPECT_EQ(Shown(2), kTray);
    EXPECT_EQ(Shown(3), "Tray Makers");
    EXPECT_EQ(Shown(4), "Not specified");
    EXPECT_EQ(Shown(5), "Not specified");
    EXPECT_EQ(Shown(6), "Tray Makers Code Signing");  // who signed it, on its own line
    EXPECT_EQ(details.Get("IconImage").iconFile, kTray);
    EXPECT_EQ(VisibleMark(), 2);  // User choice
    EXPECT_EQ(details.Get("Mark2").hint, "User choice");
    EXPECT_TRUE(details.Get("Label2b").pathEllipsis);

    Click("Button4Label");  // Back from the first: the last
    EXPECT_EQ(details.Position, 3);
    // A name with "=" splits at its first "=".
    EXPECT_EQ(Shown(1), "Tool");
    EXPECT_EQ(Shown(2), "EXTRA=C:\\TOOLS\\TOOL.EXE");
    Click("Button6Label");  // Next from the last: the first
    EXPECT_EQ(Shown(1), "Tray");
    Click("Button6Label");
    // Missing file: no version strings, the generic icon, the red mark.
    EXPECT_EQ(Shown(1), "My Sync");
    EXPECT_EQ(Shown(3), "Not specified");
    EXPECT_EQ(Shown(6), "Not verified");
    EXPECT_EQ(details.Get("IconImage").iconFile, "");
    EXPECT_EQ(VisibleMark(), 3);
    // The name goes into the search unencoded, space and all.
    Click("Button2Label");
    EXPECT_EQ(bed.shell.opened.back(), "https://www.google.com/search?hl=en&q=My Sync");
    Click("Button6Label");
    EXPECT_EQ(VisibleMark(), 1);  // System
    // Busy reading the file: the buttons do nothing.
    details.DetailsBusy = true;
    Click("Button6Label");
    Click("Button5Label");
    EXPECT_EQ(details.Position, 2);
    EXPECT_TRUE(details.Visible());
    details.DetailsBusy = false;
  });
  // Dragged only above the icon.
  details.position = ScreenPosition{100, 200};
  EXPECT_TRUE(details.IsDragPoint(400, 200 + 54));
  EXPECT_FALSE(details.IsDragPoint(400, 200 + 55));
  // The position survives to the next opening.
  Open([this] { EXPECT_EQ(Shown(1), "Helper"); });
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(StartupDetailsTest, DeleteFromStartupRemovesTheShownItemAndShowsTheNextInItsPlace) {
  bed.host.Show(page);
  Open([this] {
    Click("Button6Label");
    Answer(false);
    Click("Button3Label");
    EXPECT_EQ(questions, Lines{"Are your sure to delete software\rMy Sync\rfrom startup list?"});
    EXPECT_TRUE(HasValue(RegRoot::CurrentUser, "My Sync"));

    Answer(true);
    Click("Button3Label");
    EXPECT_FALSE(HasValue(RegRoot::CurrentUser, "My Sync"));
    EXPECT_EQ(details.Items.size(), 3u);
    EXPECT_EQ(Shown(1), "Helper");  // now at the same place
    EXPECT_EQ(VisibleMark(), 1);
    // The last item: the window moves back to the new last one.
    Click("Button6Label");
    Answer(true);
    Click("Button3Label");
    EXPECT_EQ(details.Position, 1);
    EXPECT_EQ(Shown(1), "Helper");
  });
  EXPECT_EQ(Names(), (Lines{"Tray", "Helper"}));
  EXPECT_EQ(UndoFiles(), 2);
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST(StartupLanguageLayout, LongerCaptionsPushTheValuesRightButKeepThemInTheFrame) {
  for (int language : {3, 6}) {  // French, Portuguese
    test::UiTestBed bed;
    bed.app.languageId = language;
    StartupDetails details{bed.ui};
    details.Create();
    for (int n : {1, 3, 5}) {
      const Rect caption = details.Get("Label" + std::to_string(n) + "a").bounds;
      const Rect value = details.Get("Label" + std::to_string(n) + "b").bounds;
      if (n == 3 && language == 3) continue;  // French keeps the developer's place
      EXPECT_EQ(value.left, caption.Right() + 8) << language << " " << n;
      EXPECT_EQ(value.width, n == 3 ? 200 : 280) << language << " " << n;
      EXPECT_LE(value.Right(), kDetailsWidth - 5) << language << " " << n;
    }
  }
}

}  // namespace
}  // namespace korvane
