// The whole scan: the folder walk, the order of the checks, the summary, Stop,
// and paths that must never be declared missing.
#include "scan_test_bed.h"

#include "core/language.h"

namespace korvane::test {
namespace {

using Lines_ = std::vector<std::string>;

const std::string kRun = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";
const std::string kAppPaths = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

class FolderWalk : public ScanTest {};

TEST_F(FolderWalk, IndexesEveryFileWithItsFolderAndNeverFollowsLinks) {
  File("C:\\Windows\\notepad.exe");
  files_.AddFile("C:\\Windows\\hidden.sys", "x", fileattr::Hidden | fileattr::System);
  File("C:\\Windows\\System32\\Drivers\\disk.sys");
  files_.AddDirectory("C:\\Windows\\Empty");
  File("C:\\Program Files\\App\\app.exe");
  File("C:\\Elsewhere\\outside.dll");
  // A junction inside Program Files pointing out of it, and one in a loop.
  files_.AddDirectoryLink("C:\\Program Files\\Link", "C:\\Elsewhere");
  files_.AddDirectoryLink("C:\\Windows\\Loop", "C:\\Windows");
  Engine().ScanSystemFolder(context_.folders.windows);
  Engine().ScanSystemFolder(context_.folders.programFiles);
  EXPECT_EQ(state_.Index, (Lines_{"HIDDEN.SYS=C:\\Windows\\", "NOTEPAD.EXE=C:\\Windows\\",
                                  "DISK.SYS=C:\\Windows\\System32\\Drivers\\",
                                  "APP.EXE=C:\\PROGRAM FILES\\App\\"}));
  // The hint line follows the walk into each folder and back out of it.
  EXPECT_EQ(progress_.hints,
            (Lines_{"C:\\Windows\\", "C:\\Windows\\Empty\\", "C:\\Windows\\",
                    "C:\\Windows\\System32\\", "C:\\Windows\\System32\\Drivers\\",
                    "C:\\PROGRAM FILES\\", "C:\\PROGRAM FILES\\App\\", "C:\\PROGRAM FILES\\"}));
}

TEST_F(FolderWalk, AMissingFolderValueDoesNotWalkTheDrive) {
  File("C:\\root.txt");
  context_.folders.programFiles = "\\";
  Engine().ScanSystemFolder(context_.folders.programFiles);
  EXPECT_TRUE(state_.Index.empty());
}

TEST_F(ScanTest, AFullScanRunsEveryCheckAndSumsUp) {
  File("C:\\Windows\\notepad.exe");
  Str(HKLM, kAppPaths + "gone.exe", "", "c:\\gone\\gone.exe");
  Str(HKCU, kRun, "Gone", "c:\\gone\\run.exe");
  Str(HKLM, "\\SOFTWARE\\Microsoft\\Windows\\HTML Help\\", "x.chm", "c:\\gone");
  const ScanOutcome outcome = RunScan(context_, state_, progress_);
  EXPECT_TRUE(outcome.ran);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(outcome.total, 3);
  EXPECT_FALSE(state_.ScanningFlag);
  EXPECT_EQ(state_.Index, (Lines_{"NOTEPAD.EXE=C:\\Windows\\"}));
  EXPECT_EQ(state_.ProblemCount, (std::array<std::int32_t, 5>{1, 1, 0, 0, 1}));
  // One display per check, one for both help checks and one for both Run keys.
  EXPECT_EQ(progress_.countCategories,
            (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 5}));
  EXPECT_EQ(progress_.countTexts.front(), "1 errors found");
  EXPECT_EQ(progress_.infos.front(), "Scan system folders. Please wait...");
  EXPECT_EQ(progress_.summary, "Summary: 3 errors found !");
  EXPECT_EQ(progress_.suggested, SuggestedButton::Fix);
  EXPECT_EQ(progress_.hints.back(), "Click \"Fix\" button to fix the errors.");
  for (int category = 1; category <= 5; ++category)
    EXPECT_EQ(progress_.bars[category].front(), 0) << category;
}

TEST_F(ScanTest, ANewScanReplacesThePreviousResults) {
  Str(HKCU, kRun, "Gone", "c:\\gone\\run.exe");
  RunScan(context_, state_, progress_);
  ASSERT_EQ(state_.Total(), 1);
  context_.registry.DeleteRegValue(HKCU, kRun, "Gone");
  const ScanOutcome outcome = RunScan(context_, state_, progress_);
  EXPECT_EQ(outcome.total, 0);
  EXPECT_TRUE(state_.Problems[4].empty());
  EXPECT_EQ(progress_.summary, "Summary: 0 errors found !");
  EXPECT_EQ(progress_.suggested, SuggestedButton::Next);
  EXPECT_EQ(progress_.hints.back(), "");
}

TEST_F(ScanTest, ScanPressedInsideARunningScanDoesNotStartAnother) {
  state_.ScanningFlag = true;
  EXPECT_FALSE(RunScan(context_, state_, progress_).ran);
  EXPECT_EQ(progress_.summaries, 0);
}

class Stop : public ScanTest {};

TEST_F(Stop, DuringTheFolderWalkLeavesNothingFound) {
  for (int i = 0; i < 10; ++i) File("C:\\Windows\\f" + std::to_string(i) + ".dll");
  Str(HKCU, kRun, "Gone", "c:\\gone\\run.exe");
  progress_.stopAtPump = 4;
  const ScanOutcome outcome = RunScan(context_, state_, progress_);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(state_.ProblemCount, (std::array<std::int32_t, 5>{}));
  EXPECT_TRUE(state_.Index.empty());
  EXPECT_EQ(progress_.summary, "Summary: 0 errors found !");
  EXPECT_EQ(progress_.suggested, SuggestedButton::Next);
  EXPECT_TRUE(progress_.countCategories.empty());
  // The walk stopped at the pump that cleared the flag.
  EXPECT_EQ(progress_.pumps, 5);  // that one, plus the one after the walk
  EXPECT_FALSE(state_.ScanningFlag);
}

TEST_F(Stop, DuringACheckKeepsWhatWasFoundAndCountsIt) {
  for (int i = 0; i < 6; ++i)
    Str(HKLM, kAppPaths + "app" + std::to_string(i) + ".exe", "", "c:\\gone\\app.exe");
  Str(HKCU, kRun, "Gone", "c:\\gone\\run.exe");
  // Pumps: two after the (empty) walks, one as App Paths is listed, then one
  // per item.
  progress_.stopAtPump = 2 + 1 + 4;
  const ScanOutcome outcome = RunScan(context_, state_, progress_);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(state_.ProblemCount[0], 3);
  EXPECT_EQ(state_.ProblemCount[4], 0);
  EXPECT_EQ(outcome.total, 3);
  EXPECT_EQ(progress_.summary, "Summary: 3 errors found !");
  EXPECT_EQ(progress_.countCategories, (std::vector<int>{1}));
  EXPECT_TRUE(state_.Index.empty());
}

TEST_F(Stop, InsideKeyTreeHasValuesRecordsNoFalseEmptyInterface) {
  Key(HKCR, "\\Interface\\{A}\\Sub\\Deeper");
  Str(HKCR, "\\Interface\\{A}\\Sub\\Deeper\\Deepest", "", "value");
  ScanEngine& engine = Engine();
  // The item's pump, then the tree's own pumps: stop inside the tree.
  progress_.stopAtPump = 3;
  engine.CheckInterfaces();
  EXPECT_TRUE(Problems(4).empty());
}

class MissingMeansMissing : public ScanTest {};

TEST_F(MissingMeansMissing, SharesAndAbsentDrivesAreNeverRecorded) {
  Str(HKCU, kRun, "Share", "\\\\server\\share\\tool.exe");
  Str(HKCU, kRun, "Usb", "E:\\Portable\\tool.exe");
  File("D:\\present.txt");
  Str(HKCU, kRun, "Present", "D:\\Apps\\gone.exe");
  Engine().CheckStartup(HKCU);
  EXPECT_EQ(Lines(5), (Lines_{"File not found: GONE.EXE"}));
}

TEST_F(MissingMeansMissing, OtherVariablesAreExpandedThroughTheEnvironment) {
  system_.environment["PROGRAMW6432"] = "C:\\Program Files";
  File("C:\\Program Files\\Vendor\\shell.dll");
  const std::string clsid = "\\CLSID\\";
  Str(HKCR, clsid + "{1}\\InprocServer32", "", "%ProgramW6432%\\Vendor\\shell.dll",
      regtype::ExpandSz);
  Str(HKCR, clsid + "{2}\\InprocServer32", "", "%ProgramW6432%\\Vendor\\gone.dll",
      regtype::ExpandSz);
  // A variable nobody defines cannot be resolved: not declared missing.
  Str(HKCR, clsid + "{3}\\InprocServer32", "", "%NOSUCHVAR%\\Vendor\\gone.dll",
      regtype::ExpandSz);
  Engine().CheckCOM();
  EXPECT_EQ(Lines(3), (Lines_{"File not found: GONE.DLL"}));
  EXPECT_EQ(Problems(3)[0].key, "\\CLSID\\{2}");
}

TEST_F(MissingMeansMissing, ABareProgramNameIsLookedForOnTheSearchPath) {
  File("C:\\Windows\\notepad.exe");
  Str(HKCR, "\\Applications\\notes.exe\\shell\\open\\command", "", "notepad.exe %1");
  Str(HKCR, "\\Applications\\other.exe\\shell\\open\\command", "", "nosuch.exe %1");
  Engine().CheckKnownPrograms();
  EXPECT_EQ(Lines(1), (Lines_{"File not found: NOSUCH.EXE"}));
}

TEST_F(MissingMeansMissing, TheDriveTestIsMadeOncePerScan) {
  for (int i = 0; i < 5; ++i) Str(HKCU, kRun, "Usb" + std::to_string(i), "E:\\x.exe");
  ScanEngine& engine = Engine();
  EXPECT_FALSE(engine.IsMissing("E:\\x.exe"));
  files_.AddFile("E:\\other.txt", "now present");  // cached: still absent in this scan
  engine.CheckStartup(HKCU);
  EXPECT_TRUE(Problems(5).empty());
  EXPECT_TRUE(engine.IsMissing("C:\\nothing.exe"));
  EXPECT_FALSE(engine.IsMissing("//server/share/x.exe"));
}

TEST_F(ScanTest, TextsComeFromTheLanguageFile) {
  files_.AddFile("C:\\Korvane\\German.ini",
                 "[Page2]\r\nError1=Datei fehlt:\r\nSummary=Ergebnis\r\n"
                 "ErrorsFound=Fehler gefunden\r\n");
  OpenLanguageFile(context_, "C:\\Korvane\\German.ini");
  Str(HKCU, kRun, "Gone", "c:\\gone\\run.exe");
  RunScan(context_, state_, progress_);
  ASSERT_EQ(state_.Problems[4].size(), 1u);
  EXPECT_EQ(state_.Problems[4][0].line, "Datei fehlt: RUN.EXE");
  EXPECT_EQ(progress_.summary, "Ergebnis: 1 Fehler gefunden !");
  // Keys the file lacks keep their English default.
  EXPECT_EQ(progress_.infos.front(), "Scan system folders. Please wait...");
}

}  // namespace
}  // namespace korvane::test
