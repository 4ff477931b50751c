// The update progress window, headless: its look when shown, Stop between two
// transfers and Stop in the middle of one.
#include <gtest/gtest.h>

#include <chrono>

#include "core/registry.h"
#include "core/settings.h"
#include "startup/update_window.h"
#include "support/fake_ftp_network.h"
#include "support/signed_update.h"
#include "ui_test_bed.h"

namespace korvane {
namespace {

class UpdateWindowTest : public ::testing::Test {
 protected:
  UpdateWindowTest() {
    bed.app.folders.base = "C:\\Korvane\\Base\\";
    bed.app.folders.update = "C:\\Korvane\\Update\\";
    bed.files.CreateDirectories("C:\\Korvane\\Update");
    window.options.connectLimitMs = 2000;
    window.options.replyTimeoutMs = 500;
    server.files = {{"first.TXT", std::string(3000, '1')}, {"second.TXT", std::string(3000, '2')}};
    const std::string list = test::SignedLine("first.TXT", server.files["first.TXT"]) + "\r\n" +
                             test::SignedLine("second.TXT", server.files["second.TXT"]) + "\r\n";
    server.files["updates.set"] = list;
    server.files["updates.sig"] = test::SignForMemory(bed.system, list);
    window.Create();
    bed.host.WhenShown("InformationDialog", [this](Form& form) {
      messages.push_back(form.Get("InfoLabel").text);
      form.Close();
    });
  }

  // Runs `action` at the first pump for which `when` holds.
  void AtPump(std::function<bool()> when, std::function<void()> action) {
    bed.host.OnPump(1, [this, when, action] {
      if (when()) action();
      else AtPump(when, action);
    });
  }
  bool InUpdate(const char* name) { return bed.files.FileExists(std::string("C:\\Korvane\\Update\\") + name); }
  bool UpdateFlag() {
    return RegistryAccess(bed.registry).ReadRegInteger(RegRoot::CurrentUser, kSettingsKey, "Update") != 0;
  }

  test::UiTestBed bed;
  test::FakeFtpNetwork server;
  UpdateWindow window{bed.ui, server};
  std::vector<std::string> messages;
};

TEST_F(UpdateWindowTest, ShowsItselfOnTopWithTheServerAndClosesOnEsc) {
  RegistryAccess(bed.registry).WriteRegString(RegRoot::CurrentUser, kSettingsKey, "UpdateHost",
                                              "mirror.example:2121");
  UpdateWindow named(bed.ui, server);
  named.Create();
  EXPECT_EQ(named.Get("InfoLabel1").text, "Connect to mirror.example");
  EXPECT_EQ(named.Get("Button1Label").text, "Stop");
  named.position = {100, 200};
  EXPECT_TRUE(named.IsDragPoint(150, 200 + named.Get("InfoLabel1").bounds.top - 1));
  EXPECT_FALSE(named.IsDragPoint(150, 200 + named.Get("InfoLabel1").bounds.top));

  // A connection that takes its time, so Esc surely falls before the list is in.
  server.connectDelayMs = 300;
  bool seen = false;
  AtPump([&] { return window.Visible(); }, [&] {
    seen = true;
    EXPECT_EQ(window.Get("InfoLabel1").text, "Connect to mirror.example");  // named after it was made
    EXPECT_EQ(window.Get("InfoLabel2").text, "Please wait...");
    bool again = false;
    window.RunUpdate(again);  // Update pressed again while connecting: refused
    window.KeyDown(kKeyEscape);
  });
  bool busy = false;
  window.RunUpdate(busy);
  EXPECT_TRUE(seen);
  EXPECT_EQ(bed.host.Raised(), std::vector<std::string>{"UpdateWindow"});
  EXPECT_EQ(server.connects, 1);
  // Closed before the list was in: no message, nothing waits.
  EXPECT_EQ(window.LastReport().ending, UpdateEnding::Stopped);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(RegistryAccess(bed.registry).ReadRegInteger(RegRoot::CurrentUser, kSettingsKey, "Update"), 0);
}

TEST_F(UpdateWindowTest, StopWhileASilentServerKeepsUsWaitingEndsAtOnceAndQuietly) {
  server.silent = true;
  window.options.connectLimitMs = 60000;
  window.options.replyTimeoutMs = 30000;
  AtPump([&] { return window.Visible(); }, [&] { window.KeyDown(kKeyEscape); });
  bool busy = false;
  const auto start = std::chrono::steady_clock::now();
  window.RunUpdate(busy);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(window.LastReport().ending, UpdateEnding::Stopped);
  EXPECT_TRUE(messages.empty());
}

TEST_F(UpdateWindowTest, StopBetweenTransfersKeepsWhatWasFetchedForTheNextStart) {
  bool busyWhileListed = false;
  bool busy = false;
  AtPump([&] { return InUpdate("first.TXT"); }, [&] {
    busyWhileListed = busy;
    EXPECT_TRUE(HeadlessHost::Click(window, "Button1Label"));
  });
  window.RunUpdate(busy);
  EXPECT_TRUE(busyWhileListed);
  EXPECT_FALSE(busy);
  EXPECT_TRUE(InUpdate("first.TXT"));
  EXPECT_FALSE(InUpdate("second.TXT"));
  EXPECT_EQ(messages, std::vector<std::string>{"Update completed!"});
  EXPECT_TRUE(UpdateFlag());
  EXPECT_FALSE(window.Visible());
}

TEST_F(UpdateWindowTest, StopDuringATransferAbortsItAndLeavesNoPartOfTheFile) {
  server.chunkDelayMs = 30;  // a transfer slow enough to be seen half done
  bool busy = false;
  AtPump([&] { return window.GaugePercent() > 0 && window.GaugePercent() < 100; },
         [&] { window.KeyDown(kKeyEscape); });
  window.RunUpdate(busy);
  EXPECT_FALSE(InUpdate("first.TXT"));
  EXPECT_FALSE(InUpdate("second.TXT"));
  EXPECT_NE(std::find(server.commands.begin(), server.commands.end(), "ABOR"), server.commands.end());
  EXPECT_EQ(messages, std::vector<std::string>{"Update completed!"});
  EXPECT_FALSE(busy);
}

}  // namespace
}  // namespace korvane
