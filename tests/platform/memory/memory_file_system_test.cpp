#include "platform/memory/memory_file_system.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

using Names = std::vector<std::string>;

class FileSystemTest : public ::testing::Test {
 protected:
  std::vector<FindEntry> List(std::string_view pattern) {
    std::vector<FindEntry> entries;
    FindEntry entry;
    auto search = fs_.FindFirst(pattern, entry);
    if (!search) return entries;
    do entries.push_back(entry);
    while (search->Next(entry));
    return entries;
  }
  Names ListNames(std::string_view pattern) {
    Names names;
    for (const FindEntry& e : List(pattern)) names.push_back(e.name);
    return names;
  }
  std::string Content(std::string_view path) {
    std::string bytes = "<unread>";
    fs_.ReadAll(path, bytes);
    return bytes;
  }

  MemoryFileSystem fs_;
};

// --- Listing ------------------------------------------------------------------------

TEST_F(FileSystemTest, FolderListsDotsFirstThenUpperCasedOrder) {
  fs_.AddFile("C:\\Dir\\b.txt", "");
  fs_.AddFile("C:\\Dir\\_x.txt", "");
  fs_.AddFile("C:\\Dir\\A.txt", "");
  fs_.AddDirectory("C:\\Dir\\sub");
  const auto entries = List("C:\\Dir\\*");
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(ListNames("C:\\Dir\\*"), (Names{".", "..", "A.txt", "b.txt", "sub", "_x.txt"}));
  EXPECT_EQ(entries[0].attributes, fileattr::Directory);
  EXPECT_EQ(entries[1].attributes, fileattr::Directory);
  EXPECT_EQ(entries[2].attributes, fileattr::Archive);
  EXPECT_EQ(entries[4].attributes & fileattr::Directory, fileattr::Directory);
}

TEST_F(FileSystemTest, DriveRootHasNoDots) {
  fs_.AddDirectory("C:\\Windows");
  EXPECT_EQ(ListNames("C:\\*.*"), Names{"Windows"});
  fs_.AddDirectory("D:\\");
  FindEntry entry;
  EXPECT_EQ(fs_.FindFirst("D:\\*", entry), nullptr);  // an empty drive lists nothing at all
}

TEST_F(FileSystemTest, MasksMatchLikeThePlatform) {
  for (const char* name : {"App.LNK", "b.lnk", "c.lnk.bak", "README", "x.txt", "y.t"})
    fs_.AddFile(std::string("C:\\M\\") + name, "");
  EXPECT_EQ(ListNames("C:\\M\\*.lnk"), (Names{"App.LNK", "b.lnk"}));
  EXPECT_EQ(ListNames("C:\\M\\*.*").size(), 8u);  // README has no dot and is still listed
  EXPECT_EQ(ListNames("C:\\M\\?.t*"), (Names{"x.txt", "y.t"}));
  EXPECT_EQ(ListNames("C:\\M\\readme"), Names{"README"});
  EXPECT_EQ(ListNames("C:\\M\\README.*"), Names{"README"});
}

TEST_F(FileSystemTest, NothingMatchingGivesNoSearchAndKeepsTheEntry) {
  fs_.AddFile("C:\\M\\a.txt", "");
  FindEntry entry{"untouched", 7, 9};
  EXPECT_EQ(fs_.FindFirst("C:\\M\\*.lnk", entry), nullptr);  // "." and ".." do not match it
  EXPECT_EQ(fs_.FindFirst("C:\\Missing\\*", entry), nullptr);
  EXPECT_EQ(fs_.FindFirst("C:\\M\\a.txt\\*", entry), nullptr);
  EXPECT_EQ(fs_.FindFirst("Q:\\*", entry), nullptr);
  EXPECT_EQ(fs_.FindFirst("\\\\server\\share\\*", entry), nullptr);
  EXPECT_EQ(entry.name, "untouched");
  EXPECT_EQ(entry.size, 9u);
}

