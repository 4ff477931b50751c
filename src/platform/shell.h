// Port: the shell ("open" verb on files, folders, mail and web links).
#pragma once

#include <string_view>

namespace korvane {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens the target with its associated program in a normal window; false
  // when the shell refused (callers do not report it).
  virtual bool Open(std::string_view target) = 0;
};

}  // namespace korvane
