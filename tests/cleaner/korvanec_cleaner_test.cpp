// The console's cleaner commands over the memory adapters: the JSON Lines of
// scan-cleaner and clean, the undo file, and the exit code when items stay.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cleaner/cleaner_engine.h"
#include "core/registry.h"
#include "support/memory_regedit_launcher.h"
#include "support/console_bed.h"

namespace korvane {
namespace {

using nlohmann::json;

constexpr RegRoot HKCU = RegRoot::CurrentUser;
constexpr RegRoot HKLM = RegRoot::LocalMachine;
const std::string kCache = "C:\\USERS\\ANN\\TEMPORARY INTERNET FILES\\";
const std::string kUndo = "C:\\Users\\Ann\\AppData\\Roaming\\Undo";
const std::string kRecent = "Software\\Vendor\\App\\Recent";

class KorvanecCleaner : public ::testing::Test, protected test::ConsoleBed {
 protected:
  KorvanecCleaner() {
    context.folders.windows = "C:\\WINDOWS\\";
    context.folders.system = "C:\\WINDOWS\\SYSTEM32\\";
    context.folders.undo = kUndo;
    Str(HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Cache\\Paths",
        "Directory", "C:\\Users\\Ann\\Temporary Internet Files");
    files.AddFile(kCache + "a.gif", std::string(1500, 'a'));
    files.AddFile(kCache + "Content\\X1\\b.htm", std::string(700, 'b'));
    files.AddFile(kCache + "desktop.ini", "x");
    files.AddFile("C:\\Docs\\here.doc", "x");
    Str(HKCU, kRecent, "Dir\\Name", "C:\\Old\\slash.txt");
    Str(HKCU, kRecent, "Here", "C:\\Docs\\here.doc");
    Str(HKLM, "Software\\Tool", "Last", "C:\\Old\\machine.log", regtype::ExpandSz);
  }

  void Str(RegRoot root, const std::string& key, const std::string& name, const std::string& text,
           std::uint32_t type = regtype::Sz) {
    ASSERT_TRUE(context.registry.WriteRegValue(root, key, name, MakeRegString(text, type)));
  }

  RegFile Snapshot() { return test::HivesSnapshot(registry); }
};

const json kSlashValue = {{"kind", "value"},
                          {"entry", "[HKCU]\\Software\\Vendor\\App\\Recent\\Dir\\Name"},
                          {"root", "HKCU"},
                          {"key", "\\Software\\Vendor\\App\\Recent\\"},
                          {"value", "Dir\\Name"},
                          {"data", "C:\\Old\\slash.txt"}};
const json kMachineValue = {{"kind", "value"},
                            {"entry", "[HKLM]\\Software\\Tool\\Last"},
                            {"root", "HKLM"},
                            {"key", "\\Software\\Tool\\"},
                            {"value", "Last"},
                            {"data", "C:\\Old\\machine.log"}};

TEST_F(KorvanecCleaner, ScanCleanerListsFilesThenValuesThenTheSummaryAndChangesNothing) {
  EXPECT_FALSE(ParseKorvanecArgs({"scan-cleaner"}).Changes());
  EXPECT_TRUE(ParseKorvanecArgs({"-v", "clean"}).Changes());
  const RegFile before = Snapshot();
  EXPECT_EQ(Korvanec({"scan-cleaner"}), kExitOk);
  const std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 5u) << out.str();
  // The walk's order: the folder's own files, then its subfolders'.
  EXPECT_EQ(lines[0], (json{{"kind", "file"}, {"path", kCache + "a.gif"}, {"size", 1500}}));
  EXPECT_EQ(lines[1],
            (json{{"kind", "file"}, {"path", kCache + "Content\\X1\\b.htm"}, {"size", 700}}));
  // The user's values before the machine's; the name keeps its backslash apart from the key.
  EXPECT_EQ(lines[2], kSlashValue);
  EXPECT_EQ(lines[3], kMachineValue);
  EXPECT_EQ(lines[4], (json{{"summary", "Summary: 4 items found (2 Kb)"},
                            {"files", 2},
                            {"bytes", 2200},
                            {"values", 2}}));
  EXPECT_TRUE(err.str().empty()) << err.str();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(files.FileExists(kCache + "a.gif"));
  EXPECT_FALSE(files.DirectoryExists(kUndo));

