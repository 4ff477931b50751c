// The console's tweaks commands over the memory adapters: list-tweaks,
// apply-tweaks with its undo file and read-back, usage errors and the exit
// code when a write is refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/registry.h"
#include "korvanec_main.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_shell.h"
#include "platform/memory/memory_system.h"
#include "support/console_output.h"
#include "tweaks/tweaks_engine.h"

namespace korvane {
namespace {

using nlohmann::json;

constexpr RegRoot HKLM = RegRoot::LocalMachine;
constexpr const char* kCrash = "SYSTEM\\CurrentControlSet\\Control\\CrashControl";

class KorvanecTweaks : public ::testing::Test {
 protected:
  KorvanecTweaks() : context_(registry_, files_, system_) {
    context_.folders.undo = "C:\\Users\\Ann\\AppData\\Roaming\\Undo";
    context_.registry.WriteRegValue(HKLM, kCrash, "AutoReboot", MakeRegDword(1));
    context_.registry.WriteRegValue(HKLM, "SYSTEM\\CurrentControlSet\\Control", "AutoRestartShell",
                                    MakeRegString("2500 ms"));
  }
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return RunKorvanec(args, context_, shell_, out_, err_);
  }
  std::vector<json> Lines() { return test::JsonLines(out_.str()); }

  MemoryRegistry registry_;
  MemoryFileSystem files_;
  MemorySystem system_;
  MemoryShell shell_;
  AppContext context_;
  std::ostringstream out_, err_;
};

TEST_F(KorvanecTweaks, ListShowsTheSixSettings) {
  ASSERT_EQ(Run({"list-tweaks"}), kExitOk);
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
    EXPECT_EQ(Run(args), kExitUsage) << args.back();
    EXPECT_FALSE(files_.DirectoryExists(context_.folders.undo));
  }

  ASSERT_EQ(Run({"apply-tweaks", "--on", "1,5", "--off", "2"}), kExitOk) << err_.str();
  std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 7u);
  const std::string undo = lines[0]["undo"];
  EXPECT_TRUE(files_.FileExists(undo));
  EXPECT_EQ(lines[1]["on"], true);
  EXPECT_EQ(lines[1]["applied"], true);
  EXPECT_EQ(lines[2]["on"], false);
  EXPECT_FALSE(lines[3].contains("applied"));  // not named: left alone
  EXPECT_FALSE(context_.registry.RegValueExists(RegRoot::CurrentUser, kTweakSettings[2].key,
                                                "NoInstrumentation"));
  EXPECT_EQ(lines[6]["on"], true);
  EXPECT_EQ(context_.registry.ReadRegInteger(HKLM, kCrash, "AutoReboot"), 0);

  ASSERT_TRUE(registry_.SetWriteProtected(HKLM, kCrash, true));
  EXPECT_EQ(Run({"apply-tweaks", "--on", "2,3"}), kExitFailed);
  lines = Lines();
  EXPECT_EQ(lines[2]["applied"], false);
  EXPECT_EQ(lines[2]["on"], false);
  EXPECT_EQ(lines[3]["applied"], true);
  EXPECT_NE(err_.str().find("CrashControl\\AutoReboot"), std::string::npos);
}

}  // namespace
}  // namespace korvane
