// The update progress window: a small skinned window with a status line, a
// gauge and Stop. It runs the online update for the startup page; Stop and Esc
// only close it, and the run notices that the window is no longer visible.
#pragma once

#include "platform/network.h"
#include "startup/update_run.h"
#include "startup/update_runner.h"
#include "ui/skinned_form.h"

namespace korvane {

class UpdateWindow final : public SkinnedForm, public UpdateRunner, private UpdateSink {
 public:
  UpdateWindow(UiContext& ui, Network& network);

  void RunUpdate(bool& startupBusy) override;
  void Button1Click() { Close(); }  // Stop

  // Tests shorten the waits.
  UpdateOptions options;
  const UpdateReport& LastReport() const { return report_; }
  int GaugePercent() const { return percent_; }

  bool IsDragPoint(int screenX, int screenY) const override;

 protected:
  const char* HelpTopic() const override { return "update.htm"; }
  void OnCreate() override;

 private:
  bool WindowVisible() override { return Visible(); }
  void ShowWindow() override;
  void CloseWindow() override { Close(); }
  void SetStatus(std::string_view text) override;
  int Gauge() override { return percent_; }
  void SetGauge(int percent) override;
  void ProcessMessages() override { ui_.host.ProcessMessages(); }
  void Inform(std::string_view text) override { ui_.ShowMessage(text); }

  Network& network_;
  UpdateReport report_;
  int percent_ = 0;
  bool running_ = false;
};

}  // namespace korvane
