#include "startup/startup_page.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane {
namespace {

constexpr int kLegendTop = 124;
constexpr int kListTop = 178;
constexpr int kListHeight = 214;
constexpr Rect kListBounds{10, kListTop, 480, kListHeight};
constexpr int kButtonTop = kNavTop;
constexpr int kNoteTop = kListTop + kListHeight + 4;
constexpr int kUpdateLeft = 110;
constexpr int kDeleteLeft = 240;

constexpr int kGerman = 2;
constexpr int kFrench = 3;

}  // namespace

StartupPage::StartupPage(UiContext& ui)
    : WizardPage(ui, "StartupPage"), engine_(ui.app, ui.shell, *this) {}

StartupPage::~StartupPage() { engine_.TearDown(); }

void StartupPage::SetDetails(StartupDetails* details) {
  details_ = details;
  if (details_) details_->SetSource(this);
}

void StartupPage::OnCreate() {
  SetUpPage(ui_.Text("Page1", "StartupManager", "Startup Manager"),
            ui_.Text("Page1", "Hint0",
                     "Remove unnecessary applications causing slow PC boot-up and operation! We "
                     "recommend removal of a major part of applications marked \"User choice\" "
                     "and \"Virus\"."));

  // The legend repeats the list's marks.
  const char* const marks[3] = {"MarkGreen", "MarkBlue", "MarkRed"};
  const TextId legend[3] = {TextId{"Page1", "System", "System"},
                            TextId{"Page1", "UserChoice", "User choice"},
                            TextId{"Page1", "Virus", "Virus"}};
  std::vector<std::shared_ptr<const Bitmap>> images;
  for (int i = 0; i < 3; ++i) {
    const int left = 20 + i * 150;
    Control& mark = Add(ControlKind::Image, "Mark" + std::to_string(i + 1),
                        Rect{left, kLegendTop, 16, 16});
    mark.picture = ui_.Picture(marks[i]);
    mark.onMouseMove = [this] { WndImageMouseMove(); };
    images.push_back(mark.picture);
    AddLabel("MarkLabel" + std::to_string(i + 1),
             ui_.Text(legend[i]),
             Rect{left + 22, kLegendTop, 120, 16}, kTextGrey, true, Align::Left, false);
  }

  AddLabel("InfoLabel1a",
           ui_.Text("Page1", "Hint1",
                    "  It's recommended to use step by step Wizard to see a full info about all "
                    "items and quick decision making!"),
           Rect{20, 144, 390, 30}, kTextGrey, false, Align::Left, true);
  Control& link = Add(ControlKind::Link, "InfoLabel1b", Rect{414, 151, 70, 16});
  link.text = ui_.Text("Page1", "Hint2", "click here");
  link.font.bold = true;
  link.font.underline = true;
  link.colour = kLinkBlue;
  link.cursor = CursorKind::Hand;
  link.onClick = [this] { InfoLabel1bClick(); };
  link.onMouseMove = [this] { WndImageMouseMove(); };

  Control& list = Add(ControlKind::ListView, "InfoList", kListBounds);
  list.gridLines = true;
  // The last column fills what the list's border leaves, so a scroll bar is
  // there only for a long list, not for a few pixels of a column.
  constexpr int kBorders = 4;
  list.columns = {{"", 30},
                  {ui_.Text("Page1", "User", "User"), 70},
                  {ui_.Text("Page1", "Program", "Program"), 100},
                  {ui_.Text("Page1", "Location", "Location"), kListBounds.width - kBorders - 200}};
  list.smallImages = images;
  list.popupMenu = {{"MenuItem1", ui_.Text("Page1", "OpenFolder", "Open folder"),
                     [this] { MenuItem1Click(); }},
                    {"MenuItem2", ui_.Text("Page1", "Launch", "Launch software"),
                     [this] { MenuItem2Click(); }}};

  Control& note = AddLabel("InfoLabel1c",
                           ui_.Text("Page1", "Hint3",
                                    "Please note that you will delete a software item from your "
                                    "startup list only! By clicking \"Delete\" you will not "
                                    "delete/uninstall the items from your PC."),
                           Rect{20, kNoteTop, 460, kButtonTop - kNoteTop - 2}, kTextGrey, false,
                           Align::Left, true);
  note.font.points = 10;

  AddSkinButton(1, kUpdateLeft, kButtonTop, ui_.Text("Update", "Update", "Update"),
                [this] { Button1Click(); });
  QuietWhileBusy(1);
  AddSkinButton(2, kDeleteLeft, kButtonTop, ui_.Text("Buttons", "Delete", "Delete"),
                [this] { Button2Click(); });
  QuietWhileBusy(2);
  AddNavButton(3, kNextLeft, ui_.Text("Buttons", "Next", "Next"), [this] { Button3Click(); });
  Get("Button1Label").font.points = 9;

  const int language = ui_.app.languageId;
  if (language != 1) {
    Get("Button1Label").font.points = 8;
    note.font.points = 9;
  }
  if (language == kFrench) Get("InfoLabel1a").font.points = 7;
  // The German headline is longer than the strip beside the icon.
  if (language == kGerman) {
    Control& hint = Get("ActionHint");
    hint.font.points = 8;
    hint.font.bold = false;
  }

  AddTimer("Timer1", 200, [this] { Timer1Timer(); });

  lastPump_ = std::chrono::steady_clock::now();
  engine_.SetUp(ui_.app.folders.program);
}

void StartupPage::OnShow() {
  WizardPage::OnShow();
  engine_.StartupBusy = false;
  Refresh();
  blinkCounter_ = 0;
  EnableTimer("Timer1", true);
}

void StartupPage::OnClose() { engine_.LocationTags.clear(); }

