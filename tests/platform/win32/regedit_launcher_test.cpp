// The registry editor launcher against the real regedit.exe: the undo manager's
// command line (quoted path, "/" before the file name) imports the file, and the
// call returns only after the import.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/reg_export.h"
#include "core/reg_file.h"
#include "core/registry.h"
#include "platform/win32/win32_regedit_launcher.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_system.h"
#include "scratch.h"

namespace korvane {
namespace {

class RegeditLauncherTest : public ::testing::Test {
 protected:
  std::string Program() {
    std::string windows = system_.WindowsDirectory();
    if (!windows.empty() && windows.back() != '\\') windows += '\\';
    return windows + "regedit.exe";
  }
  // The folder without its trailing backslash, "/" and the file name, quoted.
  std::string CommandLine(const std::string& fileName) {
    std::string folder = dir_.Path();
    folder.pop_back();
    return " /s \"" + folder + "/" + fileName + "\"";
  }

  test::ScratchKey key_;
  test::ScratchDir dir_;
  Win32Registry registry_;
  Win32System system_;
  Win32RegeditLauncher launcher_;
};

TEST_F(RegeditLauncherTest, ImportsAUtf16UndoFileAndWaitsForIt) {
  RegFile file;
  RegFileKey section;
  section.root = RegRoot::CurrentUser;
  section.path = key_.Path() + "\\Restored Ä";
  section.values.push_back(RegFileValue{"Path", false, MakeRegString("C:\\Prögram Files\\x.exe")});
  section.values.push_back(RegFileValue{"Count", false, MakeRegDword(7)});
  file.keys.push_back(section);
  const std::string name = "undo 1 ü.reg";
  ASSERT_TRUE(test::RawWriteFile(dir_.WidePath() + L"undo 1 \u00FC.reg", EncodeRegFile(file)));

  EXPECT_FALSE(RegistryMatchesFile(registry_, file));
  // The window is served while the editor runs (a process start alone takes
  // longer than one pump interval).
  int pumps = 0;
  ASSERT_TRUE(launcher_.RunAndWait(Program(), CommandLine(name), [&] { ++pumps; }));
  EXPECT_GT(pumps, 0);
  // No polling: the call has waited for the editor to finish.
  std::vector<std::string> failed;
  EXPECT_TRUE(RegistryMatchesFile(registry_, file, &failed)) << failed.size();
  RegistryAccess access(registry_);
  EXPECT_EQ(access.ReadRegInteger(RegRoot::CurrentUser, section.path, "Count"), 7);
}

TEST_F(RegeditLauncherTest, AMissingFileRunsQuietlyAndAMissingProgramDoesNotStart) {
  // The editor exits as if it had imported: only reading back can tell.
  EXPECT_TRUE(launcher_.RunAndWait(Program(), CommandLine("missing.reg")));
  EXPECT_FALSE(launcher_.RunAndWait(dir_.Path() + "no-such-editor.exe", CommandLine("x.reg")));
  EXPECT_FALSE(launcher_.RunAndWait("", CommandLine("x.reg")));
  EXPECT_FALSE(launcher_.RunAndWait(Program(), std::string(" /s \"a\0b\"", 9)));
}

}  // namespace
}  // namespace korvane
