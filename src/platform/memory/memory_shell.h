// A shell that records what it was asked to open or show as help, with shortcut targets and
// version strings a test sets.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace korvane {

class MemoryShell final : public Shell {
 public:
  bool Open(std::string_view target) override {
    opened.emplace_back(target);
    return !refuse;
  }
  bool OpenHelp(std::string_view file, std::string_view topic) override {
    help.push_back(std::string(file) + "::/" + std::string(topic));
    return !refuse;
  }
  bool ShortcutTarget(std::string_view path, std::string& target) override {
    auto it = shortcuts.find(Upper(path));
    if (it == shortcuts.end()) return false;
    target = it->second;
    return true;
  }
  std::map<std::string, std::string> VersionStrings(std::string_view path) override {
    auto it = versions.find(Upper(path));
    return it == versions.end() ? std::map<std::string, std::string>{} : it->second;
  }

  std::string VerifiedSigner(std::string_view path) override {
    auto it = signers.find(Upper(path));
    return it == signers.end() ? std::string() : it->second;
  }

  std::vector<std::string> opened;
  // Help shown, as "file::/topic".
  std::vector<std::string> help;
  bool refuse = false;
  // By upper-case path: the shortcut files that load, and their targets.
  std::map<std::string, std::string> shortcuts;
  // By upper-case path: version strings of a file.
  std::map<std::string, std::map<std::string, std::string>> versions;
  // By upper-case path: the verified signer of a file.
  std::map<std::string, std::string> signers;

  static std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
};

}  // namespace korvane
