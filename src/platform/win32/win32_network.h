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

  // Resolves and connects on a thread of its own, which an abandoned attempt
  // leaves to end by itself.
  std::unique_ptr<PendingConnection> StartConnect(std::string_view host,
                                                  std::uint16_t port) override;
  std::unique_ptr<Listener> Listen(Connection& control) override;

 private:
  bool started_ = false;
};

}  // namespace korvane
