// What a scan saves without changing a result: file tests answered from its own
// folder walk, relation tests answered from listings it already made, and long
// listings that keep the page responsive.
#include "scan_test_bed.h"

#include "platform/forwarding_file_system.h"

namespace korvane::test {
namespace {

using Lines_ = std::vector<std::string>;

const std::string kRun = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";

// Notes every file test that reaches the file system.
class NotedFiles final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  bool FileExists(std::string_view path) override {
    tested.emplace_back(path);
    return inner_.FileExists(path);
  }
  PathKind Probe(std::string_view path) override {
    tested.emplace_back(path);
    return inner_.Probe(path);
  }
  std::vector<std::string> tested;
};

class WalkAnswers : public ScanTest {
 protected:
  WalkAnswers() : noted_(files_), scanContext_(registry_, noted_, system_) {
    scanContext_.folders = context_.folders;
  }
  ScanOutcome Scan() { return RunScan(scanContext_, state_, progress_); }

  NotedFiles noted_;
  AppContext scanContext_;
};

TEST_F(WalkAnswers, FilesBelowTheWalkedFoldersAreNotTestedAgain) {
  File("C:\\Windows\\System32\\ole32.dll");
  File("C:\\Program Files\\App\\app.exe");
  File("C:\\Elsewhere\\outside.exe");
  files_.AddDirectoryLink("C:\\Program Files\\Link", "C:\\Elsewhere");
  Str(HKLM, kRun, "Good", "\"C:\\Program Files\\App\\app.exe\" /tray");
  Str(HKLM, kRun, "GoneHere", "C:\\Program Files\\App\\lost1.exe");
  Str(HKLM, kRun, "GoneFolder", "C:\\Program Files\\Gone\\lost2.exe");
  Str(HKLM, kRun, "Outside", "C:\\Tools\\lost3.exe");
  Str(HKLM, kRun, "ThroughLink", "C:\\Program Files\\Link\\outside.exe");
  Str(HKLM, kRun, "Bare", "ole32.dll");
  const ScanOutcome outcome = Scan();
  ASSERT_FALSE(outcome.stopped);
  EXPECT_EQ(Lines(5), (Lines_{"File not found: LOST1.EXE", "File not found: LOST2.EXE",
                              "File not found: LOST3.EXE"}));
  // Only what the walk cannot tell reaches the file system; the bare name is
  // found in the walked System32 folder. A missing program is also looked for
  // the way the process start reads an unquoted command ("C:\Program" first).
  EXPECT_EQ(noted_.tested,
            (Lines_{"C:\\PROGRAM", "C:\\PROGRAM.EXE", "C:\\PROGRAM", "C:\\PROGRAM.EXE",
                    "C:\\TOOLS\\LOST3.EXE", "C:\\PROGRAM FILES\\LINK\\OUTSIDE.EXE"}));
}

TEST_F(WalkAnswers, OutsideAScanEveryTestGoesToTheFileSystem) {
  File("C:\\Program Files\\App\\app.exe");
  Str(HKLM, kRun, "Good", "C:\\Program Files\\App\\app.exe");
  ScanEngine engine(scanContext_, state_, progress_);
  state_.ScanningFlag = true;
  engine.ScanSystemFolder(context_.folders.programFiles);
  engine.CheckStartup(HKLM);
  EXPECT_TRUE(Problems(5).empty());
  EXPECT_EQ(noted_.tested, (Lines_{"C:\\PROGRAM FILES\\APP\\APP.EXE"}));
}

const std::string kLib = "{00000000-0000-0000-0000-0000000000C1}";

class Relations : public ScanTest {};

TEST_F(Relations, AreFoundInOneListingWhateverTheirCase) {
  Key(HKCR, "\\TypeLib\\" + kLib);
  for (int i = 0; i < 4; ++i) {
    const std::string id = "\\CLSID\\{" + std::to_string(i) + "}";
    // Written in lower case, registered in upper case: the same key.
    Str(HKCR, id + "\\TypeLib", "", i == 3 ? "{LOSTLIB}" : "{00000000-0000-0000-0000-0000000000c1}");
  }
  registry_.ResetStats();
  Engine().CheckCOM();
  EXPECT_EQ(Lines(3), (Lines_{"Relation not found: {LOSTLIB}"}));
  // The CLSID listing, per class its key and its TypeLib key, and one listing
  // of TypeLib for all four relations; for the broken class, whether the user
  // has a copy of his own.
  EXPECT_EQ(registry_.GetStats().opens, 1u + 4u * 2u + 1u + 1u);
}

TEST_F(Relations, NamesBeyondAsciiAreOpenedToBeSure) {
  Key(HKCR, "\\CLSID\\{Ä}");
  Str(HKCR, "\\Thing.A\\CLSID", "", "{ä}");
  Str(HKCR, "\\Thing.B\\CLSID", "", "{B}");
  Str(HKCR, "\\Thing.C\\CLSID", "", "{C}\\Deeper");
  Key(HKCR, "\\CLSID\\{C}\\Deeper");
  Engine().CheckActiveX();
  // Whatever the platform makes of "{ä}", the scan agrees with opening it.
  Lines_ expected;
  if (!context_.registry.RegKeyExists(HKCR, "\\CLSID\\{ä}"))
    expected.push_back("Relation not found: {ä}");
  expected.push_back("Relation not found: {B}");
  EXPECT_EQ(Lines(3), expected);
}

TEST_F(Relations, ListingsAreFreshForEachCheckOutsideAScan) {
  Str(HKCR, "\\Thing.A\\CLSID", "", "{A}");
  Engine().CheckActiveX();
  EXPECT_EQ(Lines(3), (Lines_{"Relation not found: {A}"}));
  Key(HKCR, "\\CLSID\\{A}");
  Engine().CheckActiveX();
  EXPECT_EQ(Problems(3).size(), 1u);  // the class that came since is seen
}

TEST_F(ScanTest, ALongListingLetsThePageStopTheScanBeforeItsFirstItem) {
  // Three pumps inside a listing of 600 names: at 0, 256 and 512.
  for (int i = 0; i < 600; ++i)
    Str(HKCR, "\\CLSID\\{" + std::to_string(1000 + i) + "}\\InprocServer32", "", "c:\\gone\\x.dll");
  progress_.stopAtPump = 3;
  Engine().CheckCOM();
  EXPECT_EQ(progress_.pumps, 3);
  EXPECT_TRUE(Problems(3).empty());
}

TEST_F(ScanTest, ALongValueListingIsPacedToo) {
  const std::string shared = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";
  for (int i = 0; i < 600; ++i) Dword(HKLM, shared, "c:\\gone\\" + std::to_string(i) + ".dll", 1);
  progress_.stopAtPump = 3;
  Engine().CheckSharedPrograms();
  EXPECT_EQ(progress_.pumps, 3);
  EXPECT_TRUE(Problems(1).empty());
}

TEST_F(ScanTest, AClassNameWithManySubkeysPumpsWhileItIsListed) {
  // "Interface" is among the class names and holds thousands of keys.
  for (int i = 0; i < 600; ++i) Key(HKCR, "\\Big\\{" + std::to_string(i) + "}");
  Engine().CheckActiveX();
  // The root listing, the item, then after names 256 and 512 of Big's listing.
  EXPECT_EQ(progress_.pumps, 4);
  EXPECT_TRUE(Problems(3).empty());
}

}  // namespace
}  // namespace korvane::test
