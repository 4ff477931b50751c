// The results, feedback, newsletter and about windows: texts, links and the
// do-not-show-again boxes.
#include <gtest/gtest.h>

#include "aftercare/about_window.h"
#include "aftercare/feedback_window.h"
#include "aftercare/newsletter_window.h"
#include "aftercare/results_window.h"
#include "app/startup.h"
#include "core/registry.h"
#include "ui_test_bed.h"

namespace korvane {
namespace {

class Aftercare : public ::testing::Test {
 protected:
  std::int32_t Setting(const char* name) {
    return bed.app.registry.ReadRegInteger(RegRoot::CurrentUser, kSettingsKey, name);
  }
  void SetSetting(const char* name, bool on) {
    bed.app.registry.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, name, on);
  }
  test::UiTestBed bed;
};

TEST_F(Aftercare, ResultLinesOfATypicalRun) {
  bed.app.results = WizardResults{12, 5, 307200, 25};
  ResultsWindow window(bed.ui);
  window.Create();
  EXPECT_EQ(window.Get("ActionLabel").text, "Results");
  EXPECT_EQ(window.Get("InfoLabel1").text, "You have successfully fixed 12 items.");
  EXPECT_EQ(window.Get("InfoLabel2").text, "5 files (300 Kb) cleaned.");
  EXPECT_EQ(window.Get("InfoLabel3").text, "25  % memory released!");
  EXPECT_EQ(window.Get("Button1Label").text, "Close");
  // Composed once: later changes to the counters do not show.
  bed.app.results.FixedItems = 99;
  EXPECT_EQ(window.Get("InfoLabel1").text, "You have successfully fixed 12 items.");
}

TEST_F(Aftercare, SizeTextSwitchesToMbAtOneMebibyteAndDropsRemainders) {
  EXPECT_EQ(CleanedSizeText(0), " (0 Kb) ");
  EXPECT_EQ(CleanedSizeText(1023), " (0 Kb) ");
  EXPECT_EQ(CleanedSizeText(1048575), " (1023 Kb) ");
  EXPECT_EQ(CleanedSizeText(1048576), " (1 Mb) ");
  EXPECT_EQ(CleanedSizeText(3670016), " (3 Mb) ");
  // Past what 32 bits hold.
  EXPECT_EQ(CleanedSizeText(std::int64_t{5} << 30), " (5120 Mb) ");
  EXPECT_EQ(CleanedSizeText(2097151), " (1 Mb) ");
  EXPECT_EQ(CleanedSizeText(-5000), " (-4 Kb) ");  // toward zero
}

TEST_F(Aftercare, AnEmptyRunShowsZeroEverywhereInTheLanguageFilesWords) {
  bed.files.WriteAtomic("C:\\Korvane\\German.ini",
                        "[Page6]\nResult1=Behoben:\nitems=Eintraege\nfiles=Dateien\n"
                        "Result2=entfernt\n[Page5]\nResult=% Speicher frei\n");
  OpenLanguageFile(bed.app, "C:\\Korvane\\German.ini");
  ResultsWindow window(bed.ui);
  window.Create();
  EXPECT_EQ(window.Get("InfoLabel1").text, "Behoben: 0 Eintraege.");
  EXPECT_EQ(window.Get("InfoLabel2").text, "0 Dateien (0 Kb) entfernt.");
  EXPECT_EQ(window.Get("InfoLabel3").text, "0 % Speicher frei");
}

TEST_F(Aftercare, TheRecommendationLetterIsOpenedUnencoded) {
  ResultsWindow window(bed.ui);
  window.Create();
  bed.host.WhenShown("ResultsWindow", [](Form& f) {
    HeadlessHost::Click(f, "FriendLabel2");
    EXPECT_FALSE(f.ModalDone());
    f.KeyDown(kKeyEscape);
  });
  bed.host.ShowModal(window);
  ASSERT_EQ(bed.shell.opened.size(), 1u);
  EXPECT_EQ(bed.shell.opened[0],
            "mailto:?subject=Your PC is slow in boot-up and operation? &body=Speed up your PC in 5 "
            "simple steps! www.korvane.example/korvane");
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(Aftercare, FeedbackCloseWithTheBoxTickedSwitchesTheWindowOff) {
  SetSetting("ShowFeedBackWindow", true);
  FeedbackWindow window(bed.ui);
  window.Create();
  bed.host.WhenShown("FeedbackWindow", [](Form& f) {
    HeadlessHost::Click(f, "Check1");
    HeadlessHost::Click(f, "Button1Label");
  });
  bed.host.ShowModal(window);
  EXPECT_EQ(Setting("ShowFeedBackWindow"), 0);
  EXPECT_TRUE(
      bed.app.registry.RegValueExists(RegRoot::CurrentUser, kSettingsKey, "ShowFeedBackWindow"));
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(Aftercare, FeedbackEscOrAnUntickedCloseWritesNothing) {
  SetSetting("ShowFeedBackWindow", true);
  FeedbackWindow window(bed.ui);
  window.Create();
  bed.host.WhenShown("FeedbackWindow", [](Form& f) {
    HeadlessHost::Click(f, "Check1");
    f.KeyDown(kKeyEscape);
  });
  bed.host.ShowModal(window);
  EXPECT_EQ(Setting("ShowFeedBackWindow"), 1);
  EXPECT_TRUE(window.Get("Check1").checked);

  FeedbackWindow second(bed.ui);
  second.Create();
  EXPECT_FALSE(second.Get("Check1").checked);
  bed.host.WhenShown("FeedbackWindow", [](Form& f) { HeadlessHost::Click(f, "Button1A"); });
  bed.host.ShowModal(second);
  EXPECT_EQ(Setting("ShowFeedBackWindow"), 1);
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(Aftercare, FeedbackLinksOpenWithoutClosing) {
  FeedbackWindow window(bed.ui);
  window.Create();
  bed.host.WhenShown("FeedbackWindow", [](Form& f) {
    for (const char* link : {"Label4", "Label6", "SubscribeButton", "SubscribeLabel"})
      EXPECT_TRUE(HeadlessHost::Click(f, link)) << link;
    EXPECT_FALSE(f.ModalDone());
    HeadlessHost::Click(f, "Button1Label");
  });
  bed.host.ShowModal(window);
  EXPECT_EQ(bed.shell.opened,
            (std::vector<std::string>{
                "mailto:support@korvane.example?subject=Feedback - Korvane Demo v3.1",
                "https://www.korvane.example/korvane", "https://www.korvane.example/subscribe",
                "https://www.korvane.example/subscribe"}));
  EXPECT_FALSE(bed.app.registry.RegKeyExists(RegRoot::CurrentUser, kSettingsKey));
  EXPECT_EQ(window.Get("Check1").kind, ControlKind::CheckBox);
  EXPECT_EQ(window.Get("Check1").text, "Do not show this window again");
  EXPECT_EQ(window.Get("Label7").text,
            "Subscribe to our newsletter to get information about new products, updates and "
            "special offers!");
}

TEST_F(Aftercare, NewsletterLinkStaysOpenAndCloseWithTickSwitchesItOff) {
  SetSetting("ShowSubscribeWindow", true);
  SetSetting("ShowFeedBackWindow", true);
  NewsletterWindow window(bed.ui);
  window.Create();
  bed.host.WhenShown("NewsletterWindow", [this](Form& f) {
    HeadlessHost::Click(f, "LabelButton1");
    HeadlessHost::Click(f, "Label3");
    EXPECT_FALSE(f.ModalDone());
    EXPECT_EQ(Setting("ShowSubscribeWindow"), 1);
    HeadlessHost::Click(f, "Check1");
    HeadlessHost::Click(f, "LabelButton2");
  });
  bed.host.ShowModal(window);
  EXPECT_EQ(bed.shell.opened, (std::vector<std::string>{"https://www.korvane.example/subscribe",
                                                        "https://www.korvane.example/korvane"}));
  EXPECT_EQ(Setting("ShowSubscribeWindow"), 0);
  EXPECT_EQ(Setting("ShowFeedBackWindow"), 1);
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(Aftercare, NewsletterEscWithTickWritesNothing) {
  SetSetting("ShowSubscribeWindow", true);
  NewsletterWindow window(bed.ui);
  window.Create();
  bed.host.WhenShown("NewsletterWindow", [](Form& f) {
    HeadlessHost::Click(f, "Check1");
    f.KeyDown(kKeyEscape);
  });
  bed.host.ShowModal(window);
  EXPECT_EQ(Setting("ShowSubscribeWindow"), 1);
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(Aftercare, NewsletterButtonsSwapPicturesAndKeepWhiteCaptions) {
  NewsletterWindow window(bed.ui);
  window.Create();
  EXPECT_EQ(window.Get("Label1").colour, kNewsletterText);
  EXPECT_EQ(window.Get("Button1A").picture, bed.ui.Picture("NewsletterButtonA"));
  EXPECT_EQ(window.Get("Button2B").picture, bed.ui.Picture("NewsletterButtonB"));
  HeadlessHost::MouseMove(window, "LabelButton1");
  EXPECT_TRUE(window.ButtonLit(1));
  EXPECT_EQ(window.Get("LabelButton1").colour, kWhite);
  HeadlessHost::MouseMove(window, "Button2A");
  EXPECT_FALSE(window.ButtonLit(1));
  EXPECT_TRUE(window.ButtonLit(2));
  HeadlessHost::MouseMove(window, "Label1");
  EXPECT_FALSE(window.ButtonLit(2));
  EXPECT_EQ(window.Get("LabelButton2").colour, kWhite);
}

TEST_F(Aftercare, LanguageAdjustsTheNewsletterCaptionAndTheBoxPosition) {
  FeedbackWindow english(bed.ui);
  english.Create();
  NewsletterWindow englishNews(bed.ui);
  englishNews.Create();
  bed.app.languageId = 4;
  FeedbackWindow spanish(bed.ui);
  spanish.Create();
  NewsletterWindow spanishNews(bed.ui);
  spanishNews.Create();
  bed.app.languageId = 3;
  FeedbackWindow french(bed.ui);
  french.Create();

  EXPECT_NE(english.Get("SubscribeLabel").font.points, 7);
  EXPECT_NE(englishNews.Get("LabelButton1").font.points, 7);
  EXPECT_EQ(spanish.Get("SubscribeLabel").font.points, 7);
  EXPECT_EQ(spanishNews.Get("LabelButton1").font.points, 7);
  EXPECT_EQ(french.Get("SubscribeLabel").font.points, 7);
  EXPECT_EQ(spanish.Get("Check1").bounds.left, 135);
  EXPECT_EQ(spanishNews.Get("Check1").bounds.left, 110);
  EXPECT_NE(english.Get("Check1").bounds.left, 135);
  EXPECT_EQ(french.Get("Check1").bounds.left, english.Get("Check1").bounds.left);
  EXPECT_NE(englishNews.Get("Check1").bounds.left, 110);
}

TEST_F(Aftercare, AboutWindowLinksTextsAndDragLine) {
  AboutWindow window(bed.ui);
  window.Create();
  EXPECT_EQ(window.Get("ActionLabel").text, "Korvane Demo");
  EXPECT_EQ(window.Get("VersionLabel").text, "Version: 3.1 Demo");
  EXPECT_EQ(window.Get("InternetLabel1").text, "Internet:");
  EXPECT_EQ(window.Get("MailLabel1").text, "E-mail:");
  EXPECT_EQ(window.Get("MailLabel2").text, "support@korvane.example");
  // Blue like every other link of the program.
  EXPECT_EQ(window.Get("InternetLabel2").colour, kLinkBlue);
  EXPECT_EQ(window.Get("MailLabel2").colour, kLinkBlue);

  const int versionTop = window.Get("VersionLabel").bounds.top;
  window.position = ScreenPosition{10, 20};
  EXPECT_TRUE(window.IsDragPoint(300, 20 + versionTop - 1));
  EXPECT_FALSE(window.IsDragPoint(300, 20 + versionTop));

  bed.host.WhenShown("AboutWindow", [](Form& f) {
    HeadlessHost::Click(f, "InternetLabel2");
    HeadlessHost::Click(f, "MailLabel2");
    EXPECT_FALSE(f.ModalDone());
    HeadlessHost::Click(f, "Button1Label");
  });
  bed.host.ShowModal(window);
  EXPECT_EQ(bed.shell.opened,
            (std::vector<std::string>{
                "https://www.korvane.example/korvane",
                "mailto:support@korvane.example?subject=Feedback - Korvane Demo v3.1"}));
  EXPECT_TRUE(bed.host.Errors().empty());
}

}  // namespace
}  // namespace korvane
