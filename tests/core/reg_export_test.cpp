// Exporting a subtree into an undo file and applying it back, over the port.
#include <gtest/gtest.h>

#include "core/reg_export.h"
#include "core/registry.h"
#include "platform/utf.h"
#include "support/test_platform.h"

namespace korvane {
namespace {

constexpr RegRoot HKCU = RegRoot::CurrentUser;

// Each test gets a fresh test platform and the same starting subtree under its scratch key, so one
// test's deletions never carry into the next.
class RegExport : public ::testing::Test {
 protected:
  // Builds four keys: the root with a default string full of quotes and backslashes plus an
  // ExpandSz value, Child Ä with a MultiSz, Child Ä\Deep with a Qword and a value of raw type
  // 0x12345, and Empty Key with no values.
  void SetUp() override {
    platform_ = test::MakeTestPlatform();
    root_ = platform_->ScratchKey() + "\\Export";
    RegistryAccess reg(platform_->Registry());
    reg.WriteRegString(HKCU, root_, "", "default \"quoted\" \\ back");
    reg.WriteRegValue(HKCU, root_, "Expand", MakeRegString("%SystemRoot%\\x.dll", regtype::ExpandSz));
    // The length 6 keeps the embedded NULs, which a C-string constructor would cut at the first:
    // 'a', NUL, two UTF-8 bytes for ö, NUL, NUL.
    reg.WriteRegValue(HKCU, root_ + "\\Child Ä", "Multi",
                      RegValue{regtype::MultiSz, Utf8ToUtf16LeBytes(std::string("a\0ö\0\0", 6), false)});
    reg.WriteRegValue(HKCU, root_ + "\\Child Ä\\Deep", "Q", RegValue{regtype::Qword, {1, 2, 3, 4, 5, 6, 7, 8}});
    reg.WriteRegValue(HKCU, root_ + "\\Child Ä\\Deep", "Odd", RegValue{0x12345, {7}});
    // A key with no values must still appear in the export and come back after apply.
    ASSERT_TRUE(platform_->Registry().Create(HKCU, root_ + "\\Empty Key"));
  }
  std::unique_ptr<test::TestPlatform> platform_;
  std::string root_;
};

TEST_F(RegExport, SubtreeRoundTripsThroughApply) {
  RegistryBackend& backend = platform_->Registry();
  RegFile file;
  // The path is given with a leading backslash, yet the first exported path is expected without
  // it, parents before children.
  ASSERT_TRUE(ExportKeyTree(backend, HKCU, "\\" + root_, file));
  ASSERT_EQ(file.keys.size(), 4u);
  EXPECT_EQ(file.keys[0].path, root_);  // parents first
  EXPECT_TRUE(RegistryMatchesFile(backend, file));

  RegistryAccess reg(backend);
  ASSERT_TRUE(reg.DeleteRegKeyTree(HKCU, root_));
  std::vector<std::string> failed;
  // With the tree gone, four failures are expected, the same count as the exported keys.
  EXPECT_FALSE(RegistryMatchesFile(backend, file, &failed));
  EXPECT_EQ(failed.size(), 4u);

  // Zero is the result expected when the whole file applied.
  EXPECT_EQ(ApplyRegFile(backend, file), 0);
  RegFile again;
  ASSERT_TRUE(ExportKeyTree(backend, HKCU, root_, again));
  EXPECT_EQ(again, file);
  EXPECT_TRUE(reg.RegKeyExists(HKCU, root_ + "\\Empty Key"));
}

TEST_F(RegExport, MatchReportsWhatIsMissingOrDifferent) {
  RegistryBackend& backend = platform_->Registry();
  RegFile file;
  ASSERT_TRUE(ExportValue(backend, HKCU, root_, "Expand", file));
  ASSERT_EQ(file.keys.size(), 1u);
  ASSERT_EQ(file.keys[0].values.size(), 1u);
  EXPECT_EQ(file.keys[0].values[0].value.type, regtype::ExpandSz);

  RegistryAccess reg(backend);
  // Same text written without the ExpandSz type argument, so only the type differs from the
  // exported value.
  reg.WriteRegValue(HKCU, root_, "Expand", MakeRegString("%SystemRoot%\\x.dll"));  // type differs
  std::vector<std::string> failed;
  EXPECT_FALSE(RegistryMatchesFile(backend, file, &failed));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0], "HKEY_CURRENT_USER\\" + root_ + "\\Expand");
  // Failed exports return false and leave the earlier content of file in place, as the size check
  // after them shows.
  EXPECT_FALSE(ExportValue(backend, HKCU, root_, "NoSuchValue", file));
  EXPECT_FALSE(ExportKeyTree(backend, HKCU, root_ + "\\NoSuchKey", file));
  EXPECT_EQ(file.keys.size(), 1u);
}

TEST_F(RegExport, RemovalsApply) {
  RegistryBackend& backend = platform_->Registry();
  RegFile file;
  // Fields are root, path, remove flag and values; removing Child Ä takes Deep with it.
  file.keys.push_back(RegFileKey{HKCU, root_ + "\\Child Ä", true, {}});
  file.keys.push_back(RegFileKey{HKCU, root_, false, {RegFileValue{"Expand", true, {}}}});
  EXPECT_EQ(ApplyRegFile(backend, file), 0);
  EXPECT_TRUE(RegistryMatchesFile(backend, file));
  RegistryAccess reg(backend);
  EXPECT_FALSE(reg.RegKeyExists(HKCU, root_ + "\\Child Ä\\Deep"));
  EXPECT_FALSE(reg.RegValueExists(HKCU, root_, "Expand"));
  // Removing one value leaves the key and its default value in place.
  EXPECT_TRUE(reg.RegValueExists(HKCU, root_, ""));
}

}  // namespace
}  // namespace korvane
