// Port: TCP sockets, as much as an FTP client needs. Every call returns within
// the caller's time-out, so a peer that stops answering can never hang the
// caller, and the caller can wait in short slices and keep its window alive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvane {

enum class NetResult {
  Ok,        // done: bytes sent or arrived, a peer accepted, a connection stands
  Closed,    // the peer closed the connection in order
  TimedOut,  // not yet within the time-out
  Failed,    // the connection broke or was never there
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Sends what the peer takes within the time-out and removes it from the
  // front of `bytes`: Ok when all of it went, TimedOut when some is left.
  virtual NetResult Send(std::string_view& bytes, int timeoutMs) = 0;
  // Appends what has arrived, at least one byte when Ok and at most
  // kMaxReceiveBytes, so a caller can hold a peer to its limits.
  virtual NetResult Receive(std::string& bytes, int timeoutMs) = 0;
  // The IPv4 addresses of this end and of the peer ("127.0.0.1"), "" if unknown.
  virtual std::string LocalAddress() = 0;
  virtual std::string PeerAddress() = 0;
  virtual void Close() = 0;

  static constexpr std::size_t kMaxReceiveBytes = 65536;
};

// A connection attempt under way. Destroying it abandons the attempt at once,
// whatever it was doing (a name look-up included); nothing waits for it.
class PendingConnection {
 public:
  virtual ~PendingConnection() = default;
  // Ok once the connection stands (then Take it), Failed when it cannot be
  // made, TimedOut while the attempt goes on.
  virtual NetResult Wait(int timeoutMs) = 0;
  virtual std::unique_ptr<Connection> Take() = 0;
};

class Listener {
 public:
  virtual ~Listener() = default;
  virtual std::string Address() = 0;  // dotted IPv4
  virtual std::uint16_t Port() = 0;
  // Takes the first peer that connects within the time-out.
  virtual NetResult Accept(std::unique_ptr<Connection>& peer, int timeoutMs) = 0;
};

class Network {
 public:
  virtual ~Network() = default;
  // Starts resolving `host` (IPv4) and connecting to it, without blocking;
  // null when the attempt cannot even start.
  virtual std::unique_ptr<PendingConnection> StartConnect(std::string_view host,
                                                          std::uint16_t port) = 0;
  // Listens on the local address of `control` on a port the system picks, so a
  // server on the far end can connect back; null on failure.
  virtual std::unique_ptr<Listener> Listen(Connection& control) = 0;
};

}  // namespace korvane
