// Update download benchmark under Wine: a 48 MiB file fetched over loopback
// from a small FTP server in this process, the way the update run fetches
// every file (the FTP client in its 20 ms slices, streamed into a file beside
// its final name, hashed as it arrives), against the floor: the same bytes
// read from a plain socket into a file. Prints figures, not verdicts.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "bench_support.h"
#include "core/sha256.h"
#include "platform/utf.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_network.h"
#include "startup/ftp_client.h"

namespace {

using korvane::bench::Clock;
using korvane::bench::ExeFolder;
using korvane::bench::Seconds;

constexpr std::size_t kFileSize = 48u << 20;
constexpr int kRounds = 3;

SOCKET ListenOnLoopback(unsigned short& port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(s, 4);
  int size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return s;
}

void SendAll(SOCKET s, const char* data, std::size_t size) {
  while (size > 0) {
    const int sent = send(s, data, static_cast<int>(std::min<std::size_t>(size, 1 << 16)), 0);
    if (sent <= 0) return;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
}

void Say(SOCKET s, const std::string& line) { SendAll(s, (line + "\r\n").data(), line.size() + 2); }

// One control connection: login, TYPE, SIZE, PORT, RETR of the one file, QUIT.
void ServeFtp(SOCKET control, const std::string& data) {
  Say(control, "220 bench");
  std::string buffer;
  sockaddr_in dataAddress{};
  char chunk[4096];
  for (;;) {
    const int got = recv(control, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(got));
    for (std::size_t end; (end = buffer.find("\r\n")) != std::string::npos; buffer.erase(0, end + 2)) {
      const std::string line = buffer.substr(0, end);
      const std::string verb = line.substr(0, line.find(' '));
      if (verb == "USER") Say(control, "331 password");
      else if (verb == "PASS") Say(control, "230 in");
      else if (verb == "TYPE") Say(control, "200 binary");
      else if (verb == "SIZE") Say(control, "213 " + std::to_string(data.size()));
      else if (verb == "PORT") {
        int h1, h2, h3, h4, p1, p2;
        sscanf(line.c_str() + 5, "%d,%d,%d,%d,%d,%d", &h1, &h2, &h3, &h4, &p1, &p2);
        dataAddress.sin_family = AF_INET;
        dataAddress.sin_addr.s_addr = htonl((h1 << 24) | (h2 << 16) | (h3 << 8) | h4);
        dataAddress.sin_port = htons(static_cast<unsigned short>(p1 * 256 + p2));
        Say(control, "200 port");
      } else if (verb == "RETR") {
        Say(control, "150 sending");
        SOCKET channel = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        connect(channel, reinterpret_cast<sockaddr*>(&dataAddress), sizeof dataAddress);
        SendAll(channel, data.data(), data.size());
        closesocket(channel);
        Say(control, "226 sent");
      } else if (verb == "QUIT") {
        Say(control, "221 bye");
        closesocket(control);
        return;
      } else {
        Say(control, "502 no");
      }
    }
  }
  closesocket(control);
}

// Accepts `count` connections on `listener`, serving each with `serve`.
template <typename Serve>
std::thread Server(SOCKET listener, int count, Serve serve) {
  return std::thread([=] {
    for (int i = 0; i < count; ++i) {
      SOCKET peer = accept(listener, nullptr, nullptr);
      if (peer == INVALID_SOCKET) return;
      serve(peer);
    }
  });
}

}  // namespace

int main() {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  std::string data(kFileSize, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string expected = korvane::Sha256Hex(data);
  const std::string folder = korvane::Utf16ToUtf8(
      reinterpret_cast<const char16_t*>(ExeFolder().c_str()));

  unsigned short ftpPort = 0, rawPort = 0;
  SOCKET ftpListener = ListenOnLoopback(ftpPort);
  SOCKET rawListener = ListenOnLoopback(rawPort);
  std::thread ftp = Server(ftpListener, kRounds, [&](SOCKET s) { ServeFtp(s, data); });
  std::thread raw = Server(rawListener, kRounds, [&](SOCKET s) {
    SendAll(s, data.data(), data.size());
    closesocket(s);
  });

  korvane::Win32Network network;
  korvane::Win32FileSystem files;
  double client = 1e9, floor = 1e9;
  int pumps = 0;
  bool whole = true;
  for (int round = 0; round < kRounds; ++round) {
    // The update run's way.
    korvane::FtpClient ftpClient(network, [&] { ++pumps; });
    ftpClient.SetHost("127.0.0.1", ftpPort);
    ftpClient.SetLogin("anonymous@bench", "");
    const std::string path = folder + "update_bench.part";
    auto start = Clock::now();
    if (!ftpClient.Connect()) {
      std::printf("the FTP client could not connect\n");
      return 1;
    }
    auto writer = files.CreateFileWriter(path);
    korvane::Sha256 hash;
    const auto got = ftpClient.Get("big.bin", [&](std::string_view chunk) {
      hash.Update(chunk);
      return writer->Write(chunk);
    }, static_cast<std::int64_t>(data.size()));
    writer->Finish();
    ftpClient.Disconnect();
    client = std::min(client, Seconds(Clock::now() - start));
    whole = whole && got == korvane::FtpClient::Transfer::Done && hash.FinishHex() == expected;
    files.RemoveFile(path);

    // The floor: a plain socket read into a plain file.
    start = Clock::now();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(rawPort);
    connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const std::wstring widePath = ExeFolder() + L"update_bench.raw";
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    static char buffer[16384];
    for (int n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) {
      DWORD written = 0;
      WriteFile(file, buffer, static_cast<DWORD>(n), &written, nullptr);
    }
    FlushFileBuffers(file);
    CloseHandle(file);
    closesocket(s);
    floor = std::min(floor, Seconds(Clock::now() - start));
    DeleteFileW(widePath.c_str());
  }
  ftp.join();
  raw.join();
  const double mib = static_cast<double>(kFileSize) / (1 << 20);
  std::printf("fetched whole and verified: %s\n", whole ? "yes" : "NO");
  std::printf("update client (FTP, streamed to a file, hashed): %.3f s  %.0f MiB/s  (%d pumps)\n",
              client, mib / client, pumps / kRounds);
  std::printf("floor (plain socket into a file):                 %.3f s  %.0f MiB/s\n", floor,
              mib / floor);
  WSACleanup();
  return whole ? 0 : 1;
}
