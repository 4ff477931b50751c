// TCP sockets over Winsock. Sockets are non-blocking and every wait is a
// select() with the caller's time-out.
#pragma once

#include "platform/network.h"

namespace korvane {

class Win32Network final : public Network {
 public:
  Win32Network();
  ~Win32Network() override;
  Win32Network(const Win32Network&) = delete;
  Win32Network& operator=(const Win32Network&) = delete;

  std::unique_ptr<Connection> Connect(std::string_view host, std::uint16_t port,
                                      int timeoutMs) override;
  std::unique_ptr<Listener> Listen(Connection& control) override;

 private:
  bool started_ = false;
};

}  // namespace korvane
