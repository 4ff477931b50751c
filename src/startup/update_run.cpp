#include "startup/update_run.h"

#include <charconv>

#include "core/context.h"
#include "core/language.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/sha256.h"
#include "core/text.h"
#include "startup/ftp_client.h"

namespace korvane {
namespace {

// The list is a few lines of names and sizes; a server that sends more is not
// ours to believe.
constexpr std::int64_t kMaxListBytes = 1 << 20;

bool SafeName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

bool IsHex64(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The local size a directory search finds for the path, 0 when nothing.
std::uint64_t LocalSize(FileSystem& files, const std::string& path) {
  FindEntry entry;
  return files.FindFirst(path, entry) ? entry.size : 0;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

class Run {
 public:
  Run(AppContext& context, Network& network, UpdateSink& sink, bool& busy,
      const UpdateOptions& options)
      : context_(context), sink_(sink), busy_(busy), client_(network, [&sink] { sink.ProcessMessages(); }) {
    client_.connectLimitMs = options.connectLimitMs;
    client_.replyTimeoutMs = options.replyTimeoutMs;
    client_.onWork = [this](std::int64_t work) { FTPWork(work); };
    client_.giveUp = [&sink] { return !sink.WindowVisible(); };
  }

  UpdateReport Go();

 private:
  std::string Text(std::string_view key, std::string_view english) const {
    return ReadText(context_, "Update", key, english);
  }
  void FTPWork(std::int64_t work);
  void ClearUpdateFolder();
  // Disconnects, closes the window and writes "Update"; the message when given.
  UpdateReport End(UpdateEnding ending, std::string_view message);
  void Skip(const std::string& line, std::string reason) {
    report_.skipped.push_back({line, std::move(reason)});
  }
  void Fetch(const std::string& line, const UpdateEntry& entry);

  AppContext& context_;
  UpdateSink& sink_;
  bool& busy_;
  FtpClient client_;
  std::int64_t expectedSize_ = -1;
  bool incomplete_ = false;
  bool cleared_ = false;
  UpdateReport report_;
};

void Run::FTPWork(std::int64_t work) {
  if (expectedSize_ <= 0) return;
  if (!sink_.WindowVisible()) {  // Stop during the transfer
    client_.Abort();
    busy_ = false;
    return;
  }
  const int percent = static_cast<int>(work * 100 / expectedSize_);
  if (percent != sink_.Gauge()) sink_.SetGauge(percent);
}

void Run::ClearUpdateFolder() {
  const std::string& folder = context_.folders.update;
  std::vector<std::string> names;
  FindEntry entry;
  if (auto search = context_.files.FindFirst(folder + "*.*", entry)) {
    do {
      if ((entry.attributes & fileattr::Directory) == 0) names.push_back(entry.name);
    } while (search->Next(entry));
  }
  for (const std::string& name : names) {
    sink_.ProcessMessages();
    context_.files.RemoveFile(folder + name);
  }
}

UpdateReport Run::End(UpdateEnding ending, std::string_view message) {
  client_.Disconnect();
  if (sink_.WindowVisible()) sink_.CloseWindow();
  // Once the Update folder is emptied nothing waits in it unless this run put it there.
  if (cleared_)
    context_.registry.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, "Update",
                                   ending == UpdateEnding::Completed ||
                                       ending == UpdateEnding::Incomplete);
  report_.ending = ending;
  if (!message.empty()) sink_.Inform(message);
  return std::move(report_);
}

UpdateReport Run::Go() {
  if (busy_) return report_;
  const UpdateServer server = UpdateServerFrom(context_.registry);
  client_.SetHost(server.host, server.port);
  client_.SetLogin(std::string(kUpdateUser), "");
  sink_.SetStatus(Text("Please wait", "Please wait") + "...");
  sink_.ShowWindow();

  const std::string impossible = Text("Message1", "Update impossible !");
  const std::string completed = Text("Message2", "Update completed!");
  const std::string& folder = context_.folders.update;
  // Without its own folder the Update folder stands for the Program folder,
  // which must never be emptied.
  const bool folderUsable = !folder.empty() && !EqualsNoCase(folder, context_.folders.program);
  if (!folderUsable) return End(UpdateEnding::Impossible, impossible);
  const bool connected = client_.Connect();
  // Stopped while connecting: whatever became of the attempt, nothing more to say.
  if (!sink_.WindowVisible()) return End(UpdateEnding::Stopped, {});
  if (!connected) return End(UpdateEnding::Impossible, impossible);

  ClearUpdateFolder();
  cleared_ = true;
  expectedSize_ = client_.Connected() ? client_.Size(kUpdateList) : -1;
  if (expectedSize_ == -1) return End(UpdateEnding::NoList, completed);

  // The list is read from memory; a cut or failed transfer is never used.
  std::string bytes;
  const FtpClient::Transfer got = client_.Get(kUpdateList, bytes, kMaxListBytes);
  context_.updateWorkList.clear();
  if (got == FtpClient::Transfer::Aborted) return End(UpdateEnding::Stopped, {});
  if (got != FtpClient::Transfer::Done) return End(UpdateEnding::ListUnreadable, impossible);
  context_.updateWorkList = SplitLines(DecodeTextFile(bytes, context_.system));
  if (context_.updateWorkList.empty()) return End(UpdateEnding::EmptyList, completed);

  busy_ = true;
  for (const std::string& line : context_.updateWorkList) {
    sink_.ProcessMessages();
    if (!sink_.WindowVisible()) {
      Skip(line, "stopped");
      continue;
    }
    UpdateEntry entry;
    if (const std::string_view why = CheckUpdateLine(line, entry); !why.empty()) {
      Skip(line, std::string(why));
      continue;
    }
    const std::string extension = AsciiUpper(entry.name.substr(entry.name.rfind('.')));
    const std::string localFolder = extension == ".AVB"   ? context_.folders.base
                                    : extension == ".DLL" ? WithBackslash(context_.folders.program)
                                                          : std::string();
    if (!localFolder.empty() &&
        LocalSize(context_.files, localFolder + entry.name) == static_cast<std::uint64_t>(entry.size)) {
      Skip(line, "up-to-date");
      continue;
    }
    expectedSize_ = client_.Connected() ? client_.Size(entry.name) : -1;
    if (expectedSize_ == -1) {
      Skip(line, client_.Connected() ? "absent" : "disconnected");
      if (!client_.Connected()) incomplete_ = true;
      continue;
    }
    // The server's copy is not the listed one: fetching it would only throw it away.
    if (expectedSize_ != entry.size) {
      Skip(line, "size-mismatch");
      incomplete_ = true;
      continue;
    }
    sink_.SetStatus(Text("Update", "Update") + " " + entry.name + "...");
    sink_.SetGauge(0);
    Fetch(line, entry);
  }

  client_.Disconnect();
  if (sink_.WindowVisible()) sink_.CloseWindow();
  context_.updateWorkList.clear();
  if (context_.files.FileExists(folder + std::string(kUpdateList)))
    context_.files.RemoveFile(folder + std::string(kUpdateList));
  busy_ = false;
  return End(incomplete_ ? UpdateEnding::Incomplete : UpdateEnding::Completed,
             incomplete_ ? Text("Message3", "Update incomplete: some files could not be fetched.")
                         : completed);
}

void Run::Fetch(const std::string& line, const UpdateEntry& entry) {
  const std::string path = context_.folders.update + entry.name;
  std::string data;
  const FtpClient::Transfer got = client_.Get(entry.name, data, entry.size);
  // Nothing reaches the Update folder unless it is whole and the listed file:
  // the transfer lands in memory and is written in one piece.
  std::string reason;
  if (got == FtpClient::Transfer::Aborted) {
    reason = "stopped";
  } else if (got != FtpClient::Transfer::Done) {
    reason = static_cast<std::int64_t>(data.size()) > entry.size ? "size-mismatch" : "transfer-failed";
  } else if (static_cast<std::int64_t>(data.size()) != entry.size) {
    reason = "size-mismatch";
  } else if (!entry.sha256.empty() && Sha256Hex(data) != entry.sha256) {
    reason = "digest-mismatch";
  } else if (!context_.files.WriteAtomic(path, data)) {
    reason = "not-written";
  }
  if (reason.empty()) {
    report_.fetched.push_back(entry.name);
    return;
  }
  // A file of this name from a transfer cut short must not be applied later.
  if (context_.files.FileExists(path)) context_.files.RemoveFile(path);
  if (reason != "stopped") incomplete_ = true;
  Skip(line, std::move(reason));
}

}  // namespace

UpdateServer UpdateServerFrom(RegistryAccess& registry) {
  UpdateServer server{std::string(kUpdateHost), kUpdatePort};
  const std::string value = std::string(TrimWhitespace(
      registry.ReadRegStringAsStored(RegRoot::CurrentUser, kSettingsKey, "UpdateHost")));
  if (value.empty()) return server;
  const std::size_t colon = value.rfind(':');
  server.host = value.substr(0, colon);
  if (colon != std::string::npos) {
    unsigned port = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data() + colon + 1, end, port);
    server.port = static_cast<std::uint16_t>(port);
    // A value we cannot read must not send the program to some other server.
    if (error != std::errc() || stop != end || port == 0 || port > 65535) server.host.clear();
  }
  if (server.host.find_first_of(" \t/\\@") != std::string::npos) server.host.clear();
  return server;
}

std::string_view CheckUpdateLine(std::string_view line, UpdateEntry& entry) {
  const std::size_t first = line.find(',');
  if (first == std::string_view::npos) return "no-comma";
  const std::size_t last = line.rfind(',');
  const std::string_view name = line.substr(0, first);
  if (!SafeName(name)) return "name";
  const std::size_t dot = name.rfind('.');
  const std::string extension = dot == std::string_view::npos ? "" : AsciiUpper(name.substr(dot));
  if (extension != ".AVB" && extension != ".DLL" && extension != ".TXT") return "extension";
  const std::string_view sizeText = TrimWhitespace(line.substr(last + 1));
  std::int32_t size = 0;
  const auto [stop, error] =
      std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
  // A negative size can never match a file, so it is as useless as 0.
  if (sizeText.empty() || error != std::errc() || stop != sizeText.data() + sizeText.size() ||
      size <= 0)
    return "size";
  std::string digest;
  if (last > first) {
    std::string_view middle = line.substr(first + 1, last - first - 1);
    while (!middle.empty()) {
      const std::size_t comma = middle.find(',');
      const std::string_view field = TrimWhitespace(middle.substr(0, comma));
      if (field.size() >= 7 && EqualsNoCase(field.substr(0, 7), "sha256=")) {
        if (!IsHex64(field.substr(7))) return "digest";
        digest = Lower(field.substr(7));
      }
      if (comma == std::string_view::npos) break;
      middle.remove_prefix(comma + 1);
    }
  }
  entry = UpdateEntry{std::string(name), size, std::move(digest)};
  return {};
}

std::string_view UpdateEndingName(UpdateEnding ending) {
  switch (ending) {
    case UpdateEnding::Busy: return "busy";
    case UpdateEnding::Impossible: return "impossible";
    case UpdateEnding::Stopped: return "stopped";
    case UpdateEnding::NoList: return "no-list";
    case UpdateEnding::EmptyList: return "empty-list";
    case UpdateEnding::ListUnreadable: return "list-unreadable";
    case UpdateEnding::Completed: return "completed";
    case UpdateEnding::Incomplete: return "incomplete";
  }
  return "";
}

UpdateReport RunUpdate(AppContext& context, Network& network, UpdateSink& sink,
                       bool& startupBusy, const UpdateOptions& options) {
  return Run(context, network, sink, startupBusy, options).Go();
}

}  // namespace korvane
