// korvanec update-startup-data over the memory adapters: its JSON and exit
// code, and the guards that keep it to the Update folder and the Update value.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "core/context.h"
#include "core/registry.h"
#include "core/settings.h"
#include "korvanec_main.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_shell.h"
#include "platform/memory/memory_system.h"
#include "support/fake_ftp_network.h"
#include "support/signed_update.h"

namespace korvane {
namespace {

TEST(KorvanecUpdate, FetchesIntoTheUpdateFolderAndWritesNothingElse) {
  MemoryRegistry registry;
  MemoryFileSystem files;
  MemorySystem system;
  // Started from another folder: the program's folders are still beside korvanec.exe.
  system.currentDirectory = "C:\\Elsewhere";
  system.moduleFileName = "C:\\Tools\\korvanec.exe";
  files.CreateDirectories("C:\\Tools");
  files.CreateDirectories("C:\\Elsewhere");
  SettingValueOnlyRegistry guardedRegistry(registry, "Update");
  UpdateFolderOnlyFileSystem guardedFiles(files);
  guardedFiles.folder = "C:\\Tools\\Update\\";
  AppContext context(guardedRegistry, guardedFiles, system);
  test::FakeFtpNetwork server;
  MemoryShell shell;
  const std::string list = test::SignedLine("a.TXT", "abc") + "\r\n" +
                           test::SignedLine("b.TXT", "123456789") + "\r\n";
  server.files = {{"updates.set", list}, {"a.TXT", "abc"}};

  PrepareKorvanecContext(context);
  // Without the maker's signature: nothing fetched, exit 1.
  std::ostringstream out1, err1;
  EXPECT_EQ(RunKorvanec({"update-startup-data", "--timeout=2"}, context, shell, out1, err1, &server), 1);
  EXPECT_EQ(nlohmann::json::parse(out1.str())["ending"], "unsigned");
  EXPECT_FALSE(files.FileExists("C:\\Tools\\Update\\a.TXT"));

  server.files["updates.sig"] = test::SignForMemory(system, list);
  std::ostringstream out, err;
  EXPECT_EQ(RunKorvanec({"update-startup-data", "--timeout=2"}, context, shell, out, err, &server), 0)
      << err.str();
  const auto json = nlohmann::json::parse(out.str());
  EXPECT_EQ(json["ending"], "completed");
  EXPECT_EQ(json["message"], "Update completed!");
  EXPECT_EQ(json["fetched"], nlohmann::json::array({"a.TXT"}));
  EXPECT_EQ(json["skipped"][0]["reason"], "absent");
  EXPECT_TRUE(files.FileExists("C:\\Tools\\Update\\a.TXT"));
  RegistryAccess real(registry);
  EXPECT_EQ(real.ReadRegInteger(RegRoot::CurrentUser, kSettingsKey, "Update"), 1);

  // Nothing outside the Update folder or beside the Update value can change.
  RegistryAccess guarded(guardedRegistry);
  guarded.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, "Language", true);
  guarded.WriteRegBool(RegRoot::CurrentUser, "Software\\Other", "Update", true);
  EXPECT_FALSE(real.RegValueExists(RegRoot::CurrentUser, kSettingsKey, "Language"));
  EXPECT_FALSE(real.RegKeyExists(RegRoot::CurrentUser, "Software\\Other"));
  EXPECT_FALSE(guardedFiles.WriteAtomic("C:\\Tools\\x.DLL", "x"));
  EXPECT_FALSE(guardedFiles.WriteAtomic("C:\\Tools\\Update\\..\\x.DLL", "x"));
  EXPECT_FALSE(guardedFiles.CreateDirectories("C:\\Tools\\Base"));

  server.refuse = true;
  std::ostringstream out2, err2;
  EXPECT_EQ(RunKorvanec({"update-startup-data"}, context, shell, out2, err2, &server), 1);
  EXPECT_EQ(nlohmann::json::parse(out2.str())["ending"], "impossible");
  EXPECT_EQ(ParseKorvanecArgs({"update-startup-data", "--timeout=0"}).action, KorvanecAction::BadUsage);
}

}  // namespace
}  // namespace korvane
