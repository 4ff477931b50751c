// Memory boost benchmark under Wine: the memory page's "Defragment memory!"
// through the headless host over the real memory calls, told of 1 GiB of
// physical memory with 768 MiB free (so it fills 512 MiB above the reserve on
// a shared machine), against the floor measured in the same run: a raw loop of
// VirtualAlloc, memset and VirtualFree over the same blocks, plus the
// GlobalMemoryStatusEx readings the boost makes every 64 blocks. Also prints
// the longest time between two message pumps during the boost, which must stay
// below 50 ms. Prints figures, one per line, not verdicts.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench_support.h"
#include "boost/memory_page.h"
#include "core/context.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_resources.h"
#include "platform/memory/memory_shell.h"
#include "platform/win32/win32_system.h"
#include "ui/headless_host.h"
#include "ui/ui_context.h"

namespace {

using namespace korvane;
using korvane::bench::Clock;
using korvane::bench::Seconds;

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr int kRounds = 3;

// The real memory calls, but a small machine: 1 GiB, 768 MiB of it free.
class SmallMachine final : public Win32System {
 public:
  bool QueryMemory(MemoryFigures& figures) override {
    MemoryFigures real;
    if (!Win32System::QueryMemory(real)) return false;
    figures = real;
    figures.total = 1024 * kMiB;
    // What the boost took so far is gone from the free memory, as on a real machine.
    figures.available = 768 * kMiB - std::min<std::uint64_t>(held_ * kMiB, 768 * kMiB);
    ++queries;
    return true;
  }
  void* ObtainMemoryBlock(std::size_t bytes) override {
    void* block = Win32System::ObtainMemoryBlock(bytes);
    if (block) ++held_, ++blocks;
    return block;
  }
  void ReleaseMemoryBlock(void* block) override {
    if (block) --held_;
    Win32System::ReleaseMemoryBlock(block);
  }
  long queries = 0;
  long blocks = 0;

 private:
  long held_ = 0;
};

double Floor(long blocks, long queries) {
  const auto start = Clock::now();
  std::vector<void*> taken;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  for (long q = 0; q < queries; ++q) GlobalMemoryStatusEx(&status);
  for (long i = 0; i < blocks; ++i) {
    void* block = VirtualAlloc(nullptr, kMiB, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE | PAGE_NOCACHE);
    if (!block) break;
    std::memset(block, 0, kMiB);
    taken.push_back(block);
  }
  for (void* block : taken) VirtualFree(block, 0, MEM_RELEASE);
  return Seconds(Clock::now() - start);
}

}  // namespace

int main() {
  SmallMachine system;
  MemoryRegistry registry;
  MemoryFileSystem files;
  AppContext app(registry, files, system);
  HeadlessHost host;
  MemoryResources resources;
  MemoryShell shell;
  UiContext ui(app, host, resources, shell);
  MemoryPage page(ui);
  page.Create();
  host.Show(page);

  double boost = 1e9, floor = 1e9, longestGapMs = 0;
  long blocks = 0, queries = 0;
  for (int round = 0; round < kRounds; ++round) {
    system.blocks = system.queries = 0;
    // Every pump during the boost notes the time since the one before.
    Clock::time_point last = Clock::now();
    bool watching = true;
    std::function<void()> watch = [&] {
      if (!watching) return;
      const Clock::time_point now = Clock::now();
      longestGapMs = std::max(longestGapMs, Seconds(now - last) * 1000);
      last = now;
      host.OnPump(1, watch);
    };
    host.OnPump(1, watch);
    const auto start = Clock::now();
    page.DefragmentMemory();
    boost = std::min(boost, Seconds(Clock::now() - start));
    watching = false;
    host.ProcessMessages();  // the last watch ends
    blocks = system.blocks;
    queries = system.queries;
    floor = std::min(floor, Floor(blocks, queries));
  }
  std::printf("boost blocks: %ld MiB filled and released (%ld memory readings)\n", blocks, queries);
  std::printf("boost: %.3f s\n", boost);
  std::printf("floor (raw VirtualAlloc, memset, VirtualFree, the same readings): %.3f s\n", floor);
  std::printf("boost / floor: %.2f\n", floor > 0 ? boost / floor : 0.0);
  std::printf("longest time between message pumps: %.1f ms (at most 50 wanted)\n", longestGapMs);
  return 0;
}