  // --verbose: the walk's folders and keys and the summary on stderr; stdout the same.
  const std::string plain = out.str();
  EXPECT_EQ(Korvanec({"--verbose", "scan-cleaner"}), kExitOk);
  EXPECT_EQ(out.str(), plain);
  EXPECT_NE(err.str().find(kCache + "Content\\X1\\\n"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("\\Software\\Vendor\\App\\Recent\\\n"), std::string::npos);
  EXPECT_NE(err.str().find("Summary: 4 items found (2 Kb)\n"), std::string::npos);
}

TEST_F(KorvanecCleaner, CleanSavesTheValuesFirstRemovesTheRestAndFailsOnWhatStays) {
  const RegFile before = Snapshot();
  RegValue slash, machine;
  ASSERT_TRUE(context.registry.ReadRegValue(HKCU, kRecent, "Dir\\Name", slash));
  ASSERT_TRUE(context.registry.ReadRegValue(HKLM, "Software\\Tool", "Last", machine));
  // Without its undo file the clean changes nothing and says so.
  files.SetReadOnly(true);
  EXPECT_EQ(Korvanec({"clean"}), kExitFailed);
  files.SetReadOnly(false);
  EXPECT_EQ(Lines().back()["undo"], nullptr);
  EXPECT_EQ(Lines().back()["skipped"], 4);
  EXPECT_NE(err.str().find("undo file could not be written"), std::string::npos) << err.str();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(files.FileExists(kCache + "a.gif"));

  ASSERT_TRUE(files.HoldOpen(kCache + "Content\\X1\\b.htm"));
  EXPECT_EQ(Korvanec({"clean"}), kExitFailed);
  std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 5u) << out.str();
  EXPECT_EQ(lines[0], (json{{"removed", {{"kind", "file"}, {"path", kCache + "a.gif"}, {"size", 1500}}}}));
  EXPECT_EQ(lines[1]["skipped"]["path"], kCache + "Content\\X1\\b.htm");
  EXPECT_EQ(lines[1]["reason"], "in-use");
  EXPECT_EQ(lines[2], (json{{"removed", kSlashValue}}));
  EXPECT_EQ(lines[3], (json{{"removed", kMachineValue}}));
  const json& last = lines[4];
  EXPECT_EQ(last["filesRemoved"], 1);
  EXPECT_EQ(last["bytesRemoved"], 1500);
  EXPECT_EQ(last["valuesRemoved"], 2);
  EXPECT_EQ(last["skipped"], 1);
  EXPECT_EQ(last["summary"], "Removed: 1 files (1 Kb), 2 registry values; skipped: 1 files in use.");
  EXPECT_NE(err.str().find("b.htm: in use"), std::string::npos) << err.str();
  EXPECT_FALSE(files.FileExists(kCache + "a.gif"));
  EXPECT_TRUE(files.FileExists(kCache + "Content\\X1\\b.htm"));
  EXPECT_TRUE(files.FileExists(kCache + "desktop.ini"));
  RegValue value;
  EXPECT_FALSE(context.registry.ReadRegValue(HKCU, kRecent, "Dir\\Name", value));
  EXPECT_TRUE(context.registry.ReadRegValue(HKCU, kRecent, "Here", value));

  // The undo file brings both values back as they were, types included.
  const std::string undo = last["undo"];
  EXPECT_TRUE(undo.starts_with(kUndo + "\\Cleaner ")) << undo;
  MemoryRegeditLauncher regedit(files, system, registry);
  regedit.RunAndWait("regedit.exe", "/s \"" + undo + "\"");
  ASSERT_TRUE(context.registry.ReadRegValue(HKCU, kRecent, "Dir\\Name", value));
  EXPECT_EQ(value.type, slash.type);
  EXPECT_EQ(value.data, slash.data);
  ASSERT_TRUE(context.registry.ReadRegValue(HKLM, "Software\\Tool", "Last", value));
  EXPECT_EQ(value.type, regtype::ExpandSz);
  EXPECT_EQ(value.data, machine.data);
}

}  // namespace
}  // namespace korvane
