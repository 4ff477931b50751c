// The memory registry editor: what it reads from the command line and what it
// imports, or silently does not.
#include <gtest/gtest.h>

#include "core/reg_export.h"
#include "core/reg_file.h"
#include "platform/memory/memory_file_system.h"
#include "support/memory_regedit_launcher.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_system.h"

namespace korvane {
namespace {

RegFile OneValue() {
  RegFile file;
  RegFileKey key;
  key.root = RegRoot::CurrentUser;
  key.path = "Software\\Restored";
  RegValue value;
  value.type = regtype::Dword;
  value.data = {1, 2, 3, 4};
  key.values.push_back(RegFileValue{"Count", false, value});
  file.keys.push_back(key);
  return file;
}

class MemoryRegeditTest : public ::testing::Test {
 protected:
  MemoryRegistry registry;
  MemoryFileSystem files;
  MemorySystem system;
  MemoryRegeditLauncher regedit{files, system, registry};
};

TEST_F(MemoryRegeditTest, QuotedPathTakesTheFirstQuotedPartWithBackslashes) {
  EXPECT_EQ(MemoryRegeditLauncher::QuotedPath(" /s \"C:\\Undo/a b.reg\""), "C:\\Undo\\a b.reg");
  EXPECT_EQ(MemoryRegeditLauncher::QuotedPath(" /s C:\\Undo\\a.reg"), "");
  EXPECT_EQ(MemoryRegeditLauncher::QuotedPath(" /s \"C:\\unterminated"), "");
}

TEST_F(MemoryRegeditTest, ImportsTheNamedFileOrSilentlyNothing) {
  files.AddFile("C:\\Undo\\a.reg", EncodeRegFile(OneValue()));
  EXPECT_FALSE(RegistryMatchesFile(registry, OneValue()));

  regedit.importNothing = true;
  EXPECT_TRUE(regedit.RunAndWait("C:\\Windows\\regedit.exe", " /s \"C:\\Undo/a.reg\""));
  EXPECT_FALSE(RegistryMatchesFile(registry, OneValue()));

  regedit.importNothing = false;
  // A missing file: the editor exits as if all went well.
  EXPECT_TRUE(regedit.RunAndWait("C:\\Windows\\regedit.exe", " /s \"C:\\Undo/missing.reg\""));
  EXPECT_TRUE(regedit.RunAndWait("C:\\Windows\\regedit.exe", " /s \"C:\\Undo/a.reg\""));
  EXPECT_TRUE(RegistryMatchesFile(registry, OneValue()));
  ASSERT_EQ(regedit.runs.size(), 3u);
  EXPECT_EQ(regedit.runs[2].commandLine, " /s \"C:\\Undo/a.reg\"");

  regedit.failToStart = true;
  EXPECT_FALSE(regedit.RunAndWait("C:\\Windows\\regedit.exe", " /s \"C:\\Undo/a.reg\""));
  EXPECT_EQ(regedit.runs.size(), 3u);
}

}  // namespace
}  // namespace korvane
