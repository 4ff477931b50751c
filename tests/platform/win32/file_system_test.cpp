// The file system adapter against real files under Wine. Fixtures are made with
// raw W calls and wide literals, so a conversion fault in the adapter shows.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/win32_file_system.h"
#include "scratch.h"

namespace korvane {
namespace {

class Win32FileSystemTest : public ::testing::Test {
 protected:
  std::string At(std::string_view name) const { return dir_.Path() + std::string(name); }
  std::wstring WideAt(std::wstring_view name) const { return dir_.WidePath() + std::wstring(name); }

  std::vector<FindEntry> List(std::string_view mask) {
    std::vector<FindEntry> entries;
    FindEntry entry;
    auto search = files_.FindFirst(At(mask), entry);
    if (!search) return entries;
    do {
      entries.push_back(entry);
    } while (search->Next(entry));
    return entries;
  }

  static std::vector<std::string> Names(const std::vector<FindEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
  }

  static std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  test::ScratchDir dir_;
  Win32FileSystem files_;
};

TEST_F(Win32FileSystemTest, FindGivesDotsFirstThenNonAsciiNamesWithAttributesAndSizes) {
  ASSERT_TRUE(test::RawWriteFile(WideAt(L"\u00C4rger.txt"), "12345"));
  ASSERT_TRUE(test::RawWriteFile(WideAt(L"\u65E5\u672C.txt"), ""));
  ASSERT_TRUE(test::RawWriteFile(WideAt(L"smile\U0001F600.bin"), std::string(70000, 'x')));
  ASSERT_TRUE(::CreateDirectoryW(WideAt(L"\u041F\u0430\u043F\u043A\u0430").c_str(), nullptr));

  const auto entries = List("*");
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, ".");
  EXPECT_EQ(entries[1].name, "..");
  EXPECT_NE(entries[0].attributes & fileattr::Directory, 0u);
  const std::vector<std::string> rest = Names({entries.begin() + 2, entries.end()});
  EXPECT_EQ(Sorted(rest), Sorted({"Ärger.txt", "日本.txt", "smile😀.bin", "Папка"}));
  std::map<std::string, FindEntry> byName;
  for (const auto& entry : entries) byName[entry.name] = entry;
  EXPECT_EQ(byName["Ärger.txt"].size, 5u);
  EXPECT_EQ(byName["smile😀.bin"].size, 70000u);
  EXPECT_NE(byName["Папка"].attributes & fileattr::Directory, 0u);
  EXPECT_EQ(byName["日本.txt"].attributes & fileattr::Directory, 0u);
  EXPECT_EQ(byName["日本.txt"].size, 0u);
  // The names found open again by the same UTF-8 text.
  EXPECT_TRUE(files_.FileExists(At("smile😀.bin")));
  EXPECT_TRUE(files_.DirectoryExists(At("Папка")));
}

TEST_F(Win32FileSystemTest, FindWithAMaskOrNothingToFind) {
  ASSERT_TRUE(test::RawWriteFile(WideAt(L"a.lnk"), "1"));
  ASSERT_TRUE(test::RawWriteFile(WideAt(L"b.txt"), "2"));
  EXPECT_EQ(Names(List("*.lnk")), std::vector<std::string>{"a.lnk"});

  FindEntry first{"untouched", 7, 9};
  EXPECT_EQ(files_.FindFirst(At("*.none"), first), nullptr);
  EXPECT_EQ(files_.FindFirst(At("missing\\*"), first), nullptr);
  EXPECT_EQ(files_.FindFirst("", first), nullptr);
  EXPECT_EQ(first.name, "untouched");
  EXPECT_EQ(first.attributes, 7u);
  EXPECT_EQ(first.size, 9u);
}

TEST_F(Win32FileSystemTest, FindReportsSizesBeyondFourGiB) {
  const std::wstring path = WideAt(L"sparse.bin");
  {
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD returned = 0;
    ::DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = (5ll << 30) + 3;
    if (!::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.Get())) {
      GTEST_SKIP() << "no room for a 5 GiB sparse file here, error " << ::GetLastError();
    }
  }
  const auto entries = List("sparse.bin");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, (5ull << 30) + 3);
}