TEST_F(FileSystemTest, SearchIsASnapshot) {
  fs_.AddFile("C:\\S\\a", "");
  fs_.AddFile("C:\\S\\b", "");
  FindEntry entry;
  auto search = fs_.FindFirst("C:\\S\\*", entry);
  ASSERT_TRUE(search);
  ASSERT_TRUE(fs_.RemoveFile("C:\\S\\a"));
  ASSERT_TRUE(fs_.RemoveFile("C:\\S\\b"));
  ASSERT_TRUE(fs_.RemoveEmptyDirectory("C:\\S"));
  Names rest;
  while (search->Next(entry)) rest.push_back(entry.name);
  EXPECT_EQ(rest, (Names{"..", "a", "b"}));
}

TEST_F(FileSystemTest, SizesAreSixtyFourBit) {
  const std::uint64_t fiveGiB = 5ull << 30;
  fs_.AddSizedFile("C:\\Big\\disk.img", fiveGiB);
  fs_.AddSizedFile("C:\\Big\\small.bin", 3);
  const auto entries = List("C:\\Big\\disk.img");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, fiveGiB);
  EXPECT_EQ(Content("C:\\Big\\disk.img"), "<unread>");  // too big to read whole
  EXPECT_EQ(Content("C:\\Big\\small.bin"), std::string(3, '\0'));
}

// --- Paths --------------------------------------------------------------------------

TEST_F(FileSystemTest, PathsAreCaseInsensitiveAndKeepTheStoredCase) {
  fs_.AddFile("C:\\Program Files\\App\\App.EXE", "MZ");
  EXPECT_TRUE(fs_.FileExists("c:\\program files\\APP\\app.exe"));
  EXPECT_TRUE(fs_.FileExists("c:/Program Files/App/App.exe"));
  EXPECT_TRUE(fs_.FileExists("C:\\Program Files\\\\App\\.\\x\\..\\App.exe"));
  EXPECT_TRUE(fs_.DirectoryExists("C:\\PROGRAM FILES\\app\\"));
  EXPECT_TRUE(fs_.DirectoryExists("C:"));
  EXPECT_TRUE(fs_.DirectoryExists("c:\\"));
  EXPECT_EQ(ListNames("C:\\PROGRAM FILES\\APP\\*.exe"), Names{"App.EXE"});

  EXPECT_FALSE(fs_.DirectoryExists("C:\\Program Files\\App\\App.exe"));
  EXPECT_FALSE(fs_.FileExists("C:\\Program Files\\App"));
  EXPECT_FALSE(fs_.FileExists("C:\\Program Files\\App\\App.exe\\"));
  EXPECT_FALSE(fs_.FileExists("D:\\Program Files\\App\\App.exe"));
  EXPECT_FALSE(fs_.DirectoryExists("\\\\server\\share"));
  EXPECT_FALSE(fs_.FileExists("Program Files\\App\\App.exe"));
  EXPECT_FALSE(fs_.FileExists("C:\\Program Files\\App\\App?.exe"));
}

// --- Links --------------------------------------------------------------------------

TEST_F(FileSystemTest, LinkIsListedAsReparsePointAndOpensItsTarget) {
  fs_.AddFile("C:\\Real\\inside.txt", "x");
  fs_.AddDirectoryLink("C:\\Top\\Junction", "C:\\Real");
  const auto top = List("C:\\Top\\*");
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[2].name, "Junction");
  EXPECT_EQ(top[2].attributes, fileattr::Directory | fileattr::ReparsePoint);
  EXPECT_EQ(ListNames("C:\\Top\\Junction\\*"), (Names{".", "..", "inside.txt"}));
  EXPECT_TRUE(fs_.FileExists("C:\\Top\\junction\\INSIDE.txt"));
  EXPECT_TRUE(fs_.DirectoryExists("C:\\Top\\Junction"));
  EXPECT_FALSE(fs_.FileExists("C:\\Top\\Junction"));
}

