// Existence answers from the folder walk: wherever the walk answers, it must
// agree with the file system; where it cannot be sure, it must not answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/memory/memory_file_system.h"
#include "regrepair/walked_files.h"
#include "support/walk_folder.h"

namespace korvane {
namespace {

class WalkedFilesTest : public ::testing::Test {
 protected:
  WalkedFilesTest() {
    files_.AddFile("C:\\Windows\\notepad.exe", "x");
    files_.AddFile("C:\\Windows\\System32\\ole32.dll", "x");
    files_.AddDirectory("C:\\Windows\\Empty");
    files_.AddFile("C:\\Program Files\\App\\app.exe", "x");
    files_.AddFile("C:\\Program Files\\App\\data.bin", "x");
    files_.AddFile("C:\\Elsewhere\\outside.dll", "x");
    files_.AddDirectoryLink("C:\\Program Files\\Link", "C:\\Elsewhere");
    test::WalkFolder(files_, walked_, "C:\\Windows\\");
    test::WalkFolder(files_, walked_, "C:\\Program Files\\");
  }

  MemoryFileSystem files_;
  WalkedFiles walked_;
};

TEST_F(WalkedFilesTest, AnswersBelowWalkedFoldersAgreeWithTheFileSystem) {
  const std::vector<std::string> sure = {
      "C:\\Windows\\notepad.exe",          "c:\\WINDOWS\\NOTEPAD.EXE",
      "C:\\Windows\\System32\\OLE32.DLL",  "C:\\Windows\\gone.exe",
      "C:\\Windows\\System\\ole32.dll",    "C:\\Windows\\Empty",
      "C:\\Windows\\Empty\\a.dll",         "C:\\Windows\\System32",
      "C:\\Program Files\\App\\app.exe",   "C:\\PROGRAM FILES\\GONE\\DEEP\\X.DLL",
      "C:\\Program Files\\App\\app.exe\\x" /* a file where a folder should be */};
  for (const std::string& path : sure) {
    const std::optional<bool> answer = walked_.FileExists(path);
    ASSERT_TRUE(answer.has_value()) << path;
    EXPECT_EQ(*answer, files_.FileExists(path)) << path;
  }
  EXPECT_EQ(walked_.FileExists("C:\\Windows\\notepad.exe"), true);
  EXPECT_EQ(walked_.FileExists("C:\\Windows\\gone.exe"), false);
}

TEST_F(WalkedFilesTest, LeavesToTheFileSystemWhatTheWalkCannotTell) {
  const std::vector<std::string> unsure = {
      "C:\\Program Files\\Link\\outside.dll",  // below a link the walk did not enter
      "C:\\Elsewhere\\outside.dll",            // outside the walked folders
      "D:\\Windows\\notepad.exe",
      "C:\\Windows\\..\\Windows\\notepad.exe",
      "C:\\Windows\\.\\notepad.exe",
      "C:\\PROGRA~1\\App\\app.exe",   // a short name
      "C:\\Windows\\notepad.exe.",    // the system drops trailing dots and blanks
      "C:\\Windows\\notepad.exe ",
      "C:\\Windows\\\\notepad.exe",
      "C:/Windows/notepad.exe",
      "C:\\Windows\\notepad.exe:stream",
      "C:\\Windows\\NUL",
      "C:\\Windows\\com1.txt",
      "\\\\server\\share\\notepad.exe",
      "notepad.exe",
      "C:\\Windows\\grüße.exe",
      "C:\\Windows\\" + std::string(260, 'a')};
  for (const std::string& path : unsure) EXPECT_FALSE(walked_.FileExists(path)) << path;
  // The file beyond the link is there; the walk must not have called it missing.
  EXPECT_TRUE(files_.FileExists("C:\\Program Files\\Link\\outside.dll"));
}

TEST_F(WalkedFilesTest, AFolderNotListedToTheEndAnswersNothing) {
  WalkedFiles partial;
  partial.AddEntry("C:\\Windows\\", "notepad.exe", fileattr::Archive);
  EXPECT_FALSE(partial.FileExists("C:\\Windows\\notepad.exe"));
  EXPECT_FALSE(partial.FileExists("C:\\Windows\\gone.exe"));
  partial.FolderListed("C:\\Windows\\");
  EXPECT_EQ(partial.FileExists("C:\\Windows\\gone.exe"), false);
  partial.Clear();
  EXPECT_FALSE(partial.FileExists("C:\\Windows\\gone.exe"));
}

TEST_F(WalkedFilesTest, MissesAreUnsureInFoldersWithNamesBeyondAscii) {
  WalkedFiles walked;
  walked.AddEntry("C:\\Fonts\\", "straße.ttf", fileattr::Archive);
  walked.AddEntry("C:\\Fonts\\", "arial.ttf", fileattr::Archive);
  walked.FolderListed("C:\\Fonts\\");
  EXPECT_EQ(walked.FileExists("C:\\Fonts\\ARIAL.TTF"), true);
  EXPECT_FALSE(walked.FileExists("C:\\Fonts\\STRASSE.TTF"));
  EXPECT_FALSE(walked.FileExists("C:\\Fonts\\Sub\\x.ttf"));
}

TEST_F(WalkedFilesTest, ALinkToAFileIsLeftToTheSystem) {
  WalkedFiles walked;
  walked.AddEntry("C:\\W\\", "link.dll", fileattr::Archive | fileattr::ReparsePoint);
  walked.FolderListed("C:\\W\\");
  EXPECT_FALSE(walked.FileExists("C:\\W\\link.dll"));
  EXPECT_FALSE(walked.FileExists("C:\\W\\link.dll\\x.dll"));
  EXPECT_EQ(walked.FileExists("C:\\W\\other.dll"), false);
}

TEST_F(WalkedFilesTest, NamesDifferingOnlyInCaseWithDifferentKindsAreUnsure) {
  WalkedFiles walked;
  walked.AddEntry("C:\\W\\", "a.dll", fileattr::Archive);
  walked.AddEntry("C:\\W\\", "A.DLL", fileattr::Directory);
  walked.AddEntry("C:\\W\\", "b.dll", fileattr::Archive);
  walked.AddEntry("C:\\W\\", "B.DLL", fileattr::Archive);
  walked.FolderListed("C:\\W\\");
  EXPECT_FALSE(walked.FileExists("C:\\W\\a.dll"));
  EXPECT_EQ(walked.FileExists("C:\\W\\b.dll"), true);
}

TEST(WalkedFilesPlain, OnlySimpleDrivePathsArePlain) {
  EXPECT_TRUE(WalkedFiles::IsPlain("C:\\A\\B.DLL", false));
  EXPECT_TRUE(WalkedFiles::IsPlain("C:\\A\\", true));
  EXPECT_TRUE(WalkedFiles::IsPlain("C:\\", true));
  EXPECT_FALSE(WalkedFiles::IsPlain("C:\\", false));
  EXPECT_FALSE(WalkedFiles::IsPlain("C:\\A\\", false));
  EXPECT_FALSE(WalkedFiles::IsPlain("C:A.DLL", false));
  EXPECT_FALSE(WalkedFiles::IsPlain("C:\\A\\LPT9", false));
  EXPECT_FALSE(WalkedFiles::IsPlain("C:\\A\\AUX .txt", false));
  EXPECT_TRUE(WalkedFiles::IsPlain("C:\\A\\COM10", false));
  EXPECT_TRUE(WalkedFiles::IsPlain("C:\\A\\CONSOLE.DLL", false));
  EXPECT_FALSE(WalkedFiles::IsPlain(std::string("C:\\A\\B\x01.DLL"), false));
}

}  // namespace
}  // namespace korvane
