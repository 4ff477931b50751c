#include "startup/update_run.h"

#include <algorithm>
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

// The local size a directory search finds for the path, 0 when nothing.
std::uint64_t LocalSize(FileSystem& files, const std::string& path) {
  FindEntry entry;
  return files.FindFirst(path, entry) ? entry.size : 0;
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

  // Every failure, out of memory included, ends in one of the endings.
  UpdateReport Go() {
    try {
      return Steps();
    } catch (...) {
      try {
        Discard(temp_);
        busy_ = false;
        return End(UpdateEnding::Impossible, Text("Message1", "Update impossible !"));
      } catch (...) {
        busy_ = false;
        report_.ending = UpdateEnding::Impossible;
        return std::move(report_);
      }
    }
  }

 private:
  UpdateReport Steps();
  std::string Text(std::string_view key, std::string_view english) const {
    return ReadText(context_, "Update", key, english);
  }
  void FTPWork(std::int64_t work);
  void ClearUpdateFolder();
  // Disconnects, closes the window and writes "Update"; the message when given.
  UpdateReport End(UpdateEnding ending, std::string_view message);
  // Why the list or its signature could not be had: Stop, the connection, or
  // the server's answer.
  UpdateReport EndForLost(UpdateEnding otherwise, std::string_view message);
  // Fetches a small file whole into memory; false unless it is exactly `size` bytes.
  bool FetchSmall(std::string_view name, std::int64_t size, std::string& bytes);
  void Skip(const std::string& line, std::string reason) {
    report_.skipped.push_back({line, std::move(reason)});
  }
  void Fetch(const std::string& line, const UpdateEntry& entry);
  void Discard(const std::string& path) {
    if (!path.empty() && context_.files.FileExists(path)) context_.files.RemoveFile(path);
  }

  AppContext& context_;
  UpdateSink& sink_;
  bool& busy_;
  FtpClient client_;
  std::int64_t expectedSize_ = -1;
  bool incomplete_ = false;
  bool cleared_ = false;   // the Update folder was emptied
  bool listKept_ = false;  // the verified list lies in it
  std::string temp_;       // the file a transfer is streaming into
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
  cleared_ = true;
}

UpdateReport Run::End(UpdateEnding ending, std::string_view message) {
  client_.Disconnect();
  if (sink_.WindowVisible()) sink_.CloseWindow();
  context_.updateWorkList.clear();
  // Once the Update folder is emptied nothing waits in it unless this run put
  // the verified list there.
  if (cleared_)
    context_.registry.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, setting::kUpdate, listKept_);
  report_.ending = ending;
  if (!message.empty()) sink_.Inform(message);
  return std::move(report_);
}

UpdateReport Run::EndForLost(UpdateEnding otherwise, std::string_view message) {
  if (client_.Stopped()) return End(UpdateEnding::Stopped, {});
  if (!client_.Connected()) return End(UpdateEnding::Impossible, Text("Message1", "Update impossible !"));
  return End(otherwise, message);
}

bool Run::FetchSmall(std::string_view name, std::int64_t size, std::string& bytes) {
  bytes.clear();
  const FtpClient::Transfer got = client_.Get(
      name,
      [&bytes](std::string_view chunk) {
        bytes.append(chunk);
        return true;
      },
      size);
  return got == FtpClient::Transfer::Done && static_cast<std::int64_t>(bytes.size()) == size;
}