TEST_F(Win32FileSystemTest, ExistenceTellsFilesFromFolders) {
  ASSERT_TRUE(test::RawWriteFile(WideAt(L"file.txt"), "x"));
  ASSERT_TRUE(::CreateDirectoryW(WideAt(L"folder").c_str(), nullptr));
  EXPECT_TRUE(files_.FileExists(At("file.txt")));
  EXPECT_FALSE(files_.DirectoryExists(At("file.txt")));
  EXPECT_TRUE(files_.DirectoryExists(At("folder")));
  EXPECT_FALSE(files_.FileExists(At("folder")));
  EXPECT_FALSE(files_.FileExists(At("missing.txt")));
  EXPECT_FALSE(files_.DirectoryExists(At("missing")));
  EXPECT_TRUE(files_.FileExists(At("FILE.TXT")));  // case-insensitive, as on Windows
  // A NUL would cut the path to one that exists.
  EXPECT_FALSE(files_.FileExists(At("file.txt") + std::string(1, '\0') + "x"));
  EXPECT_FALSE(files_.DirectoryExists(At("folder") + std::string(1, '\0') + "x"));
}

TEST_F(Win32FileSystemTest, WriteAtomicCreatesAndReplacesWholeContent) {
  const std::string path = At("données.bin");
  const std::string first("first\0version with a long tail", 30);
  ASSERT_TRUE(files_.WriteAtomic(path, first));
  std::string read;
  ASSERT_TRUE(files_.ReadAll(path, read));
  EXPECT_EQ(read, first);

  ASSERT_TRUE(files_.WriteAtomic(path, "short"));
  ASSERT_TRUE(files_.ReadAll(path, read));
  EXPECT_EQ(read, "short");
  ASSERT_TRUE(files_.WriteAtomic(path, ""));
  ASSERT_TRUE(files_.ReadAll(path, read));
  EXPECT_EQ(read, "");
  // No temporary file is left beside it.
  EXPECT_EQ(Names(List("*")), (std::vector<std::string>{".", "..", "données.bin"}));
}

TEST_F(Win32FileSystemTest, WriteAtomicFailsCleanly) {
  EXPECT_FALSE(files_.WriteAtomic(At("missing\\x.txt"), "data"));
  EXPECT_FALSE(files_.DirectoryExists(At("missing")));

  // A folder in the way is not replaced, and the temporary file is gone.
  ASSERT_TRUE(::CreateDirectoryW(WideAt(L"taken").c_str(), nullptr));
  ASSERT_TRUE(test::RawWriteFile(WideAt(L"taken\\inside.txt"), "keep"));
  EXPECT_FALSE(files_.WriteAtomic(At("taken"), "data"));
  EXPECT_TRUE(files_.DirectoryExists(At("taken")));
  EXPECT_EQ(Names(List("*")), (std::vector<std::string>{".", "..", "taken"}));

  EXPECT_FALSE(files_.WriteAtomic("", "data"));
  EXPECT_FALSE(files_.WriteAtomic(At("x") + std::string(1, '\0'), "data"));
}

TEST_F(Win32FileSystemTest, ReadAllReadsFilesOthersHoldOpen) {
  const std::wstring path = WideAt(L"log.txt");
  UniqueHandle writer(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer);
  std::string content(100000, 'q');
  content += "end";
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(writer.Get(), content.data(), static_cast<DWORD>(content.size()),
                          &written, nullptr));
  std::string read;
  ASSERT_TRUE(files_.ReadAll(At("log.txt"), read));
  EXPECT_EQ(read, content);
}

