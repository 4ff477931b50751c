#include "startup/ftp_client.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

// Every wait is cut into slices this long, and the window is pumped at least
// this often, so pumps stay well inside 50 ms of each other.
constexpr int kSliceMs = 20;
constexpr auto kPumpEvery = std::chrono::milliseconds(20);
// QUIT is a courtesy: its answer is not worth a long wait.
constexpr int kQuitReplyMs = 2000;

bool ThreeDigits(std::string_view line) {
  return line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3,
                                         [](char c) { return c >= '0' && c <= '9'; });
}

int Millis(Clock::duration d) {
  return static_cast<int>(std::clamp<long long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(d).count(), 0,
      std::numeric_limits<int>::max()));
}

}  // namespace

bool FtpReplyParser::TakeLine(std::string& line) {
  const std::size_t end = buffer_.find('\n');
  if (end == std::string::npos || end > kMaxLine) {
    // A line that outgrows its cap is never going to be a reply.
    if (std::min(end, buffer_.size()) > kMaxLine) bad_ = true;
    return false;
  }
  line.assign(buffer_, 0, end);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  buffer_.erase(0, end + 1);
  return true;
}

bool FtpReplyParser::Next(FtpReply& reply) {
  std::string line;
  while (!bad_ && TakeLine(line)) {
    if (!multiLine_) {
      if (!ThreeDigits(line) || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
        bad_ = true;
        return false;
      }
      pending_ = FtpReply{};
      std::from_chars(line.data(), line.data() + 3, pending_.code);
      pending_.text = line.size() > 4 ? line.substr(4) : std::string();
      if (line.size() > 3 && line[3] == '-') {
        multiLine_ = true;
        continue;
      }
      reply = std::move(pending_);
      return true;
    }
    // Inside a multi-line reply only "<same code> " (or the bare code) ends it;
    // other lines, even ones that start with digits, are text.
    const bool last = line.compare(0, 3, std::to_string(pending_.code)) == 0 &&
                      (line.size() == 3 || line[3] == ' ');
    pending_.text += '\n';
    pending_.text += last ? (line.size() > 4 ? line.substr(4) : std::string()) : line;
    if (pending_.text.size() > kMaxReply) {
      bad_ = true;
      return false;
    }
    if (last) {
      multiLine_ = false;
      reply = std::move(pending_);
      return true;
    }
  }
  return false;
}

FtpClient::FtpClient(Network& network, std::function<void()> pump)
    : network_(network), pump_(std::move(pump)) {}

FtpClient::~FtpClient() { Drop(); }

void FtpClient::SetHost(std::string host, std::uint16_t port) {
  host_ = std::move(host);
  port_ = port;
}

void FtpClient::SetLogin(std::string user, std::string password) {
  user_ = std::move(user);
  password_ = std::move(password);
}

void FtpClient::Drop() {
  if (control_) control_->Close();
  control_.reset();
  parser_ = FtpReplyParser{};
}

bool FtpClient::Tick() {
  if (stopped_) return false;
  const auto now = Clock::now();
  if (now - lastPump_ >= kPumpEvery) {
    lastPump_ = now;
    if (pump_) pump_();
  }
  if (giveUp && giveUp()) stopped_ = true;
  return !stopped_;
}

bool FtpClient::Command(std::string_view line) {
  if (!control_) return false;
  const std::string bytes = std::string(line) + "\r\n";
  std::string_view rest = bytes;
  const auto deadline = Clock::now() + std::chrono::milliseconds(replyTimeoutMs);
  while (control_) {
    const NetResult sent = control_->Send(rest, kSliceMs);
    if (sent == NetResult::Ok) return true;
    if (sent != NetResult::TimedOut || !Tick() || Clock::now() >= deadline) break;
  }
  Drop();
  return false;
}

void FtpClient::CommandNoWait(std::string_view line) {
  if (!control_) return;
  const std::string bytes = std::string(line) + "\r\n";
  std::string_view rest = bytes;
  control_->Send(rest, 0);
}

bool FtpClient::ReadReply(FtpReply& reply, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (control_) {
    if (parser_.Next(reply)) return true;
    if (parser_.Bad() || !Tick()) break;
    const int left = Millis(deadline - Clock::now());
    if (left <= 0) break;
    std::string bytes;
    const NetResult got = control_->Receive(bytes, std::min(left, kSliceMs));
    if (got == NetResult::Ok) {
      parser_.Feed(bytes);
    } else if (got != NetResult::TimedOut) {
      break;
    }
  }
  // A peer that said nothing in time, hung up or spoke garbage is not one to
  // send more commands to.
  Drop();
  return false;
}

bool FtpClient::Connect() {
  Drop();
  stopped_ = false;
  lastPump_ = Clock::now();
  const auto deadline = Clock::now() + std::chrono::milliseconds(connectLimitMs);
  {
    std::unique_ptr<PendingConnection> attempt = network_.StartConnect(host_, port_);
    if (!attempt) return false;
    // Leaving this block abandons an attempt still under way; nothing waits for it.
    for (;;) {
      const int left = Millis(deadline - Clock::now());
      const NetResult state = attempt->Wait(std::min(left, kSliceMs));
      if (state == NetResult::Ok) {
        control_ = attempt->Take();
        break;
      }
      if (state != NetResult::TimedOut || !Tick() || left <= 0) return false;
    }
  }
  if (!control_) return false;
  serverAddress_ = control_->PeerAddress();
  if (Login(deadline)) return true;
  Drop();
  return false;
}

