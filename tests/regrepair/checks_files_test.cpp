// Fonts, sounds, help files, startup and uninstall entries.
#include "scan_test_bed.h"

namespace korvane::test {
namespace {

using Lines_ = std::vector<std::string>;

const std::string kFonts = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts\\";
const std::string kFontsNt = "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\";
const std::string kSounds = "\\AppEvents\\Schemes\\Apps\\.Default\\";
const std::string kHelp = "\\SOFTWARE\\Microsoft\\Windows\\Help\\";
const std::string kRun = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";
const std::string kUninstall = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

TEST_F(ScanTest, FontsAreLookedForInTheFontsFolderOrAtTheirOwnFullPath) {
  File("C:\\Windows\\Fonts\\arial.ttf");
  File("D:\\MyFonts\\Own.ttf");
  Str(HKLM, kFontsNt, "Arial (TrueType)", "arial.ttf");
  Str(HKLM, kFontsNt, "Gone (TrueType)", "gone.ttf");
  Str(HKLM, kFontsNt, "Own (TrueType)", "D:\\MyFonts\\own.ttf");
  Str(HKLM, kFontsNt, "Lost (TrueType)", "D:\\MyFonts\\lost.ttf");
  Str(HKLM, kFontsNt, "Empty", "");
  Engine().CheckFonts(kFontsNt);
  EXPECT_EQ(Lines(2),
            (Lines_{"File not found: GONE.TTF", "File not found: D:\\MYFONTS\\LOST.TTF"}));
  EXPECT_EQ(Problems(2)[0].key, "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
  EXPECT_EQ(Problems(2)[0].value, std::optional<std::string>("Gone (TrueType)"));
  EXPECT_TRUE(progress_.infos.empty());
}

TEST_F(ScanTest, FontsReadEveryValueThroughOneOpenKey) {
  File("C:\\Windows\\Fonts\\a.ttf");
  for (int i = 0; i < 20; ++i) Str(HKLM, kFonts, "Font " + std::to_string(i), "a.ttf");
  registry_.ResetStats();
  Engine().CheckFonts(kFonts);
  EXPECT_TRUE(Problems(2).empty());
  EXPECT_EQ(registry_.GetStats().opens, 1u);
  EXPECT_EQ(registry_.GetStats().queries, 20u);
}

TEST_F(ScanTest, SoundsFollowTheCurrentThenDefaultRuleAndNoSoundIsNoProblem) {
  File("C:\\Windows\\Media\\ding.wav");
  // Current exists: Default is not examined even though it is missing.
  Str(HKCU, kSounds + "Good\\.Current", "", "%SystemRoot%\\media\\ding.wav", regtype::ExpandSz);
  Str(HKCU, kSounds + "Good\\.Default", "", "c:\\gone\\default.wav");
  // No sound set: the normal state of many events.
  Key(HKCU, kSounds + "Silent\\.Current");
  Str(HKCU, kSounds + "Silent\\.Default", "", "");
  // Current missing, Default missing too: two problems.
  Str(HKCU, kSounds + "Twice\\.Current", "", "c:\\gone\\a.wav");
  Str(HKCU, kSounds + "Twice\\.Default", "", "c:\\gone\\b.wav");
  // Only Default, and it exists.
  Str(HKCU, kSounds + "Fallback\\.Default", "", "c:\\windows\\media\\ding.wav");
  Engine().CheckSounds();
  EXPECT_EQ(Lines(2), (Lines_{"File not found: C:\\GONE\\A.WAV", "File not found: C:\\GONE\\B.WAV"}));
  EXPECT_EQ(Problems(2)[0].root, HKCU);
  EXPECT_EQ(Problems(2)[0].key, kSounds + "Twice");
  EXPECT_EQ(state_.ProblemCount[1], 2);
  // Fix clears the stale name where it stands; the event stays.
  const std::string twice = "AppEvents\\Schemes\\Apps\\.Default\\Twice";
  EXPECT_EQ(Problems(2)[0].fix,
            (std::vector<FixStep>{{FixAction::EmptyValue, HKCU, twice + "\\.Current", ""}}));
  EXPECT_EQ(Problems(2)[1].fix,
            (std::vector<FixStep>{{FixAction::EmptyValue, HKCU, twice + "\\.Default", ""}}));
}

TEST_F(ScanTest, HelpFilesAreTheValueNameInTheFolderTheValueHolds) {
  File("C:\\Windows\\Help\\notepad.hlp");
  Str(HKLM, kHelp, "notepad.hlp", "%windir%\\help");
  Str(HKLM, kHelp, "gone.chm", "c:\\apps\\");
  Str(HKLM, kHelp, "nofolder.hlp", "");
  Engine().CheckHelp(kHelp);
  EXPECT_EQ(Lines(2), (Lines_{"File not found: C:\\APPS\\GONE.CHM"}));
  EXPECT_EQ(Problems(2)[0].value, std::optional<std::string>("gone.chm"));
}

class Startup : public ScanTest {};

TEST_F(Startup, MissingProgramsAreRecordedByFileNameAndRealOnesAreNot) {
  File("C:\\Apps\\tray.exe");
  File("C:\\Windows\\system32\\helper.exe");
  Str(HKLM, kRun, "Tray", "\"C:\\Apps\\tray.exe\" /background");
  // Found only as Windows folder + System32 + name: valid.
  Str(HKLM, kRun, "Helper", "C:\\Elsewhere\\helper.exe -q");
  Str(HKLM, kRun, "Gone", "C:\\Apps\\gone.exe");
  Str(HKLM, kRun, "Dll", "rundll32.exe c:\\gone\\x.dll,Run");
  Str(HKLM, kRun, "Root", "%SystemRoot%gone.exe");
  // A DWORD reads as empty: recorded with its name.
  Dword(HKLM, kRun, "Number", 7);
  Engine().CheckStartup(HKLM);
  EXPECT_EQ(Lines(5), (Lines_{"File not found: GONE.EXE", "File not found: Number"}));
  const RegistryProblem& dword = Problems(5)[1];
  EXPECT_EQ(dword.subject, "Number");
  EXPECT_EQ(dword.root, HKLM);
  EXPECT_EQ(dword.key, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(dword.value, std::optional<std::string>("Number"));
  EXPECT_EQ(progress_.infos, (Lines_{"Tray", "Helper", "Gone", "Dll", "Root", "Number"}));
}

TEST_F(Startup, TheUsersRunKeyIsCheckedUnderItsOwnRoot) {
  Str(HKCU, kRun, "Mine", "c:\\users\\ann\\gone.exe");
  Engine().CheckStartup(HKLM);
  EXPECT_TRUE(Problems(5).empty());
  Engine().CheckStartup(HKCU);
  ASSERT_EQ(Problems(5).size(), 1u);
  EXPECT_EQ(Problems(5)[0].root, HKCU);
}

TEST_F(ScanTest, UninstallRecordsOnlyEntriesWithoutAnyUninstallCommand) {
  Str(HKLM, kUninstall + "Good", "UninstallString", "c:\\apps\\uninst.exe");
  Str(HKLM, kUninstall + "Quiet", "QuietUninstallString", "c:\\apps\\uninst.exe /q");
  // The file is not tested: a missing uninstaller is not recorded.
  Str(HKLM, kUninstall + "MissingFile", "UninstallString", "c:\\gone\\uninst.exe");
  Str(HKLM, kUninstall + "Broken", "DisplayName", "Broken");
  Str(HKLM, kUninstall + "{12345678-1234-1234-1234-123456789012}", "DisplayName", "Braces");
  Dword(HKLM, kUninstall + "NoRemove", "NoRemove", 1);
  Dword(HKLM, kUninstall + "System", "SystemComponent", 1);
  Dword(HKLM, kUninstall + "NotSystem", "SystemComponent", 2);
  Str(HKLM, kUninstall + "NotSystem", "DisplayName", "Not System");
  // No name: not in the installed-programs list (Windows keeps such keys).
  Str(HKLM, kUninstall + "Fontcore", "Comment", "");
  Str(HKLM, kUninstall + "Locked", "DisplayName", "Locked");
  Protect(HKLM, kUninstall + "Locked");
  Engine().CheckUninstall();
  // No blank between the reason and the name.
  EXPECT_EQ(Lines(5), (Lines_{"File not found:Broken", "File not found:NotSystem"}));
  EXPECT_EQ(Problems(5)[0].subject, "Broken");
  EXPECT_EQ(Problems(5)[0].key, kUninstall + "Broken");
  EXPECT_FALSE(Problems(5)[0].value.has_value());
}

TEST_F(ScanTest, UninstallOpensEachEntryOnce) {
  for (int i = 0; i < 5; ++i)
    Str(HKLM, kUninstall + "App" + std::to_string(i), "UninstallString", "x.exe");
  registry_.ResetStats();
  Engine().CheckUninstall();
  EXPECT_EQ(registry_.GetStats().opens, 1u + 5u);
}

}  // namespace
}  // namespace korvane::test
