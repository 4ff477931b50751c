#include "startup/startup_details.h"

#include <algorithm>
#include <utility>

#include "core/paths.h"

namespace korvane {
namespace {

constexpr Rect kIconArea{20, 55, 48, 48};
constexpr int kCaptionLeft = 84;
constexpr int kCaptionWidth = 76;
constexpr int kValueLeft = 166;
constexpr int kValueWidth = 280;
constexpr int kFirstLineTop = 55;
constexpr int kLineStep = 20;
// Label1 to Label5 are the version resource's lines; Label6, the verified
// publisher, stands right after the developer the resource claims.
constexpr int kLines = 6;
constexpr int kSignerLine = 6;
constexpr int kLineSlot[kLines] = {0, 1, 2, 4, 5, 3};
constexpr int kActionRowTop = 195;
constexpr int kNavRowTop = 290;
constexpr int kButtonLefts[3] = {25, 170, 315};

constexpr int kFrench = 3;
constexpr int kPortuguese = 6;

std::string Line(int n, const char* part) { return "Label" + std::to_string(n) + part; }

}  // namespace

std::string DirectoryPart(std::string_view path) {
  const std::size_t last = path.find_last_of("\\:");
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

StartupDetails::StartupDetails(UiContext& ui)
    : SkinnedForm(ui, "StartupDetails", kDetailsWidth, kDetailsHeight, "Details") {
  // Dragged anywhere above the icon.
  dragHeight_ = kIconArea.top;
}

void StartupDetails::OnCreate() {
  SetUpSkin();
  AddTitle("ActionLabel", ui_.Text("Page1", "DetailInfo", "Detail info"),
           Rect{15, 11, kDetailsWidth - 30, 20});

  Control& icon = Add(ControlKind::Image, "IconImage", kIconArea);
  icon.fileIcon = true;
  icon.onMouseMove = [this] { WndImageMouseMove(); };
  // The marks lie on one place, the icon's lower right corner; only the one in
  // front is seen.
  const char* const marks[3] = {"MarkGreen", "MarkBlue", "MarkRed"};
  const TextId hints[3] = {TextId{"Page1", "System", "System"},
                           TextId{"Page1", "UserChoice", "User choice"},
                           TextId{"Page1", "Virus", "Virus"}};
  for (int i = 0; i < 3; ++i) {
    Control& mark = Add(ControlKind::Image, "Mark" + std::to_string(i + 1),
                        Rect{kIconArea.Right() - 12, kIconArea.Bottom() - 12, 16, 16});
    mark.picture = ui_.Picture(marks[i]);
    mark.hint = ui_.Text(hints[i]);
    mark.visible = i == 0;
    mark.onMouseMove = [this] { WndImageMouseMove(); };
  }

  const TextId captions[kLines] = {
      TextId{"Page1", "Program", "Program"}, TextId{"Page1", "Location", "Location"},
      TextId{"Page1", "Developer", "Developer"}, TextId{"Page1", "Version", "Version"},
      TextId{"Page1", "OtherInfo", "Other info"},
      TextId{"Page1", "VerifiedPublisher", "Verified publisher"}};
  for (int n = 1; n <= kLines; ++n) {
    const int top = kFirstLineTop + kLineSlot[n - 1] * kLineStep;
    AddLabel(Line(n, "a"), ui_.Text(captions[n - 1]) + ":",
             Rect{kCaptionLeft, top, kCaptionWidth, 16}, kTextGrey, true, Align::Left, false);
    // The comment may take two lines; the others are one line each.
    Control& value = AddLabel(Line(n, "b"), "",
                              Rect{kValueLeft, top, kValueWidth, n == 5 ? 36 : 16}, kBlack, false,
                              Align::Left, n == 5);
    value.pathEllipsis = n == 2;
  }
  // The signer's caption is longer than the others: its value follows it.
  Control& signerCaption = Get(Line(kSignerLine, "a"));
  signerCaption.bounds.width = ui_.host.TextWidth(signerCaption.font, signerCaption.text) + 1;
  Control& signer = Get(Line(kSignerLine, "b"));
  signer.bounds.left = signerCaption.bounds.Right() + 8;
  signer.bounds.width = kValueLeft + kValueWidth - signer.bounds.left;

  AddSkinButton(1, kButtonLefts[0], kActionRowTop, ui_.Text("Page1", "OpenFolder", "Open folder"),
                [this] { Button1Click(); }, "DetailsButtonA", "DetailsButtonB");
  AddSkinButton(2, kButtonLefts[1], kActionRowTop, ui_.Text("Page1", "AskGoogle", "Ask Google"),
                [this] { Button2Click(); }, "DetailsButtonA", "DetailsButtonB");
  AddSkinButton(3, kButtonLefts[2], kActionRowTop,
                ui_.Text("Page1", "Delete", "Delete from startup"), [this] { Button3Click(); },
                "DetailsButtonA", "DetailsButtonB");
  Control& note = AddLabel("GoogleLabel",
                           ui_.Text("Page1", "TradeMark",
                                    "All trademarks used are properties of their respective "
                                    "owners."),
                           Rect{kButtonLefts[1] - 20, kActionRowTop + 34, kButtonWidth + 40, 36},
                           kTextGrey, false, Align::Center, true);
  note.font.points = 7;
  AddSkinButton(4, kButtonLefts[0], kNavRowTop, ui_.Text("Buttons", "Back", "Back"),
                [this] { Button4Click(); }, "DetailsButtonA", "DetailsButtonB");
  AddSkinButton(5, kButtonLefts[1], kNavRowTop, ui_.Text("Buttons", "Close", "Close"),
                [this] { Button5Click(); }, "DetailsButtonA", "DetailsButtonB");
  AddSkinButton(6, kButtonLefts[2], kNavRowTop, ui_.Text("Buttons", "Next", "Next"),
                [this] { Button6Click(); }, "DetailsButtonA", "DetailsButtonB");

  const int language = ui_.app.languageId;
  if (language != 1) Get("Button3Label").font.points = 7;
  // Longer captions: the values move to 8 pixels after them.
  const auto moveAfterCaption = [this](int n, int width) {
    Control& value = Get(Line(n, "b"));
    value.bounds.left = Get(Line(n, "a")).bounds.Right() + 8;
    value.bounds.width = width;
  };
  if (language == kFrench || language == kPortuguese) {
    moveAfterCaption(1, 280);
    moveAfterCaption(5, 280);
  }
  if (language == kPortuguese) moveAfterCaption(3, 200);
  Position = 0;
}

void StartupDetails::ClearLists() {
  Items.clear();
  Tags.clear();
}

void StartupDetails::AddItem(std::string nameAndCommand, std::string tag) {
  Items.push_back(std::move(nameAndCommand));
  Tags.push_back(std::move(tag));
}

void StartupDetails::ShowItem() {
  Control& icon = Get("IconImage");
  icon.iconFile.clear();
  icon.visible = false;  // only the window's colour until the item's icon is known
  for (int n = 1; n <= kLines; ++n) Get(Line(n, "b")).text.clear();
  Invalidate();
  if (Empty() || Position < 0 || Position >= static_cast<int>(Items.size())) return;

  const std::string& item = Items[static_cast<std::size_t>(Position)];
  const std::size_t equals = item.find('=');
  CurrentName = item.substr(0, equals);
  CurrentPath = equals == std::string::npos ? std::string() : item.substr(equals + 1);

  Get("Label1b").text = CurrentName;
  Get("Label2b").text = CommandToFilePath(ui_.app, CurrentPath);
  if (source_) {
    const char code = source_->ClassCode(Position);
    if (code >= '0' && code <= '2') {
      for (int i = 0; i < 3; ++i) Get("Mark" + std::to_string(i + 1)).visible = code - '0' == i;
    }
    CurrentPath = source_->LocateDetailsFile(Position);
  }

  DetailsBusy = true;
  GetFileIcon();
  const VersionInfo info = GetFInfo();
  const std::string signer = source_ ? source_->VerifiedSigner(Position) : std::string();
  DetailsBusy = false;
  Get("Label3b").text = info.developer;
  Get("Label4b").text = info.version;
  Get("Label5b").text = info.otherInfo;
  Get(Line(kSignerLine, "b")).text =
      signer.empty() ? ui_.Text("Page1", "NotVerified", "Not verified") : signer;
  Invalidate();
}

void StartupDetails::GetFileIcon() {
  Control& icon = Get("IconImage");
  // No file: the generic icon.
  icon.iconFile = ui_.app.files.FileExists(CurrentPath) ? CurrentPath : std::string();
  icon.visible = true;
}

VersionInfo StartupDetails::GetFInfo() {
  const std::string none = ui_.Text("Page1", "NotSpecified", "Not specified");
  VersionInfo info{none, none, none, none};
  const std::map<std::string, std::string> found = ui_.shell.VersionStrings(CurrentPath);
  const auto take = [&found](const char* name, std::string& field) {
    if (auto it = found.find(name); it != found.end()) field = it->second;
  };
  take("CompanyName", info.developer);
  take("ProductVersion", info.version);
  take("LegalTradeMarks", info.trademarks);
  take("Comments", info.otherInfo);
  return info;
}

void StartupDetails::Button1Click() {
  if (DetailsBusy || Empty()) return;
  const std::string folder = DirectoryPart(CurrentPath);
  if (!folder.empty() && ui_.app.files.DirectoryExists(folder))
    ui_.shell.Open(folder);
  else
    ui_.ShowMessage(ui_.Text("Page1", "FileNotFound", "File not found !"));
}

void StartupDetails::Button2Click() {
  if (DetailsBusy || Empty()) return;
  ui_.shell.Open(kSearchAddress + CurrentName);
}

void StartupDetails::Button3Click() {
  if (DetailsBusy || Empty() || !source_) return;
  if (Position < 0 || Position >= static_cast<int>(Items.size())) return;
  const std::string question = ui_.Text("Page1", "QuestionDelete1",
                                        "Are your sure to delete software") +
                               "\r" + CurrentName + "\r" +
                               ui_.Text("Page1", "QuestionDelete2", "from startup list?");
  if (!ui_.Ask(question)) return;
  source_->DeleteRow(Position);
  // The page has filled the lists anew: the item now at this place, or the last.
  Position = std::clamp(Position, 0, std::max(0, static_cast<int>(Items.size()) - 1));
  ShowItem();
}

void StartupDetails::Button4Click() {
  if (DetailsBusy) return;
  if (--Position < 0) Position = std::max(0, static_cast<int>(Items.size()) - 1);
  ShowItem();
}

void StartupDetails::Button5Click() {
  if (DetailsBusy) return;
  Close();
}

void StartupDetails::Button6Click() {
  if (DetailsBusy) return;
  if (++Position > static_cast<int>(Items.size()) - 1) Position = 0;
  ShowItem();
}

}  // namespace korvane
