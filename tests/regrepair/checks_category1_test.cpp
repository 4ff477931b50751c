// Software locations: App Paths, shared programs, known programs, extensions.
#include "scan_test_bed.h"

namespace korvane::test {
namespace {

const std::string kAppPaths = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const std::string kShared = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";

TEST(ScanArithmetic, RoundHalfEvenRoundsTiesToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(1, 2), 0);
  EXPECT_EQ(RoundHalfEven(3, 2), 2);
  EXPECT_EQ(RoundHalfEven(5, 2), 2);
  EXPECT_EQ(RoundHalfEven(100, 3), 33);
  EXPECT_EQ(RoundHalfEven(200, 3), 67);
  EXPECT_EQ(RoundHalfEven(50 * 384, 100), 192);
  EXPECT_EQ(RoundHalfEven(7, 0), 0);
}

TEST_F(ScanTest, ThreeItemsMoveTheBarTo127Then257ThenFull) {
  for (const char* name : {"C:\\A.DLL", "C:\\B.DLL", "C:\\C.DLL"}) Dword(HKLM, kShared, name, 1);
  Engine().CheckSharedPrograms();
  EXPECT_EQ(progress_.bars[1], (std::vector<int>{0, 127, 257, kFull}));
}

TEST_F(ScanTest, EmptyOrAbsentKeysGiveNoProblemsAndAFullBar) {
  Engine().CheckSharedPrograms();
  Engine().CheckKnownPrograms();
  EXPECT_EQ(progress_.bars[1], (std::vector<int>{0, kFull, 0, kFull}));
  EXPECT_EQ(state_.ProblemCount[0], 0);
}

TEST_F(ScanTest, SoftwareLocationsRecordsAMissingProgramWithItsKey) {
  File("C:\\Tools\\Good.exe");
  Str(HKLM, kAppPaths + "good.exe", "", "\"c:\\tools\\good.exe\" /x");
  Str(HKLM, kAppPaths + "gone.exe", "", "c:\\tools\\gone.exe");
  Str(HKLM, kAppPaths + "empty.exe", "", "");
  Str(HKLM, kAppPaths + "locked.exe", "", "c:\\tools\\locked.exe");
  Protect(HKLM, kAppPaths + "locked.exe");
  Engine().CheckSoftwareLocations();

  ASSERT_EQ(Problems(1).size(), 1u);
  const RegistryProblem& p = Problems(1)[0];
  EXPECT_EQ(p.category, 1);
  EXPECT_EQ(p.line, "File not found: C:\\TOOLS\\GONE.EXE");
  EXPECT_EQ(p.reason, "File not found:");
  EXPECT_EQ(p.subject, "C:\\TOOLS\\GONE.EXE");
  EXPECT_EQ(p.root, HKLM);
  EXPECT_EQ(p.key, kAppPaths + "gone.exe");
  EXPECT_FALSE(p.value.has_value());
  EXPECT_EQ(state_.ProblemCount[0], 1);
  // It leaves the bar's reset to the scan start.
  ASSERT_FALSE(progress_.bars[1].empty());
  EXPECT_NE(progress_.bars[1].front(), 0);
  EXPECT_EQ(progress_.infos,
            (std::vector<std::string>{"C:\\TOOLS\\GONE.EXE", "C:\\TOOLS\\GOOD.EXE"}));
}

TEST_F(ScanTest, SharedProgramsRecordsTheFileNameOfAMissingValue) {
  File("C:\\Windows\\system32\\kept.dll");
  Dword(HKLM, kShared, "C:\\Windows\\System32\\kept.dll", 1);
  Dword(HKLM, kShared, "c:\\Program Files\\Old\\old.dll", 3);
  Engine().CheckSharedPrograms();
  ASSERT_EQ(Problems(1).size(), 1u);
  const RegistryProblem& p = Problems(1)[0];
  EXPECT_EQ(p.line, "File not found: OLD.DLL");
  EXPECT_EQ(p.key, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
  EXPECT_EQ(p.value, std::optional<std::string>("c:\\Program Files\\Old\\old.dll"));
}

class KnownPrograms : public ScanTest {
 protected:
  void App(const std::string& name, const std::string& open, const std::string& edit = "") {
    const std::string key = "\\Applications\\" + name;
    Key(HKCR, key + "\\shell\\open\\command");
    if (!open.empty()) Str(HKCR, key + "\\shell\\open\\command", "", open);
    if (!edit.empty()) Str(HKCR, key + "\\shell\\edit\\command", "", edit);
  }
};

TEST_F(KnownPrograms, MissingProgramIsRecordedAndTheExclusionsHold) {
  File("C:\\Apps\\Edit.exe");
  App("good.exe", "c:\\apps\\edit.exe \"%1\"");
  App("gone.exe", "c:\\apps\\gone.exe \"%1\"");
  // Never examined: NoOpenWith or NoStartPage, even with a broken command.
  App("hidden.exe", "c:\\apps\\gone.exe");
  Str(HKCR, "\\Applications\\hidden.exe", "NoOpenWith", "");
  App("nostart.exe", "c:\\apps\\gone.exe");
  Str(HKCR, "\\Applications\\nostart.exe", "NoStartPage", "");
  // No subkeys at all.
  Str(HKCR, "\\Applications\\bare.exe", "FriendlyAppName", "Bare");
  // Open command empty, edit command names an existing program: valid.
  App("editor.exe", "", "c:\\apps\\edit.exe %1");
  App("viewer.exe", "rundll32.exe c:\\gone\\viewer.dll,Show");
  App("locked.exe", "c:\\apps\\gone.exe");
  Protect(HKCR, "\\Applications\\locked.exe");
  Engine().CheckKnownPrograms();
  EXPECT_EQ(Lines(1), (std::vector<std::string>{"File not found: C:\\APPS\\GONE.EXE"}));
  EXPECT_EQ(Problems(1)[0].key, "\\Applications\\gone.exe");
  EXPECT_EQ(Problems(1)[0].root, HKCR);
}

TEST_F(KnownPrograms, AKeyWithoutACommandLineHasNothingToTest) {
  Key(HKCR, "\\Applications\\nocommand.exe\\SupportedTypes");
  Str(HKCR, "\\Applications\\icon.exe\\DefaultIcon", "", "c:\\gone\\icon.exe,0");
  // The verb's execution is delegated to a handler: no command line at all.
  Str(HKCR, "\\Applications\\photos.exe\\shell\\open\\command", "DelegateExecute", "{4ED3A719}");
  Engine().CheckKnownPrograms();
  EXPECT_TRUE(Lines(1).empty());
}

class Extensions : public ScanTest {};

TEST_F(Extensions, AClassThatIsGoneIsRecordedOnlyWhereTheKeyIsWritable) {
  Str(HKCR, "\\.good", "", "goodfile");
  Key(HKCR, "\\goodfile");
  Str(HKCR, "\\.gone", "", "gonefile");
  Str(HKCR, "\\.empty", "", "");
  Str(HKCR, "\\.locked", "", "lockedfile");
  Protect(HKCR, "\\.locked");
  Key(HKCR, "\\NotAnExtension");
  Engine().CheckExtensions(HKCR, "\\");
  ASSERT_EQ(Problems(1).size(), 1u);
  EXPECT_EQ(Problems(1)[0].line, "File not found: GONEFILE");
  EXPECT_EQ(Problems(1)[0].key, "\\.gone");
  EXPECT_TRUE(progress_.infos.empty());
}

TEST_F(Extensions, TheMachineClassesRunAndTheBarStaysWhereItWasLastSet) {
  Str(HKLM, "\\SOFTWARE\\Classes\\.a", "", "afile");
  Key(HKLM, "\\SOFTWARE\\Classes\\afile");
  Str(HKLM, "\\SOFTWARE\\Classes\\.b", "", "bfile");
  Engine().CheckExtensions(HKLM, "\\SOFTWARE\\Classes\\");
  ASSERT_EQ(Problems(1).size(), 1u);
  EXPECT_EQ(Problems(1)[0].root, HKLM);
  EXPECT_EQ(Problems(1)[0].key, "\\SOFTWARE\\Classes\\.b");
  // Two extensions: 0, then 50 % (192 pixels), and never full.
  EXPECT_EQ(progress_.bars[1], (std::vector<int>{0, 192}));
}

TEST_F(Extensions, OneOpenPerExtensionWhenTheClassIsThere) {
  for (int i = 0; i < 10; ++i) {
    Str(HKCR, "\\.e" + std::to_string(i), "", "cls");
  }
  Key(HKCR, "\\cls");
  registry_.ResetStats();
  Engine().CheckExtensions(HKCR, "\\");
  EXPECT_TRUE(Problems(1).empty());
  // The listing, then one open per extension for its class name; the class
  // key is found in the listing already made.
  EXPECT_EQ(registry_.GetStats().opens, 1u + 10u);
}

}  // namespace
}  // namespace korvane::test
