// A registry scan against the memory adapters, with a sink that records what
// the page would show and can press Stop on a chosen message pump.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context.h"
#include "core/registry.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_system.h"
#include "regrepair/scan_engine.h"

namespace korvane::test {

inline constexpr RegRoot HKCR = RegRoot::ClassesRoot;
inline constexpr RegRoot HKLM = RegRoot::LocalMachine;
inline constexpr RegRoot HKCU = RegRoot::CurrentUser;
inline constexpr int kFull = -1;  // a bar set to its full width

class RecordingProgress final : public ScanProgress {
 public:
  explicit RecordingProgress(ScanState& state) : state_(state) {}

  void SetBarWidth(int category, int pixels) override { bars[category].push_back(pixels); }
  void SetBarFull(int category) override { bars[category].push_back(kFull); }
  void SetInfoLine(std::string_view text) override { infos.emplace_back(text); }
  void SetHintLine(std::string_view text) override { hints.emplace_back(text); }
  void ShowCount(int category, std::int32_t count, std::string_view text) override {
    countCategories.push_back(category);
    counts.push_back(count);
    countTexts.emplace_back(text);
  }
  void ProcessMessages() override {
    ++pumps;
    // What the page's confirmed Stop does.
    if (pumps == stopAtPump) {
      state_.ScanningFlag = false;
      state_.Index.clear();
    }
  }
  void ShowSummary(std::string_view text, SuggestedButton button) override {
    summary = std::string(text);
    suggested = button;
    ++summaries;
  }

  std::vector<int> bars[kCategoryCount + 1];
  std::vector<std::string> infos, hints, countTexts;
  std::vector<int> countCategories;
  std::vector<std::int32_t> counts;
  std::string summary;
  SuggestedButton suggested = SuggestedButton::Next;
  int summaries = 0;
  long pumps = 0;
  long stopAtPump = -1;

 private:
  ScanState& state_;
};

class ScanTest : public ::testing::Test {
 protected:
  ScanTest() : context_(registry_, files_, system_), progress_(state_) {
    ProgramFolders& f = context_.folders;
    f.windows = "C:\\Windows\\";
    f.system = "C:\\Windows\\system32\\";
    f.programFiles = "C:\\PROGRAM FILES\\";
    f.commonFiles = "C:\\PROGRAM FILES\\COMMON FILES\\";
    f.userProfile = "C:\\USERS\\ANN\\";
  }

  // A string value (REG_SZ unless told), creating the key.
  void Str(RegRoot root, const std::string& key, const std::string& name, const std::string& text,
           std::uint32_t type = regtype::Sz) {
    ASSERT_TRUE(context_.registry.WriteRegValue(root, key, name, MakeRegString(text, type)));
  }
  void Dword(RegRoot root, const std::string& key, const std::string& name, std::uint32_t n) {
    ASSERT_TRUE(context_.registry.WriteRegValue(root, key, name, MakeRegDword(n)));
  }
  void Key(RegRoot root, const std::string& key) {
    ASSERT_TRUE(registry_.Create(root, NormaliseKeyPath(key)) != nullptr);
  }
  // Refuses full access; an HKCR key is protected where it lives (machine side).
  void Protect(RegRoot root, const std::string& key) {
    std::string path(NormaliseKeyPath(key));
    if (root == HKCR) {
      root = HKLM;
      path = "SOFTWARE\\Classes\\" + path;
    }
    ASSERT_TRUE(registry_.SetWriteProtected(root, path, true));
  }
  void File(const std::string& path) { files_.AddFile(path, "x"); }

  // One check run on its own, as inside a scan.
  ScanEngine& Engine() {
    state_.ScanningFlag = true;
    if (!engine_) engine_ = std::make_unique<ScanEngine>(context_, state_, progress_);
    return *engine_;
  }
  const std::vector<RegistryProblem>& Problems(int category) const {
    return state_.Problems[category - 1];
  }
  std::vector<std::string> Lines(int category) const {
    std::vector<std::string> lines;
    for (const RegistryProblem& p : Problems(category)) lines.push_back(p.line);
    return lines;
  }

  MemoryRegistry registry_;
  MemoryFileSystem files_;
  MemorySystem system_;
  AppContext context_;
  ScanState state_;
  RecordingProgress progress_;
  std::unique_ptr<ScanEngine> engine_;
};

}  // namespace korvane::test
