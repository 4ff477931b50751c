// The frame of the five wizard pages: a 500x500 skinned window with a title,
// a headline, help and close buttons at the top right, Back and Next, and the
// close rules the wizard relies on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/skinned_form.h"

namespace korvane {

inline constexpr int kPageSize = 500;
// Back and Next sit at the bottom right.
inline constexpr int kNavTop = 455;
inline constexpr int kBackLeft = 240;
inline constexpr int kNextLeft = 370;
// A caption whose button does nothing now, and the summary after a scan.
inline constexpr Rgb kCaptionGrey{128, 128, 128};
inline constexpr Rgb kSummaryRed{128, 0, 0};

class WizardPage : public SkinnedForm {
 public:
  // How the page was left, read by the wizard: -1 Back, 1 Next, 0 neither
  // (Esc and the close button leave it at 0, so the wizard moves on).
  std::int32_t NavResult = 0;

  // True while a scan or boost runs: Back, Next and the close button do
  // nothing, and the page refuses to close.
  virtual bool Busy() const { return false; }

  void HelpButtonClick();
  // Asks whether to skip the remaining steps; on Yes ends the wizard early.
  virtual void CloseButtonClick();
  void BackClick();
  void NextClick();
  void FormKeyDown(int key);

 protected:
  WizardPage(UiContext& ui, std::string name);

  // Skin, title (TopLabel), headline (ActionIcon, ActionHint), HelpButton and
  // CloseButton: the first step of every page's creation handler.
  void SetUpPage(std::string title, std::string headline);
  // Button n as Back or Next, quiet while busy.
  void AddNavButton(int n, int left, std::string caption, std::function<void()> onClick);
  // Button n neither lights up nor resets while the page is busy.
  void QuietWhileBusy(int n) { quietWhileBusy_.push_back(n); }

  bool ButtonReactsToHover(int n) const override;
  void OnShow() override;
  void OnCloseQuery(bool& canClose) override;
  void OnKeyDown(int key) override { FormKeyDown(key); }

 private:
  std::vector<int> quietWhileBusy_;
};

}  // namespace korvane