TEST_F(FileSystemTest, LinkCyclesEndAndRemovingALinkKeepsItsTarget) {
  fs_.AddDirectoryLink("C:\\Loop\\A", "C:\\Loop\\B");
  fs_.AddDirectoryLink("C:\\Loop\\B", "C:\\Loop\\A");
  FindEntry entry;
  EXPECT_EQ(fs_.FindFirst("C:\\Loop\\A\\*", entry), nullptr);
  EXPECT_FALSE(fs_.FileExists("C:\\Loop\\A\\x"));
  EXPECT_FALSE(fs_.CreateDirectories("C:\\Loop\\A\\new"));

  fs_.AddFile("C:\\Real\\keep.txt", "x");
  fs_.AddDirectoryLink("C:\\L", "C:\\Real");
  EXPECT_TRUE(fs_.RemoveEmptyDirectory("C:\\L"));
  EXPECT_FALSE(fs_.DirectoryExists("C:\\L"));
  EXPECT_TRUE(fs_.FileExists("C:\\Real\\keep.txt"));
}

// --- Changes ------------------------------------------------------------------------

TEST_F(FileSystemTest, RemoveFileRefusesReadOnlyFilesAndFolders) {
  fs_.AddFile("C:\\F\\locked.txt", "x", fileattr::ReadOnly | fileattr::Archive);
  fs_.AddFile("C:\\F\\free.txt", "x");
  EXPECT_FALSE(fs_.RemoveFile("C:\\F\\locked.txt"));
  EXPECT_TRUE(fs_.FileExists("C:\\F\\locked.txt"));
  EXPECT_FALSE(fs_.RemoveFile("C:\\F"));
  EXPECT_TRUE(fs_.RemoveFile("C:\\f\\FREE.TXT"));
  EXPECT_FALSE(fs_.FileExists("C:\\F\\free.txt"));
  EXPECT_FALSE(fs_.RemoveFile("C:\\F\\free.txt"));
  ASSERT_TRUE(fs_.SetAttributes("C:\\F\\locked.txt", fileattr::Archive));
  EXPECT_TRUE(fs_.RemoveFile("C:\\F\\locked.txt"));
}

TEST_F(FileSystemTest, CopyHonoursReplaceAndCarriesSizeAndAttributes) {
  fs_.AddFile("C:\\Src\\a.dat", "new", fileattr::Hidden | fileattr::Archive);
  fs_.AddFile("C:\\Dst\\A.DAT", "old");
  fs_.AddSizedFile("C:\\Src\\big.dat", 6ull << 30);

  EXPECT_FALSE(fs_.Copy("C:\\Src\\a.dat", "C:\\Dst\\a.dat", false));
  EXPECT_EQ(Content("C:\\Dst\\a.dat"), "old");
  EXPECT_TRUE(fs_.Copy("C:\\Src\\a.dat", "C:\\Dst\\a.dat", true));
  EXPECT_EQ(Content("C:\\Dst\\a.dat"), "new");
  const auto copied = List("C:\\Dst\\a.dat");
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].name, "A.DAT");
  EXPECT_EQ(copied[0].attributes, fileattr::Hidden | fileattr::Archive);

  EXPECT_TRUE(fs_.Copy("C:\\Src\\big.dat", "C:\\Dst\\big.dat", false));
  EXPECT_EQ(List("C:\\Dst\\big.dat").at(0).size, 6ull << 30);
  EXPECT_FALSE(fs_.Copy("C:\\Src\\a.dat", "C:\\Nowhere\\a.dat", true));
  EXPECT_FALSE(fs_.Copy("C:\\Src", "C:\\Dst\\Src", true));
  EXPECT_FALSE(fs_.Copy("C:\\Src\\a.dat", "C:\\Src\\A.dat", true));
}