UpdateReport Run::Steps() {
  if (busy_) return report_;
  const UpdateServer server = UpdateServerFrom(context_.registry);
  client_.SetHost(server.host, server.port);
  client_.SetLogin(std::string(kUpdateUser), "");
  sink_.SetStatus(Text("Please wait", "Please wait") + "...");
  sink_.ShowWindow();

  const std::string impossible = Text("Message1", "Update impossible !");
  const std::string completed = Text("Message2", "Update completed!");
  const std::string refused =
      Text("Unsigned", "The update list is not signed by its maker: nothing was fetched.");
  const std::string& folder = context_.folders.update;
  // Without its own folder the Update folder stands for the Program folder,
  // which must never be emptied.
  const bool folderUsable = !folder.empty() && !EqualsNoCase(folder, context_.folders.program);
  if (!folderUsable) return End(UpdateEnding::Impossible, impossible);
  const bool connected = client_.Connect();
  // Stopped while connecting: whatever became of the attempt, nothing more to say.
  if (!sink_.WindowVisible()) return End(UpdateEnding::Stopped, {});
  if (!connected) return End(UpdateEnding::Impossible, impossible);

  // Only a server that says it has no such file has no list; silence, a lost
  // connection or any other answer is no answer at all.
  const std::int64_t listSize = client_.Size(kUpdateList);
  if (listSize == FtpClient::kNoSuchFile) {
    ClearUpdateFolder();
    return End(UpdateEnding::NoList, completed);
  }
  if (listSize < 0) return EndForLost(UpdateEnding::Impossible, impossible);
  if (listSize > kMaxUpdateListBytes) return End(UpdateEnding::ListUnreadable, impossible);

  // The list and its signature are small: both are had and checked before
  // anything in the Update folder changes.
  std::string list, signature;
  if (!FetchSmall(kUpdateList, listSize, list)) return EndForLost(UpdateEnding::ListUnreadable, impossible);
  const std::int64_t signatureSize = client_.Size(kUpdateSignature);
  if (signatureSize == FtpClient::kNoAnswer) return EndForLost(UpdateEnding::Unsigned, refused);
  if (signatureSize < 0 || signatureSize > kMaxUpdateSignatureBytes)
    return End(UpdateEnding::Unsigned, refused);
  if (!FetchSmall(kUpdateSignature, signatureSize, signature))
    return EndForLost(UpdateEnding::Unsigned, refused);
  if (!UpdateListSigned(context_.system, list, signature)) return End(UpdateEnding::Unsigned, refused);

  context_.updateWorkList = SplitUpdateLines(DecodeTextFile(list, context_.system));
  ClearUpdateFolder();
  if (context_.updateWorkList.empty()) return End(UpdateEnding::EmptyList, completed);
  // The start-up checks the list again before it puts anything in place.
  if (!context_.files.WriteAtomic(folder + std::string(kUpdateList), list) ||
      !context_.files.WriteAtomic(folder + std::string(kUpdateSignature), signature)) {
    Discard(folder + std::string(kUpdateList));
    return End(UpdateEnding::Impossible, impossible);
  }
  listKept_ = true;

  busy_ = true;
  std::vector<std::string> seen;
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
    // The start-up goes by the first line of a name, and so does the run.
    if (std::any_of(seen.begin(), seen.end(),
                    [&](const std::string& name) { return EqualsNoCase(name, entry.name); })) {
      Skip(line, "duplicate");
      continue;
    }
    seen.push_back(entry.name);
    const UpdateKind kind = UpdateKindOf(entry.name);
    const std::string localFolder = kind == UpdateKind::Data      ? context_.folders.base
                                    : kind == UpdateKind::Library ? WithBackslash(context_.folders.program)
                                                                  : std::string();
    if (!localFolder.empty() &&
        LocalSize(context_.files, localFolder + entry.name) == static_cast<std::uint64_t>(entry.size)) {
      Skip(line, "up-to-date");
      continue;
    }
    expectedSize_ = client_.Connected() ? client_.Size(entry.name) : FtpClient::kNoAnswer;
    if (expectedSize_ == FtpClient::kNoSuchFile) {
      Skip(line, "absent");
      continue;
    }
    if (expectedSize_ < 0) {
      Skip(line, client_.Stopped() ? "stopped" : client_.Connected() ? "no-size" : "disconnected");
      if (!client_.Stopped()) incomplete_ = true;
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
  busy_ = false;
  return End(incomplete_ ? UpdateEnding::Incomplete : UpdateEnding::Completed,
             incomplete_ ? Text("Message3", "Update incomplete: some files could not be fetched.")
                         : completed);
}

void Run::Fetch(const std::string& line, const UpdateEntry& entry) {
  const std::string path = context_.folders.update + entry.name;
  // The transfer streams into a file of its own, which takes the name only
  // when it is whole and the listed file.
  temp_ = path + ".part";
  std::unique_ptr<FileWriter> writer = context_.files.CreateFileWriter(temp_);
  std::string reason;
  if (!writer) {
    reason = "not-written";
  } else {
    Sha256 hash;
    std::int64_t received = 0;
    bool writeFailed = false;
    const FtpClient::Transfer got = client_.Get(
        entry.name,
        [&](std::string_view chunk) {
          hash.Update(chunk);
          received += static_cast<std::int64_t>(chunk.size());
          writeFailed = !writer->Write(chunk);
          return !writeFailed;
        },
        entry.size);
    const bool finished = writer->Finish();
    writer.reset();
    if (got == FtpClient::Transfer::Aborted) {
      reason = "stopped";
    } else if (got == FtpClient::Transfer::TooLong) {
      reason = "size-mismatch";
    } else if (got != FtpClient::Transfer::Done) {
      reason = writeFailed ? "not-written" : client_.Connected() ? "transfer-failed" : "disconnected";
    } else if (received != entry.size) {
      reason = "size-mismatch";
    } else if (hash.FinishHex() != entry.sha256) {
      reason = "digest-mismatch";
    } else if (!finished || !context_.files.MoveReplace(temp_, path)) {
      reason = "not-written";
    }
  }
  Discard(temp_);
  temp_.clear();
  if (reason.empty()) {
    report_.fetched.push_back(entry.name);
    return;
  }
  if (reason != "stopped") incomplete_ = true;
  Skip(line, std::move(reason));
}

}  // namespace

UpdateServer UpdateServerFrom(RegistryAccess& registry) {
  UpdateServer server{std::string(kUpdateHost), kUpdatePort};
  const std::string value = std::string(TrimWhitespace(
      registry.ReadRegStringAsStored(RegRoot::CurrentUser, kSettingsKey, setting::kUpdateHost)));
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

std::string_view UpdateEndingName(UpdateEnding ending) {
  switch (ending) {
    case UpdateEnding::Busy: return "busy";
    case UpdateEnding::Impossible: return "impossible";
    case UpdateEnding::Stopped: return "stopped";
    case UpdateEnding::NoList: return "no-list";
    case UpdateEnding::EmptyList: return "empty-list";
    case UpdateEnding::ListUnreadable: return "list-unreadable";
    case UpdateEnding::Unsigned: return "unsigned";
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
