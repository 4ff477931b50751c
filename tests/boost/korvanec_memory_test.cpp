// korvanec memory-status over the memory adapters: the page's figures and
// texts, the booster's two states, and a query that fails.
#include <gtest/gtest.h>

#include <sstream>

#include "boost/memory_page.h"
#include "core/context.h"
#include "core/registry.h"
#include "korvanec_main.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_shell.h"
#include "platform/memory/memory_system.h"
#include "support/console_output.h"

namespace korvane {
namespace {

TEST(KorvanecMemory, StatusShowsThePageFiguresAndTheBoosterStates) {
  MemoryRegistry registry;
  MemoryFileSystem files;
  MemorySystem system;
  MemoryShell shell;
  AppContext context(registry, files, system);
  system.memory = {24ull << 30, 5ull << 30};
  system.windows.insert(kBoosterTitle);
  std::ostringstream out, err;
  ASSERT_EQ(RunKorvanec({"memory-status"}, context, shell, out, err), 0) << err.str();
  const auto lines = test::JsonLines(out.str());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["totalMb"], 24576);
  EXPECT_EQ(lines[0]["used"], "Used memory 19456 Mb");
  EXPECT_EQ(lines[0]["free"], "Free memory 5120 Mb");
  EXPECT_EQ(lines[0]["usagePercent"], 79);
  EXPECT_EQ(lines[0]["booster"], true);
  EXPECT_EQ(lines[0]["boosterAutostart"], false);

  system.memoryQueryFails = true;
  out.str("");
  EXPECT_EQ(RunKorvanec({"memory-status"}, context, shell, out, err), 1);
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
}  // namespace korvane
