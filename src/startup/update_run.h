// The online update of the classification data: fetch the update list and its
// signature from the update server and, when the maker signed the list, every
// listed file that differs from the local copy into the Update folder, beside
// the list. The files are put in place at the next start, never here.
// The run talks to the user only through an UpdateSink (the progress window,
// or the console).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/update_list.h"
#include "platform/network.h"

namespace korvane {

struct AppContext;
class RegistryAccess;

// Our update service; "UpdateHost" in the Settings key ("host" or "host:port")
// points the program at another server.
inline constexpr std::string_view kUpdateHost = "update.korvane.example";
inline constexpr std::uint16_t kUpdatePort = 21;
inline constexpr std::string_view kUpdateUser = "anonymous@korvane.example";

struct UpdateServer {
  std::string host;  // empty: the override could not be read, so no server
  std::uint16_t port = kUpdatePort;
};
UpdateServer UpdateServerFrom(RegistryAccess& registry);

class UpdateSink {
 public:
  virtual ~UpdateSink() = default;
  virtual bool WindowVisible() = 0;
  virtual void ShowWindow() = 0;  // shows, raises and repaints
  virtual void CloseWindow() = 0;
  virtual void SetStatus(std::string_view text) = 0;
  virtual int Gauge() = 0;
  virtual void SetGauge(int percent) = 0;
  virtual void ProcessMessages() = 0;
  virtual void Inform(std::string_view text) = 0;
};

enum class UpdateEnding {
  Busy,            // the startup list was busy: nothing done
  Impossible,      // no connection, no login, or the server fell silent or away
                   // before the list was in ("Update" unchanged)
  Stopped,         // Stop before the list was in ("Update" false)
  NoList,          // the server has no update list ("Update" false)
  EmptyList,       // the list holds no lines ("Update" false)
  ListUnreadable,  // the list could not be fetched whole ("Update" unchanged)
  Unsigned,        // the list is not the maker's: nothing fetched ("Update" unchanged)
  Completed,       // "Update" true
  Incomplete,      // "Update" true, but some wanted files could not be had
};
std::string_view UpdateEndingName(UpdateEnding ending);

struct UpdateReport {
  UpdateEnding ending = UpdateEnding::Busy;
  std::vector<std::string> fetched;  // now waiting in the Update folder
  struct Skipped {
    std::string line;
    std::string reason;
  };
  std::vector<Skipped> skipped;
};

struct UpdateOptions {
  int connectLimitMs = 120000;
  int replyTimeoutMs = 30000;
};

UpdateReport RunUpdate(AppContext& context, Network& network, UpdateSink& sink,
                       bool& startupBusy, const UpdateOptions& options = {});

}  // namespace korvane
