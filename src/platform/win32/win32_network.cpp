#include "platform/win32/win32_network.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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

// The same wait, as the port reports it: Ok once the socket is ready.
NetResult WaitFor(SOCKET s, bool write, int timeoutMs) {
  switch (Wait(s, write, timeoutMs)) {
    case Ready::TimedOut: return NetResult::TimedOut;
    case Ready::Failed: return NetResult::Failed;
    case Ready::Yes: break;
  }
  return NetResult::Ok;
}

std::string Dotted(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr copy = address.sin_addr;
  if (!::inet_ntop(AF_INET, &copy, text, sizeof text)) return {};
  return text;
}

// The address of one end of a socket, "" when unknown.
std::string EndAddress(SOCKET s, bool peer) {
  sockaddr_in address{};
  int size = sizeof address;
  const int got = peer ? ::getpeername(s, reinterpret_cast<sockaddr*>(&address), &size)
                       : ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  if (got != 0 || address.sin_family != AF_INET) return {};
  return Dotted(address);
}

class Win32Connection final : public Connection {
 public:
  explicit Win32Connection(SOCKET s) : socket_(s) {}

  NetResult Send(std::string_view& bytes, int timeoutMs) override {
    if (!socket_.Valid()) return NetResult::Failed;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    while (!bytes.empty()) {
      const int sent = ::send(socket_.Get(), bytes.data(),
                              static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 16)), 0);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        continue;
      }
      if (sent < 0 && ::WSAGetLastError() != WSAEWOULDBLOCK) return NetResult::Failed;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return NetResult::TimedOut;
      const NetResult ready = WaitFor(socket_.Get(), true, static_cast<int>(left.count()));
      if (ready != NetResult::Ok) return ready;
    }
    return NetResult::Ok;
  }

  NetResult Receive(std::string& bytes, int timeoutMs) override {
    if (!socket_.Valid()) return NetResult::Failed;
    // What has arrived already is taken without a wait; only an empty socket waits.
    for (bool waited = false;; waited = true) {
      const std::size_t had = bytes.size();
      bytes.resize(had + kMaxReceiveBytes);
      const int got =
          ::recv(socket_.Get(), bytes.data() + had, static_cast<int>(kMaxReceiveBytes), 0);
      bytes.resize(had + static_cast<std::size_t>(std::max(got, 0)));
      if (got > 0) return NetResult::Ok;
      if (got == 0) return NetResult::Closed;
      if (::WSAGetLastError() != WSAEWOULDBLOCK) return NetResult::Failed;
      if (waited) return NetResult::TimedOut;
      const NetResult ready = WaitFor(socket_.Get(), false, timeoutMs);
      if (ready != NetResult::Ok) return ready;
    }
  }

  std::string LocalAddress() override {
    return socket_.Valid() ? EndAddress(socket_.Get(), false) : "";
  }
  std::string PeerAddress() override {
    return socket_.Valid() ? EndAddress(socket_.Get(), true) : "";
  }

  void Close() override { socket_.Reset(); }

 private:
  Socket socket_;
};

// What the connecting thread and the one waiting for it share. The thread
// holds its own reference, so an abandoned attempt ends on its own.
struct ConnectState {
  std::mutex mutex;
  std::condition_variable changed;
  NetResult result = NetResult::TimedOut;  // TimedOut while it runs
  SOCKET socket = INVALID_SOCKET;          // once Ok, until taken
  bool abandoned = false;

  bool Abandoned() {
    std::lock_guard lock(mutex);
    return abandoned;
  }
  void Finish(NetResult outcome, SOCKET s) {
    std::lock_guard lock(mutex);
    if (abandoned || outcome != NetResult::Ok) {
      if (s != INVALID_SOCKET) ::closesocket(s);
      s = INVALID_SOCKET;
      if (outcome == NetResult::Ok) outcome = NetResult::Failed;
    }
    result = outcome;
    socket = s;
    changed.notify_all();
  }
};

