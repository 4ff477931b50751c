// Entries that work on a real machine are never reported: programs found where
// Windows finds them, shared names of 32-bit programs, delegated verbs, servers
// that work another way, and answers the platform refused to give. Each case
// has a broken neighbour so the check is seen to run.
#include "scan_test_bed.h"

namespace korvane::test {
namespace {

using Lines_ = std::vector<std::string>;

const std::string kRun = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kAppPaths = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

TEST_F(ScanTest, ProgramsAreFoundWhereWindowsFindsThem) {
  File("C:\\Apps\\tool.exe");
  File("C:\\Bin\\pathonly.exe");
  File("C:\\Windows\\System32\\cmd.exe");
  File("C:\\Program Files\\App\\app.exe");
  File("C:\\Windows\\SysWOW64\\old32.exe");
  File("C:\\Users\\ann\\AppData\\Local\\Sync\\sync.exe");
  Str(HKCU, kAppPaths + "tool.exe", "", "C:\\Apps\\tool.exe");
  system_.environment["PATH"] = "C:\\Windows;\"C:\\Bin\";;relative";
  Str(HKLM, kRun, "AppPaths", "tool.exe /x");
  Str(HKLM, kRun, "OnPath", "pathonly.exe -q");
  // The process start reads an unquoted command up to a blank, adding ".EXE".
  Str(HKLM, kRun, "Shell", "cmd /c start c:\\gone\\x.exe");
  Str(HKLM, kRun, "Spaces", "C:\\Program Files\\App\\app /min");
  // A 32-bit program names its system folder System32.
  Str(HKLM, kRun, "Wow", "C:\\Windows\\System32\\old32.exe");
  // Since Vista the profile holds AppData\Roaming and AppData\Local.
  Str(HKLM, kRun, "Profile", "%USERPROFILE%\\AppData\\Local\\Sync\\sync.exe");
  Str(HKLM, kRun, "Nowhere", "nowhere.exe /x");
  Engine().CheckStartup(HKLM);
  EXPECT_EQ(Lines(5), (Lines_{"File not found: NOWHERE.EXE"}));
}

TEST_F(ScanTest, AnswersThePlatformRefusedAreNeverMissing) {
  // Listing C:\Program Files\Vault is refused, and so is its file's test.
  File("C:\\Program Files\\Vault\\locked.exe");
  ASSERT_TRUE(files_.RefuseAccess("C:\\Program Files\\Vault\\locked.exe"));
  ASSERT_TRUE(files_.RefuseAccess("C:\\Program Files\\Vault"));
  // A listing that breaks after "." and ".." is not the whole folder.
  File("C:\\Program Files\\Broken\\there.exe");
  ASSERT_TRUE(files_.FailListingAfter("C:\\Program Files\\Broken", 2));
  // A shared folder is counted as a shared file is.
  files_.AddDirectory("C:\\Program Files\\Common Files\\Shared");
  Str(HKLM, kRun, "Locked", "C:\\Program Files\\Vault\\locked.exe");
  Str(HKLM, kRun, "Broken", "C:\\Program Files\\Broken\\there.exe");
  Str(HKLM, kRun, "Relative", "bin\\tool.exe");
  Dword(HKLM, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
        "C:\\Program Files\\Common Files\\Shared\\", 1);
  Str(HKLM, kRun, "Gone", "C:\\Program Files\\Broken\\gone.exe");
  EXPECT_EQ(RunScan(context_, state_, progress_).total, 1);
  EXPECT_EQ(Lines(5), (Lines_{"File not found: GONE.EXE"}));
}

TEST_F(ScanTest, SoundsNamedAloneArePlayedFromTheMediaFolder) {
  File("C:\\Windows\\Media\\chimes.wav");
  const std::string sounds = "\\AppEvents\\Schemes\\Apps\\.Default\\";
  Str(HKCU, sounds + "Mail\\.Current", "", "chimes.wav");
  Str(HKCU, sounds + "Gone\\.Current", "", "lost.wav");
  Engine().CheckSounds();
  EXPECT_EQ(Lines(2), (Lines_{"File not found: LOST.WAV"}));
}

TEST_F(ScanTest, UninstallNeedsANameToBeAProgramEntry) {
  const std::string uninstall = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  Key(HKLM, uninstall + "IE40");
  Str(HKLM, uninstall + "Stub", "DisplayName", "Stub");
  Engine().CheckUninstall();
  EXPECT_EQ(Lines(5), (Lines_{"File not found:Stub"}));
}

class Classes : public ScanTest {
 protected:
  std::vector<FixStep> FixOf(int category, std::size_t i) { return Problems(category).at(i).fix; }
  static FixStep Remove(std::string path) { return {FixAction::RemoveKey, HKLM, std::move(path)}; }
};

TEST_F(Classes, AProgIdOfA32BitProgramFindsItsClassInThe32BitView) {
  Key(HKLM, "SOFTWARE\\Classes\\Wow6432Node\\CLSID\\{C32}");
  Str(HKCR, "\\Office.Doc\\CLSID", "", "{C32}");
  Str(HKCR, "\\Gone.Doc\\CLSID", "", "{C00}");
  Str(HKCR, "\\Gone.Doc\\shell\\open\\command", "", "C:\\Windows\\notepad.exe %1");
  File("C:\\Windows\\notepad.exe");
  Engine().CheckActiveX();
  EXPECT_EQ(Lines(3), (Lines_{"Relation not found: {C00}"}));
  // Only the relation goes: the file type's verbs still work.
  EXPECT_EQ(FixOf(3, 0), (std::vector<FixStep>{Remove("SOFTWARE\\Classes\\Gone.Doc\\CLSID")}));
}

TEST_F(Classes, AClassLosesOnlyTheBrokenPart) {
  File("C:\\Apps\\server.exe");
  File("C:\\Apps\\server.dll");
  const std::string classes = "SOFTWARE\\Classes\\";
  // A working server and a missing type library: the relation goes.
  Str(HKLM, classes + "CLSID\\{A}\\InprocServer32", "", "C:\\Apps\\server.dll");
  Str(HKLM, classes + "CLSID\\{A}\\TypeLib", "", "{LOST}");
  // A missing in-process server beside a working local one: that server goes.
  Str(HKLM, classes + "CLSID\\{B}\\InprocServer32", "", "C:\\Gone\\b.dll");
  Str(HKLM, classes + "CLSID\\{B}\\LocalServer32", "", "\"C:\\Apps\\server.exe\" -Embedding");
  // No server at all that works: the registration goes.
  Str(HKLM, classes + "CLSID\\{C}\\InprocServer32", "", "C:\\Gone\\c.dll");
  Engine().CheckCOM();
  ASSERT_EQ(Lines(3), (Lines_{"Relation not found: {LOST}", "File not found: B.DLL",
                              "File not found: C.DLL"}));
  EXPECT_EQ(FixOf(3, 0), (std::vector<FixStep>{Remove(classes + "CLSID\\{A}\\TypeLib")}));
  EXPECT_EQ(FixOf(3, 1), (std::vector<FixStep>{Remove(classes + "CLSID\\{B}\\InprocServer32")}));
  EXPECT_EQ(FixOf(3, 2), (std::vector<FixStep>{Remove(classes + "CLSID\\{C}")}));

  // An interface whose proxy class is gone loses that link only.
  Str(HKLM, classes + "Interface\\{I}", "", "IThing");
  Str(HKLM, classes + "Interface\\{I}\\ProxyStubClsid32", "", "{GONEPROXY}");
  Engine().CheckInterfaces();
  EXPECT_EQ(FixOf(4, 0),
            (std::vector<FixStep>{Remove(classes + "Interface\\{I}\\ProxyStubClsid32")}));
}

TEST_F(Classes, AKnownProgramLosesABrokenVerbWhileAnotherWorks) {
  File("C:\\Apps\\viewer.exe");
  const std::string apps = "\\Applications\\";
  Str(HKCR, apps + "both.exe\\shell\\open\\command", "", "C:\\Gone\\both.exe %1");
  Str(HKCR, apps + "both.exe\\shell\\view\\command", "", "C:\\Apps\\viewer.exe %1");
  Str(HKCR, apps + "gone.exe\\shell\\open\\command", "", "C:\\Gone\\gone.exe %1");
  Engine().CheckKnownPrograms();
  ASSERT_EQ(Problems(1).size(), 2u);
  EXPECT_EQ(FixOf(1, 0),
            (std::vector<FixStep>{Remove("SOFTWARE\\Classes\\Applications\\both.exe\\shell\\open")}));
  EXPECT_EQ(FixOf(1, 1), (std::vector<FixStep>{Remove("SOFTWARE\\Classes\\Applications\\gone.exe")}));
}

}  // namespace
}  // namespace korvane::test
