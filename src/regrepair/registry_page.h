// The second wizard step: the registry repair page. Five category rows (caption,
// bar, count line, "Detail info" link), an info and a hint line, and the
// buttons Back (1), Undo (2), Scan/Stop (3), Fix (4) and Next (5). The page owns
// the scan state and is the scan engine's progress sink.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "regrepair/scan_engine.h"
#include "ui/wizard_page.h"

namespace korvane {

class UndoManager;


class RegistryPage final : public WizardPage, public ScanProgress {
 public:
  // The undo manager is one of the long-lived windows; the page only shows it.
  RegistryPage(UiContext& ui, UndoManager& undo);

  ScanState State;

  bool Busy() const override { return State.ScanningFlag; }

  void Button1Click() { BackClick(); }
  void Button2Click();  // Undo
  void Button3Click();  // Scan, or Stop while scanning
  void Button4Click();  // Fix
  void Button5Click() { NextClick(); }
  void Button4MouseMove();
  void DetailLabelClick(int category);
  void TimerEvent();

  // Messages are pumped at most this often during a scan (0: on every call);
  // the flag is still tested on every item.
  void SetPumpInterval(std::chrono::milliseconds interval) { pumpInterval_ = interval; }

  // ScanProgress.
  void SetBarWidth(int category, int pixels) override;
  void SetBarFull(int category) override;
  void SetInfoLine(std::string_view text) override;
  void SetHintLine(std::string_view text) override;
  void ShowCount(int category, std::int32_t count, std::string_view text) override;
  void ProcessMessages() override;
  void ShowSummary(std::string_view summary, SuggestedButton suggested) override;

 protected:
  const char* HelpTopic() const override { return "registry.htm"; }
  void OnCreate() override;
  void OnShow() override;
  void OnClose() override;

 private:
  void ClearRows();
  void SetCountLine(int category, std::string_view text);
  void StartBlink(int suggested);
  void SetCaptionColour(int n, Rgb colour);

  UndoManager& undo_;
  int blinkCounter_ = 0;
  int suggested_ = 3;
  std::chrono::milliseconds pumpInterval_{10};
  std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace korvane