TEST_F(Win32FileSystemTest, ReadAllFailuresLeaveTheOutputUntouched) {
  ASSERT_TRUE(::CreateDirectoryW(WideAt(L"folder").c_str(), nullptr));
  std::string read = "untouched";
  EXPECT_FALSE(files_.ReadAll(At("missing.txt"), read));
  EXPECT_FALSE(files_.ReadAll(At("folder"), read));
  EXPECT_FALSE(files_.ReadAll("", read));
  EXPECT_EQ(read, "untouched");
}

TEST_F(Win32FileSystemTest, CreateDirectoriesBuildsEveryLevel) {
  const std::string deep = At("one/two\\drei/vier");
  ASSERT_TRUE(files_.CreateDirectories(deep));
  EXPECT_TRUE(files_.DirectoryExists(At("one")));
  EXPECT_TRUE(files_.DirectoryExists(At("one\\two")));
  EXPECT_TRUE(files_.DirectoryExists(At("one\\two\\drei")));
  EXPECT_TRUE(files_.DirectoryExists(At("one\\two\\drei\\vier")));
  EXPECT_TRUE(files_.CreateDirectories(deep));  // already there
  EXPECT_TRUE(files_.CreateDirectories(At("one\\two\\five\\")));
  EXPECT_TRUE(files_.DirectoryExists(At("one\\two\\five")));

  char windows[MAX_PATH];
  ASSERT_GT(::GetWindowsDirectoryA(windows, MAX_PATH), 2u);
  EXPECT_TRUE(files_.CreateDirectories(std::string(windows, 3)));  // a drive root

  ASSERT_TRUE(test::RawWriteFile(WideAt(L"one\\file"), "x"));
  EXPECT_FALSE(files_.CreateDirectories(At("one\\file\\below")));
  EXPECT_FALSE(files_.CreateDirectories(""));
}

TEST_F(Win32FileSystemTest, CopyRemoveAndRemoveEmptyDirectory) {
  ASSERT_TRUE(test::RawWriteFile(WideAt(L"source.txt"), "new content"));
  ASSERT_TRUE(test::RawWriteFile(WideAt(L"target.txt"), "old"));
  std::string read;

  EXPECT_FALSE(files_.Copy(At("source.txt"), At("target.txt"), false));
  ASSERT_TRUE(files_.ReadAll(At("target.txt"), read));
  EXPECT_EQ(read, "old");
  EXPECT_TRUE(files_.Copy(At("source.txt"), At("target.txt"), true));
  ASSERT_TRUE(files_.ReadAll(At("target.txt"), read));
  EXPECT_EQ(read, "new content");
  EXPECT_TRUE(files_.Copy(At("source.txt"), At("kopie ü.txt"), false));
  EXPECT_FALSE(files_.Copy(At("missing.txt"), At("other.txt"), true));
  EXPECT_FALSE(files_.FileExists(At("other.txt")));

  EXPECT_TRUE(files_.RemoveFile(At("kopie ü.txt")));
  EXPECT_FALSE(files_.FileExists(At("kopie ü.txt")));
  EXPECT_FALSE(files_.RemoveFile(At("kopie ü.txt")));
  // A NUL must not let the call reach the file named before it.
  EXPECT_FALSE(files_.RemoveFile(At("target.txt") + std::string(1, '\0') + "x"));
  EXPECT_TRUE(files_.FileExists(At("target.txt")));

  ASSERT_TRUE(::CreateDirectoryW(WideAt(L"full").c_str(), nullptr));
  ASSERT_TRUE(test::RawWriteFile(WideAt(L"full\\f"), "x"));
  EXPECT_FALSE(files_.RemoveEmptyDirectory(At("full")));
  EXPECT_TRUE(files_.DirectoryExists(At("full")));
  ASSERT_TRUE(files_.RemoveFile(At("full\\f")));
  EXPECT_TRUE(files_.RemoveEmptyDirectory(At("full")));
  EXPECT_FALSE(files_.DirectoryExists(At("full")));
}

