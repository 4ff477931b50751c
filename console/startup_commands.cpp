// korvanec list-startup, delete-startup and update-startup-data.
#include "korvanec_commands.h"

#include <ostream>
#include <vector>

#include "core/context.h"
#include "core/text.h"
#include "platform/shell.h"
#include "startup/startup_engine.h"
#include "startup/update_run.h"

namespace korvane {

namespace {

// The update's progress without a window: the "window" is open from the start
// of the run to its end, and the final message is kept for the JSON.
class ConsoleUpdateSink final : public UpdateSink {
 public:
  ConsoleUpdateSink(std::ostream& err, bool verbose) : err_(err), verbose_(verbose) {}
  bool WindowVisible() override { return visible_; }
  void ShowWindow() override { visible_ = true; }
  void CloseWindow() override { visible_ = false; }
  void SetStatus(std::string_view text) override {
    if (verbose_) err_ << text << '\n';
  }
  int Gauge() override { return gauge_; }
  void SetGauge(int percent) override { gauge_ = percent; }
  void ProcessMessages() override {}
  void Inform(std::string_view text) override { message = std::string(text); }

  std::string message;

 private:
  std::ostream& err_;
  bool verbose_;
  bool visible_ = false;
  int gauge_ = 0;
};

const char* ClassName(const std::optional<ItemClass>& c) {
  if (!c) return "User choice";
  switch (*c) {
    case ItemClass::System:
      return "System";
    case ItemClass::Virus:
      return "Virus";
    case ItemClass::UserChoice:
      break;
  }
  return "User choice";
}

nlohmann::json StartupJson(StartupEngine& engine, int row) {
  const StartupItem& item = engine.Items[row];
  return {{"user", item.User},
          {"name", item.Name},
          {"command", item.Command ? nlohmann::json(*item.Command) : nlohmann::json(nullptr)},
          {"location", item.LocationTag},
          {"class", ClassName(item.Class)},
          {"file", TextOrNull(engine.LocateItemFile(row, LocateVariant::A))},
          {"signer", TextOrNull(engine.VerifiedSigner(row))},
          {"removable", engine.MayRemove(row)}};
}

int ListStartup(StartupEngine& engine, std::ostream& out) {
  engine.RefreshStartUpList();
  for (int row = 0; row < static_cast<int>(engine.Items.size()); ++row)
    PrintLine(out, StartupJson(engine, row));
  return kExitOk;
}

int DeleteStartup(StartupEngine& engine, const KorvanecCommand& command, std::ostream& out,
                  std::ostream& err) {
  engine.RefreshStartUpList();
  std::vector<int> rows;
  for (int row = 0; row < static_cast<int>(engine.Items.size()); ++row)
    if (EqualsNoCase(engine.Items[row].LocationTag, command.location) &&
        engine.Items[row].Name == command.name)
      rows.push_back(row);
  if (rows.size() != 1) {
    err << "korvanec: " << (rows.empty() ? "no startup entry" : "more than one startup entry")
        << " named '" << command.name << "' at " << command.location
        << "; nothing was changed\n";
    return kExitFailed;
  }
  const StartupItem item = engine.Items[rows[0]];
  const nlohmann::json entry = StartupJson(engine, rows[0]);
  const RemovalResult result = engine.RemoveItem(item);
  switch (result.status) {
    case RemovalStatus::Removed:
      PrintLine(out, {{"removed", entry}, {"undo", result.undoPath}});
      return kExitOk;
    case RemovalStatus::NotFound:
      err << "korvanec: the entry changed while it was being removed; nothing was changed\n";
      break;
    case RemovalStatus::NotSaved:
      err << "korvanec: the entry could not be saved into the Undo folder; nothing was changed\n";
      break;
    case RemovalStatus::Refused:
      err << "korvanec: the entry could not be removed (access denied); run from an elevated "
             "prompt\n";
      break;
  }
  return kExitFailed;
}

// Lists nothing on stderr: the console has no window to keep alive.
class QuietStartupProgress final : public StartupProgress {};

}  // namespace

int StartupCommand(AppContext& context, Shell& shell, const KorvanecCommand& command,
                   std::ostream& out, std::ostream& err) {
  QuietStartupProgress progress;
  StartupEngine engine(context, shell, progress);
  engine.SetUp(context.folders.program);  // the library beside the program, by its full path
  return command.action == KorvanecAction::ListStartup ? ListStartup(engine, out)
                                                       : DeleteStartup(engine, command, out, err);
}

int UpdateStartupData(AppContext& context, const KorvanecCommand& command, Network* network,
                      std::ostream& out, std::ostream& err) {
  if (!network) {
    err << "korvanec: no network here\n";
    return kExitFailed;
  }
  // The Update and Base folders are the program's, beside korvanec.exe; only
  // the Update folder is made.
  context.folders.update = WithBackslash(context.folders.program) + "Update\\";
  context.folders.base = WithBackslash(context.folders.program) + "Base\\";
  if (!context.files.CreateDirectories(context.folders.update)) context.folders.update.clear();
  UpdateOptions options;
  if (command.timeoutSeconds > 0) {
    options.connectLimitMs = command.timeoutSeconds * 1000;
    options.replyTimeoutMs = command.timeoutSeconds * 1000;
  }
  ConsoleUpdateSink sink(err, command.verbose);
  bool busy = false;
  const UpdateReport report = RunUpdate(context, *network, sink, busy, options);
  nlohmann::json skipped = nlohmann::json::array();
  for (const auto& s : report.skipped) skipped.push_back({{"line", s.line}, {"reason", s.reason}});
  PrintLine(out, {{"ending", std::string(UpdateEndingName(report.ending))},
                  {"message", sink.message},
                  {"fetched", report.fetched},
                  {"skipped", skipped}});
  switch (report.ending) {
    case UpdateEnding::Impossible:
    case UpdateEnding::ListUnreadable:
    case UpdateEnding::Unsigned:
    case UpdateEnding::Incomplete:
      err << "korvanec: " << sink.message << '\n';
      return kExitFailed;
    default:
      return kExitOk;
  }
}

}  // namespace korvane
