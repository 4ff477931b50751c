// The shared locator over the memory adapters: each way Windows finds a
// program once, what cannot be told, and the wrappers that name their program.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/context.h"
#include "core/paths.h"
#include "core/program_locator.h"
#include "core/registry.h"
#include "core/text.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_system.h"

namespace korvane {
namespace {

class ProgramLocatorTest : public ::testing::Test {
 protected:
  ProgramLocatorTest() : context_(registry_, files_, system_), locator_(context_) {
    context_.folders.windows = "C:\\WINDOWS\\";
    context_.folders.system = "C:\\WINDOWS\\SYSTEM32\\";
    context_.folders.programFiles = "C:\\PROGRAM FILES\\";
    system_.environment["LOCALAPPDATA"] = "C:\\Users\\Ann\\AppData\\Local";
    system_.environment["PROGRAMFILES(X86)"] = "C:\\Program Files (x86)";
    system_.environment["PATH"] = "C:\\WINDOWS\\SYSTEM32;\"C:\\Tools\\Bin\";relative\\bin";
  }
  // Where the whole command's program was found, or what the locator said.
  std::string Find(const std::string& command) {
    Located at;
    const Found found =
        locator_.LocateProgram(command, CommandToFilePath(context_, command), &at);
    if (found == Found::No) return "no";
    if (found == Found::CannotTell) return "cannot tell";
    return AsciiUpper(at.path);
  }
  std::string Unwrapped(const std::string& command) {
    return WrappedCommand(context_, command).value_or("(none)");
  }

