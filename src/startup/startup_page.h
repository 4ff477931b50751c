// The first wizard step: the startup manager page. The marked startup list
// (InfoList), a legend, Update (button 1), Delete (2) and Next (3), a pop-up
// menu with Open folder and Launch, and the link to the details window. The
// page owns the startup engine and is its progress sink; it has no Back button.
#pragma once

#include <chrono>
#include <string_view>

#include "startup/startup_details.h"
#include "startup/startup_engine.h"
#include "startup/update_runner.h"
#include "ui/wizard_page.h"

namespace korvane {

class StartupPage final : public WizardPage,
                          public StartupProgress,
                          private StartupDetailsSource {
 public:
  explicit StartupPage(UiContext& ui);
  ~StartupPage() override;

  bool Busy() const override { return engine_.StartupBusy; }
  StartupEngine& Engine() { return engine_; }

  void Button1Click();  // Update
  void Button2Click();  // Delete
  void Button3Click() { NextClick(); }
  void InfoLabel1bClick();
  void MenuItem1Click();  // Open folder
  void MenuItem2Click();  // Launch
  void Timer1Timer();

  // The selected row, or -1.
  int SelectedRow() const;

  // The online update the Update button starts; set by the composition root.
  void SetUpdater(UpdateRunner* updater) { updater_ = updater; }
  // The details window the link opens; set by the composition root.
  void SetDetails(StartupDetails* details);

  // Messages are pumped at most this often while the list is read (0: on
  // every call); the busy flag is still tested on every item.
  void SetPumpInterval(std::chrono::milliseconds interval) { pumpInterval_ = interval; }

  // StartupProgress.
  void ProcessMessages() override;
  void RowsCleared() override;
  void RowAdded(const StartupItem& item) override;
  void RowClassified(int row, ItemClass c) override;
  void SetWaitCursor(bool wait) override;

 protected:
  const char* HelpTopic() const override { return "startup.htm"; }
  void OnCreate() override;
  void OnShow() override;
  void OnClose() override;

 private:
  // StartupDetailsSource.
  char ClassCode(int row) override;
  std::string LocateDetailsFile(int row) override;
  std::string VerifiedSigner(int row) override;
  void DeleteRow(int row) override;

  void Refresh();
  // Removes the row's entry, says what failed, and reads the list again.
  void RemoveRow(int row);
  void FillDetails();
  void FileNotFound();

  StartupEngine engine_;
  UpdateRunner* updater_ = nullptr;
  StartupDetails* details_ = nullptr;
  int blinkCounter_ = 0;
  std::chrono::milliseconds pumpInterval_{10};
  std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace korvane
