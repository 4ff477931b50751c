// An FTP client after RFC 959, as much as the classification update needs:
// login, binary type, SIZE, RETR in active mode, ABOR and QUIT, over the
// Network port. It runs on the user-interface thread: every wait is cut into
// short slices with `pump` between them, so the window stays alive and Stop
// (`giveUp`) ends any wait at once. No server can make it hold more than a
// reply's worth of bytes or wait past its time-outs.
#pragma once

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
  // No sane reply line or reply comes near these.
  static constexpr std::size_t kMaxLine = 8 * 1024;
  static constexpr std::size_t kMaxReply = 64 * 1024;

  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next complete reply; false when more bytes are needed or the stream is bad.
  bool Next(FtpReply& reply);
  // The peer does not speak FTP: a reply without three digits, or a line or
  // reply past its cap.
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
  // The longest wait for one reply, or for the next bytes of a transfer.
  int replyTimeoutMs = 30000;
  // FTPWork: bytes received so far during a Get.
  std::function<void(std::int64_t)> onWork;
  // Asked at every slice of every wait: true when nobody waits any more (the
  // user pressed Stop). The wait ends at once, and so does every later one.
  std::function<bool()> giveUp;

  // The connection attempt runs in the background; this thread waits for it
  // in slices, pumping, and abandons it on Stop or at the limit.
  bool Connect();
  bool Connected() const { return control_ != nullptr; }
  // Whether giveUp ended a wait.
  bool Stopped() const { return stopped_; }

  static constexpr std::int64_t kNoSuchFile = -1;  // a 55x answer: the server has no such file
  static constexpr std::int64_t kNoAnswer = -2;    // any other answer, or none
  // The size the server reports (213); a number too large to read comes back
  // as the largest there is.
  std::int64_t Size(std::string_view name);

  enum class Transfer { Done, Failed, TooLong, Aborted };
  // Fetches the file (binary) and hands its bytes to `sink` as they arrive; a
  // sink that returns false ends the transfer (Failed). A file that grows past
  // `limit` bytes is cut off (TooLong). The data connection is taken only from
  // the server's own address. Aborted: Stop, or Abort from onWork.
  Transfer Get(std::string_view name, const std::function<bool(std::string_view)>& sink,
               std::int64_t limit);
  // Called from onWork: ends the running transfer with ABOR.
  void Abort() { abortRequested_ = true; }
  // QUIT and close; nothing happens when not connected.
  void Disconnect();

 private:
  using Clock = std::chrono::steady_clock;
  bool Login(Clock::time_point deadline);
  bool Command(std::string_view line);
  // Sends without waiting: the courtesies (ABOR, QUIT) after Stop.
  void CommandNoWait(std::string_view line);
  // Waits for the next reply; a silent, closed or garbled peer drops the connection.
  bool ReadReply(FtpReply& reply, int timeoutMs);
  // Between two slices of a wait: pumps when a pump is due and asks giveUp.
  // False once the wait must end.
  bool Tick();
  void Drop();

  Network& network_;
  std::function<void()> pump_;
  std::string host_;
  std::uint16_t port_ = 21;
  std::string user_, password_;
  std::unique_ptr<Connection> control_;
  std::string serverAddress_;  // where the control connection leads
  FtpReplyParser parser_;
  Clock::time_point lastPump_{};
  bool abortRequested_ = false;
  bool stopped_ = false;
};

}  // namespace korvane
