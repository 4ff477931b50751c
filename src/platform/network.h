// Port: TCP sockets, as much as an FTP client needs. Every wait has a time-out,
// so a peer that stops answering can never hang the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvane {

enum class NetResult {
  Ok,        // bytes arrived (Receive) or the peer was accepted (Accept)
  Closed,    // the peer closed the connection in order
  TimedOut,  // nothing within the time-out
  Failed,    // the connection broke or was never there
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Sends every byte, waiting at most `timeoutMs` for the peer to take them.
  virtual bool Send(std::string_view bytes, int timeoutMs) = 0;
  // Appends what has arrived (at least one byte when Ok) to `bytes`.
  virtual NetResult Receive(std::string& bytes, int timeoutMs) = 0;
  // The IPv4 address this end of the connection uses ("127.0.0.1"), "" if unknown.
  virtual std::string LocalAddress() = 0;
  virtual void Close() = 0;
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
  // Resolves `host` (IPv4) and connects within the time-out; null on failure.
  virtual std::unique_ptr<Connection> Connect(std::string_view host, std::uint16_t port,
                                              int timeoutMs) = 0;
  // Listens on the local address of `control` on a port the system picks, so a
  // server on the far end can connect back; null on failure.
  virtual std::unique_ptr<Listener> Listen(Connection& control) = 0;
};

}  // namespace korvane
