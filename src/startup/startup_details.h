// The step-by-step view of the startup list: one item at a time with its
// file's icon, class mark, developer, version and comment, Back and Next, Open
// folder, a web search for the name, and Delete from startup. Long-lived:
// created at program start, filled and shown by the startup page.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ui/skinned_form.h"

namespace korvane {

// The web search: the item's name is appended as it is, without encoding.
inline constexpr const char* kSearchAddress = "https://www.google.com/search?hl=en&q=";

inline constexpr int kDetailsWidth = 460;
inline constexpr int kDetailsHeight = 340;

// What the window asks of the page whose rows it shows.
class StartupDetailsSource {
 public:
  virtual ~StartupDetailsSource() = default;
  // The row's class code ('0', '1', '2'), or 0 when it has none.
  virtual char ClassCode(int row) = 0;
  // The file of the row for this window (the engine's variant C).
  virtual std::string LocateDetailsFile(int row) = 0;
  // Who signed the row's program, as its verified signature says; "" when
  // nobody did. Keeps the window served while the file is read.
  virtual std::string VerifiedSigner(int row) = 0;
  // Removes the row's entry from its source; the page then reads the list
  // again and fills this window's lists anew.
  virtual void DeleteRow(int row) = 0;
};

struct VersionInfo {
  std::string version, developer, trademarks, otherInfo;
};

class StartupDetails final : public SkinnedForm {
 public:
  explicit StartupDetails(UiContext& ui);

  void SetSource(StartupDetailsSource* source) { source_ = source; }

  // Name + "=" + Command per row, and the rows' tags, in row order.
  std::vector<std::string> Items;
  std::vector<std::string> Tags;
  // Survives between openings.
  int Position = 0;
  bool DetailsBusy = false;
  std::string CurrentName;
  std::string CurrentPath;

  void ClearLists();
  void AddItem(std::string nameAndCommand, std::string tag);

  // Shows the item at the current position (empty labels when there is none).
  void ShowItem();
  void GetFileIcon();
  VersionInfo GetFInfo();

  void Button1Click();  // Open folder
  void Button2Click();  // web search
  void Button3Click();  // Delete from startup
  void Button4Click();  // Back
  void Button5Click();  // Close
  void Button6Click();  // Next

 protected:
  const char* HelpTopic() const override { return "startup-details.htm"; }
  void OnCreate() override;
  void OnShow() override { ShowItem(); }

 private:
  bool Empty() const { return Items.empty(); }

  StartupDetailsSource* source_ = nullptr;
};

// The folder part of a path, up to and including its last backslash (or the
// drive's colon); empty when it has neither.
std::string DirectoryPart(std::string_view path);

}  // namespace korvane
