// The whole program over the real adapters, given its System adapter: the
// entry point passes the platform's own, a test build one that reports less
// memory.
#pragma once

namespace korvane {

class System;

// Refuses a second start, builds the windows and runs the message loop until
// the welcome page closes; the process's exit code.
int RunKorvane(System& system);

}  // namespace korvane
