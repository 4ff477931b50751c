// The undo manager: lists the undo files of the Undo folder with check boxes,
// previews one, saves the preview as UTF-16LE, applies the checked files with the
// registry editor (and checks that they really took), deletes them, and opens the
// folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/regedit_launcher.h"
#include "ui/skinned_form.h"

namespace korvane {

class UndoManager final : public SkinnedForm {
 public:
  UndoManager(UiContext& ui, RegeditLauncher& regedit);

  // Set while the list is filled and while Apply or Delete works through it:
  // every command is ignored and the window does not close.
  bool UndoBusy = false;

  void ShowForm();
  void RefreshUndoList();
  void FListClick();
  void CheckOnClick() { SetAllChecks(true); }
  void CheckOffClick() { SetAllChecks(false); }
  void Button1Click();  // Save as
  void Button2Click();  // Apply
  void Button3Click();  // Delete
  void Button4Click();  // Close
  void Label3Click();   // Open folder

  // The registry editor's arguments for one undo file: silent import of the
  // quoted path, with "/" before the file name.
  static std::string RegeditCommandLine(std::string_view undoFolder, std::string_view fileName);

  bool IsDragPoint(int screenX, int screenY) const override;

 protected:
  const char* HelpTopic() const override { return "undo-manager.htm"; }
  void OnCreate() override;
  void OnShow() override { ShowForm(); }
  void OnCloseQuery(bool& canClose) override { canClose = !UndoBusy; }
  bool ButtonReactsToHover(int n) const override;

 private:
  // Whether the file's keys and values are in the registry now; the misses go
  // to `failed` ("ROOT\key" or "ROOT\key\value").
  bool Restored(const std::string& path, std::vector<std::string>& failed);
  // The checked count; with none checked, the selected line gets the mark.
  int CountForAction();
  void SetAllChecks(bool on);
  void DisableFileButtons();
  std::string FilePath(std::string_view name) const;

  RegeditLauncher& regedit_;
  bool fileButtonsDisabled_ = false;
};

}  // namespace korvane
