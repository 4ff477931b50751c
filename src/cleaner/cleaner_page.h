// The third wizard step: the cleaner page. Two rows (temporary files and
// temporary registry values: caption, count, "Detail info" link), a summary
// and a hint line, a small animation while scanning, and the buttons Back (1),
// Undo (2), Scan/Stop (3), Clean (4) and Next (5). The page owns the cleaner's
// lists and is the walks' progress sink.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "cleaner/cleaner_engine.h"
#include "ui/wizard_page.h"

namespace korvane {

class UndoManager;

class CleanerPage final : public WizardPage, public CleanerProgress {
 public:
  // The undo manager is one of the long-lived windows; the page only shows it.
  CleanerPage(UiContext& ui, UndoManager& undo);

  CleanerState State;

  bool Busy() const override { return State.ScanRunning || cleaning_; }
  bool AnimationAvailable() const { return animation_; }
  const std::string& CacheFolder() const { return cacheFolder_; }

  void Button1Click() { BackClick(); }
  void Button2Click();  // Undo
  void Button3Click();  // Scan, or Stop while scanning
  void Button4Click();  // Clean
  void Button5Click() { NextClick(); }
  void Button4MouseMove();
  void Label1cClick();
  void Label2cClick();
  void AviTimerEvent();
  void TimerEvent();

  // Messages are pumped at most this often during a scan (0: on every call);
  // ScanRunning is still tested on every entry.
  void SetPumpInterval(std::chrono::milliseconds interval) { pumpInterval_ = interval; }

  // CleanerProgress.
  void ShowFileCount(std::int32_t count) override;
  void ShowValueCount(std::int32_t count) override;
  void SetProgressLine(std::string_view text) override;
  void ProcessMessages() override;

 protected:
  const char* HelpTopic() const override { return "cleaner.htm"; }
  void OnCreate() override;
  void OnShow() override;
  void OnClose() override;

 private:
  void ShowCounts();
  void SetCaptionColour(int n, Rgb colour);
  void StartBlink(int target);
  void ShowDetail(const std::vector<std::string>& lines);

  UndoManager& undo_;
  std::string cacheFolder_;
  bool animation_ = false;
  bool cleaning_ = false;
  bool changed_ = false;  // the counts or the progress line wait for a repaint
  int blinkCounter_ = 0;
  int blinkTarget_ = 3;
  std::chrono::milliseconds pumpInterval_{10};
  std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace korvane
