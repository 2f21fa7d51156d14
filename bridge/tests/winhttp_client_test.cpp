// The HTTP client's deadline against a real loopback server: it covers the whole exchange,
// the body's reads after a late head included.

#include "win/winhttp_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Serves GET /late: the head after `head_delay`, declaring 10 bytes, then 5 of them, then
// nothing until the test ends.
class LateBodyServer {
 public:
  explicit LateBodyServer(std::chrono::milliseconds head_delay) {
    server_.Get("/late", [this, head_delay](const httplib::Request&, httplib::Response& response) {
      std::this_thread::sleep_for(head_delay);
      response.set_content_provider(10, "application/json",
                                    [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      sink.write("12345", 5);
                                      std::unique_lock lock(mutex_);
                                      released_.wait_for(lock, 20s, [this] { return done_; });
                                      return false;  // cuts the connection
                                    });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }

  ~LateBodyServer() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/late"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool done_ = false;
};

TEST(WinHttpClientDeadlineTest, TheBodyGetsOnlyWhatTheHeadLeft) {
  // The head takes 3 of the 4 seconds; the body may wait only for the one that is left,
  // not for a fresh 4 from the head on.
  LateBodyServer server(3s);
  HttpRequest request;
  request.method = "GET";
  request.url = server.Url();
  request.total_timeout = 4s;
  request.connect_timeout = 4s;

  WinHttpClient http;
  const auto started = Clock::now();
  auto response = http.Send(request);
  ASSERT_TRUE(response.ok()) << response.error().Full();
  EXPECT_EQ(response.value()->Status(), 200);
  auto body = response.value()->ReadBody();
  const auto elapsed = Clock::now() - started;

  ASSERT_FALSE(body.ok());
  EXPECT_THAT(body.error().Full(), testing::StartsWith(server.Url() + ": Network Error: operation timed out: "));
  EXPECT_GE(elapsed, 3900ms);
  EXPECT_LT(elapsed, 6s) << "the body's read outlasted the exchange's deadline";
}

}  // namespace
