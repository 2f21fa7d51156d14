/*
 * Listens on a loopback port picked by the system and serves one client on a thread of its own.
 * That thread accepts, reads the request's head, sends the prepared answer and then waits for
 * `end_` before it closes the socket. The test's thread sets `end_` through EndConnection, and the
 * mutex and condition variable carry it across.
 */
#include "raw_loopback_server.h"

#include <ws2tcpip.h>

#include <stdexcept>
#include <utility>

namespace {

// Reads until the blank line that ends the request's head (or the client goes).
void ReadRequestHead(SOCKET connection) {
  std::string head;
  char buffer[4096];
  // Searches everything received so far, because the blank line may be split between two reads.
  while (head.find("\r\n\r\n") == std::string::npos) {
    const int received = ::recv(connection, buffer, sizeof buffer, 0);
    if (received <= 0) return;
    head.append(buffer, static_cast<std::size_t>(received));
  }
}

void SendAll(SOCKET connection, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take fewer bytes than offered, so the loop goes on from where it stopped.
    const int now = ::send(connection, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (now <= 0) return;
    sent += static_cast<std::size_t>(now);
  }
}

}  // namespace

RawLoopbackServer::RawLoopbackServer(std::string answer, Ending ending)
    : answer_(std::move(answer)), ending_(ending) {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The zeroed address leaves the port at 0, which lets the system choose a free one; getsockname
  // then reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  if (listener_ == INVALID_SOCKET ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 1) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("loopback listener failed: " + std::to_string(::WSAGetLastError()));
  }
  port_ = ntohs(address.sin_port);
  // Started last, since Serve uses the listener at once.
  thread_ = std::thread([this] { Serve(); });
}

// The order matters: the flag releases a thread waiting after its answer, closing the listener
// releases one still in accept, and Winsock is cleaned up only after the join.
RawLoopbackServer::~RawLoopbackServer() {
  EndConnection();
  ::closesocket(listener_);  // a client that never came: accept gives up
  thread_.join();
  ::WSACleanup();
}

std::string RawLoopbackServer::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

// Returns without waiting for the close. The flag stays set, so a call before the answer has gone
// out is not lost and a second call changes nothing.
void RawLoopbackServer::EndConnection() {
  {
    std::lock_guard lock(mutex_);
    end_ = true;
  }
  end_requested_.notify_all();
}

void RawLoopbackServer::Serve() {
  const SOCKET connection = ::accept(listener_, nullptr, nullptr);
  if (connection == INVALID_SOCKET) return;
  ReadRequestHead(connection);
  SendAll(connection, answer_);
  {
    std::unique_lock lock(mutex_);
    end_requested_.wait(lock, [this] { return end_; });
  }
  if (ending_ == Ending::kReset) {
    const linger at_once{1, 0};  // closesocket then resets instead of closing in order
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&at_once),
                 sizeof at_once);
  }
  ::closesocket(connection);
}
