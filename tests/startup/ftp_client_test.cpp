// The FTP client against servers that misbehave on purpose: no reply may grow
// past its cap, a trickling server never starves the window, and Stop ends
// every wait, the connection attempt included.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "startup/ftp_client.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

// A server whose control connection says what `speak` makes it say.
class ScriptedNetwork final : public Network {
 public:
  std::function<NetResult(std::string&)> speak;
  bool neverConnects = false;
  bool abandoned = false;
  std::size_t bytesSent = 0;

  std::unique_ptr<PendingConnection> StartConnect(std::string_view, std::uint16_t) override {
    return std::make_unique<Pending>(*this);
  }
  std::unique_ptr<Listener> Listen(Connection&) override { return nullptr; }

 private:
  class Control final : public Connection {
   public:
    explicit Control(ScriptedNetwork& net) : net_(net) {}
    NetResult Send(std::string_view& bytes, int) override {
      bytes = {};
      return NetResult::Ok;
    }
    NetResult Receive(std::string& bytes, int timeoutMs) override {
      const std::size_t before = bytes.size();
      const NetResult got = net_.speak ? net_.speak(bytes) : NetResult::TimedOut;
      if (got == NetResult::TimedOut) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      net_.bytesSent += bytes.size() - before;
      return got;
    }
    std::string LocalAddress() override { return "127.0.0.1"; }
    std::string PeerAddress() override { return "127.0.0.1"; }
    void Close() override {}

   private:
    ScriptedNetwork& net_;
  };
  class Pending final : public PendingConnection {
   public:
    explicit Pending(ScriptedNetwork& net) : net_(net) {}
    ~Pending() override { net_.abandoned = net_.neverConnects; }
    NetResult Wait(int timeoutMs) override {
      if (!net_.neverConnects) return NetResult::Ok;
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return NetResult::TimedOut;
    }
    std::unique_ptr<Connection> Take() override { return std::make_unique<Control>(net_); }

   private:
    ScriptedNetwork& net_;
  };
};

class FtpClientTest : public ::testing::Test {
 protected:
  FtpClientTest() {
    client.connectLimitMs = 20000;
    client.replyTimeoutMs = 10000;
    client.giveUp = [this] { return stopAt != Clock::time_point{} && Clock::now() >= stopAt; };
  }
  // Connects and says how long it took.
  Clock::duration TimedConnect(bool& connected) {
    const auto start = Clock::now();
    lastPump = start;
    connected = client.Connect();
    return Clock::now() - start;
  }

  ScriptedNetwork net;
  Clock::duration longestGap{};
  Clock::time_point lastPump = Clock::now();
  Clock::time_point stopAt{};
  FtpClient client{net, [this] {
    const auto now = Clock::now();
    longestGap = std::max(longestGap, now - lastPump);
    lastPump = now;
  }};
};

TEST_F(FtpClientTest, AnEndlessLineOrReplyIsCutAtItsCapNotAtTheTimeOut) {
  // One line that never ends, as fast as the connection goes.
  net.speak = [](std::string& bytes) {
    bytes.append(Connection::kMaxReceiveBytes, 'x');
    return NetResult::Ok;
  };
  bool connected = true;
  EXPECT_LT(TimedConnect(connected), std::chrono::seconds(2));
  EXPECT_FALSE(connected);
  EXPECT_LE(net.bytesSent, FtpReplyParser::kMaxLine + Connection::kMaxReceiveBytes);

  // A multi-line greeting of short lines that never reaches its last one.
  bool first = true;
  net.bytesSent = 0;
  net.speak = [&first](std::string& bytes) {
    bytes += first ? "220-Welcome\r\n" : " and more welcome text\r\n";
    first = false;
    return NetResult::Ok;
  };
  EXPECT_LT(TimedConnect(connected), std::chrono::seconds(2));
  EXPECT_FALSE(connected);
  EXPECT_LT(net.bytesSent, 2 * FtpReplyParser::kMaxReply);  // line ends are not kept

  FtpReplyParser parser;
  FtpReply reply;
  parser.Feed("220 " + std::string(FtpReplyParser::kMaxLine, 'x') + "\r\n");
  EXPECT_FALSE(parser.Next(reply));
  EXPECT_TRUE(parser.Bad());
}

TEST_F(FtpClientTest, ATricklingServerNeverStarvesTheWindow) {
  // Every reply one byte at a time, a few milliseconds apart.
  std::string script = "220 Ready\r\n331 Password\r\n230 In\r\n200 Binary\r\n";
  std::size_t at = 0;
  net.speak = [&](std::string& bytes) {
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    if (at >= script.size()) return NetResult::TimedOut;
    bytes += script[at++];
    return NetResult::Ok;
  };
  bool connected = false;
  TimedConnect(connected);
  EXPECT_TRUE(connected);
  EXPECT_LT(longestGap, std::chrono::milliseconds(50));

  // Then a reply that trickles forever ends at the time-out, pumping all along.
  client.replyTimeoutMs = 600;
  net.speak = [](std::string& bytes) {
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    bytes += '2';
    return NetResult::Ok;
  };
  longestGap = {};
  EXPECT_EQ(client.Size("updates.set"), FtpClient::kNoAnswer);
  EXPECT_FALSE(client.Connected());
  EXPECT_LT(longestGap, std::chrono::milliseconds(50));
}

TEST_F(FtpClientTest, StopEndsTheConnectionAttemptAndEveryWaitAtOnce) {
  net.neverConnects = true;
  stopAt = Clock::now() + std::chrono::milliseconds(200);
  bool connected = true;
  EXPECT_LT(TimedConnect(connected), std::chrono::milliseconds(200 + 100));
  EXPECT_FALSE(connected);
  EXPECT_TRUE(client.Stopped());
  EXPECT_TRUE(net.abandoned);  // nobody waits for the attempt to end

  // Logged in, then a server that says nothing: Stop, not the time-out, ends it.
  net.neverConnects = false;
  stopAt = {};
  std::string script = "220 Ready\r\n230 In\r\n200 Binary\r\n";
  net.speak = [&](std::string& bytes) {
    if (script.empty()) return NetResult::TimedOut;
    bytes += script;
    script.clear();
    return NetResult::Ok;
  };
  ASSERT_TRUE(client.Connect());
  stopAt = Clock::now() + std::chrono::milliseconds(100);
  const auto start = Clock::now();
  EXPECT_EQ(client.Size("updates.set"), FtpClient::kNoAnswer);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100 + 100));
  EXPECT_TRUE(client.Stopped());
}

}  // namespace
}  // namespace korvane
