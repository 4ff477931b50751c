// The console front end: its JSON Lines against the engine's findings, the fix
// with its undo file, usage and exit codes, and the guard that keeps a scan
// from changing anything.
#include "scan_test_bed.h"

#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>

#include "korvane_version.h"
#include "korvanec_main.h"
#include "support/memory_regedit_launcher.h"
#include "platform/memory/memory_shell.h"
#include "support/console_output.h"

namespace korvane::test {
namespace {

using nlohmann::json;

const std::string kRun = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kUndo = "C:\\Users\\ann\\AppData\\Roaming\\Trenvik\\Korvane\\Undo";

class Korvanec : public ScanTest {
 protected:
  Korvanec() {
    context_.folders.undo = kUndo;
    File("C:\\Windows\\notepad.exe");
    Str(HKLM, kRun, "Note", "C:\\Windows\\notepad.exe");
    Str(HKLM, kRun, "Gone", "C:\\Nowhere\\gone.exe");
    Str(HKCU, kRun, "Zählwerk", "C:\\Programme\\Zähler.exe");
    Str(HKLM, "SOFTWARE\\Classes\\CLSID\\{AAAA}\\InprocServer32", "", "C:\\Nowhere\\a.dll");
    Str(HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe", "",
        "C:\\Nowhere\\gone.exe");
  }

  int Run(std::vector<std::string> args, AppContext& context) {
    out_.str("");
    err_.str("");
    return RunKorvanec(args, context, shell_, out_, err_);
  }
  int Run(std::vector<std::string> args) { return Run(std::move(args), context_); }

  std::vector<json> Lines() { return JsonLines(out_.str()); }
  RegFile Snapshot() { return HivesSnapshot(registry_); }

  MemoryShell shell_;
  std::ostringstream out_, err_;
};

TEST_F(Korvanec, ScanRegistryPrintsEveryProblemInOrderThenTheSummary) {
  ScanState expected;
  RunScan(context_, expected, progress_);
  ASSERT_EQ(expected.Total(), 4);

  const RegFile before = Snapshot();
  EXPECT_EQ(Run({"scan-registry"}), kExitOk);
  const std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  std::size_t i = 0;
  for (const auto& list : expected.Problems) {
    for (const RegistryProblem& p : list) {
      const json& line = lines[i++];
      EXPECT_EQ(line.size(), 7u);
      EXPECT_EQ(line["category"], p.category);
      EXPECT_EQ(line["reason"], p.reason);
      EXPECT_EQ(line["subject"], p.subject);
      EXPECT_EQ(line["line"], p.line);
      EXPECT_EQ(line["root"], std::string(RegRootName(p.root)));
      EXPECT_EQ(line["key"], p.key);
      if (p.value) EXPECT_EQ(line["value"], *p.value);
      else EXPECT_TRUE(line["value"].is_null());
    }
  }
  EXPECT_EQ(lines[0]["root"], "HKEY_LOCAL_MACHINE");
  EXPECT_TRUE(lines[0]["value"].is_null());  // the app path: a whole key
  // The user's Run value: its name in UTF-8, unescaped.
  EXPECT_EQ(lines[3]["root"], "HKEY_CURRENT_USER");
  EXPECT_EQ(lines[3]["value"], "Zählwerk");
  EXPECT_NE(out_.str().find("Zählwerk"), std::string::npos);
  EXPECT_EQ(lines[4], (json{{"summary", "Summary: 4 errors found !"},
                            {"counts", {1, 0, 1, 0, 2}}}));
  EXPECT_TRUE(err_.str().empty());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(files_.DirectoryExists(kUndo));
}

TEST_F(Korvanec, FixRegistryWritesTheUndoFileAndSaysWhere) {
  EXPECT_EQ(Run({"fix-registry"}), kExitOk);
  const std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0]["category"], 1);
  const json& last = lines.back();
  EXPECT_EQ(last["summary"], "Summary: 4 errors fixed !");
  EXPECT_EQ(last["counts"], json({1, 0, 1, 0, 2}));
  const std::string undo = last["undo"];
  EXPECT_TRUE(undo.starts_with(kUndo + "\\")) << undo;
  EXPECT_TRUE(files_.FileExists(undo));
  EXPECT_FALSE(context_.registry.RegValueExists(HKLM, kRun, "Gone"));
  EXPECT_TRUE(context_.registry.RegValueExists(HKLM, kRun, "Note"));
  EXPECT_FALSE(context_.registry.RegKeyExists(HKCR, "CLSID\\{AAAA}"));
  EXPECT_EQ(context_.results.FixedItems, 4);

  // A second run finds nothing left and says so without an undo file.
  EXPECT_EQ(Run({"fix-registry"}), kExitOk);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0], (json{{"undo", nullptr}, {"summary", "0 errors found !"},
                              {"counts", {0, 0, 0, 0, 0}}}));
}

