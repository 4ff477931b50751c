// The portable form layer: a window's controls, events and timers, free of any
// window system. The Win32 renderer draws a Form and forwards input to it; the
// headless host drives it by control name in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/bitmap.h"
#include "ui/geometry.h"
#include "ui/region.h"

namespace korvane {

class UiHost;
class Form;

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWindowColour{240, 240, 240};  // background and button surround
inline constexpr Rgb kTextGrey{102, 102, 102};
inline constexpr Rgb kTitlePlum{102, 51, 102};
inline constexpr Rgb kLinkBlue{0, 0, 255};

inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyF1 = 112;

enum class ControlKind {
  Label,
  Image,
  ProgressFill,
  Link,
  // Native kinds: the renderer creates a child control for these.
  ListView,
  CheckList,
  TextBox,
  CheckBox,
  FixedList,
  DatePicker,
  TimePicker,
  MediaPanel,
};

bool IsNativeKind(ControlKind kind);

// A path made to fit: the folder names after the drive give way to "..." one at
// a time from the left, then the drive goes too ("C:\A\B\C\" -> "C:\...\B\C\"
// -> "C:\...\C\" -> "...\C\"). The last name always stays; the shortest form is
// returned when nothing fits.
std::string ShortenFolderPath(std::string_view path,
                              const std::function<bool(std::string_view)>& fits);

enum class Align { Left, Center, Right };

// A column of a list view in report mode.
struct ListColumn {
  std::string heading;
  int width = 0;
  bool operator==(const ListColumn&) const = default;
};

// An entry of a control's pop-up menu (shown on a right-click).
struct MenuItem {
  std::string name;  // the design's name (MenuItem1, ...), for tests
  std::string text;
  std::function<void()> onClick;
};
enum class CursorKind { Arrow, Hand };

// The value of a date or time picker: a date picker shows the date part, a
// time picker the time of day.
struct PickedTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  bool operator==(const PickedTime&) const = default;
};

struct Font {
  std::string face = "Arial";
  int points = 8;
  bool bold = false;
  bool underline = false;
  bool operator==(const Font&) const = default;
};

// One control. Plain state the form's logic sets and the renderer mirrors.
struct Control {
  std::string name;
  ControlKind kind = ControlKind::Label;
  Rect bounds;
  bool visible = true;
  bool enabled = true;
  CursorKind cursor = CursorKind::Arrow;

  // Labels, links, check boxes.
  std::string text;
  Font font;
  Rgb colour = kBlack;
  Align align = Align::Left;
  bool wordWrap = false;
  bool pathEllipsis = false;  // shorten a long path in its middle
  bool folderEllipsis = false;  // shorten a long path from the left (ShortenFolderPath)
  // Shown in a small pop-up while the mouse rests on the control; "" none.
  std::string hint;

  // Images.
  std::shared_ptr<const Bitmap> picture;
  // An image that shows a file's first icon instead of a picture, at its natural
  // size in the control's top-left corner on the form's colour; a file without
  // an icon (or no file: empty) shows the system's generic program icon.
  bool fileIcon = false;
  std::string iconFile;

  // Progress fills: the filled width in pixels, drawn from the left.
  int fillWidth = 0;
  Rgb fillColour{102, 51, 102};

  // Check boxes.
  bool checked = false;

  // Date and time pickers.
  PickedTime picked;

  // Check lists: the rows, their marks (one per row) and the selected row (-1: none).
  // Fixed lists (a drop-down list the user cannot type into, its rows drawn by
  // the renderer in the control's font and colour) use items and selectedIndex.
  std::vector<std::string> items;
  std::vector<bool> itemChecked;
  int selectedIndex = -1;

  // List views (report mode, whole-row selection): columns, rows of cells (one
  // per column), each row's mark from smallImages (-1: none; shown in column
  // 0), and selectedIndex as above. The marks are 16x16 pictures whose
  // window-colour pixels are see-through.
  std::vector<ListColumn> columns;
  std::vector<std::vector<std::string>> rows;
  std::vector<int> rowImages;
  std::vector<std::shared_ptr<const Bitmap>> smallImages;
  bool gridLines = false;
  // Shown on a right-click; empty: none.
  std::vector<MenuItem> popupMenu;

  std::function<void()> onClick;
  std::function<void()> onMouseMove;
  std::function<void()> onChange;  // native controls: state changed by the user
};

struct Timer {
  std::string name;
  int intervalMs = 1000;
  bool enabled = false;
  std::function<void()> onTimer;
};

// Where the form sits on the screen; set by the host when it is shown.
struct ScreenPosition {
  int left = 0, top = 0;
};

class Form {
 public:
  Form(UiHost& host, std::string name, int width, int height);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& Name() const { return name_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  UiHost& Host() const { return host_; }

  // The title the window system shows (task bar); skinned windows draw their own.
  std::string caption;
  Rgb background = kWindowColour;
  ScreenPosition position;
  Region region;  // empty: rectangular

  // Controls, in creation order: later ones lie on top.
  Control& Add(ControlKind kind, std::string name, Rect bounds);
  Control* Find(std::string_view name);
  const Control* Find(std::string_view name) const;
  Control& Get(std::string_view name);  // the control must exist
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  // Moves the control above every other (it is drawn last and gets the mouse).
  void BringToFront(std::string_view name);
  // The top-most visible control at a point of the client area, or null.
  Control* ControlAt(int x, int y);

  Timer& AddTimer(std::string name, int intervalMs, std::function<void()> onTimer);
  Timer* FindTimer(std::string_view name);
  const std::vector<std::unique_ptr<Timer>>& Timers() const { return timers_; }
  void EnableTimer(std::string_view name, bool enabled);

  // Runs OnCreate once.
  void Create();
  bool Created() const { return created_; }

  bool Visible() const { return visible_; }
  // Shown and closed by the host; these keep the form's own state in step.
  void MarkShown();
  void MarkHidden();
  // Asks OnCloseQuery; when allowed, hides the form and runs OnClose. True if it closed.
  bool Close();
  bool ModalDone() const { return modalDone_; }
  void StartModal() { modalDone_ = false; }

  // Input, forwarded by the host.
  void KeyDown(int key) { OnKeyDown(key); }
  void MouseMoveAt(int x, int y);
  void ClickAt(int x, int y);
  // Asked by the window system's hit test: true where pressing starts a drag.
  virtual bool IsDragPoint(int screenX, int screenY) const;

  // Tells the host that the form's look changed.
  void Invalidate();

 protected:
  virtual void OnCreate() {}
  virtual void OnShow() {}
  virtual void OnCloseQuery(bool& canClose) { (void)canClose; }
  virtual void OnClose() {}
  virtual void OnKeyDown(int key) { (void)key; }

 private:
  UiHost& host_;
  std::string name_;
  int width_, height_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<std::unique_ptr<Timer>> timers_;
  bool created_ = false;
  bool visible_ = false;
  bool modalDone_ = true;
};

}  // namespace korvane
