// The wizard's order, the pages' close rules and the welcome page, driven
// through the headless host from the welcome page's creation to the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/welcome_page.h"
#include "app/wizard.h"
#include "boost/memory_page.h"
#include "cleaner/cleaner_page.h"
#include "core/registry.h"
#include "support/memory_regedit_launcher.h"
#include "regrepair/registry_page.h"
#include "undo/undo_manager.h"
#include "startup/startup_page.h"
#include "tweaks/tweaks_page.h"
#include "ui_test_bed.h"

namespace korvane {
namespace {

using Names = std::vector<std::string>;

class WizardRun : public ::testing::Test {
 protected:
  // The entry point's order: the welcome page's creation opens the Language
  // file, so it comes before the pages.
  void StartProgram() {
    welcome.Create();
    for (Form* page : Pages()) page->Create();
    bed.host.Show(welcome);
  }
  std::vector<Form*> Pages() { return {&startup, &registry, &cleaner, &tweaks, &memory}; }

  // When the form is next shown modally, click the control.
  void ThenClick(std::string form, std::string control) {
    bed.host.WhenShown(std::move(form), [control](Form& f) {
      EXPECT_TRUE(HeadlessHost::Click(f, control)) << f.Name() << " has no " << control;
    });
  }
  void ThenKey(std::string form, int key) {
    bed.host.WhenShown(std::move(form), [key](Form& f) { f.KeyDown(key); });
  }
  void SetSetting(const char* name, bool on) {
    bed.app.registry.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, name, on);
  }

