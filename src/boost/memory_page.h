// The fifth wizard step: the memory boost page. Used and free memory with a
// usage bar, the "Defragment memory!" link that makes the system trim other
// programs' memory, and the booster's two switches (running now, started with
// Windows). Back is button 1 and Next button 2. Its close button ends only the
// page, without a question: the wizard goes on as after Next.
#pragma once

#include <cstdint>
#include <string>

#include "core/settings.h"
#include "platform/system.h"
#include "ui/wizard_page.h"

namespace korvane {

inline constexpr const char* kRunKey = kBoosterRunKey;
// How long the page waits for the booster's window to go after asking it to close.
inline constexpr int kBoosterCloseWaitMs = 5000;

// Whole mebibytes of total and available physical memory, from the 64-bit
// query (not capped at 4 GiB); both 0 when the query fails.
struct MemoryMb {
  std::uint32_t total = 0;
  std::uint32_t free = 0;
  std::uint32_t Used() const { return total - free; }
};
MemoryMb ReadMemoryMb(System& system);
// The usage bar's width: a full bar is 384 pixels.
int UsageBarWidth(const MemoryMb& memory);

// What the boost leaves to the system, in physical memory and in commit alike:
// the larger of 256 MiB and 5% of physical memory.
std::uint64_t BoostReserve(const MemoryFigures& figures);
// The 1 MiB blocks a boost may fill: 80% of physical memory, but never more
// than leaves the reserve in available physical memory or in available commit.
std::int64_t BoostBlockCount(const MemoryFigures& figures);
// How many more blocks fit above the reserve now; 0 once either figure is down to it.
std::int64_t BlocksAboveReserve(const MemoryFigures& figures, std::uint64_t reserve);

class MemoryPage final : public WizardPage {
 public:
  explicit MemoryPage(UiContext& ui) : WizardPage(ui, "MemoryPage") {}

  MemoryMb Memory;
  bool BoostBusy = false;

  bool Busy() const override { return BoostBusy; }

  void Button1Click() { BackClick(); }
  void Button2Click() { NextClick(); }
  void CloseButtonClick() override;
  void RefreshMemInfo();
  void DefragmentMemory();
  void BoosterClick();    // Label5c, Image1a, Image1b
  void AutostartClick();  // Label6c, Image2a, Image2b

 protected:
  const char* HelpTopic() const override { return "memory.htm"; }
  void OnCreate() override;
  void OnShow() override;

 private:
  void ShowBoosterStates();
  void SetProgress(int width);
  std::string BoosterPath() const;
};

}  // namespace korvane