TEST_F(Win32FileSystemTest, DirectorySymlinkShowsAsReparsePoint) {
  ASSERT_TRUE(::CreateDirectoryW(WideAt(L"real").c_str(), nullptr));
  ASSERT_TRUE(test::RawWriteFile(WideAt(L"real\\inside.txt"), "x"));
  std::string why;
  if (!test::MakeDirectorySymlink(WideAt(L"link"), WideAt(L"real"), why)) GTEST_SKIP() << why;
  const auto entries = List("link");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].attributes & (fileattr::Directory | fileattr::ReparsePoint),
            fileattr::Directory | fileattr::ReparsePoint);
  EXPECT_TRUE(files_.DirectoryExists(At("link")));
  const auto real = List("real");
  ASSERT_EQ(real.size(), 1u);
  EXPECT_EQ(real[0].attributes & fileattr::ReparsePoint, 0u);
}

TEST_F(Win32FileSystemTest, ProbeTellsFilesFoldersAndWhatIsNotThere) {
  ASSERT_TRUE(test::RawWriteFile(WideAt(L"a.txt"), "x"));
  ASSERT_TRUE(::CreateDirectoryW(WideAt(L"sub").c_str(), nullptr));
  EXPECT_EQ(files_.Probe(At("a.txt")), PathKind::File);
  EXPECT_EQ(files_.Probe(At("sub")), PathKind::Directory);
  EXPECT_EQ(files_.Probe(At("gone.txt")), PathKind::Missing);
  EXPECT_EQ(files_.Probe(At("gone\\deeper.txt")), PathKind::Missing);
  EXPECT_EQ(files_.Probe(At("a.txt\\below.txt")), PathKind::Missing);
  // A name the file system cannot take names nothing that could be gone.
  EXPECT_EQ(files_.Probe(At("bad|name.txt")), PathKind::Unknown);
  EXPECT_TRUE(files_.MayRemove(At("a.txt")));
  EXPECT_FALSE(files_.MayRemove(At("gone.txt")));
  // A whole listing ends with "no more files", not with an error.
  FindEntry entry;
  auto search = files_.FindFirst(At("*"), entry);
  ASSERT_TRUE(search);
  while (search->Next(entry)) {
  }
  EXPECT_TRUE(search->ListedToEnd());
}

TEST_F(Win32FileSystemTest, DriveKindsAndReparsePointsOnTheWayDown) {
  EXPECT_EQ(files_.DriveOf(At("a.txt")), DriveKind::Fixed);
  const DWORD drives = ::GetLogicalDrives();
  for (int i = 25; i >= 0; --i) {
    if (drives & (1u << i)) continue;
    EXPECT_EQ(files_.DriveOf(std::string(1, static_cast<char>('A' + i)) + ":\\x"),
              DriveKind::Absent);
    break;
  }
  EXPECT_EQ(files_.DriveOf("\\\\server\\share\\x"), DriveKind::Unknown);

  ASSERT_TRUE(::CreateDirectoryW(WideAt(L"real").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(WideAt(L"real\\deep").c_str(), nullptr));
  EXPECT_FALSE(files_.ThroughReparsePoint(At("real\\deep\\")));
  EXPECT_FALSE(files_.ThroughReparsePoint(At("real/deep")));
  EXPECT_TRUE(files_.ThroughReparsePoint(At("missing\\deep")));
  EXPECT_TRUE(files_.ThroughReparsePoint(At("real\\..\\real")));
  EXPECT_TRUE(files_.ThroughReparsePoint("real\\deep"));
  std::string why;
  if (!test::MakeDirectorySymlink(WideAt(L"link"), WideAt(L"real"), why)) GTEST_SKIP() << why;
  EXPECT_TRUE(files_.ThroughReparsePoint(At("link")));
  EXPECT_TRUE(files_.ThroughReparsePoint(At("link\\deep\\")));
}

}  // namespace
}  // namespace korvane
