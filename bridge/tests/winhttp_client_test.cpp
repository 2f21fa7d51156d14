// The HTTP client against real loopback servers: its deadline covers the whole exchange, the
// body's reads after a late head included; a body that fails part-way is named as the body's
// read; the answer's handles have one owner each.

#include "win/winhttp_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/raw_loopback_server.h"
#include "win/winhttp_response.h"
#include "win/winhttp_time_limits.h"
#include "win32/owners.h"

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

constexpr char kWholeAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";

HttpRequest Get(const std::string& url) {
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  return request;
}

DWORD ReceiveLimit(HINTERNET request) {
  DWORD limit = 0;
  DWORD size = sizeof limit;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &limit, &size)) return 0;
  return limit;
}

// The deadline test above cannot see whether the body's reads get a limit of their own: under
// Wine the limit set before the head bounds them already. The request's own setting can: an
// exchange of 4 s whose body is read 1.5 s after the head must leave its reads at most 2.5 s.
TEST(WinHttpResponseTest, TheBodysReadsGetWhatIsLeftOfTheWholeLimit) {
  RawLoopbackServer server(kWholeAnswer, RawLoopbackServer::Ending::kClose);
  const std::string url = server.Url();
  ExchangeTimeLimits limits(4s, 4s);
  win32::OwnedInternetHandle session(WinHttpOpen(L"time limit test", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  ASSERT_TRUE(session);
  win32::OwnedInternetHandle connection(
      WinHttpConnect(session.get(), L"127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), 0));
  ASSERT_TRUE(connection);
  win32::OwnedInternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", L"/", nullptr,
                                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
  ASSERT_TRUE(request);
  const HINTERNET request_handle = request.get();

  // The head, as the client waits for it.
  ASSERT_TRUE(limits.BeforeSend(request_handle, url, NameLookup::kLocal).ok());
  ASSERT_TRUE(WinHttpSendRequest(request_handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
      << GetLastError();
  ASSERT_TRUE(limits.BeforeAnswer(request_handle, url).ok());
  ASSERT_TRUE(WinHttpReceiveResponse(request_handle, nullptr)) << GetLastError();
  EXPECT_GT(ReceiveLimit(request_handle), 3500u) << "the head's wait had nearly the whole limit";

  // The wait whose length the test checks: the body is read 1.5 s into the exchange's 4 s.
  std::this_thread::sleep_for(1500ms);
  WinHttpResponse response(std::move(session), std::move(connection), std::move(request), 200, url, std::nullopt,
                           limits);
  auto body = response.ReadBody();
  ASSERT_TRUE(body.ok()) << body.error().Full();
  EXPECT_EQ(body.value(), "{}");
  const DWORD limit = ReceiveLimit(request_handle);
  EXPECT_GT(limit, 0u);
  EXPECT_LE(limit, 2500u) << "the body's read kept the limit that the head had";
}

// How one exchange ended whose body the server reset part-way: the failure's text, or nothing
// when the reads took the reset for the body's end.
struct ResetBody {
  std::string url;
  std::optional<std::string> failure;
};

ResetBody ReadBodyResetPartWay(const std::string& answer) {
  RawLoopbackServer server(answer, RawLoopbackServer::Ending::kReset);
  WinHttpClient http;
  auto response = http.Send(Get(server.Url()));
  if (!response) return {server.Url(), "the head failed: " + response.error().Full()};
  server.EndConnection();  // the head is in: the reset comes while the body is read
  auto body = response.value()->ReadBody();
  if (body) return {server.Url(), std::nullopt};
  return {server.Url(), body.error().Full()};
}

// A body that a reset cuts part-way fails as the body's read, not the head's. Under Wine a
// reset that lands before the reader waits again reads as the end of the stream: a declared
// length then names the cut itself, and a chunked body looks whole (a limit of the transport,
// see the process tests). Only a reset that meets a waiting read fails the read, so each
// exchange is repeated until one does.
TEST(WinHttpClientTest, ABodyResetPartWayFailsAsTheBodysRead) {
  const std::string kCutLength = "connection closed before the whole body arrived (5 of 10 bytes)";
  const struct {
    const char* label;
    std::string answer;
  } cases[] = {
      {"declared length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n12345\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto deadline = Clock::now() + 20s;
    int taken_as_end = 0;
    std::optional<ResetBody> failed;
    while (!failed && Clock::now() < deadline) {
      ResetBody ended = ReadBodyResetPartWay(c.answer);
      if (!ended.failure || ended.failure->find(kCutLength) != std::string::npos) {
        ++taken_as_end;
      } else {
        failed = std::move(ended);
      }
    }
    ASSERT_TRUE(failed) << "the reset never met a waiting read in " << taken_as_end << " exchanges";
    EXPECT_THAT(*failed->failure, testing::StartsWith(failed->url + ": Network Error: error reading response body: "));
  }
}

// The response takes the connection handle over from the client: a second owner would close
// it again when the response ends. WinHTTP hands out the numbers of closed handles again, so
// handles opened while the response lives would take the number of one closed too early,
// and the response's end would close one of them.
TEST(WinHttpClientTest, TheResponseAloneClosesItsHandles) {
  RawLoopbackServer server(kWholeAnswer, RawLoopbackServer::Ending::kClose);
  WinHttpClient http;
  auto response = http.Send(Get(server.Url()));
  ASSERT_TRUE(response.ok()) << response.error().Full();

  std::vector<win32::OwnedInternetHandle> fresh;
  for (int i = 0; i < 4; ++i) {
    fresh.emplace_back(WinHttpOpen(L"fresh handle", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
    ASSERT_TRUE(fresh.back());
  }
  response.value().reset();

  for (const auto& handle : fresh) {
    DWORD limit = 0;
    DWORD size = sizeof limit;
    EXPECT_TRUE(WinHttpQueryOption(handle.get(), WINHTTP_OPTION_CONNECT_TIMEOUT, &limit, &size))
        << "fresh handle " << handle.get() << " was closed by the response's end: " << GetLastError();
  }
}

}  // namespace
