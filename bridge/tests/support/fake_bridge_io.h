#pragma once
// Stand-ins for what the relay talks to: standard input handed out in pieces, standard output
// recorded, and an HTTP client whose every answer a test decides. Shared by the unit tables
// and the fuzz targets.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "byte_stream.h"
#include "http_client.h"

// Hands out `data` in pieces of at most `piece` bytes, then an optional error.
class ChunkedSource final : public ByteSource {
 public:
  ChunkedSource(std::string data, std::size_t piece, bool fail_at_end = false)
      : data_(std::move(data)), piece_(piece), fail_at_end_(fail_at_end) {}

  Result<std::size_t> Read(char* buffer, std::size_t capacity) override {
    max_request_ = std::max(max_request_, capacity);
    const std::size_t n = std::min({piece_, capacity, data_.size() - at_});
    if (n == 0 && fail_at_end_) return BridgeError("The pipe is being closed. (os error 232)");
    std::memcpy(buffer, data_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::size_t max_request() const { return max_request_; }

 private:
  std::string data_;
  std::size_t piece_;
  bool fail_at_end_;
  std::size_t at_ = 0;
  std::size_t max_request_ = 0;
};

// Keeps what was written; only flushed bytes count as delivered. With `keep` off it counts
// the bytes and keeps nothing, for tests that measure memory.
class RecordingSink final : public ByteSink {
 public:
  explicit RecordingSink(bool keep = true) : keep_(keep) {}

  Status Write(std::string_view bytes) override {
    if (fail_writes) return BridgeError("The pipe has been ended. (os error 109)");
    pending_size += bytes.size();
    if (keep_) pending += bytes;
    return Ok{};
  }
  Status Flush() override {
    flushed_size += pending_size;
    pending_size = 0;
    flushed += pending;
    pending.clear();
    ++flushes;
    return Ok{};
  }

  bool fail_writes = false;
  std::string pending;
  std::string flushed;
  std::size_t pending_size = 0;
  std::size_t flushed_size = 0;
  int flushes = 0;

 private:
  bool keep_;
};

// What the scripted client does with one request.
struct ScriptedAnswer {
  std::optional<std::string> transport_error;  // Send fails with this text
  int status = 200;
  std::string body;
  std::optional<std::string> body_error;  // ReadBody fails with this text
};

class ScriptedHttpClient final : public HttpClient {
 public:
  using Script = std::function<ScriptedAnswer(const HttpRequest&)>;
  explicit ScriptedHttpClient(Script script) : script_(std::move(script)) {}

  Result<std::unique_ptr<HttpResponse>> Send(const HttpRequest& request) override {
    ScriptedAnswer answer = script_(request);
    if (answer.transport_error) return BridgeError(*answer.transport_error);
    return std::unique_ptr<HttpResponse>(std::make_unique<Response>(std::move(answer), request.url));
  }

 private:
  class Response final : public HttpResponse {
   public:
    Response(ScriptedAnswer answer, std::string url) : answer_(std::move(answer)), url_(std::move(url)) {}
    int Status() const override { return answer_.status; }
    const std::string& Url() const override { return url_; }
    const std::optional<std::string>& RedirectedFrom() const override { return redirected_from_; }
    Result<std::string> ReadBody() override {
      if (answer_.body_error) return BridgeError(*answer_.body_error);
      return std::move(answer_.body);
    }

   private:
    ScriptedAnswer answer_;
    std::string url_;
    std::optional<std::string> redirected_from_;
  };

  Script script_;
};
