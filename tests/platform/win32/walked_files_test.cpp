// The scan's walk answers against the real file system under Wine: wherever the
// walk answers an existence test, the system must give the same answer.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/win32/win32_file_system.h"
#include "regrepair/walked_files.h"
#include "scratch.h"
#include "support/walk_folder.h"

namespace korvane {
namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

class WalkedFilesWine : public ::testing::Test {
 protected:
  // Compares every answer the walk gives with the system's; returns how many it gave.
  int Agree(const std::vector<std::string>& paths) {
    int answered = 0;
    for (const std::string& path : paths) {
      const std::optional<bool> answer = walked_.FileExists(path);
      if (!answer) continue;
      ++answered;
      EXPECT_EQ(*answer, files_.FileExists(path)) << path;
    }
    return answered;
  }

  Win32FileSystem files_;
  WalkedFiles walked_;
};

TEST_F(WalkedFilesWine, AScratchTreeIsAnsweredAsTheSystemAnswers) {
  test::ScratchDir dir;
  const std::wstring at = dir.WidePath();
  for (const wchar_t* sub : {L"Sub", L"Sub\\Deeper", L"Empty"})
    ASSERT_TRUE(::CreateDirectoryW((at + sub).c_str(), nullptr));
  ASSERT_TRUE(test::RawWriteFile(at + L"MiXeD.TxT", "x"));
  ASSERT_TRUE(test::RawWriteFile(at + L"Sub\\file.dll", "x"));
  ASSERT_TRUE(test::RawWriteFile(at + L"Sub\\Deeper\\prog.exe", "x"));
  const std::string root = dir.Path();
  ASSERT_TRUE(WalkedFiles::IsPlain(root, true)) << root;
  test::WalkFolder(files_, walked_, root);

  const std::vector<std::string> paths = {
      root + "MiXeD.TxT",           root + "mixed.txt",          AsciiUpper(root + "MIXED.TXT"),
      root + "Sub\\file.dll",       root + "SUB\\FILE.DLL",      root + "Sub\\Deeper\\prog.exe",
      root + "Sub\\gone.dll",       root + "Gone\\file.dll",     root + "Sub",
      root + "Empty",               root + "Empty\\x.dll",       root + "MiXeD.TxT\\inside.dll",
      root + "Sub\\Deeper\\gone.exe"};
  // All of them are plain paths below a listed folder: the walk answers each.
  EXPECT_EQ(Agree(paths), static_cast<int>(paths.size()));
}

TEST_F(WalkedFilesWine, TheWindowsFolderIsAnsweredAsTheSystemAnswers) {
  wchar_t windows[MAX_PATH];
  const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::string folder;
  for (UINT i = 0; i < length; ++i) folder += static_cast<char>(windows[i]);  // ASCII here
  folder += "\\";
  std::vector<std::string> found;
  test::WalkFolder(files_, walked_, folder, &found);
  ASSERT_GT(found.size(), 100u);

  // A sample of the files found, in other cases, with a missing neighbour and
  // with the file standing where a folder should be.
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < found.size(); i += 13) {
    const std::string& path = found[i];
    paths.push_back(path);
    paths.push_back(Lower(path));
    paths.push_back(AsciiUpper(path));
    paths.push_back(path + "x");
    paths.push_back(path + "\\x.dll");
  }
  paths.push_back(folder + "system32");
  paths.push_back(folder + "NoSuchFolder\\x.dll");
  const int answered = Agree(paths);
  EXPECT_GT(answered, static_cast<int>(paths.size() / 2));
}

}  // namespace
}  // namespace korvane
