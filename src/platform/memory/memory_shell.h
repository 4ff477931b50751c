// A shell that records what it was asked to open.
#pragma once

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
  std::vector<std::string> opened;
  bool refuse = false;
};

}  // namespace korvane