TEST_F(Korvanec, WhatTheFixCouldNotChangeIsNamedAndFailsTheRun) {
  const std::string appPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe";
  Str(HKLM, appPath + "\\Policy", "Lock", "1");
  ASSERT_TRUE(registry_.SetWriteProtected(HKLM, appPath + "\\Policy", true));
  EXPECT_EQ(Run({"fix-registry"}), kExitFailed);
  const std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4]["reason"], "access-denied");
  EXPECT_EQ(lines[4]["notFixed"]["key"], "\\" + appPath);
  EXPECT_EQ(lines[5]["summary"], "Summary: 3 errors fixed !");
  EXPECT_EQ(lines[5]["counts"], json({0, 0, 1, 0, 2}));
  EXPECT_EQ(lines[5]["notFixed"], 1);
  EXPECT_NE(err_.str().find("gone.exe"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("run from an elevated prompt"), std::string::npos) << err_.str();
}

TEST_F(Korvanec, AFixWithoutItsUndoFileFailsAndChangesNothing) {
  const RegFile before = Snapshot();
  files_.SetReadOnly(true);
  EXPECT_EQ(Run({"fix-registry"}), kExitFailed);
  EXPECT_NE(err_.str().find("undo file could not be written"), std::string::npos);
  // The problems were listed, but no summary of a fix.
  for (const json& line : Lines()) EXPECT_FALSE(line.contains("undo"));
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Korvanec, UsageAndHelp) {
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{}, {"scan"}, {"scan-registry", "fix-registry"},
        {"--force", "scan-registry"}, {"Scan-Registry"}}) {
    EXPECT_EQ(Run(bad), kExitUsage);
    EXPECT_TRUE(out_.str().empty());
    EXPECT_NE(err_.str().find("Usage: korvanec"), std::string::npos);
  }
  const RegFile before = Snapshot();
  EXPECT_EQ(Run({"fix-registry", "--help"}), kExitOk);  // help wins, nothing runs
  EXPECT_NE(out_.str().find("scan-registry"), std::string::npos);
  EXPECT_TRUE(err_.str().empty());
  EXPECT_EQ(Snapshot(), before);
  // --version wins too: one line with the release the packages are named after.
  EXPECT_EQ(Run({"fix-registry", "--version"}), kExitOk);
  EXPECT_EQ(out_.str(), "korvanec " + std::string(kVersionFull) + "\n");
  EXPECT_TRUE(std::regex_match(std::string(kVersionFull), std::regex(R"(\d+\.\d+\.\d+)")));
  EXPECT_TRUE(kVersionFull.starts_with(std::string(kVersionShort) + "."));
  EXPECT_TRUE(err_.str().empty());
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Korvanec, VerboseProgressGoesToStderrOnly) {
  EXPECT_EQ(Run({"--verbose", "scan-registry"}), kExitOk);
  EXPECT_EQ(Lines().size(), 5u);
  EXPECT_NE(err_.str().find("Summary: 4 errors found !"), std::string::npos);
}

TEST_F(Korvanec, OnlyTheFixCommandChanges) {
  EXPECT_FALSE(ParseKorvanecArgs({"scan-registry"}).Changes());
  EXPECT_FALSE(ParseKorvanecArgs({"--help", "fix-registry"}).Changes());
  EXPECT_FALSE(ParseKorvanecArgs({"fix-registry", "x"}).Changes());
  EXPECT_TRUE(ParseKorvanecArgs({"-v", "fix-registry"}).Changes());
}

// The guard the entry point puts around the real adapters for a scan.
TEST_F(Korvanec, TheReadOnlyGuardRefusesChangesButNotTheScansFullAccess) {
  ReadOnlyRegistry registry(registry_);
  ReadOnlyFileSystem files(files_);
  EXPECT_EQ(registry.Create(HKCU, "Software\\New"), nullptr);
  EXPECT_FALSE(context_.registry.RegKeyExists(HKCU, "Software\\New"));
  auto run = registry.Create(HKLM, NormaliseKeyPath(kRun));
  ASSERT_NE(run, nullptr);
  EXPECT_FALSE(run->SetValue("Gone", MakeRegString("x")));
  EXPECT_FALSE(run->DeleteValue("Gone"));
  EXPECT_FALSE(registry.DeleteTree(HKLM, "SOFTWARE"));
  EXPECT_NE(registry.Open(HKLM, NormaliseKeyPath(kRun), RegAccess::Full), nullptr);
  EXPECT_FALSE(files.WriteAtomic("C:\\x.txt", "x"));
  EXPECT_FALSE(files.CreateDirectories("C:\\New"));
  EXPECT_TRUE(files.CreateDirectories("C:\\Windows"));
  EXPECT_FALSE(files.RemoveFile("C:\\Windows\\notepad.exe"));
  EXPECT_TRUE(files.FileExists("C:\\Windows\\notepad.exe"));

  // A scan through the guard finds what a scan without it finds; a fix
  // through it cannot write its undo file and so removes nothing.
  AppContext guarded(registry, files, system_);
  guarded.folders = context_.folders;
  EXPECT_EQ(Run({"scan-registry"}, guarded), kExitOk);
  const std::string guardedOut = out_.str();
  EXPECT_EQ(Run({"scan-registry"}), kExitOk);
  EXPECT_EQ(out_.str(), guardedOut);
  const RegFile before = Snapshot();
  EXPECT_EQ(Run({"fix-registry"}, guarded), kExitFailed);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Korvanec, TheLanguageFileBesideTheProgramGivesTheTexts) {
  system_.moduleFileName = "C:\\Tools\\korvanec.exe";
  system_.currentDirectory = "C:\\Elsewhere";
  Dword(HKCU, "SOFTWARE\\Trenvik\\Korvane Demo", "Language", 2);
  Str(HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData",
      "C:\\Users\\ann\\AppData\\Roaming");
  Str(HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
      "C:\\Program Files");
  files_.AddFile("C:\\Tools\\German.ini",
                 "[Page2]\r\nSummary=Zusammenfassung\r\nErrorsFound=Fehler gefunden\r\n");
  ReadOnlyRegistry registry(registry_);
  ReadOnlyFileSystem files(files_);
  AppContext context(registry, files, system_);
  PrepareKorvanecContext(context);
  EXPECT_EQ(context.languageFileName, "German.ini");
  EXPECT_EQ(context.folders.windows, "C:\\Windows\\");
  EXPECT_EQ(Run({"scan-registry"}, context), kExitOk);
  EXPECT_EQ(Lines().back()["summary"], "Zusammenfassung: 4 Fehler gefunden !");
}