  test::UiTestBed bed;
  StartupPage startup{bed.ui};
  MemoryRegeditLauncher regedit{bed.files, bed.system, bed.registry};
  UndoManager undo{bed.ui, regedit};
  RegistryPage registry{bed.ui, undo};
  CleanerPage cleaner{bed.ui, undo};
  TweaksPage tweaks{bed.ui};
  MemoryPage memory{bed.ui};
  Wizard wizard{bed.ui, startup, registry, cleaner, tweaks, memory};
  WelcomePage welcome{bed.ui, wizard};
};

TEST_F(WizardRun, BackNextAndEscWalkThePagesInOrder) {
  StartProgram();
  ThenClick("StartupPage", "Button3Label");
  ThenClick("RegistryPage", "Button1Label");  // Back to the startup page
  ThenClick("StartupPage", "Button3A");
  bed.host.WhenShown("RegistryPage", [](Form& f) {
    EXPECT_EQ(static_cast<WizardPage&>(f).NavResult, 0);  // reset by the new showing
    HeadlessHost::Click(f, "Button5Label");
  });
  ThenKey("CleanerPage", kKeyEscape);  // Esc moves on, as Next does
  ThenClick("TweaksPage", "Button1Label");
  ThenClick("CleanerPage", "Button5A");
  ThenClick("TweaksPage", "Button3Label");
  ThenClick("MemoryPage", "Button2Label");
  ThenClick("ScheduleWindow", "Button2Label");
  ThenClick("ResultsWindow", "Button1Label");
  ThenClick("FeedbackWindow", "Button1Label");

  ASSERT_TRUE(HeadlessHost::Click(welcome, "Button1Label"));

  EXPECT_EQ(bed.host.ShownModally(),
            (Names{"StartupPage", "RegistryPage", "StartupPage", "RegistryPage", "CleanerPage",
                   "TweaksPage", "CleanerPage", "TweaksPage", "MemoryPage", "ScheduleWindow",
                   "ResultsWindow", "FeedbackWindow"}));
  EXPECT_EQ(bed.host.Forgotten(), (Names{"ScheduleWindow", "ResultsWindow", "FeedbackWindow"}));
  EXPECT_TRUE(bed.host.Errors().empty()) << bed.host.Errors().front();
  EXPECT_FALSE(welcome.Visible());
  EXPECT_TRUE(bed.host.QuitCalled());
  EXPECT_EQ(bed.app.language, nullptr);  // released with the welcome page
  EXPECT_EQ(memory.NavResult, 1);
}

TEST_F(WizardRun, TheStartupPageHasNoBackAndTheOthersHaveTheirOwnButtons) {
  StartProgram();
  EXPECT_EQ(startup.Get("Button1Label").text, "Update");  // no Back: button 1 is Update
  EXPECT_EQ(startup.Get("Button3Label").text, "Next");
  EXPECT_EQ(registry.Get("Button1Label").text, "Back");
  EXPECT_EQ(registry.Get("Button5Label").text, "Next");
  EXPECT_EQ(cleaner.Get("Button5Label").text, "Next");
  EXPECT_EQ(tweaks.Get("Button3Label").text, "Next");
  EXPECT_EQ(memory.Get("Button2Label").text, "Next");
  EXPECT_EQ(registry.Get("TopLabel").text, "Fix PC problems");
  EXPECT_EQ(memory.Get("ActionHint").text, welcome.Get("Label5").text);
  EXPECT_EQ(cleaner.Get("ActionHint").text,
            "Do not accumulate temporary files!\r\nKorvane cleans Temporary Internet Files and "
            "removes temporary registry values.");
  for (Form* page : Pages()) {
    SCOPED_TRACE(page->Name());
    EXPECT_EQ(page->Width(), 500);
    EXPECT_FALSE(page->region.empty());
    // Help left of close, in a row at the top right.
    const Rect help = page->Get("HelpButton").bounds, close = page->Get("CloseButton").bounds;
    EXPECT_EQ(help.top, close.top);
    EXPECT_LT(help.Right(), close.left);
    EXPECT_LE(close.Right(), 500 - 5);
  }
}

TEST_F(WizardRun, EnterStartsTheWizardAndTheMemoryCloseButtonLeadsToTheResults) {
  StartProgram();
  ThenClick("StartupPage", "Button3Label");
  ThenClick("RegistryPage", "Button5Label");
  ThenClick("CleanerPage", "Button5Label");
  ThenClick("TweaksPage", "Button3Label");
  ThenClick("MemoryPage", "CloseButton");  // no question on this page
  ThenClick("ScheduleWindow", "Button2Label");
  ThenClick("ResultsWindow", "Button1Label");
  ThenClick("FeedbackWindow", "Button1Label");

  welcome.KeyDown(kKeyEnter);

  EXPECT_EQ(bed.host.ShownModally(),
            (Names{"StartupPage", "RegistryPage", "CleanerPage", "TweaksPage", "MemoryPage",
                   "ScheduleWindow", "ResultsWindow", "FeedbackWindow"}));
  EXPECT_EQ(memory.NavResult, 0);
  EXPECT_FALSE(bed.app.skipRequested);
  EXPECT_TRUE(bed.host.Errors().empty());
  EXPECT_TRUE(bed.host.QuitCalled());
}

TEST_F(WizardRun, NoToTheCloseQuestionKeepsThePageAndYesEndsTheWizard) {
  StartProgram();
  ThenClick("StartupPage", "Button3Label");
  bed.host.WhenShown("RegistryPage", [this](Form& f) {
    HeadlessHost::Click(f, "CloseButton");
    EXPECT_FALSE(f.ModalDone());
    EXPECT_TRUE(f.Visible());
    EXPECT_FALSE(bed.app.skipRequested);
    EXPECT_EQ(bed.confirmation.Get("InfoLabel").text, "Are you sure to skip other steps ?");
    HeadlessHost::Click(f, "Button5Label");  // the wizard goes on as before
  });
  ThenClick("ConfirmationDialog", "Button2Label");  // No
  ThenClick("CleanerPage", "CloseButton");
  ThenClick("ConfirmationDialog", "Button1Label");  // Yes
  ThenClick("FeedbackWindow", "Button1Label");

  HeadlessHost::Click(welcome, "Button1A");

  EXPECT_EQ(bed.host.ShownModally(),
            (Names{"StartupPage", "RegistryPage", "ConfirmationDialog", "CleanerPage",
                   "ConfirmationDialog", "FeedbackWindow"}));
  EXPECT_TRUE(bed.app.skipRequested);
  EXPECT_TRUE(bed.host.Errors().empty());
  EXPECT_TRUE(bed.host.QuitCalled());
}

TEST_F(WizardRun, YesOnTheStartupPageSkipsEverythingButTheClosingWindows) {
  StartProgram();
  ThenClick("StartupPage", "CloseButton");
  ThenClick("ConfirmationDialog", "Button1A");
  ThenClick("FeedbackWindow", "Button1Label");
  HeadlessHost::Click(welcome, "Button1Label");
  EXPECT_EQ(bed.host.ShownModally(),
            (Names{"StartupPage", "ConfirmationDialog", "FeedbackWindow"}));
  EXPECT_TRUE(bed.host.Errors().empty());
}

// Which closing windows appear, for every setting of the three Show values.
struct ShowFlags {
  bool feedback, trenvik, subscribe;
  Names expected;
};

class EndSequence : public WizardRun, public ::testing::WithParamInterface<ShowFlags> {};

TEST_P(EndSequence, ShowsTheWindowsTheSettingsAllow) {
  const ShowFlags& flags = GetParam();
  SetSetting("ShowFeedBackWindow", flags.feedback);
  SetSetting("ShowTrenvikWindow", flags.trenvik);
  SetSetting("ShowSubscribeWindow", flags.subscribe);
  StartProgram();
  ThenClick("FeedbackWindow", "Button1Label");
  ThenClick("NewsletterWindow", "LabelButton2");

  ASSERT_TRUE(HeadlessHost::Click(welcome, "CloseButton"));

  EXPECT_EQ(bed.host.ShownModally(), flags.expected);
  EXPECT_EQ(bed.host.Forgotten(), flags.expected);  // each released after its showing
  EXPECT_TRUE(bed.host.Errors().empty());
  EXPECT_TRUE(bed.host.QuitCalled());
  EXPECT_FALSE(welcome.Visible());
}

INSTANTIATE_TEST_SUITE_P(
    AllShowValues, EndSequence,
    ::testing::Values(ShowFlags{false, false, false, {}},
                      ShowFlags{false, false, true, {"NewsletterWindow"}},
                      ShowFlags{false, true, false, {}},
                      ShowFlags{false, true, true, {"NewsletterWindow"}},
                      ShowFlags{true, false, false, {"FeedbackWindow"}},
                      ShowFlags{true, false, true, {"FeedbackWindow", "NewsletterWindow"}},
                      ShowFlags{true, true, false, {"FeedbackWindow"}},
                      ShowFlags{true, true, true, {"FeedbackWindow"}}));

TEST_F(WizardRun, ATickedBoxDoesNotChangeThisRunsEndSequence) {
  SetSetting("ShowTrenvikWindow", false);
  StartProgram();
  bed.host.WhenShown("FeedbackWindow", [](Form& f) {
    HeadlessHost::Click(f, "Check1");
    HeadlessHost::Click(f, "Button1Label");
  });
  ThenClick("NewsletterWindow", "LabelButton2");
  HeadlessHost::Click(welcome, "CloseButton");
  EXPECT_EQ(bed.host.ShownModally(), (Names{"FeedbackWindow", "NewsletterWindow"}));
  EXPECT_EQ(
      bed.app.registry.ReadRegInteger(RegRoot::CurrentUser, kSettingsKey, "ShowFeedBackWindow"), 0);
}

TEST_F(WizardRun, EscOnTheWelcomePageEndsAtOnce) {
  StartProgram();
  bed.app.updateWorkList = {"stop.set"};
  welcome.KeyDown(kKeyEscape);
  EXPECT_TRUE(bed.host.ShownModally().empty());
  EXPECT_TRUE(bed.host.QuitCalled());
  EXPECT_FALSE(welcome.Visible());
  EXPECT_EQ(bed.app.language, nullptr);
  EXPECT_TRUE(bed.app.updateWorkList.empty());
  EXPECT_FALSE(welcome.FindTimer("Timer1")->enabled);
}

TEST_F(WizardRun, WelcomeShowingZeroesTheResultsAndBlinksThreeTimes) {
  welcome.Create();
  bed.app.results = WizardResults{3, 4, 5, 6};
  bed.host.Show(welcome);
  EXPECT_EQ(bed.app.results.FixedItems, 0);
  EXPECT_EQ(bed.app.results.CleanedBytes, 0);
  EXPECT_EQ(bed.app.results.MemoryReleasedPercent, 0);
  EXPECT_EQ(welcome.FindTimer("Timer1")->intervalMs, 300);

  const bool expected[6] = {true, false, true, false, true, false};
  for (int tick = 0; tick < 6; ++tick) {
    ASSERT_TRUE(HeadlessHost::Tick(welcome, "Timer1")) << tick;
    EXPECT_EQ(welcome.Get("Button1A").visible, expected[tick]) << "after tick " << tick + 1;
  }
  EXPECT_EQ(welcome.BlinkCount(), 6);
  EXPECT_FALSE(HeadlessHost::Tick(welcome, "Timer1"));  // disabled after the sixth

  // The mouse brings the large button back; the background hides it again.
  HeadlessHost::MouseMove(welcome, "Button1Label");
  EXPECT_TRUE(welcome.Get("Button1A").visible);
  EXPECT_EQ(welcome.Get("Button1Label").colour, kWhite);
  HeadlessHost::MouseMove(welcome, "Label3");
  EXPECT_FALSE(welcome.Get("Button1A").visible);
  HeadlessHost::MouseMove(welcome, "Button1Label");
  HeadlessHost::MouseMove(welcome, "WndImage");
  EXPECT_FALSE(welcome.Get("Button1A").visible);
}

TEST_F(WizardRun, WelcomePageTextsAndDragStrip) {
  StartProgram();
  EXPECT_EQ(welcome.Get("WndLabel").text, "Korvane Demo");
  EXPECT_EQ(welcome.Get("Label3").text, "Do not accumulate temporary files!");
  EXPECT_EQ(welcome.Get("Button1A").bounds.width, 165);
  EXPECT_EQ(welcome.Get("Button1A").bounds.height, 170);
  const int info = welcome.Get("InfoButton").bounds.left;
  EXPECT_LT(info, welcome.Get("HelpButton").bounds.left);
  EXPECT_LT(welcome.Get("HelpButton").bounds.left, welcome.Get("CloseButton").bounds.left);
  welcome.position = ScreenPosition{300, 100};
  EXPECT_TRUE(welcome.IsDragPoint(300 + info - 9, 100 + 39));
  EXPECT_FALSE(welcome.IsDragPoint(300 + info - 8, 100 + 39));
  EXPECT_FALSE(welcome.IsDragPoint(320, 100 + 40));
}

TEST_F(WizardRun, ALanguageFileRenamesEveryNextButton) {
  bed.files.WriteAtomic("C:\\Korvane\\German.ini", "[buttons]\nnext=Weiter\n");
  bed.app.registry.WriteRegValue(RegRoot::CurrentUser, kSettingsKey, "Language", MakeRegDword(2));
  StartProgram();
  EXPECT_EQ(bed.app.languageId, 2);
  EXPECT_EQ(welcome.Get("Button1Label").text, "Weiter");
  EXPECT_EQ(startup.Get("Button3Label").text, "Weiter");
  EXPECT_EQ(registry.Get("Button5Label").text, "Weiter");
  EXPECT_EQ(cleaner.Get("Button5Label").text, "Weiter");
  EXPECT_EQ(tweaks.Get("Button3Label").text, "Weiter");
  EXPECT_EQ(memory.Get("Button2Label").text, "Weiter");
  // Nothing else changes.
  EXPECT_EQ(registry.Get("Button1Label").text, "Back");
  EXPECT_EQ(tweaks.Get("TopLabel").text, "Windows tweaks");
  EXPECT_EQ(welcome.Get("Label1").text,
            "Auto loading is an important feature influencing the PC operation speed.");
  // The German startup headline is set smaller and plain.
  EXPECT_EQ(startup.Get("ActionHint").font.points, 8);
  EXPECT_FALSE(startup.Get("ActionHint").font.bold);
  EXPECT_TRUE(registry.Get("ActionHint").font.bold);
}

TEST_F(WizardRun, HelpOpensTheHelpFileOrSaysItIsMissing) {
  StartProgram();
  ThenClick("InformationDialog", "Button1Label");
  ThenClick("InformationDialog", "Button1Label");
  welcome.KeyDown(kKeyF1);
  EXPECT_EQ(bed.information.Get("InfoLabel").text, "Help file not found !");
  // The welcome page and the pages share one text.
  HeadlessHost::Click(tweaks, "HelpButton");
  EXPECT_EQ(bed.information.Get("InfoLabel").text, "Help file not found !");
  EXPECT_TRUE(bed.shell.opened.empty());

  EXPECT_TRUE(bed.shell.help.empty());

  // Each page opens the help at its own page, and that page is in the help file.
  bed.files.WriteAtomic("C:\\Korvane\\Korvane.chm", "help");
  welcome.KeyDown(kKeyF1);
  startup.KeyDown(kKeyF1);
  HeadlessHost::Click(registry, "HelpButton");
  cleaner.KeyDown(kKeyF1);
  tweaks.KeyDown(kKeyF1);
  HeadlessHost::Click(memory, "HelpButton");
  const Names topics{"welcome.htm", "startup.htm", "registry.htm",
                     "cleaner.htm", "tweaks.htm",  "memory.htm"};
  ASSERT_EQ(bed.shell.help.size(), topics.size());
  for (std::size_t i = 0; i < topics.size(); ++i) {
    EXPECT_EQ(bed.shell.help[i], "C:\\Korvane\\Korvane.chm::/" + topics[i]);
    EXPECT_TRUE(std::filesystem::exists(std::string(KORVANE_FIXTURES) + "/../../help/" + topics[i]))
        << topics[i];
  }
  EXPECT_TRUE(bed.shell.opened.empty());
  EXPECT_EQ(bed.host.ShownModally().size(), 2u);  // no dialog once the file exists
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(WizardRun, TheInfoButtonShowsAndReleasesTheAboutWindow) {
  StartProgram();
  ThenKey("AboutWindow", kKeyEscape);
  HeadlessHost::Click(welcome, "InfoButton");
  EXPECT_EQ(bed.host.ShownModally(), Names{"AboutWindow"});
  EXPECT_EQ(bed.host.Forgotten(), Names{"AboutWindow"});
  EXPECT_TRUE(welcome.Visible());  // the welcome page stays
  EXPECT_FALSE(bed.host.QuitCalled());
  EXPECT_TRUE(bed.host.Errors().empty());
}

// A page with a busy flag, as the scanning pages have.
class BusyPage final : public WizardPage {
 public:
  explicit BusyPage(UiContext& ui) : WizardPage(ui, "BusyPage") {}
  bool busy = false;
  bool Busy() const override { return busy; }

 protected:
  void OnCreate() override {
    SetUpPage("Title", "Headline");
    AddNavButton(1, kBackLeft, "Back", [this] { BackClick(); });
    AddNavButton(2, kNextLeft, "Next", [this] { NextClick(); });
    AddSkinButton(3, 20, kNavTop, "Stop", {});  // reacts while busy
  }
};

class WizardPageRules : public ::testing::Test {
 protected:
  WizardPageRules() { page.Create(); }
  test::UiTestBed bed;
  BusyPage page{bed.ui};
};

TEST_F(WizardPageRules, WhileBusyNothingClosesThePage) {
  page.busy = true;
  bed.host.WhenShown("BusyPage", [this](Form& f) {
    for (const char* control : {"Button1Label", "Button2A", "CloseButton"})
      HeadlessHost::Click(f, control);
    f.KeyDown(kKeyEscape);
    EXPECT_FALSE(f.Close());
    EXPECT_FALSE(f.ModalDone());
    EXPECT_EQ(page.NavResult, 0);
    page.busy = false;
    HeadlessHost::Click(f, "Button2Label");
  });
  bed.host.ShowModal(page);
  EXPECT_EQ(bed.host.ShownModally(), Names{"BusyPage"});  // no close question while busy
  EXPECT_EQ(page.NavResult, 1);
  EXPECT_FALSE(bed.app.skipRequested);
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(WizardPageRules, WhileBusyBackAndNextNeitherLightNorReset) {
  HeadlessHost::MouseMove(page, "Button1A");
  EXPECT_TRUE(page.ButtonLit(1));
  page.busy = true;
  HeadlessHost::MouseMove(page, "WndImage");
  EXPECT_TRUE(page.ButtonLit(1));  // left as it was
  HeadlessHost::MouseMove(page, "Button2Label");
  EXPECT_FALSE(page.ButtonLit(2));
  HeadlessHost::MouseMove(page, "Button3A");  // Stop keeps reacting
  EXPECT_TRUE(page.ButtonLit(3));
  page.busy = false;
  HeadlessHost::MouseMove(page, "WndImage");
  EXPECT_FALSE(page.ButtonLit(1));
  EXPECT_FALSE(page.ButtonLit(3));
  HeadlessHost::MouseMove(page, "Button2Label");
  EXPECT_TRUE(page.ButtonLit(2));
}

TEST_F(WizardPageRules, ShowingResetsNavResultAndBackSetsMinusOne) {
  page.NavResult = 1;
  bed.host.WhenShown("BusyPage", [this](Form& f) {
    EXPECT_EQ(page.NavResult, 0);
    HeadlessHost::Click(f, "Button1B");
  });
  page.Get("Button1B").visible = true;
  bed.host.ShowModal(page);
  EXPECT_EQ(page.NavResult, -1);
  // Esc closes without a result.
  bed.host.WhenShown("BusyPage", [](Form& f) { f.KeyDown(kKeyEscape); });
  bed.host.ShowModal(page);
  EXPECT_EQ(page.NavResult, 0);
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(WizardPageRules, DragsLeftOfTheHelpButtonOnly) {
  page.position = ScreenPosition{100, 50};
  const int help = page.Get("HelpButton").bounds.left;
  EXPECT_TRUE(page.IsDragPoint(100 + help - 9, 50 + 39));
  EXPECT_FALSE(page.IsDragPoint(100 + help - 8, 50 + 39));
  EXPECT_FALSE(page.IsDragPoint(100 + help + 2, 50 + 5));  // over the help button
  EXPECT_FALSE(page.IsDragPoint(150, 50 + 40));
}

}  // namespace
}  // namespace korvane
