#include "platform/win32/win32_network.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

class Socket {
 public:
  explicit Socket(SOCKET s = INVALID_SOCKET) : s_(s) {}
  ~Socket() { Reset(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET Get() const { return s_; }
  SOCKET Release() {
    SOCKET s = s_;
    s_ = INVALID_SOCKET;
    return s;
  }
  bool Valid() const { return s_ != INVALID_SOCKET; }
  void Reset(SOCKET s = INVALID_SOCKET) {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
    s_ = s;
  }

 private:
  SOCKET s_;
};

bool SetNonBlocking(SOCKET s) {
  u_long on = 1;
  return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

enum class Ready { Yes, TimedOut, Failed };

// Waits until the socket can be read (or accepted from), or written (or its
// connect finished); a connect that failed shows in the except set.
Ready Wait(SOCKET s, bool write, int timeoutMs) {
  fd_set set, errors;
  FD_ZERO(&set);
  FD_ZERO(&errors);
  FD_SET(s, &set);
  FD_SET(s, &errors);
  timeval tv{};
  const int ms = std::max(0, timeoutMs);
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  const int n = ::select(0, write ? nullptr : &set, write ? &set : nullptr, &errors, &tv);
  if (n == 0) return Ready::TimedOut;
  if (n < 0 || FD_ISSET(s, &errors)) return Ready::Failed;
  return Ready::Yes;
}

std::string Dotted(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr copy = address.sin_addr;
  if (!::inet_ntop(AF_INET, &copy, text, sizeof text)) return {};
  return text;
}

class Win32Connection final : public Connection {
 public:
  explicit Win32Connection(SOCKET s) : socket_(s) {}

  bool Send(std::string_view bytes, int timeoutMs) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.empty() && socket_.Valid()) {
      const int sent = ::send(socket_.Get(), bytes.data(),
                              static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 16)), 0);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        continue;
      }
      if (sent < 0 && ::WSAGetLastError() != WSAEWOULDBLOCK) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || Wait(socket_.Get(), true, static_cast<int>(left.count())) != Ready::Yes)
        return false;
    }
    return bytes.empty();
  }

  NetResult Receive(std::string& bytes, int timeoutMs) override {
    if (!socket_.Valid()) return NetResult::Failed;
    switch (Wait(socket_.Get(), false, timeoutMs)) {
      case Ready::TimedOut:
        return NetResult::TimedOut;
      case Ready::Failed:
        return NetResult::Failed;
      case Ready::Yes:
        break;
    }
    char buffer[16384];
    const int got = ::recv(socket_.Get(), buffer, sizeof buffer, 0);
    if (got == 0) return NetResult::Closed;
    if (got < 0) return ::WSAGetLastError() == WSAEWOULDBLOCK ? NetResult::TimedOut : NetResult::Failed;
    bytes.append(buffer, static_cast<std::size_t>(got));
    return NetResult::Ok;
  }

  std::string LocalAddress() override {
    sockaddr_in address{};
    int size = sizeof address;
    if (!socket_.Valid() ||
        ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        address.sin_family != AF_INET)
      return {};
    return Dotted(address);
  }

  void Close() override { socket_.Reset(); }

 private:
  Socket socket_;
};

class Win32Listener final : public Listener {
 public:
  Win32Listener(SOCKET s, sockaddr_in address) : socket_(s), address_(address) {}

  std::string Address() override { return Dotted(address_); }
  std::uint16_t Port() override { return ntohs(address_.sin_port); }

  NetResult Accept(std::unique_ptr<Connection>& peer, int timeoutMs) override {
    switch (Wait(socket_.Get(), false, timeoutMs)) {
      case Ready::TimedOut:
        return NetResult::TimedOut;
      case Ready::Failed:
        return NetResult::Failed;
      case Ready::Yes:
        break;
    }
    SOCKET s = ::accept(socket_.Get(), nullptr, nullptr);
    if (s == INVALID_SOCKET) return NetResult::Failed;
    if (!SetNonBlocking(s)) {
      ::closesocket(s);
      return NetResult::Failed;
    }
    peer = std::make_unique<Win32Connection>(s);
    return NetResult::Ok;
  }

 private:
  Socket socket_;
  sockaddr_in address_;
};

}  // namespace

Win32Network::Win32Network() {
  WSADATA data;
  started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

Win32Network::~Win32Network() {
  if (started_) ::WSACleanup();
}

std::unique_ptr<Connection> Win32Network::Connect(std::string_view host, std::uint16_t port,
                                                  int timeoutMs) {
  if (!started_ || host.empty()) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;  // the active-mode PORT command speaks IPv4 only
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string name(host);
  const std::string service = std::to_string(port);
  if (::getaddrinfo(name.c_str(), service.c_str(), &hints, &found) != 0 || !found) return nullptr;
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (addrinfo* a = found; a; a = a->ai_next) {
    Socket s(::socket(a->ai_family, a->ai_socktype, a->ai_protocol));
    if (!s.Valid() || !SetNonBlocking(s.Get())) continue;
    if (::connect(s.Get(), a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
      if (::WSAGetLastError() != WSAEWOULDBLOCK) continue;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      if (Wait(s.Get(), true, static_cast<int>(left.count())) != Ready::Yes) continue;
      int error = 0;
      int size = sizeof error;
      if (::getsockopt(s.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 ||
          error != 0)
        continue;
    }
    return std::make_unique<Win32Connection>(s.Release());
  }
  return nullptr;
}

std::unique_ptr<Listener> Win32Network::Listen(Connection& control) {
  const std::string local = control.LocalAddress();
  if (!started_ || local.empty()) return nullptr;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  if (::inet_pton(AF_INET, local.c_str(), &address.sin_addr) != 1) return nullptr;
  Socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s.Valid() || !SetNonBlocking(s.Get()) ||
      ::bind(s.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.Get(), 1) != 0)
    return nullptr;
  int size = sizeof address;
  if (::getsockname(s.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return nullptr;
  return std::make_unique<Win32Listener>(s.Release(), address);
}

}  // namespace korvane
