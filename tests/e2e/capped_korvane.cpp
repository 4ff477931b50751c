// Korvane.exe as it ships, but told of at most 1 GiB of physical memory (free
// memory scaled alike), so the memory page's boost commits at most about
// 800 MiB on a shared test machine. Wine reports the host's memory and honours
// no commit cap of its own.
#include <windows.h>

#include "app/win32/program.h"
#include "platform/win32/win32_system.h"

namespace {

class CappedSystem final : public korvane::Win32System {
 public:
  bool QueryMemory(korvane::MemoryFigures& figures) override {
    if (!Win32System::QueryMemory(figures)) return false;
    constexpr std::uint64_t kCap = 1ull << 30;
    if (figures.total > kCap) {
      figures.available = static_cast<std::uint64_t>(static_cast<double>(figures.available) *
                                                     kCap / static_cast<double>(figures.total));
      figures.total = kCap;
    }
    return true;
  }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  CappedSystem system;
  return korvane::RunKorvane(system);
}
