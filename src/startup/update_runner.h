// What the startup page's Update button starts: the online update of the
// classification data, with its own progress window. The page only hands over
// its busy flag, which the run sets while it works through the update list.
#pragma once

namespace korvane {

class UpdateRunner {
 public:
  virtual ~UpdateRunner() = default;
  virtual void RunUpdate(bool& startupBusy) = 0;
};

}  // namespace korvane
