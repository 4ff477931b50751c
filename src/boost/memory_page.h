// The fifth wizard step: the memory boost page. Used and free memory with a
// usage bar, the "Defragment memory!" link that makes the system trim other
// programs' memory, and the booster's two switches (running now, started with
// Windows). Back is button 1 and Next button 2. Its close button ends only the
// page, without a question: the wizard goes on as after Next.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"
#include "ui/wizard_page.h"

namespace korvane {

// The booster program: its window title, Run value and restart message.
inline constexpr const char* kBoosterTitle = "KorvaneBooster";
inline constexpr const char* kBoosterProgram = "KorvaneBooster.exe";
inline constexpr const char* kBoosterRestartMessage = "KorvaneBoosterRestart";
inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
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
