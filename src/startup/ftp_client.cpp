#include "startup/ftp_client.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

// The user-interface thread waits in slices this long, pumping between them.
constexpr int kPumpSliceMs = 100;
constexpr int kConnectStepMs = 125;
// QUIT is a courtesy: its answer is not worth a long wait.
constexpr int kQuitReplyMs = 2000;

bool ThreeDigits(std::string_view line) {
  return line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3,
                                         [](char c) { return c >= '0' && c <= '9'; });
}

int Millis(Clock::duration d) {
  return static_cast<int>(std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
}

}  // namespace

bool FtpReplyParser::TakeLine(std::string& line) {
  const std::size_t end = buffer_.find('\n');
  if (end == std::string::npos) return false;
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

bool FtpClient::Command(std::string_view line) {
  if (!control_) return false;
  std::string bytes(line);
  bytes += "\r\n";
  if (control_->Send(bytes, replyTimeoutMs)) return true;
  Drop();
  return false;
}

bool FtpClient::ReadReply(FtpReply& reply, int timeoutMs, bool pumping) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (control_) {
    if (parser_.Next(reply)) return true;
    if (parser_.Bad()) break;
    const int left = Millis(deadline - Clock::now());
    if (left <= 0) break;
    std::string bytes;
    // In slices, so a pump runs or a cancelled connect ends between them.
    const NetResult got = control_->Receive(bytes, std::min(left, kPumpSliceMs));
    if (got == NetResult::Ok) {
      parser_.Feed(bytes);
    } else if (got != NetResult::TimedOut || (!pumping && cancelled_)) {
      break;
    } else if (pumping && pump_) {
      pump_();
    }
  }
  // A peer that said nothing in time, hung up or spoke garbage is not one to
  // send more commands to.
  Drop();
  return false;
}

bool FtpClient::ConnectAndLogin(Clock::time_point deadline) {
  const auto left = [&] { return std::min(replyTimeoutMs, Millis(deadline - Clock::now())); };
  control_ = network_.Connect(host_, port_, Millis(deadline - Clock::now()));
  if (!control_ || cancelled_) return false;
  FtpReply reply;
  // 120: the server will be ready soon; the greeting proper follows.
  do {
    if (!ReadReply(reply, left(), false)) return false;
  } while (reply.code == 120 && !cancelled_);
  if (reply.code != 220 || cancelled_) return false;
  if (!Command("USER " + user_) || !ReadReply(reply, left(), false)) return false;
  if (reply.code == 331) {
    if (!Command("PASS " + password_) || !ReadReply(reply, left(), false)) return false;
  }
  if ((reply.code != 230 && reply.code != 202) || cancelled_) return false;
  // Binary from the start: some servers refuse SIZE in ASCII mode.
  if (!Command("TYPE I") || !ReadReply(reply, left(), false)) return false;
  return reply.code == 200 && !cancelled_;
}

bool FtpClient::Connect() {
  Drop();
  cancelled_ = false;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false, ok = false;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(connectLimitMs);
  std::thread worker([&] {
    const bool result = ConnectAndLogin(deadline);
    std::lock_guard lock(mutex);
    ok = result;
    done = true;
    finished.notify_one();
  });
  std::unique_lock lock(mutex);
  while (!done && Clock::now() < deadline) {
    finished.wait_for(lock, std::chrono::milliseconds(kConnectStepMs), [&] { return done; });
    lock.unlock();
    if (pump_) pump_();
    const bool stop = giveUp && giveUp();
    lock.lock();
    if (stop) break;
  }
  // The worker's waits end by the same deadline or at the next slice once
  // cancelled, so this join is short (a connect still in progress excepted).
  cancelled_ = true;
  lock.unlock();
  worker.join();
  if (!ok) Drop();
  return ok;
}

std::int64_t FtpClient::Size(std::string_view name) {
  FtpReply reply;
  if (!Command("SIZE " + std::string(name)) || !ReadReply(reply, replyTimeoutMs, true)) return -1;
  if (reply.code != 213) return -1;
  std::int64_t size = -1;
  const std::string_view text = reply.text;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (error != std::errc() || size < 0) return -1;
  (void)end;
  return size;
}

FtpClient::Transfer FtpClient::Get(std::string_view name, std::string& data, std::int64_t limit) {
  data.clear();
  abortRequested_ = false;
  if (!control_) return Transfer::Failed;
  // Active mode: the listener must stand before the server is told where it is.
  std::unique_ptr<Listener> listener = network_.Listen(*control_);
  if (!listener) return Transfer::Failed;
  std::string port = "PORT " + listener->Address() + "," + std::to_string(listener->Port() >> 8) +
                     "," + std::to_string(listener->Port() & 0xFF);
  std::replace(port.begin(), port.end(), '.', ',');
  FtpReply reply;
  if (!Command(port) || !ReadReply(reply, replyTimeoutMs, true) || reply.code != 200)
    return Transfer::Failed;
  if (!Command("RETR " + std::string(name)) || !ReadReply(reply, replyTimeoutMs, true) ||
      (reply.code != 125 && reply.code != 150))
    return Transfer::Failed;

  std::unique_ptr<Connection> channel;
  for (int waited = 0; !channel && waited < replyTimeoutMs; waited += kPumpSliceMs) {
    const NetResult got = listener->Accept(channel, kPumpSliceMs);
    if (got == NetResult::Failed) break;
    if (got == NetResult::TimedOut && pump_) pump_();
  }
  listener.reset();

  bool complete = false, tooLong = false;
  int silentMs = 0;
  while (channel && !abortRequested_) {
    const NetResult got = channel->Receive(data, kPumpSliceMs);
    if (got == NetResult::Closed) {
      complete = true;
      break;
    }
    if (got == NetResult::Failed) break;
    if (got == NetResult::TimedOut) {
      silentMs += kPumpSliceMs;
      if (silentMs >= replyTimeoutMs) break;
    } else {
      silentMs = 0;
      if (static_cast<std::int64_t>(data.size()) > limit) {
        tooLong = true;
        break;
      }
      if (onWork) onWork(static_cast<std::int64_t>(data.size()));
    }
    if (pump_) pump_();
  }
  if (channel) channel->Close();

  if (!complete) {
    // Stop pressed, a stalled or broken data channel, or a file longer than
    // listed: tell the server. It answers 426 for the cut transfer and then
    // 226, or 225/226 alone.
    if (Command("ABOR") && ReadReply(reply, replyTimeoutMs, true) && reply.code >= 400)
      ReadReply(reply, replyTimeoutMs, true);
    return abortRequested_ && !tooLong ? Transfer::Aborted : Transfer::Failed;
  }
  if (!ReadReply(reply, replyTimeoutMs, true) || (reply.code != 226 && reply.code != 250))
    return Transfer::Failed;
  return Transfer::Done;
}

void FtpClient::Disconnect() {
  if (!control_) return;
  FtpReply reply;
  if (Command("QUIT")) ReadReply(reply, kQuitReplyMs, true);
  Drop();
}

}  // namespace korvane
