// Loading the classification library and holding its engine reference.
#include <gtest/gtest.h>

#include "core/context.h"
#include "core/stop_api.h"
#include "platform/memory/memory_system.h"
#include "support/test_platform.h"

namespace korvane {
namespace {

int g_references = 0;
int g_calls = 0;

unsigned long KORVANE_STDCALL AddRef(StopApiObject*) { return ++g_references; }
unsigned long KORVANE_STDCALL Release(StopApiObject*) { return --g_references; }
long KORVANE_STDCALL QueryInterface(StopApiObject*, const void*, void**) { return -1; }
const StopApiObject::Slots kSlots{QueryInterface, AddRef, Release};
StopApiObject g_engine{&kSlots};

void KORVANE_STDCALL GetStopApi(StopApiObject** out) {
  ++g_calls;
  AddRef(&g_engine);
  *out = &g_engine;
}

class StopApiLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    g_references = 0;
    g_calls = 0;
    platform_ = test::MakeTestPlatform();
  }
  std::unique_ptr<test::TestPlatform> platform_;
  MemorySystem fake_;
};

TEST_F(StopApiLoader, LoadsByFolderAndReleasesOnUnload) {
  fake_.RegisterModule("C:\\Korvane\\StopAPI4.dll",
                       {{"GetStopAPI", reinterpret_cast<void*>(&GetStopApi)}});
  AppContext context(platform_->Registry(), platform_->Files(), fake_);
  EXPECT_FALSE(IsStopApiLoaded(context));
  ASSERT_NE(LoadStopApi(context, "C:\\Korvane"), nullptr);
  EXPECT_TRUE(IsStopApiLoaded(context));
  EXPECT_EQ(context.stopApi.Engine(), &g_engine);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_references, 1);
  EXPECT_EQ(fake_.LoadedModuleCount(), 1);
  UnloadStopApi(context);
  EXPECT_FALSE(IsStopApiLoaded(context));
  EXPECT_EQ(g_references, 0);
  EXPECT_EQ(fake_.LoadedModuleCount(), 0);
  UnloadStopApi(context);  // twice is harmless
  EXPECT_EQ(g_references, 0);
}

TEST_F(StopApiLoader, OnlyByFullPathAndBackslashNotDoubled) {
  fake_.RegisterModule("StopAPI4.dll", {{"GetStopAPI", reinterpret_cast<void*>(&GetStopApi)}});
  fake_.RegisterModule("D:\\Tools\\StopAPI4.dll", {});
  AppContext context(platform_->Registry(), platform_->Files(), fake_);
  // No folder, or a relative one, would leave the choice to the search order.
  for (const char* folder : {"", "Tools", "D:Tools", "\\Tools"})
    EXPECT_EQ(LoadStopApi(context, folder), nullptr) << folder;
  EXPECT_EQ(fake_.LoadedModuleCount(), 0);
  ASSERT_NE(LoadStopApi(context, "C:\\Korvane"), nullptr);
  EXPECT_EQ(g_references, 1);
  // Loading again releases the first engine and library.
  ASSERT_NE(LoadStopApi(context, "D:\\Tools\\"), nullptr);
  EXPECT_EQ(g_references, 0);
  EXPECT_EQ(context.stopApi.Engine(), nullptr);  // no entry: loaded, but no engine
  EXPECT_TRUE(IsStopApiLoaded(context));
  EXPECT_EQ(fake_.LoadedModuleCount(), 1);
}

TEST_F(StopApiLoader, AMissingLibraryIsNotLoaded) {
  AppContext context(platform_->Registry(), platform_->Files(), platform_->Sys());
  EXPECT_EQ(LoadStopApi(context, platform_->ScratchDir()), nullptr);
  EXPECT_FALSE(IsStopApiLoaded(context));
  EXPECT_EQ(context.stopApi.Engine(), nullptr);
}

}  // namespace
}  // namespace korvane
