#include "undo/undo_manager.h"

#include <cstdint>

#include "core/reg_export.h"
#include "core/reg_file.h"
#include "core/text.h"
#include "platform/utf.h"

namespace korvane {
namespace {

constexpr int kListTop = 112;
constexpr int kListHeight = 260;
constexpr Rgb kDisabledCaption{160, 160, 160};
// Files named in one failure message; the dialog has room for a few lines only.
constexpr std::size_t kMaxFailuresShown = 3;

std::string ButtonPart(int n, const char* part) { return "Button" + std::to_string(n) + part; }

}  // namespace

UndoManager::UndoManager(UiContext& ui, RegeditLauncher& regedit)
    : SkinnedForm(ui, "UndoManager", 500, 500, "Form1"), regedit_(regedit) {
  caption = " Korvane Undo";
  // Only the images swap under the mouse; the captions keep their colour.
  labelColourOnHover_ = false;
}

std::string UndoManager::RegeditCommandLine(std::string_view undoFolder,
                                            std::string_view fileName) {
  std::string line = " /s \"";
  line += undoFolder;
  line += '/';
  line += fileName;
  line += '"';
  return line;
}

void UndoManager::OnCreate() {
  SetUpSkin();
  AddTitle("ActionLabel", ui_.Text("Buttons", "Undo", "Undo"), Rect{20, 24, 300, 20});
  AddLabel("Label1", ui_.Text("Undo", "Location", "Undo files location"), Rect{20, 56, 300, 16});
  AddLabel("Label2", "", Rect{20, 74, 460, 32});
  Control& open = Add(ControlKind::Link, "Label3", Rect{340, 56, 140, 16});
  open.text = ui_.Text("Page1", "OpenFolder", "Open folder");
  open.colour = kLinkBlue;
  open.font.underline = true;
  open.align = Align::Right;
  open.cursor = CursorKind::Hand;
  open.onClick = [this] { Label3Click(); };
  open.onMouseMove = [this] { WndImageMouseMove(); };

  Control& list = Add(ControlKind::CheckList, "FList", Rect{20, kListTop, 140, kListHeight});
  list.colour = kBlack;
  list.onClick = [this] { FListClick(); };
  Control& preview = Add(ControlKind::TextBox, "PreViewList", Rect{164, kListTop, 321, kListHeight});
  preview.colour = kBlack;
  preview.font.face = "Courier New";

  const int linkTop = kListTop + kListHeight + 8;
  const auto addLink = [this](std::string name, std::string text, int left, int top,
                              std::function<void()> onClick) -> Control& {
    Control& link = Add(ControlKind::Link, std::move(name), Rect{left, top, 0, 16});
    link.text = std::move(text);
    link.colour = kLinkBlue;
    link.font.underline = true;
    // Measured in its own font: a translated caption is often wider than
    // a guess from its length.
    link.bounds.width = ui_.host.TextWidth(link.font, link.text) + 4;
    link.cursor = CursorKind::Hand;
    link.onClick = std::move(onClick);
    link.onMouseMove = [this] { WndImageMouseMove(); };
    return link;
  };
  Control& check = addLink("CheckLabel", ui_.Text("Buttons", "Check all", "Select all"), 20,
                           linkTop, [this] { CheckOnClick(); });
  // Placed after the captions are known: 10 pixels right of "Select all".
  addLink("UnCheckLabel", ui_.Text("Buttons", "Clear check", "Deselect all"),
          check.bounds.Right() + 10, linkTop, [this] { CheckOffClick(); });

  const int buttonTop = 430;
  AddSkinButton(1, 10, buttonTop, ui_.Text("Undo", "SaveAs", "Save as"), [this] { Button1Click(); });
  AddSkinButton(2, 130, buttonTop, ui_.Text("Buttons", "Apply", "Apply"), [this] { Button2Click(); });
  AddSkinButton(3, 250, buttonTop, ui_.Text("Buttons", "Delete", "Delete"),
                [this] { Button3Click(); });
  AddSkinButton(4, 370, buttonTop, ui_.Text("Buttons", "Close", "Close"), [this] { Button4Click(); });
}

bool UndoManager::IsDragPoint(int, int screenY) const {
  const Control* title = Find("ActionLabel");
  return title && screenY < position.top + title->bounds.top;
}

bool UndoManager::ButtonReactsToHover(int n) const {
  return !(fileButtonsDisabled_ && n >= 1 && n <= 3);
}

std::string UndoManager::FilePath(std::string_view name) const {
  return ui_.app.folders.undo + "\\" + std::string(name);
}

void UndoManager::ShowForm() {
  Get("Label2").text = ui_.app.folders.undo;
  UndoBusy = false;
  RefreshUndoList();
}

void UndoManager::RefreshUndoList() {
  UndoBusy = true;
  Control& list = Get("FList");
  list.items.clear();
  list.itemChecked.clear();
  list.selectedIndex = -1;
  Get("PreViewList").text.clear();
  Invalidate();
  const std::string& folder = ui_.app.folders.undo;
  FindEntry entry;
  if (!folder.empty() && ui_.app.files.DirectoryExists(folder)) {
    if (auto search = ui_.app.files.FindFirst(folder + "\\*.reg", entry)) {
      do {
        list.items.push_back(entry.name);
        list.itemChecked.push_back(false);
        ui_.host.ProcessMessages();
      } while (search->Next(entry));
    }
  }
  UndoBusy = false;
  if (!list.items.empty()) {
    list.selectedIndex = 0;
    FListClick();
  } else {
    DisableFileButtons();
  }
  Invalidate();
}

void UndoManager::DisableFileButtons() {
  // Stays so until the program ends, even when files appear later.
  fileButtonsDisabled_ = true;
  for (int n = 1; n <= 3; ++n) {
    Control& a = Get(ButtonPart(n, "A"));
    Control& b = Get(ButtonPart(n, "B"));
    Control& label = Get(ButtonPart(n, "Label"));
    a.visible = true;
    b.visible = false;
    a.enabled = b.enabled = label.enabled = false;
    a.cursor = b.cursor = label.cursor = CursorKind::Arrow;
    label.colour = kDisabledCaption;
  }
}

void UndoManager::FListClick() {
  Control& list = Get("FList");
  if (UndoBusy || list.items.empty() || list.selectedIndex < 0 ||
      list.selectedIndex >= static_cast<int>(list.items.size())) {
    return;
  }
  Control& preview = Get("PreViewList");
  preview.text.clear();
  const std::string path = FilePath(list.items[static_cast<std::size_t>(list.selectedIndex)]);
  std::string bytes;
  if (ui_.app.files.FileExists(path) && ui_.app.files.ReadAll(path, bytes))
    preview.text = DecodeTextFile(bytes, ui_.app.system);
  Invalidate();
}

void UndoManager::SetAllChecks(bool on) {
  Control& list = Get("FList");
  if (UndoBusy || list.items.empty()) return;
  list.itemChecked.assign(list.items.size(), on);
  Invalidate();
}

void UndoManager::Button1Click() {
  const Control& list = Get("FList");
  if (UndoBusy || list.items.empty() || list.selectedIndex < 0) return;
  SaveFileRequest request;
  request.defaultExt = "txt";
  if (!ui_.host.AskSaveFile(*this, request) || request.fileName.empty()) return;
  // The preview's text, not a byte copy of the undo file: UTF-16LE with its mark.
  const std::vector<std::uint8_t> utf16 = Utf8ToUtf16LeBytes(Get("PreViewList").text, false);
  std::string bytes = "\xFF\xFE";
  bytes.append(utf16.begin(), utf16.end());
  if (!ui_.app.files.WriteAtomic(request.fileName, bytes))
    ui_.ShowMessage(ui_.Text("Undo", "SaveFailed", "The file could not be saved !"));
}

int UndoManager::CountForAction() {
  Control& list = Get("FList");
  list.itemChecked.resize(list.items.size(), false);
  int count = 0;
  for (bool checked : list.itemChecked) count += checked ? 1 : 0;
  if (count == 0) {
    if (list.selectedIndex >= 0 && list.selectedIndex < static_cast<int>(list.items.size()))
      list.itemChecked[static_cast<std::size_t>(list.selectedIndex)] = true;
    count = 1;
    Invalidate();
  }
  return count;
}

bool UndoManager::Restored(const std::string& path, std::vector<std::string>& failed) {
  std::string bytes;
  RegFile file;
  RegFileError error;
  if (!ui_.app.files.ReadAll(path, bytes) || !ParseRegFile(bytes, ui_.app.system, file, error))
    return false;
  return RegistryMatchesFile(ui_.app.registry.Backend(), file, &failed);
}

void UndoManager::Button2Click() {
  if (UndoBusy || Get("FList").items.empty()) return;
  CountForAction();
  if (!ui_.Ask(ui_.Text("Undo", "Message1", "Are you sure to apply checked undo ?"))) return;

  UndoBusy = true;
  const std::string program = WithBackslash(ui_.app.folders.windows) + "regedit.exe";
  int applied = 0;
  std::vector<std::string> failures;  // "name (first key that did not come back)"
  // Copies: the lines stay as they were when the user confirmed.
  const std::vector<std::string> names = Get("FList").items;
  const std::vector<bool> checks = Get("FList").itemChecked;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ui_.host.ProcessMessages();
    if (i >= checks.size() || !checks[i]) continue;
    const std::string& name = names[i];
    // The registry editor exits alike whether or not it imported the file, so
    // only reading the keys back tells whether the undo took.
    std::vector<std::string> missing;
    const bool started =
        regedit_.RunAndWait(program, RegeditCommandLine(ui_.app.folders.undo, name),
                            [this] { ui_.host.ProcessMessages(); });
    if (started && Restored(FilePath(name), missing)) {
      ++applied;
    } else {
      failures.push_back(missing.empty() ? name : name + " (" + missing.front() + ")");
    }
  }
  UndoBusy = false;

