// The program's composition, headless: the welcome page's creation runs the
// start-up work before the other windows read their texts.
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/startup.h"
#include "core/registry.h"
#include "support/memory_regedit_launcher.h"
#include "support/fake_ftp_network.h"
#include "ui/ui_test_bed.h"

namespace korvane {
namespace {

// The application makes its own dialogs: only the adapters come ready.
class Composition : public ::testing::Test, protected test::MemoryUi {
 protected:
  Composition() {
    files.CreateDirectories("C:\\Korvane");
    system.currentDirectory = "C:\\Korvane";
  }
  MemoryRegeditLauncher regedit{files, system, registry};
  test::FakeFtpNetwork network;
};

TEST_F(Composition, LaterWindowsReadTheLanguageFileTheWelcomePageOpened) {
  RegistryAccess(registry).WriteRegValue(RegRoot::CurrentUser, std::string(kSettingsKey),
                                         "Language", MakeRegDword(2));
  files.WriteAtomic("C:\\Korvane\\German.ini",
                    "[Buttons]\r\nNext=Weiter\r\nYes=Ja\r\n[Page0]\r\nHint3=Keine Reste!\r\n");
  Application application(ui, regedit, network);
  application.CreateWindows();
  EXPECT_EQ(app.languageId, 2);
  EXPECT_EQ(app.folders.program, "C:\\Korvane\\");
  EXPECT_EQ(application.Welcome().Get("Button1Label").text, "Weiter");
  EXPECT_EQ(application.Welcome().Get("Label3").text, "Keine Reste!");
  ASSERT_NE(ui.confirmation, nullptr);
  ASSERT_NE(ui.information, nullptr);
  EXPECT_EQ(ui.confirmation->Get("Button1Label").text, "Ja");
  EXPECT_EQ(ui.confirmation->Get("Button2Label").text, "No");
  EXPECT_EQ(ui.information->Get("Button1Label").text, "Ok");
}

TEST_F(Composition, StartShowsTheWelcomePageAndEscEndsTheProgram) {
  Application application(ui, regedit, network);
  application.CreateWindows();
  application.Start();
  EXPECT_TRUE(application.Welcome().Visible());
  // English everywhere without a Language file.
  EXPECT_EQ(application.Welcome().Get("Button1Label").text, "Next");
  application.Welcome().KeyDown(kKeyEscape);
  EXPECT_TRUE(host.QuitCalled());
  EXPECT_TRUE(host.ShownModally().empty());
  EXPECT_FALSE(app.language);  // released with the welcome page
}

}  // namespace
}  // namespace korvane