TEST_F(FileSystemTest, CreateDirectoriesMakesParentsAndStopsAtFiles) {
  EXPECT_TRUE(fs_.CreateDirectories("C:\\One\\Two\\Three\\"));
  EXPECT_TRUE(fs_.DirectoryExists("C:\\one\\two"));
  EXPECT_TRUE(fs_.CreateDirectories("C:\\ONE\\two"));
  EXPECT_EQ(ListNames("C:\\*"), Names{"One"});

  fs_.AddFile("C:\\One\\file", "");
  EXPECT_FALSE(fs_.CreateDirectories("C:\\One\\file"));
  EXPECT_FALSE(fs_.CreateDirectories("C:\\One\\file\\below"));
  EXPECT_FALSE(fs_.CreateDirectories("Z:\\Dir"));
  EXPECT_FALSE(fs_.CreateDirectories("C:\\bad|name"));
}

TEST_F(FileSystemTest, RemoveEmptyDirectoryOnlyRemovesEmptyFolders) {
  fs_.AddFile("C:\\Full\\f", "");
  fs_.AddDirectory("C:\\Empty");
  EXPECT_FALSE(fs_.RemoveEmptyDirectory("C:\\Full"));
  EXPECT_FALSE(fs_.RemoveEmptyDirectory("C:\\Full\\f"));
  EXPECT_FALSE(fs_.RemoveEmptyDirectory("C:\\"));
  EXPECT_TRUE(fs_.RemoveEmptyDirectory("C:\\EMPTY"));
  EXPECT_FALSE(fs_.DirectoryExists("C:\\Empty"));
}

TEST_F(FileSystemTest, WriteAtomicCreatesOrReplaces) {
  fs_.AddDirectory("C:\\W");
  EXPECT_TRUE(fs_.WriteAtomic("C:\\W\\undo.reg", "first"));
  EXPECT_TRUE(fs_.WriteAtomic("c:\\w\\UNDO.REG", "second, longer"));
  EXPECT_EQ(Content("C:\\W\\undo.reg"), "second, longer");
  EXPECT_EQ(ListNames("C:\\W\\*"), (Names{".", "..", "undo.reg"}));
  EXPECT_EQ(List("C:\\W\\undo.reg").at(0).size, 14u);

  EXPECT_FALSE(fs_.WriteAtomic("C:\\Missing\\undo.reg", "x"));
  EXPECT_FALSE(fs_.WriteAtomic("C:\\W", "x"));
  fs_.AddFile("C:\\W\\locked", "keep", fileattr::ReadOnly);
  EXPECT_FALSE(fs_.WriteAtomic("C:\\W\\locked", "x"));
  EXPECT_EQ(Content("C:\\W\\locked"), "keep");
}

TEST_F(FileSystemTest, ReadOnlyMediumRefusesEveryChange) {
  fs_.AddFile("C:\\R\\a.txt", "a");
  fs_.SetReadOnly(true);
  EXPECT_FALSE(fs_.WriteAtomic("C:\\R\\a.txt", "b"));
  EXPECT_FALSE(fs_.WriteAtomic("C:\\R\\new.txt", "b"));
  EXPECT_FALSE(fs_.Copy("C:\\R\\a.txt", "C:\\R\\b.txt", true));
  EXPECT_FALSE(fs_.RemoveFile("C:\\R\\a.txt"));
  EXPECT_FALSE(fs_.CreateDirectories("C:\\R\\New"));
  EXPECT_FALSE(fs_.RemoveEmptyDirectory("C:\\R"));
  EXPECT_TRUE(fs_.CreateDirectories("C:\\R"));  // already there: nothing to change
  EXPECT_EQ(Content("C:\\R\\a.txt"), "a");
  EXPECT_EQ(ListNames("C:\\R\\*"), (Names{".", "..", "a.txt"}));

  fs_.SetReadOnly(false);
  EXPECT_TRUE(fs_.WriteAtomic("C:\\R\\a.txt", "b"));
}

}  // namespace
}  // namespace korvane