  std::string message =
      std::to_string(applied) + " " + ui_.Text("Undo", "Message2", "undo applyed !");
  if (!failures.empty()) {
    message += "\n" + ui_.Text("Undo", "NotApplied", "Not restored:");
    for (std::size_t i = 0; i < failures.size() && i < kMaxFailuresShown; ++i)
      message += "\n" + failures[i];
    if (failures.size() > kMaxFailuresShown)
      message += "\n+" + std::to_string(failures.size() - kMaxFailuresShown);
  }
  ui_.ShowMessage(message);
}

void UndoManager::Button3Click() {
  if (UndoBusy || Get("FList").items.empty()) return;
  const int count = CountForAction();
  if (!ui_.Ask(ui_.Text("Undo", "Message3", "Are you sure to delete checked undo ?"))) return;

  UndoBusy = true;
  const std::vector<std::string> names = Get("FList").items;
  const std::vector<bool> checks = Get("FList").itemChecked;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ui_.host.ProcessMessages();
    if (i >= checks.size() || !checks[i]) continue;
    const std::string path = FilePath(names[i]);
    if (ui_.app.files.FileExists(path)) ui_.app.files.RemoveFile(path);
  }
  UndoBusy = false;
  RefreshUndoList();
  ui_.ShowMessage(std::to_string(count) + " " +
                  ui_.Text("Undo", "Message4", "undo-files deleted !"));
}

void UndoManager::Button4Click() { Close(); }

void UndoManager::Label3Click() {
  if (UndoBusy) return;
  ui_.shell.Open(ui_.app.folders.undo);
}

}  // namespace korvane