bool FtpClient::Login(Clock::time_point deadline) {
  const auto left = [&] { return std::min(replyTimeoutMs, Millis(deadline - Clock::now())); };
  FtpReply reply;
  // 120: the server will be ready soon; the greeting proper follows.
  do {
    if (!ReadReply(reply, left())) return false;
  } while (reply.code == 120);
  if (reply.code != 220) return false;
  if (!Command("USER " + user_) || !ReadReply(reply, left())) return false;
  if (reply.code == 331) {
    if (!Command("PASS " + password_) || !ReadReply(reply, left())) return false;
  }
  if (reply.code != 230 && reply.code != 202) return false;
  // Binary from the start: some servers refuse SIZE in ASCII mode.
  if (!Command("TYPE I") || !ReadReply(reply, left())) return false;
  return reply.code == 200;
}

std::int64_t FtpClient::Size(std::string_view name) {
  FtpReply reply;
  if (!Command("SIZE " + std::string(name)) || !ReadReply(reply, replyTimeoutMs)) return kNoAnswer;
  if (reply.code >= 550 && reply.code <= 559) return kNoSuchFile;
  if (reply.code != 213) return kNoAnswer;
  const std::string_view text = reply.text;
  std::int64_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (error == std::errc::result_out_of_range) return std::numeric_limits<std::int64_t>::max();
  if (error != std::errc() || size < 0) return kNoAnswer;
  (void)end;
  return size;
}

FtpClient::Transfer FtpClient::Get(std::string_view name,
                                   const std::function<bool(std::string_view)>& sink,
                                   std::int64_t limit) {
  abortRequested_ = false;
  if (!control_) return Transfer::Failed;
  // Active mode: the listener must stand before the server is told where it is.
  std::unique_ptr<Listener> listener = network_.Listen(*control_);
  if (!listener) return Transfer::Failed;
  std::string port = "PORT " + listener->Address() + "," + std::to_string(listener->Port() >> 8) +
                     "," + std::to_string(listener->Port() & 0xFF);
  std::replace(port.begin(), port.end(), '.', ',');
  FtpReply reply;
  if (!Command(port) || !ReadReply(reply, replyTimeoutMs) || reply.code != 200)
    return stopped_ ? Transfer::Aborted : Transfer::Failed;
  if (!Command("RETR " + std::string(name)) || !ReadReply(reply, replyTimeoutMs) ||
      (reply.code != 125 && reply.code != 150))
    return stopped_ ? Transfer::Aborted : Transfer::Failed;

  // Only the server may send the file: anyone else who finds the port is turned away.
  std::unique_ptr<Connection> channel;
  const auto acceptBy = Clock::now() + std::chrono::milliseconds(replyTimeoutMs);
  while (!channel && Tick() && Clock::now() < acceptBy) {
    std::unique_ptr<Connection> peer;
    const NetResult got = listener->Accept(peer, kSliceMs);
    if (got == NetResult::Failed) break;
    if (got != NetResult::Ok) continue;
    if (!serverAddress_.empty() && peer->PeerAddress() == serverAddress_)
      channel = std::move(peer);
    else
      peer->Close();
  }
  listener.reset();

  bool complete = false, failed = false, tooLong = false;
  std::int64_t received = 0;
  auto lastBytes = Clock::now();
  std::string chunk;
  while (channel && !abortRequested_ && Tick()) {
    chunk.clear();
    const NetResult got = channel->Receive(chunk, kSliceMs);
    if (got == NetResult::Closed) {
      complete = true;
      break;
    }
    if (got == NetResult::Failed) break;
    if (got == NetResult::TimedOut) {
      if (Clock::now() - lastBytes >= std::chrono::milliseconds(replyTimeoutMs)) break;
      continue;
    }
    lastBytes = Clock::now();
    received += static_cast<std::int64_t>(chunk.size());
    if (received > limit) {
      tooLong = true;
      break;
    }
    if (!sink(chunk)) {
      failed = true;
      break;
    }
    if (onWork) onWork(received);
  }
  if (channel) channel->Close();

  if (complete) {
    if (!ReadReply(reply, replyTimeoutMs) || (reply.code != 226 && reply.code != 250))
      return stopped_ ? Transfer::Aborted : Transfer::Failed;
    return Transfer::Done;
  }
  if (stopped_) {
    // Stop: say so to the server, but wait for nothing.
    CommandNoWait("ABOR");
    return Transfer::Aborted;
  }
  // A cut, stalled or broken data channel, or a file longer than listed: tell
  // the server. It answers 426 for the cut transfer and then 226, or 225/226 alone.
  if (Command("ABOR") && ReadReply(reply, replyTimeoutMs) && reply.code >= 400)
    ReadReply(reply, replyTimeoutMs);
  if (tooLong) return Transfer::TooLong;
  return abortRequested_ && !failed ? Transfer::Aborted : Transfer::Failed;
}

void FtpClient::Disconnect() {
  if (!control_) return;
  FtpReply reply;
  if (stopped_)
    CommandNoWait("QUIT");
  else if (Command("QUIT"))
    ReadReply(reply, kQuitReplyMs);
  Drop();
}

}  // namespace korvane
