// The console's tweaks commands over the memory adapters: list-tweaks,
// apply-tweaks with its undo file and read-back, usage errors and the exit
// code when a write is refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/registry.h"
#include "support/console_bed.h"
#include "tweaks/tweaks_engine.h"

namespace korvane {
namespace {

using nlohmann::json;

constexpr RegRoot HKLM = RegRoot::LocalMachine;
constexpr const char* kCrash = "SYSTEM\\CurrentControlSet\\Control\\CrashControl";

class KorvanecTweaks : public ::testing::Test, protected test::ConsoleBed {
 protected:
  KorvanecTweaks() {
    context.folders.undo = "C:\\Users\\Ann\\AppData\\Roaming\\Undo";
    context.registry.WriteRegValue(HKLM, kCrash, "AutoReboot", MakeRegDword(1));
    context.registry.WriteRegValue(HKLM, "SYSTEM\\CurrentControlSet\\Control", "AutoRestartShell",
                                   MakeRegString("2500 ms"));
  }
};

TEST_F(KorvanecTweaks, ListShowsTheSixSettings) {
  ASSERT_EQ(Korvanec({"list-tweaks"}), kExitOk);
  const std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], (json{{"number", 2},
                            {"caption", "Automatic reload on system failure"},
                            {"root", "HKEY_LOCAL_MACHINE"},
                            {"key", kCrash},
                            {"value", "AutoReboot"},
                            {"on", true}}));
  EXPECT_EQ(lines[2]["root"], "HKEY_CURRENT_USER");
  std::vector<bool> on;
  for (const json& line : lines) on.push_back(line["on"]);
  EXPECT_EQ(on, (std::vector<bool>{false, true, false, false, false, true}));
}

TEST_F(KorvanecTweaks, ApplyWritesTheNamedSettingsOnlyAndReportsARefusal) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"apply-tweaks"}, {"apply-tweaks", "--on", "7"}, {"apply-tweaks", "--on", "1,"},
           {"apply-tweaks", "--on", "1", "--off", "1"}, {"apply-tweaks", "--off"}}) {
    EXPECT_EQ(Korvanec(args), kExitUsage) << args.back();
    EXPECT_FALSE(files.DirectoryExists(context.folders.undo));
  }

  ASSERT_EQ(Korvanec({"apply-tweaks", "--on", "1,5", "--off", "2"}), kExitOk) << err.str();
  std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 7u);
  const std::string undo = lines[0]["undo"];
  EXPECT_TRUE(files.FileExists(undo));
  EXPECT_EQ(lines[1]["on"], true);
  EXPECT_EQ(lines[1]["applied"], true);
  EXPECT_EQ(lines[2]["on"], false);
  EXPECT_FALSE(lines[3].contains("applied"));  // not named: left alone
  EXPECT_FALSE(context.registry.RegValueExists(RegRoot::CurrentUser, kTweakSettings[2].key,
                                                "NoInstrumentation"));
  EXPECT_EQ(lines[6]["on"], true);
  EXPECT_EQ(context.registry.ReadRegInteger(HKLM, kCrash, "AutoReboot"), 0);

  ASSERT_TRUE(registry.SetWriteProtected(HKLM, kCrash, true));
  EXPECT_EQ(Korvanec({"apply-tweaks", "--on", "2,3"}), kExitFailed);
  lines = Lines();
  EXPECT_EQ(lines[2]["applied"], false);
  EXPECT_EQ(lines[2]["on"], false);
  EXPECT_EQ(lines[3]["applied"], true);
  EXPECT_NE(err.str().find("CrashControl\\AutoReboot"), std::string::npos);
}

TEST_F(KorvanecTweaks, ANamedSettingInItsStateAlreadyIsNotWritten) {
  // 6 is On as "2500 ms", 3 is Off by its absence: both stay as they are.
  ASSERT_EQ(Korvanec({"apply-tweaks", "--on", "6", "--off", "3"}), kExitOk) << err.str();
  const std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_TRUE(lines[0]["undo"].is_null());
  for (int n : {3, 6}) {
    EXPECT_EQ(lines[n]["applied"], true) << n;
    EXPECT_EQ(lines[n]["changed"], false) << n;
  }
  EXPECT_EQ(context.registry.ReadRegStringAsStored(HKLM, "SYSTEM\\CurrentControlSet\\Control",
                                                   "AutoRestartShell"),
            "2500 ms");
  EXPECT_FALSE(context.registry.RegValueExists(RegRoot::CurrentUser, kTweakSettings[2].key,
                                                "NoInstrumentation"));
  EXPECT_FALSE(files.DirectoryExists(context.folders.undo));
}

}  // namespace
}  // namespace korvane
