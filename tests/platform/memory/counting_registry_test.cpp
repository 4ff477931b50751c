#include "platform/counting_registry.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_registry.h"
#include "platform/utf.h"

namespace korvane {
namespace {

constexpr RegRoot HKLM = RegRoot::LocalMachine;
constexpr RegRoot HKCU = RegRoot::CurrentUser;

RegValue Sz(std::string_view text) { return {regtype::Sz, Utf8ToUtf16LeBytes(text, true)}; }

class CountingRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto key = memory_.Create(HKLM, "SOFTWARE\\Bench\\A");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetValue("", Sz("first")));
    ASSERT_TRUE(key->SetValue("Path", Sz("C:\\x.exe")));
    ASSERT_TRUE(memory_.Create(HKLM, "SOFTWARE\\Bench\\B"));
  }
  MemoryRegistry memory_;
  CountingRegistry counting_{memory_};
};

TEST_F(CountingRegistryTest, PassesResultsThroughAndCountsEveryKindIncludingFailures) {
  auto bench = counting_.Open(HKLM, "SOFTWARE\\Bench", RegAccess::Read);
  ASSERT_TRUE(bench);
  std::vector<std::string> names;
  ASSERT_TRUE(bench->SubKeyNames(names));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(bench->HasSubKeys());

  EXPECT_FALSE(counting_.Open(HKLM, "SOFTWARE\\Bench\\Missing", RegAccess::Read));
  auto a = counting_.Open(HKLM, "SOFTWARE\\Bench\\A", RegAccess::Full);
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->ValueNames(names));
  EXPECT_EQ(names.size(), 2u);
  RegValue value;
  ASSERT_TRUE(a->QueryValue("Path", value));
  EXPECT_EQ(value, Sz("C:\\x.exe"));
  EXPECT_FALSE(a->QueryValue("Nothing", value));
  EXPECT_EQ(value, Sz("C:\\x.exe"));  // a failed query leaves the output alone
  EXPECT_TRUE(a->SetValue("New", Sz("n")));
  EXPECT_TRUE(a->DeleteValue("New"));
  EXPECT_FALSE(a->DeleteValue("New"));

  EXPECT_TRUE(counting_.Create(HKCU, "Software\\Made\\Here"));
  EXPECT_TRUE(counting_.DeleteTree(HKCU, "Software\\Made"));
  EXPECT_FALSE(counting_.DeleteTree(HKCU, "Software\\Made"));
  // The writes reached the wrapped backend.
  EXPECT_FALSE(memory_.Open(HKCU, "Software\\Made", RegAccess::Read));

  EXPECT_EQ(counting_.Count(RegCall::OpenRead), 2u);
  EXPECT_EQ(counting_.Count(RegCall::OpenFull), 1u);
  EXPECT_EQ(counting_.Count(RegCall::Create), 1u);
  EXPECT_EQ(counting_.Count(RegCall::EnumSubKeys), 1u);
  EXPECT_EQ(counting_.Count(RegCall::EnumValues), 1u);
  EXPECT_EQ(counting_.Count(RegCall::HasSubKeys), 1u);
  EXPECT_EQ(counting_.Count(RegCall::Query), 2u);
  EXPECT_EQ(counting_.Count(RegCall::Set), 1u);
  EXPECT_EQ(counting_.Count(RegCall::DeleteValue), 2u);
  EXPECT_EQ(counting_.Count(RegCall::DeleteTree), 2u);
  EXPECT_EQ(counting_.Count(RegCall::Close), 0u);  // closes are recorded, never counted
  EXPECT_EQ(counting_.Total(), 14u);
  EXPECT_TRUE(counting_.Calls().empty());  // recording is off by default
}

TEST_F(CountingRegistryTest, RecordsTheSequenceWithKeyIdsForReplay) {
  counting_.SetRecording(true);
  {
    auto a = counting_.Open(HKLM, "SOFTWARE\\Bench\\A", RegAccess::Read);
    ASSERT_TRUE(a);
    EXPECT_FALSE(counting_.Open(HKLM, "SOFTWARE\\Bench\\C", RegAccess::Full));
    auto bench = counting_.Open(HKLM, "SOFTWARE\\Bench", RegAccess::Full);
    ASSERT_TRUE(bench);
    RegValue value;
    EXPECT_TRUE(a->QueryValue("", value));
    std::vector<std::string> names;
    EXPECT_TRUE(bench->SubKeyNames(names));
  }
  const auto& calls = counting_.Calls();
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0].kind, RegCall::OpenRead);
  EXPECT_TRUE(calls[0].ok);
  EXPECT_EQ(calls[0].path, "SOFTWARE\\Bench\\A");
  const std::uint32_t idA = calls[0].key;
  EXPECT_NE(idA, 0u);

  EXPECT_EQ(calls[1].kind, RegCall::OpenFull);
  EXPECT_FALSE(calls[1].ok);
  EXPECT_EQ(calls[1].key, 0u);
  EXPECT_EQ(calls[1].path, "SOFTWARE\\Bench\\C");

  const std::uint32_t idBench = calls[2].key;
  EXPECT_NE(idBench, idA);

  EXPECT_EQ(calls[3].kind, RegCall::Query);
  EXPECT_EQ(calls[3].key, idA);
  EXPECT_EQ(calls[3].root, HKLM);
  EXPECT_EQ(calls[3].path, "SOFTWARE\\Bench\\A");
  EXPECT_EQ(calls[3].name, "");

  EXPECT_EQ(calls[4].kind, RegCall::EnumSubKeys);
  EXPECT_EQ(calls[4].key, idBench);
  EXPECT_EQ(calls[4].items, 2u);

  // Keys close in reverse order of their making at the end of the scope.
  EXPECT_EQ(calls[5].kind, RegCall::Close);
  EXPECT_EQ(calls[5].key, idBench);
  EXPECT_EQ(calls[6].kind, RegCall::Close);
  EXPECT_EQ(calls[6].key, idA);
}

TEST_F(CountingRegistryTest, ResetDropsCountsAndCallsButNeverReusesKeyIds) {
  counting_.SetRecording(true);
  auto first = counting_.Open(HKLM, "SOFTWARE\\Bench\\A", RegAccess::Read);
  ASSERT_TRUE(first);
  const std::uint32_t firstId = counting_.Calls().front().key;
  counting_.Reset();
  EXPECT_EQ(counting_.Total(), 0u);
  EXPECT_TRUE(counting_.Calls().empty());
  auto second = counting_.Open(HKLM, "SOFTWARE\\Bench\\A", RegAccess::Read);
  ASSERT_TRUE(second);
  ASSERT_EQ(counting_.Calls().size(), 1u);
  EXPECT_NE(counting_.Calls().front().key, firstId);
  EXPECT_EQ(counting_.Count(RegCall::OpenRead), 1u);

  counting_.SetRecording(false);
  RegValue value;
  EXPECT_TRUE(second->QueryValue("", value));
  EXPECT_EQ(counting_.Calls().size(), 1u);
  EXPECT_EQ(counting_.Count(RegCall::Query), 1u);
}

TEST_F(CountingRegistryTest, NamesKindsAndGivesNothingForUnknownNumbers) {
  EXPECT_STREQ(RegCallName(RegCall::OpenFull), "open full");
  EXPECT_STREQ(RegCallName(RegCall::DeleteTree), "delete tree");
  EXPECT_STREQ(RegCallName(static_cast<RegCall>(200)), "?");
  EXPECT_EQ(counting_.Count(static_cast<RegCall>(200)), 0u);
}

}  // namespace
}  // namespace korvane
