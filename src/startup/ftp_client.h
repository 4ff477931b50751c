// An FTP client after RFC 959, as much as the classification update needs:
// login, binary type, SIZE, RETR in active mode, ABOR and QUIT, over the
// Network port. It runs on the user-interface thread and keeps the window
// system's messages flowing through `pump` while it waits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/network.h"

namespace korvane {

struct FtpReply {
  int code = 0;
  std::string text;  // every line of the reply, joined by "\n"
};

// Cuts the control connection's bytes into replies: "213 text" alone, or
// "213-first line" up to the line that starts with the same code and a space.
class FtpReplyParser {
 public:
  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next complete reply; false when more bytes are needed or the stream is bad.
  bool Next(FtpReply& reply);
  // A reply did not start with three digits: the peer does not speak FTP.
  bool Bad() const { return bad_; }

 private:
  bool TakeLine(std::string& line);

  std::string buffer_;
  FtpReply pending_;
  bool multiLine_ = false;
  bool bad_ = false;
};

class FtpClient {
 public:
  FtpClient(Network& network, std::function<void()> pump);
  ~FtpClient();
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  void SetHost(std::string host, std::uint16_t port = 21);
  void SetLogin(std::string user, std::string password);

  // The connection with its login stands within this many milliseconds or fails.
  int connectLimitMs = 120000;
  // The longest wait for one reply or one piece of a transfer.
  int replyTimeoutMs = 30000;
  // FTPWork: bytes received so far during a Get.
  std::function<void(std::int64_t)> onWork;
  // Asked while Connect waits: true when nobody waits for the connection any
  // more (the user pressed Stop), which ends the attempt at once.
  std::function<bool()> giveUp;

  // Connects and logs in on a short-lived thread while this thread waits in
  // steps of 125 ms, pumping messages after each.
  bool Connect();
  bool Connected() const { return control_ != nullptr; }
  // The size the server reports, or -1 unless it answers 213.
  std::int64_t Size(std::string_view name);

  enum class Transfer { Done, Failed, Aborted };
  // Fetches the file into `data` (binary). A file that grows past `limit` bytes
  // is cut off and fails. `data` holds only what arrived; callers keep nothing
  // unless the result is Done.
  Transfer Get(std::string_view name, std::string& data, std::int64_t limit);
  // Called from onWork: ends the running transfer with ABOR.
  void Abort() { abortRequested_ = true; }
  // QUIT and close; nothing happens when not connected.
  void Disconnect();

 private:
  // Runs on the connecting thread.
  bool ConnectAndLogin(std::chrono::steady_clock::time_point deadline);
  bool Command(std::string_view line);
  // Waits for the next reply; a silent, closed or garbled peer drops the connection.
  bool ReadReply(FtpReply& reply, int timeoutMs, bool pumping);
  void Drop();

  Network& network_;
  std::function<void()> pump_;
  std::string host_;
  std::uint16_t port_ = 21;
  std::string user_, password_;
  std::unique_ptr<Connection> control_;
  FtpReplyParser parser_;
  bool abortRequested_ = false;
  std::atomic<bool> cancelled_{false};
};

}  // namespace korvane
