#pragma once
// The MethodResult handed to a channel's method-call handler: encodes the answer with the
// channel's codec and sends it back to the caller once. A result released without an answer
// only leaves a warning, as on the platform: the caller's call then waits for ever, so every
// handler must answer every call.

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binary_messenger.h"
#include "method_codec.h"
#include "method_result.h"

namespace flutter {

namespace internal {

// Sends at most one reply.
class ReplyManager {
 public:
  explicit ReplyManager(BinaryReply reply_handler) : reply_handler_(std::move(reply_handler)) {}
  ReplyManager(const ReplyManager&) = delete;
  ReplyManager& operator=(const ReplyManager&) = delete;
  // No answer is made up here: the engine may have ended by now.
  ~ReplyManager() {
    if (reply_handler_) {
      std::cerr << "Warning: a method call was released without an answer; its caller waits "
                   "for ever."
                << std::endl;
    }
  }

  void SendResponseData(const std::vector<uint8_t>* data) {
    if (!reply_handler_) {
      std::cerr << "Only one answer may be given to a method call; this one is dropped."
                << std::endl;
      return;
    }
    BinaryReply handler = std::move(reply_handler_);
    reply_handler_ = nullptr;
    if (data && !data->empty()) {
      handler(data->data(), data->size());
    } else {
      handler(nullptr, 0);
    }
  }

 private:
  BinaryReply reply_handler_;
};

}  // namespace internal

template <typename T>
class EngineMethodResult : public MethodResult<T> {
 public:
  EngineMethodResult(BinaryReply reply_handler, const MethodCodec<T>* codec)
      : reply_manager_(std::make_unique<internal::ReplyManager>(std::move(reply_handler))),
        codec_(codec) {}

 protected:
  void SuccessInternal(const T* result) override {
    reply_manager_->SendResponseData(codec_->EncodeSuccessEnvelope(result).get());
  }
  void ErrorInternal(const std::string& error_code, const std::string& error_message,
                     const T* error_details) override {
    reply_manager_->SendResponseData(
        codec_->EncodeErrorEnvelope(error_code, error_message, error_details).get());
  }
  void NotImplementedInternal() override { reply_manager_->SendResponseData(nullptr); }

 private:
  std::unique_ptr<internal::ReplyManager> reply_manager_;
  const MethodCodec<T>* codec_;
};

}  // namespace flutter