// How often the connecting thread looks whether it is still wanted.
constexpr int kAbandonCheckMs = 20;

// Runs on its own thread: resolves and connects, trying each address, until
// one stands, all fail, or nobody waits any more.
void ConnectInBackground(const std::shared_ptr<ConnectState>& state, const std::string& host,
                         std::uint16_t port) {
  // Its own hold on Winsock: the program may let go of the network before this ends.
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
    return state->Finish(NetResult::Failed, INVALID_SOCKET);
  addrinfo hints{};
  hints.ai_family = AF_INET;  // the active-mode PORT command speaks IPv4 only
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  SOCKET connected = INVALID_SOCKET;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0 && found) {
    for (addrinfo* a = found; a && connected == INVALID_SOCKET && !state->Abandoned();
         a = a->ai_next) {
      Socket s(::socket(a->ai_family, a->ai_socktype, a->ai_protocol));
      if (!s.Valid() || !SetNonBlocking(s.Get())) continue;
      if (::connect(s.Get(), a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
        connected = s.Release();
        break;
      }
      if (::WSAGetLastError() != WSAEWOULDBLOCK) continue;
      Ready ready = Ready::TimedOut;
      while (ready == Ready::TimedOut && !state->Abandoned())
        ready = Wait(s.Get(), true, kAbandonCheckMs);
      if (ready != Ready::Yes) continue;
      int error = 0;
      int size = sizeof error;
      if (::getsockopt(s.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) ==
              0 &&
          error == 0)
        connected = s.Release();
    }
    ::freeaddrinfo(found);
  }
  state->Finish(connected != INVALID_SOCKET ? NetResult::Ok : NetResult::Failed, connected);
  ::WSACleanup();
}

class Win32PendingConnection final : public PendingConnection {
 public:
  explicit Win32PendingConnection(std::shared_ptr<ConnectState> state) : state_(std::move(state)) {}
  ~Win32PendingConnection() override {
    std::lock_guard lock(state_->mutex);
    state_->abandoned = true;
    if (state_->socket != INVALID_SOCKET) ::closesocket(state_->socket);
    state_->socket = INVALID_SOCKET;
  }

  NetResult Wait(int timeoutMs) override {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                             [&] { return state_->result != NetResult::TimedOut; });
    return state_->result;
  }

  std::unique_ptr<Connection> Take() override {
    std::lock_guard lock(state_->mutex);
    if (state_->socket == INVALID_SOCKET) return nullptr;
    auto connection = std::make_unique<Win32Connection>(state_->socket);
    state_->socket = INVALID_SOCKET;
    return connection;
  }

 private:
  std::shared_ptr<ConnectState> state_;
};

class Win32Listener final : public Listener {
 public:
  Win32Listener(SOCKET s, sockaddr_in address) : socket_(s), address_(address) {}

  std::string Address() override { return Dotted(address_); }
  std::uint16_t Port() override { return ntohs(address_.sin_port); }

  NetResult Accept(std::unique_ptr<Connection>& peer, int timeoutMs) override {
    const NetResult ready = WaitFor(socket_.Get(), false, timeoutMs);
    if (ready != NetResult::Ok) return ready;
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

std::unique_ptr<PendingConnection> Win32Network::StartConnect(std::string_view host,
                                                             std::uint16_t port) {
  if (!started_ || host.empty()) return nullptr;
  try {
    auto state = std::make_shared<ConnectState>();
    std::thread([state, name = std::string(host), port] {
      // Nothing may leave the thread: a failure of any kind is a failed attempt.
      try {
        ConnectInBackground(state, name, port);
      } catch (...) {
        state->Finish(NetResult::Failed, INVALID_SOCKET);
      }
    }).detach();
    return std::make_unique<Win32PendingConnection>(std::move(state));
  } catch (...) {
    return nullptr;  // no memory or no thread: no attempt
  }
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
