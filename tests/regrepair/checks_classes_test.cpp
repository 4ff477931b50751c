// COM classes, ActiveX names, interfaces and type libraries.
#include "scan_test_bed.h"

namespace korvane::test {
namespace {

using Lines_ = std::vector<std::string>;

const std::string kGood = "{00000000-0000-0000-0000-00000000000A}";
const std::string kGone = "{00000000-0000-0000-0000-00000000000B}";
const std::string kLib = "{00000000-0000-0000-0000-0000000000C1}";

class Com : public ScanTest {};

TEST_F(Com, ServersAndTypeLibrariesAreCheckedIndependently) {
  File("C:\\Apps\\server.dll");
  File("C:\\Windows\\System32\\ole32.dll");
  Key(HKCR, "\\TypeLib\\" + kLib);
  const std::string clsid = "\\CLSID\\";
  Str(HKCR, clsid + "{1}\\InprocServer32", "", "c:\\apps\\server.dll");
  Str(HKCR, clsid + "{1}\\TypeLib", "", kLib);
  // A bare name is found through the System32 fallback.
  Str(HKCR, clsid + "{2}\\InprocServer32", "", "ole32.dll");
  // Local server used when there is no in-process one.
  Str(HKCR, clsid + "{3}\\LocalServer32", "", "\"c:\\apps\\gone.exe\" /automation");
  // Both broken: two problems for one class.
  Str(HKCR, clsid + "{4}\\InprocServer32", "", "c:\\apps\\gone.dll");
  Str(HKCR, clsid + "{4}\\TypeLib", "", "{LOSTLIB}");
  Str(HKCR, clsid + "{5}\\InprocServer32", "", "c:\\apps\\gone.dll");
  Protect(HKCR, clsid + "{5}");
  Engine().CheckCOM();
  EXPECT_EQ(Lines(3), (Lines_{"File not found: GONE.EXE", "File not found: GONE.DLL",
                              "Relation not found: {LOSTLIB}"}));
  EXPECT_EQ(Problems(3)[2].key, "\\CLSID\\{4}");
  EXPECT_EQ(Problems(3)[2].root, HKCR);
  EXPECT_EQ(state_.ProblemCount[2], 3);
}

class ActiveX : public ScanTest {};

TEST_F(ActiveX, ABrokenClassRelationGivesExactlyOneProblem) {
  Str(HKCR, "\\Broken.Thing\\CLSID", "", kGone);
  Str(HKCR, "\\Broken.Thing\\DefaultIcon", "", "c:\\gone\\icon.dll,0");
  Str(HKCR, "\\Broken.Thing\\shell\\open\\command", "", "c:\\gone\\open.exe %1");
  Str(HKCR, "\\Broken.Thing\\shell\\edit\\command", "", "c:\\gone\\edit.exe %1");
  Engine().CheckActiveX();
  EXPECT_EQ(Lines(3), (Lines_{"Relation not found: " + kGone}));
  EXPECT_EQ(Problems(3)[0].key, "\\Broken.Thing");
}

TEST_F(ActiveX, IconAndCommandsAreCheckedWhenTheClassIsThere) {
  File("C:\\Apps\\viewer.exe");
  Key(HKCR, "\\CLSID\\" + kGood);
  Str(HKCR, "\\Good.Thing\\CLSID", "", kGood);
  Str(HKCR, "\\Good.Thing\\DefaultIcon", "", "c:\\apps\\viewer.exe,1");
  Str(HKCR, "\\Good.Thing\\shell\\open\\command", "", "\"c:\\apps\\viewer.exe\" \"%1\"");
  Str(HKCR, "\\Bad.Thing\\DefaultIcon", "", "c:\\gone\\icons.dll,3");
  Str(HKCR, "\\Bad.Thing\\shell\\open\\command", "", "c:\\gone\\open.exe %1");
  Str(HKCR, "\\Bad.Thing\\shell\\edit\\command", "", "c:\\gone\\edit.exe %1");
  // Commands through rundll32 or Explorer, or naming no program, are left alone.
  Str(HKCR, "\\Shell.Thing\\shell\\open\\command", "", "rundll32.exe c:\\gone\\x.dll,Go");
  Str(HKCR, "\\Shell.Thing\\shell\\edit\\command", "", "c:\\gone\\explorer.exe /e");
  Str(HKCR, "\\Shell.Thing\\DefaultIcon", "", "%1");
  // Skipped names: extensions, "urn:" names, CLSID and lnkfile.
  Str(HKCR, "\\.odd\\shell\\open\\command", "", "c:\\gone\\odd.exe");
  Str(HKCR, "\\urn:schemas-thing\\shell\\open\\command", "", "c:\\gone\\urn.exe");
  Str(HKCR, "\\lnkfile\\shell\\open\\command", "", "c:\\gone\\lnk.exe");
  Str(HKCR, "\\Locked.Thing\\shell\\open\\command", "", "c:\\gone\\locked.exe");
  Protect(HKCR, "\\Locked.Thing");
  Engine().CheckActiveX();
  EXPECT_EQ(Lines(3), (Lines_{"Relation not found: ICONS.DLL", "File not found: OPEN.EXE",
                              "File not found: EDIT.EXE"}));
  for (const std::string& info : progress_.infos) {
    EXPECT_NE(info, ".odd");
    EXPECT_NE(info, "lnkfile");
    EXPECT_NE(info, "CLSID");
  }
}

class Interfaces : public ScanTest {
 protected:
  std::string Iface(const std::string& id) { return "\\Interface\\" + id; }
};

TEST_F(Interfaces, AnInterfaceWhoseTreeHoldsNoValueIsRecordedOnce) {
  Key(HKCR, Iface("{EMPTY}") + "\\ProxyStubClsid32");
  Key(HKCR, Iface("{EMPTY}") + "\\TypeLib\\Deeper");
  // A value deep in the tree is enough.
  Key(HKCR, Iface("{DEEP}") + "\\A");
  Str(HKCR, Iface("{DEEP}") + "\\B\\C", "Version", "1.0");
  Engine().CheckInterfaces();
  EXPECT_EQ(Lines(4), (Lines_{"Relation not found: \\Interface\\{EMPTY}"}));
  EXPECT_EQ(Problems(4)[0].key, "\\Interface\\{EMPTY}");
}

TEST_F(Interfaces, BrokenTypeLibraryStopsTheRestAndProxyStubsAreEachChecked) {
  Key(HKCR, "\\CLSID\\" + kGood);
  Key(HKCR, "\\TypeLib\\" + kLib);
  Str(HKCR, Iface("{OK}"), "", "IOk");
  Str(HKCR, Iface("{OK}") + "\\TypeLib", "", kLib);
  Str(HKCR, Iface("{OK}") + "\\ProxyStubClsid32", "", kGood);
  Str(HKCR, Iface("{LIB}") + "\\TypeLib", "", "{LOST}");
  Str(HKCR, Iface("{LIB}") + "\\ProxyStubClsid32", "", kGone);
  Str(HKCR, Iface("{STUB}") + "\\ProxyStubClsid", "", kGone);
  Str(HKCR, Iface("{STUB}") + "\\ProxyStubClsid32", "", kGone);
  Str(HKCR, Iface("{LOCKED}") + "\\TypeLib", "", "{LOST}");
  Protect(HKCR, Iface("{LOCKED}"));
  Engine().CheckInterfaces();
  EXPECT_EQ(Lines(4), (Lines_{"Relation not found: \\Interface\\{LIB}\\TypeLib",
                              "Relation not found: \\Interface\\{STUB}\\ProxyStubClsid",
                              "Relation not found: \\Interface\\{STUB}\\ProxyStubClsid32"}));
}

TEST_F(Interfaces, SubkeysThatAreNotThereCostNoOpen) {
  Str(HKCR, Iface("{A}"), "", "IA");
  Key(HKCR, "\\CLSID\\" + kGood);
  Str(HKCR, Iface("{B}"), "", "IB");
  Str(HKCR, Iface("{B}") + "\\ProxyStubClsid32", "", kGood);
  registry_.ResetStats();
  Engine().CheckInterfaces();
  EXPECT_TRUE(Problems(4).empty());
  // The listing; per interface one open for writability, values and subkeys; for
  // {B} its stub and the stub's class.
  EXPECT_EQ(registry_.GetStats().opens, 1u + 2u + 2u);
}

TEST_F(ActiveX, NamesWithoutSubkeysCostOneOpenEach) {
  for (int i = 0; i < 5; ++i) Str(HKCR, "\\Name" + std::to_string(i), "", "x");
  Str(HKCR, "\\Prog.Id\\CLSID", "", kGood);
  Key(HKCR, "\\CLSID\\" + kGood);
  registry_.ResetStats();
  Engine().CheckActiveX();
  EXPECT_TRUE(Problems(3).empty());
  // The listing; one open per name; for Prog.Id its CLSID subkey and the class.
  EXPECT_EQ(registry_.GetStats().opens, 1u + 6u + 2u);
}

TEST_F(ScanTest, KeyTreeHasValuesCountsAcrossTheRunUntilReset) {
  Key(HKCR, "\\Interface\\{X}\\Sub");
  Str(HKCR, "\\Interface\\{Y}\\Sub", "", "v");
  ScanEngine& engine = Engine();
  engine.ValueCounter() = 0;
  engine.KeyTreeHasValues(HKCR, "\\Interface\\{X}\\");
  EXPECT_EQ(engine.ValueCounter(), 0);
  engine.KeyTreeHasValues(HKCR, "\\Interface\\{Y}\\");
  EXPECT_EQ(engine.ValueCounter(), 1);
  // Without a reset the counter already says "values".
  engine.KeyTreeHasValues(HKCR, "\\Interface\\{X}\\");
  EXPECT_EQ(engine.ValueCounter(), 1);
}

TEST_F(ScanTest, TypeLibrariesWithoutValuesOrWithAnEmptyHelpFolderAreRecorded) {
  Str(HKCR, "\\TypeLib\\{GOOD}\\1.0", "", "Good Library");
  Str(HKCR, "\\TypeLib\\{GOOD}\\1.0\\HELPDIR", "", "c:\\apps");
  Key(HKCR, "\\TypeLib\\{EMPTY}\\1.0\\0\\win32");
  // Only the first version is looked at.
  Str(HKCR, "\\TypeLib\\{HELP}\\1.0", "", "Help Library");
  Key(HKCR, "\\TypeLib\\{HELP}\\1.0\\HELPDIR");
  Key(HKCR, "\\TypeLib\\{HELP}\\2.0\\HELPDIR");
  Str(HKCR, "\\TypeLib\\{LATER}\\1.0", "", "x");
  Key(HKCR, "\\TypeLib\\{LATER}\\2.0\\HELPDIR");
  Engine().CheckTypeLib();
  EXPECT_EQ(Lines(4), (Lines_{"Relation not found: \\Typelib\\{EMPTY}",
                              "File not found: \\Typelib\\{HELP}\\1.0\\HELPDIR"}));
  EXPECT_EQ(Problems(4)[0].key, "\\Typelib\\{EMPTY}");
  // Fix takes only the help folder key: the library stays registered.
  EXPECT_EQ(Problems(4)[1].key, "\\Typelib\\{HELP}");
  EXPECT_EQ(Problems(4)[1].fix,
            (std::vector<FixStep>{
                {FixAction::RemoveKey, HKLM, "SOFTWARE\\Classes\\Typelib\\{HELP}\\1.0\\HELPDIR"}}));
  EXPECT_EQ(progress_.infos, (Lines_{"{EMPTY}", "{GOOD}", "{HELP}", "{LATER}"}));
}

}  // namespace
}  // namespace korvane::test
