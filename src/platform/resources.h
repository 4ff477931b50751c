// Port: the program's embedded resources (skin bitmaps, icons) by name.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

class Resources {
 public:
  virtual ~Resources() = default;
  // The raw bytes of the named resource; false when there is none.
  virtual bool Load(std::string_view name, std::string& bytes) = 0;
};

}  // namespace korvane
