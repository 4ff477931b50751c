// The console's cleaner commands over the memory adapters: the JSON Lines of
// scan-cleaner and clean, the undo file, and the exit code when items stay.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "cleaner/cleaner_engine.h"
#include "core/context.h"
#include "core/registry.h"
#include "korvanec_main.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_regedit_launcher.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_shell.h"
#include "platform/memory/memory_system.h"
#include "support/console_output.h"

namespace korvane {
namespace {

using nlohmann::json;

constexpr RegRoot HKCU = RegRoot::CurrentUser;
constexpr RegRoot HKLM = RegRoot::LocalMachine;
const std::string kCache = "C:\\USERS\\ANN\\TEMPORARY INTERNET FILES\\";
const std::string kUndo = "C:\\Users\\Ann\\AppData\\Roaming\\Undo";
const std::string kRecent = "Software\\Vendor\\App\\Recent";

class KorvanecCleaner : public ::testing::Test {
 protected:
  KorvanecCleaner() : context_(registry_, files_, system_) {
    context_.folders.windows = "C:\\WINDOWS\\";
    context_.folders.system = "C:\\WINDOWS\\SYSTEM32\\";
    context_.folders.undo = kUndo;
    Str(HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Cache\\Paths",
        "Directory", "C:\\Users\\Ann\\Temporary Internet Files");
    files_.AddFile(kCache + "a.gif", std::string(1500, 'a'));
    files_.AddFile(kCache + "Content\\X1\\b.htm", std::string(700, 'b'));
    files_.AddFile(kCache + "desktop.ini", "x");
    files_.AddFile("C:\\Docs\\here.doc", "x");
    Str(HKCU, kRecent, "Dir\\Name", "C:\\Old\\slash.txt");
    Str(HKCU, kRecent, "Here", "C:\\Docs\\here.doc");
    Str(HKLM, "Software\\Tool", "Last", "C:\\Old\\machine.log", regtype::ExpandSz);
  }

  void Str(RegRoot root, const std::string& key, const std::string& name, const std::string& text,
           std::uint32_t type = regtype::Sz) {
    ASSERT_TRUE(context_.registry.WriteRegValue(root, key, name, MakeRegString(text, type)));
  }

  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return RunKorvanec(args, context_, shell_, out_, err_);
  }

  std::vector<json> Lines() { return test::JsonLines(out_.str()); }
  RegFile Snapshot() { return test::HivesSnapshot(registry_); }

  MemoryRegistry registry_;
  MemoryFileSystem files_;
  MemorySystem system_;
  MemoryShell shell_;
  AppContext context_;
  std::ostringstream out_, err_;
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
  EXPECT_EQ(Run({"scan-cleaner"}), kExitOk);
  const std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 5u) << out_.str();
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
  EXPECT_TRUE(err_.str().empty()) << err_.str();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(files_.FileExists(kCache + "a.gif"));
  EXPECT_FALSE(files_.DirectoryExists(kUndo));

  // --verbose: the walk's folders and keys and the summary on stderr; stdout the same.
  const std::string plain = out_.str();
  EXPECT_EQ(Run({"--verbose", "scan-cleaner"}), kExitOk);
  EXPECT_EQ(out_.str(), plain);
  EXPECT_NE(err_.str().find(kCache + "Content\\X1\\\n"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("\\Software\\Vendor\\App\\Recent\\\n"), std::string::npos);
  EXPECT_NE(err_.str().find("Summary: 4 items found (2 Kb)\n"), std::string::npos);
}

TEST_F(KorvanecCleaner, CleanSavesTheValuesFirstRemovesTheRestAndFailsOnWhatStays) {
  const RegFile before = Snapshot();
  RegValue slash, machine;
  ASSERT_TRUE(context_.registry.ReadRegValue(HKCU, kRecent, "Dir\\Name", slash));
  ASSERT_TRUE(context_.registry.ReadRegValue(HKLM, "Software\\Tool", "Last", machine));
  // Without its undo file the clean changes nothing and says so.
  files_.SetReadOnly(true);
  EXPECT_EQ(Run({"clean"}), kExitFailed);
  files_.SetReadOnly(false);
  EXPECT_EQ(Lines().back()["undo"], nullptr);
  EXPECT_EQ(Lines().back()["skipped"], 4);
  EXPECT_NE(err_.str().find("undo file could not be written"), std::string::npos) << err_.str();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(files_.FileExists(kCache + "a.gif"));

  ASSERT_TRUE(files_.HoldOpen(kCache + "Content\\X1\\b.htm"));
  EXPECT_EQ(Run({"clean"}), kExitFailed);
  std::vector<json> lines = Lines();
  ASSERT_EQ(lines.size(), 5u) << out_.str();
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
  EXPECT_NE(err_.str().find("b.htm: in use"), std::string::npos) << err_.str();
  EXPECT_FALSE(files_.FileExists(kCache + "a.gif"));
  EXPECT_TRUE(files_.FileExists(kCache + "Content\\X1\\b.htm"));
  EXPECT_TRUE(files_.FileExists(kCache + "desktop.ini"));
  RegValue value;
  EXPECT_FALSE(context_.registry.ReadRegValue(HKCU, kRecent, "Dir\\Name", value));
  EXPECT_TRUE(context_.registry.ReadRegValue(HKCU, kRecent, "Here", value));

  // The undo file brings both values back as they were, types included.
  const std::string undo = last["undo"];
  EXPECT_TRUE(undo.starts_with(kUndo + "\\Cleaner ")) << undo;
  MemoryRegeditLauncher regedit(files_, system_, registry_);
  regedit.RunAndWait("regedit.exe", "/s \"" + undo + "\"");
  ASSERT_TRUE(context_.registry.ReadRegValue(HKCU, kRecent, "Dir\\Name", value));
  EXPECT_EQ(value.type, slash.type);
  EXPECT_EQ(value.data, slash.data);
  ASSERT_TRUE(context_.registry.ReadRegValue(HKLM, "Software\\Tool", "Last", value));
  EXPECT_EQ(value.type, regtype::ExpandSz);
  EXPECT_EQ(value.data, machine.data);
}

}  // namespace
}  // namespace korvane
