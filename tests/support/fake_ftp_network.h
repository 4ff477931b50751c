// An FTP server in memory behind the Network port: enough of the protocol for
// the update run (login, TYPE, SIZE, PORT, RETR, ABOR, QUIT), with switches for
// a refused connection, a server that never says a word or stops answering
// after login, and a stranger who connects to the data port first.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/network.h"

namespace korvane::test {

class FakeFtpNetwork final : public Network {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, long long> reportedSizes;  // SIZE answers that differ from the file
  bool refuse = false;
  bool silent = false;
  int connectDelayMs = 0;              // how long a connection takes to stand
  int connects = 0;                    // connections asked for
  std::size_t chunk = 1000;            // bytes per data read
  int chunkDelayMs = 0;                // how long each data read takes
  std::vector<std::string> commands;   // as received, PASS included
  std::string silentFrom;              // the first verb ("SIZE") or command left unanswered
  std::string intruder;                // data a stranger sends to the data port first

  std::unique_ptr<PendingConnection> StartConnect(std::string_view, std::uint16_t) override {
    ++connects;
    return std::make_unique<Pending>(*this);
  }
  std::unique_ptr<Listener> Listen(Connection&) override {
    auto listener = std::make_unique<FakeListener>();
    listener_ = listener.get();
    return listener;
  }

 private:
  class Data final : public Connection {
   public:
    Data(std::string bytes, std::size_t chunk, std::string& control, std::string peer = "127.0.0.1",
         int delayMs = 0)
        : bytes_(std::move(bytes)), chunk_(chunk), control_(control), peer_(std::move(peer)),
          delayMs_(delayMs) {}
    NetResult Send(std::string_view&, int) override { return NetResult::Failed; }
    NetResult Receive(std::string& out, int) override {
      if (bytes_.empty()) {
        // The transfer's final reply follows the end of the data, as on a real server.
        if (!done_) control_ += "226 Transfer complete\r\n";
        done_ = true;
        return NetResult::Closed;
      }
      if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
      const std::size_t n = std::min(chunk_, bytes_.size());
      out.append(bytes_, 0, n);
      bytes_.erase(0, n);
      return NetResult::Ok;
    }
    std::string LocalAddress() override { return "127.0.0.1"; }
    std::string PeerAddress() override { return peer_; }
    void Close() override {}

   private:
    std::string bytes_;
    std::size_t chunk_;
    std::string& control_;
    std::string peer_;
    int delayMs_;
    bool done_ = false;
  };

  class FakeListener final : public Listener {
   public:
    std::string Address() override { return "127.0.0.1"; }
    std::uint16_t Port() override { return 50000; }
    NetResult Accept(std::unique_ptr<Connection>& peer, int) override {
      if (pending.empty()) return NetResult::TimedOut;
      peer = std::move(pending.front());
      pending.pop_front();
      return NetResult::Ok;
    }
    std::deque<std::unique_ptr<Connection>> pending;
  };

  class Control final : public Connection {
   public:
    explicit Control(FakeFtpNetwork& server) : server_(server) {
      if (!server_.silent) out_ = "220-Welcome to the fake server\r\n220 Ready\r\n";
    }
    NetResult Send(std::string_view& bytes, int) override {
      in_.append(bytes);
      bytes = {};
      for (std::size_t end; (end = in_.find("\r\n")) != std::string::npos; in_.erase(0, end + 2))
        Answer(in_.substr(0, end));
      return NetResult::Ok;
    }
    NetResult Receive(std::string& bytes, int timeoutMs) override {
      if (out_.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
        return NetResult::TimedOut;
      }
      bytes += out_;
      out_.clear();
      return NetResult::Ok;
    }
    std::string LocalAddress() override { return "127.0.0.1"; }
    std::string PeerAddress() override { return "127.0.0.1"; }
    void Close() override {}

   private:
    void Answer(const std::string& line) {
      server_.commands.push_back(line);
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == server_.silentFrom || line == server_.silentFrom) mute_ = true;
      if (mute_) return;
      const std::string arg = line.size() > verb.size() + 1 ? line.substr(verb.size() + 1) : "";
      const auto file = server_.files.find(arg);
      if (verb == "USER") {
        out_ += "331 Password required\r\n";
      } else if (verb == "PASS") {
        out_ += "230 Logged in\r\n";
      } else if (verb == "TYPE" || verb == "PORT") {
        out_ += "200 OK\r\n";
      } else if (verb == "SIZE") {
        const auto reported = server_.reportedSizes.find(arg);
        if (reported != server_.reportedSizes.end())
          out_ += "213 " + std::to_string(reported->second) + "\r\n";
        else if (file != server_.files.end())
          out_ += "213 " + std::to_string(file->second.size()) + "\r\n";
        else
          out_ += "550 No such file\r\n";
      } else if (verb == "RETR") {
        if (file == server_.files.end() || !server_.listener_) {
          out_ += "550 No such file\r\n";
        } else {
          // What the stranger's connection "ends" with goes nowhere the client reads.
          if (!server_.intruder.empty())
            server_.listener_->pending.push_back(std::make_unique<Data>(
                server_.intruder, server_.chunk, server_.strayReplies_, "127.0.0.2"));
          server_.listener_->pending.push_back(std::make_unique<Data>(
              file->second, server_.chunk, out_, "127.0.0.1", server_.chunkDelayMs));
          out_ += "150 Opening BINARY connection\r\n";
        }
      } else if (verb == "ABOR") {
        out_ += "426 Connection closed; transfer aborted\r\n226 ABOR command successful\r\n";
      } else if (verb == "QUIT") {
        out_ += "221 Goodbye\r\n";
      } else {
        out_ += "502 Not implemented\r\n";
      }
    }

    FakeFtpNetwork& server_;
    std::string in_, out_;
    bool mute_ = false;
  };

  class Pending final : public PendingConnection {
   public:
    explicit Pending(FakeFtpNetwork& server)
        : server_(server),
          ready_(std::chrono::steady_clock::now() + std::chrono::milliseconds(server.connectDelayMs)) {}
    NetResult Wait(int timeoutMs) override {
      if (server_.refuse) return NetResult::Failed;
      const auto left = ready_ - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return NetResult::Ok;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          left, std::chrono::milliseconds(timeoutMs)));
      return std::chrono::steady_clock::now() >= ready_ ? NetResult::Ok : NetResult::TimedOut;
    }
    std::unique_ptr<Connection> Take() override { return std::make_unique<Control>(server_); }

   private:
    FakeFtpNetwork& server_;
    std::chrono::steady_clock::time_point ready_;
  };

  FakeListener* listener_ = nullptr;
  std::string strayReplies_;
};

}  // namespace korvane::test