void StartupPage::Refresh() {
  lastPump_ = std::chrono::steady_clock::now();
  engine_.RefreshStartUpList();
  Invalidate();
}

void StartupPage::Timer1Timer() {
  ++blinkCounter_;
  Control& link = Get("InfoLabel1b");
  link.colour = blinkCounter_ % 2 == 1 ? kLinkBlue : kTextGrey;
  if (blinkCounter_ >= 6) {
    link.colour = kLinkBlue;
    EnableTimer("Timer1", false);
  }
  Invalidate();
}

int StartupPage::SelectedRow() const {
  const Control* list = Find("InfoList");
  if (!list) return -1;
  const int row = list->selectedIndex;
  const int count = static_cast<int>(std::min(list->rows.size(), engine_.Items.size()));
  return row >= 0 && row < count ? row : -1;
}

void StartupPage::FileNotFound() {
  ui_.ShowMessage(ui_.Text("Page1", "FileNotFound", "File not found !"));
}

void StartupPage::Button1Click() {
  if (Busy() || !updater_) return;
  updater_->RunUpdate(engine_.StartupBusy);
}

void StartupPage::Button2Click() {
  const int row = SelectedRow();
  if (Busy() || row < 0) return;
  if (!ui_.Ask(ui_.Text("Page1", "QuestionDelete",
                        "Are you sure to delete selected item from startup ?"))) {
    return;
  }
  RemoveRow(row);
}

void StartupPage::RemoveRow(int row) {
  if (Busy() || row < 0 || row >= static_cast<int>(engine_.Items.size())) return;
  const RemovalResult result = engine_.RemoveItem(engine_.Items[static_cast<std::size_t>(row)]);
  // The list shows what the sources hold now, whatever happened.
  Refresh();
  switch (result.status) {
    case RemovalStatus::Removed:
      break;
    case RemovalStatus::NotFound:
      ui_.ShowMessage(ui_.Text("Page1", "DeleteGone",
                               "This entry has changed or is no longer there. The list has been "
                               "read again."));
      break;
    case RemovalStatus::NotSaved:
      ui_.ShowMessage(ui_.Text("Page1", "DeleteNotSaved",
                               "The entry could not be saved for undo, so nothing was removed."));
      break;
    case RemovalStatus::Refused:
      ui_.ShowMessage(ui_.Text("Page1", "DeleteRefused",
                               "The entry could not be removed: administrator rights are needed "
                               "to change it."));
      break;
  }
}

void StartupPage::MenuItem1Click() {
  const int row = SelectedRow();
  if (row < 0) return;
  const std::string folder = DirectoryPart(engine_.LocateItemFile(row, LocateVariant::B));
  if (!folder.empty() && ui_.app.files.DirectoryExists(folder))
    ui_.shell.Open(folder);
  else
    FileNotFound();
}

void StartupPage::MenuItem2Click() {
  const int row = SelectedRow();
  if (row < 0) return;
  const std::string path = engine_.LocateItemFile(row, LocateVariant::B);
  if (!ui_.Ask(ui_.Text("Page1", "QuestionLaunch", "Are your sure to launch software ?"))) return;
  if (ui_.app.files.FileExists(path))
    ui_.shell.Open(path);
  else
    FileNotFound();
}

void StartupPage::InfoLabel1bClick() {
  if (Busy() || engine_.Items.empty() || !details_) return;
  FillDetails();
  ui_.host.ShowModal(*details_);
  Refresh();
}

void StartupPage::FillDetails() {
  if (!details_) return;
  details_->ClearLists();
  // The rows may change while messages are handled: indexes are checked each time.
  for (std::size_t row = 0; row < engine_.Items.size(); ++row) {
    ProcessMessages();
    if (row >= engine_.Items.size()) break;
    const StartupItem& item = engine_.Items[row];
    details_->AddItem(item.Name + "=" + item.Command.value_or(""),
                      row < engine_.LocationTags.size() ? engine_.LocationTags[row] : "");
  }
}

char StartupPage::ClassCode(int row) {
  return row >= 0 && row < static_cast<int>(engine_.ClassCodes.size())
             ? engine_.ClassCodes[static_cast<std::size_t>(row)]
             : '\0';
}

std::string StartupPage::LocateDetailsFile(int row) {
  return engine_.LocateItemFile(row, LocateVariant::C);
}

std::string StartupPage::VerifiedSigner(int row) { return engine_.VerifiedSigner(row); }

void StartupPage::DeleteRow(int row) {
  RemoveRow(row);
  FillDetails();
}

void StartupPage::ProcessMessages() {
  const auto now = std::chrono::steady_clock::now();
  if (pumpInterval_.count() > 0 && now - lastPump_ < pumpInterval_) return;
  lastPump_ = now;
  ui_.host.ProcessMessages();
}

void StartupPage::RowsCleared() {
  Control& list = Get("InfoList");
  list.rows.clear();
  list.rowImages.clear();
  list.selectedIndex = -1;
  Invalidate();
}

void StartupPage::RowAdded(const StartupItem& item) {
  Control& list = Get("InfoList");
  list.rows.push_back({"", item.User, item.Name, item.Command.value_or("")});
  list.rowImages.push_back(item.Class ? ClassImageIndex(*item.Class) : -1);
  Invalidate();
}

void StartupPage::RowClassified(int row, ItemClass c) {
  Control& list = Get("InfoList");
  if (row < 0 || row >= static_cast<int>(list.rowImages.size())) return;
  list.rowImages[static_cast<std::size_t>(row)] = ClassImageIndex(c);
  Invalidate();
}

void StartupPage::SetWaitCursor(bool wait) {
  ui_.host.SetCursor(wait ? CursorShape::Wait : CursorShape::Arrow);
}

}  // namespace korvane