  MemoryRegistry registry_;
  MemoryFileSystem files_;
  MemorySystem system_;
  AppContext context_;
  ProgramLocator locator_;
};

TEST_F(ProgramLocatorTest, EveryVariableAndEveryReadingOfTheCommandLine) {
  files_.AddFile("C:\\Users\\Ann\\AppData\\Local\\Chat\\chat.exe", "c");
  files_.AddFile("C:\\Program Files (x86)\\Sync\\sync.exe", "s");
  files_.AddFile("C:\\Program Files\\Big App\\app.exe", "a");
  files_.AddFile("C:\\Tools\\run.exe", "r");
  files_.AddFile("C:\\Tools\\task.ps1", "p");
  // REG_SZ text holding any variable of the environment, not only five folders.
  EXPECT_EQ(Find("%LOCALAPPDATA%\\Chat\\chat.exe --minimized"),
            "C:\\USERS\\ANN\\APPDATA\\LOCAL\\CHAT\\CHAT.EXE");
  EXPECT_EQ(Find("\"%ProgramFiles(x86)%\\Sync\\sync.exe\" /tray"),
            "C:\\PROGRAM FILES (X86)\\SYNC\\SYNC.EXE");
  EXPECT_EQ(Find("%NOSUCHVARIABLE%\\x.exe"), "cannot tell");
  // Unquoted, with blanks in the folder: the process start tries each reading.
  EXPECT_EQ(Find("C:\\Program Files\\Big App\\app.exe -x"), "C:\\PROGRAM FILES\\BIG APP\\APP.EXE");
  // No extension: ".EXE" is tried; any other extension is taken as it stands.
  EXPECT_EQ(Find("C:\\Tools\\run -quiet"), "C:\\TOOLS\\RUN.EXE");
  EXPECT_EQ(Find("C:\\Tools\\task.ps1 -Verbose"), "C:\\TOOLS\\TASK.PS1");
  EXPECT_EQ(Find("C:\\Tools\\gone.exe -x"), "no");
}

TEST_F(ProgramLocatorTest, BareNamesWhereWindowsLooksForPrograms) {
  files_.AddFile("C:\\WINDOWS\\SYSTEM32\\calc.exe", "c");
  files_.AddFile("C:\\WINDOWS\\notepad.exe", "n");
  files_.AddFile("C:\\Tools\\Bin\\lint.exe", "l");
  files_.AddFile("C:\\Apps\\Mine\\mine.exe", "m");
  files_.AddFile("C:\\Apps\\Theirs\\theirs.exe", "t");
  RegistryAccess& reg = context_.registry;
  const std::string appPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
  reg.WriteRegString(RegRoot::CurrentUser, appPaths + "mine.exe", "", "C:\\Apps\\Mine\\mine.exe");
  reg.WriteRegValue(RegRoot::LocalMachine, appPaths + "theirs.exe", "",
                    MakeRegString("\"C:\\Apps\\Theirs\\theirs.exe\"", regtype::ExpandSz));
  EXPECT_EQ(Find("calc.exe"), "C:\\WINDOWS\\SYSTEM32\\CALC.EXE");
  EXPECT_EQ(Find("notepad"), "C:\\WINDOWS\\NOTEPAD.EXE");
  EXPECT_EQ(Find("lint.exe --fix"), "C:\\TOOLS\\BIN\\LINT.EXE");  // a quoted PATH folder
  EXPECT_EQ(Find("mine.exe /startup"), "C:\\APPS\\MINE\\MINE.EXE");
  EXPECT_EQ(Find("theirs.exe"), "C:\\APPS\\THEIRS\\THEIRS.EXE");
  EXPECT_EQ(Find("nowhere.exe"), "no");
  // A folder of the full path is gone, but the name is in the Windows folders.
  EXPECT_EQ(Find("C:\\Old\\Place\\calc.exe"), "C:\\WINDOWS\\SYSTEM32\\CALC.EXE");
}

TEST_F(ProgramLocatorTest, SystemFolderNamesOfThirtyTwoAndSixtyFourBitPrograms) {
  files_.AddFile("C:\\WINDOWS\\SysWOW64\\helper32.exe", "h");
  files_.AddFile("C:\\WINDOWS\\SYSTEM32\\native.exe", "n");
  EXPECT_EQ(Find("C:\\WINDOWS\\System32\\helper32.exe"), "C:\\WINDOWS\\SYSWOW64\\HELPER32.EXE");
  EXPECT_EQ(Find("C:\\Windows\\Sysnative\\native.exe /x"), "C:\\WINDOWS\\SYSTEM32\\NATIVE.EXE");
}

TEST_F(ProgramLocatorTest, OnlyNotFoundIsMissing) {
  files_.AddFile("C:\\Locked\\app.exe", "a");
  ASSERT_TRUE(files_.RefuseAccess("C:\\Locked\\app.exe"));
  files_.AddDirectory("C:\\Docs");
  EXPECT_EQ(locator_.Locate("\\\\server\\share\\app.exe", false), Found::CannotTell);
  EXPECT_EQ(locator_.Locate("Q:\\Removed\\app.exe", false), Found::CannotTell);
  EXPECT_EQ(locator_.Locate("C:\\Locked\\app.exe", false), Found::CannotTell);
  EXPECT_EQ(locator_.Locate("C:\\Bad<Name>\\app.exe", false), Found::CannotTell);
  EXPECT_EQ(locator_.Locate("C:\\Tools\\run.ps1 -u http://host", false), Found::CannotTell);
  EXPECT_EQ(locator_.Locate("relative\\app.exe", false), Found::CannotTell);
  EXPECT_EQ(locator_.Locate("C:\\Gone\\app.exe", false), Found::No);
  // A folder is there, and counts only where a folder may be meant.
  Located at;
  EXPECT_EQ(locator_.Locate("C:\\Docs", true, &at), Found::Yes);
  EXPECT_TRUE(at.folder);
  EXPECT_EQ(locator_.Locate("C:\\Docs", false), Found::No);
}

TEST_F(ProgramLocatorTest, WrappersNameTheProgramTheyStart) {
  EXPECT_EQ(Unwrapped("cmd /c start \"\" \"C:\\App\\tray.exe\" -q"), "\"C:\\App\\tray.exe\" -q");
  EXPECT_EQ(Unwrapped("CMD.EXE /Q /C \"C:\\Jobs\\nightly.bat\""), "\"C:\\Jobs\\nightly.bat\"");
  EXPECT_EQ(Unwrapped("cmd /c \"\"C:\\My App\\run.exe\" --now\""), "\"C:\\My App\\run.exe\" --now");
  EXPECT_EQ(Unwrapped("cmd /k start /min /D C:\\Work tool.exe"), "tool.exe");
  EXPECT_EQ(Unwrapped("start \"Title\" /b C:\\App\\a.exe"), "C:\\App\\a.exe");
  EXPECT_EQ(Unwrapped("powershell.exe -NoProfile -WindowStyle Hidden -File \"C:\\S\\up.ps1\" -x"),
            "\"C:\\S\\up.ps1\" -x");
  EXPECT_EQ(Unwrapped("pwsh -f C:\\S\\up.ps1"), "C:\\S\\up.ps1");
  EXPECT_EQ(Unwrapped("wscript //B //Nologo \"C:\\S\\hide.vbs\" arg"), "\"C:\\S\\hide.vbs\" arg");
  EXPECT_EQ(Unwrapped("cscript.exe C:\\S\\job.js"), "C:\\S\\job.js");
  // Nothing to start but the wrapper itself, or no wrapper at all.
  EXPECT_EQ(Unwrapped("powershell -Command Get-Date"), "(none)");
  EXPECT_EQ(Unwrapped("cmd"), "(none)");
  EXPECT_EQ(Unwrapped("C:\\App\\cmdtool.exe /c x"), "(none)");
  // What the wrapper starts is then found like any command.
  files_.AddFile("C:\\S\\hide.vbs", "v");
  EXPECT_EQ(Find(Unwrapped("wscript //B \"C:\\S\\hide.vbs\" arg")), "C:\\S\\HIDE.VBS");
}

}  // namespace
}  // namespace korvane