TEST_F(Korvanec, PreparingMakesNoFolderAndTheFixMakesOnlyTheUndoFolder) {
  system_.currentDirectory = "C:\\Scripts";
  files_.AddDirectory("C:\\Scripts");
  Str(HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData",
      "C:\\Users\\ann\\AppData\\Roaming");
  AppContext context(registry_, files_, system_);
  PrepareKorvanecContext(context);
  // The program's Undo folder (its undo manager lists these files), not yet made.
  EXPECT_EQ(context.folders.undo, "C:\\USERS\\ANN\\APPDATA\\ROAMING\\Trenvik\\Korvane\\Undo");
  EXPECT_FALSE(files_.DirectoryExists(context.folders.undo));
  EXPECT_FALSE(files_.DirectoryExists("C:\\Scripts\\Base"));
  EXPECT_FALSE(files_.DirectoryExists("C:\\Scripts\\Update"));
  context.folders.windows = "C:\\Windows\\";
  EXPECT_EQ(Run({"fix-registry"}, context), kExitOk);
  EXPECT_TRUE(files_.DirectoryExists(context.folders.undo));
  EXPECT_FALSE(files_.DirectoryExists("C:\\Scripts\\Base"));
  std::string undo = Lines().back()["undo"];
  EXPECT_TRUE(undo.starts_with(context.folders.undo + "\\Fix ")) << undo;
  EXPECT_TRUE(undo.ends_with(".reg")) << undo;
}

TEST_F(Korvanec, WithoutAnAppDataFolderTheFixRefuses) {
  AppContext context(registry_, files_, system_);
  PrepareKorvanecContext(context);
  EXPECT_TRUE(context.folders.undo.empty());
  context.folders.windows = "C:\\Windows\\";
  const RegFile before = Snapshot();
  EXPECT_EQ(Run({"fix-registry"}, context), kExitFailed);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Korvanec, ListsTheStartupEntriesAndDeletesOneAfterSavingIt) {
  ASSERT_EQ(Run({"list-startup"}), kExitOk);
  std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  // The command in ASCII upper case, as the registry layer reads strings.
  EXPECT_EQ(lines[0], (json{{"user", "Tester"}, {"name", "Zählwerk"},
                            {"command", "C:\\PROGRAMME\\ZäHLER.EXE"}, {"location", "HKCU1"},
                            {"class", "Virus"}, {"file", nullptr}, {"signer", nullptr},
                            {"removable", true}}));
  EXPECT_EQ(lines[1]["location"], "HKLM1");
  // Without the classification library a file that exists is the user's choice.
  const json note = lines[1]["name"] == "Note" ? lines[1] : lines[2];
  EXPECT_EQ(note["class"], "User choice");
  EXPECT_EQ(note["file"], "C:\\WINDOWS\\NOTEPAD.EXE");
  EXPECT_EQ(note["user"], "All users");

  const RegFile before = Snapshot();
  EXPECT_EQ(Run({"delete-startup", "--location", "HKLM1", "--name", "Nothing"}), kExitFailed);
  EXPECT_EQ(Run({"delete-startup", "--location", "HKLM1"}), kExitUsage);
  EXPECT_EQ(Snapshot(), before);

  ASSERT_EQ(Run({"delete-startup", "--location", "hklm1", "--name", "Gone"}), kExitOk);
  lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["removed"]["name"], "Gone");
  const std::string undo = lines[0]["undo"];
  EXPECT_TRUE(undo.starts_with(kUndo + "\\Startup "));
  EXPECT_FALSE(context_.registry.RegValueExists(HKLM, kRun, "Gone"));
  MemoryRegeditLauncher regedit(files_, system_, registry_);
  regedit.RunAndWait("regedit.exe", "/s \"" + undo + "\"");
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace korvane::test
