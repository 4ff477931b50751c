// Writing a file piece by piece and renaming it into place, as a download
// lands: the same on the memory adapter and on the real file system.
#include <gtest/gtest.h>

#include "support/test_platform.h"

namespace korvane {
namespace {

TEST(FileWriter, PiecesLandInOrderAndTheRenameReplaces) {
  auto platform = test::MakeTestPlatform();
  FileSystem& files = platform->Files();
  const std::string dir = platform->ScratchDir();
  ASSERT_TRUE(files.WriteAtomic(dir + "data.TXT", "old"));

  auto writer = files.CreateFileWriter(dir + "data.TXT.part");
  ASSERT_TRUE(writer);
  EXPECT_TRUE(writer->Write("first "));
  EXPECT_TRUE(writer->Write(std::string(20000, 'x')));
  EXPECT_TRUE(writer->Write(""));
  EXPECT_TRUE(writer->Finish());
  writer.reset();
  ASSERT_TRUE(files.MoveReplace(dir + "data.TXT.part", dir + "data.TXT"));
  std::string bytes;
  ASSERT_TRUE(files.ReadAll(dir + "data.TXT", bytes));
  EXPECT_EQ(bytes, "first " + std::string(20000, 'x'));
  EXPECT_FALSE(files.FileExists(dir + "data.TXT.part"));

  // A writer empties what was there; nothing to rename fails.
  ASSERT_TRUE(files.CreateFileWriter(dir + "data.TXT"));
  ASSERT_TRUE(files.ReadAll(dir + "data.TXT", bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(files.MoveReplace(dir + "missing.part", dir + "data.TXT"));
  EXPECT_TRUE(files.FileExists(dir + "data.TXT"));
  EXPECT_FALSE(files.CreateFileWriter(dir + "no such folder\\x.part"));
}

}  // namespace
}  // namespace korvane
