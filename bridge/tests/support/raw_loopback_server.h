#pragma once
// A loopback server of one connection for the HTTP client's tests, written on sockets so that
// it can fail as a real server does: it reads the request's head, sends the first bytes of the
// answer, and ends the connection, with a close or a reset, only when the test says so.

#include <winsock2.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class RawLoopbackServer {
 public:
  enum class Ending {
    kClose,  // an orderly close (FIN): the end of the stream
    kReset,  // a reset (RST, SO_LINGER 0): the connection fails
  };

  RawLoopbackServer(std::string answer, Ending ending);
  ~RawLoopbackServer();  // ends the connection first, if the test has not
  RawLoopbackServer(const RawLoopbackServer&) = delete;
  RawLoopbackServer& operator=(const RawLoopbackServer&) = delete;

  int Port() const { return port_; }
  std::string Url() const;  // http://127.0.0.1:<port>/

  // Ends the connection once the answer has gone out; the server's thread does it.
  void EndConnection();

 private:
  void Serve();

  std::string answer_;
  Ending ending_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable end_requested_;
  bool end_ = false;
  std::thread thread_;
};
