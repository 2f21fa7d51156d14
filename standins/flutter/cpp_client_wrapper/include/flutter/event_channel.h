#pragma once
// A named channel of event streams on a binary messenger, with a method codec. The
// application's side starts a stream with the method call "listen" and stops it with
// "cancel" (each with its arguments); each is answered with a success or error envelope.
// While a stream runs, its events go to the application as messages on the same channel:
// a success envelope per event, an error envelope per error, and an empty message at its end.
//
// As with MethodChannel, the stream handler is kept by the messenger, not by the channel
// object: it stays registered after the channel object is released, until the engine ends
// or SetStreamHandler(nullptr) removes it.

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binary_messenger.h"
#include "event_sink.h"
#include "event_stream_handler.h"
#include "method_call.h"
#include "method_codec.h"

namespace flutter {

class EncodableValue;

template <typename T = EncodableValue>
class EventChannel {
 public:
  // messenger and codec must outlive the channel's handler and every sink it hands out.
  EventChannel(BinaryMessenger* messenger, const std::string& name, const MethodCodec<T>* codec)
      : messenger_(messenger), name_(name), codec_(codec) {}
  ~EventChannel() = default;
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

  // Sets (null removes) the handler of the channel's streams. A "listen" while a stream
  // runs cancels that stream first; a "cancel" without a running stream is answered with
  // the error "error" ("No active stream to cancel"); any other method is answered with not
  // implemented, and a message that is no method call with an empty answer.
  void SetStreamHandler(std::unique_ptr<StreamHandler<T>> handler) {
    if (!handler) {
      messenger_->SetMessageHandler(name_, nullptr);
      return;
    }
    // std::function must be copyable: the handler is shared by the copies, which the
    // messenger never makes while one runs.
    std::shared_ptr<StreamHandler<T>> stream_handler(std::move(handler));
    const MethodCodec<T>* codec = codec_;
    std::string channel = name_;
    const BinaryMessenger* messenger = messenger_;
    BinaryMessageHandler binary_handler =
        [stream_handler, codec, channel, messenger, listening = false](
            const uint8_t* message, size_t message_size, BinaryReply reply) mutable {
          std::unique_ptr<MethodCall<T>> call = codec->DecodeMethodCall(message, message_size);
          if (!call) {
            std::cerr << "Unable to decode a stream request on channel " << channel << std::endl;
            reply(nullptr, 0);
            return;
          }
          std::unique_ptr<std::vector<uint8_t>> answer;
          if (call->method_name() == "listen") {
            if (listening) {
              std::unique_ptr<StreamHandlerError<T>> error = stream_handler->OnCancel(nullptr);
              if (error) {
                // As the platform's does, this writes the details' std::unique_ptr itself,
                // which the standard library can write from C++20 on only: under C++17 the
                // user of this template must provide that operator<<.
                std::cerr << "Failed to cancel the running stream on channel " << channel
                          << ": " << error->error_code << ", " << error->error_message << ", "
                          << error->error_details << std::endl;
              }
            }
            listening = true;
            std::unique_ptr<StreamHandlerError<T>> error = stream_handler->OnListen(
                call->arguments(), std::make_unique<Sink>(messenger, channel, codec));
            answer = error ? codec->EncodeErrorEnvelope(error->error_code, error->error_message,
                                                        error->error_details.get())
                           : codec->EncodeSuccessEnvelope();
          } else if (call->method_name() == "cancel") {
            if (listening) {
              listening = false;
              std::unique_ptr<StreamHandlerError<T>> error =
                  stream_handler->OnCancel(call->arguments());
              answer = error ? codec->EncodeErrorEnvelope(error->error_code,
                                                          error->error_message,
                                                          error->error_details.get())
                             : codec->EncodeSuccessEnvelope();
            } else {
              answer = codec->EncodeErrorEnvelope("error", "No active stream to cancel");
            }
          } else {
            reply(nullptr, 0);
            return;
          }
          reply(answer->data(), answer->size());
        };
    messenger_->SetMessageHandler(name_, std::move(binary_handler));
  }

 private:
  // The events of one listen, sent on the channel.
  class Sink : public EventSink<T> {
   public:
    Sink(const BinaryMessenger* messenger, const std::string& channel, const MethodCodec<T>* codec)
        : messenger_(messenger), channel_(channel), codec_(codec) {}

   protected:
    // The end of the stream ends nothing here, as on the platform: what is sent after it
    // is sent all the same.
    void SuccessInternal(const T* event = nullptr) override {
      std::unique_ptr<std::vector<uint8_t>> bytes = codec_->EncodeSuccessEnvelope(event);
      messenger_->Send(channel_, bytes->data(), bytes->size());
    }
    void ErrorInternal(const std::string& error_code, const std::string& error_message,
                       const T* error_details) override {
      std::unique_ptr<std::vector<uint8_t>> bytes =
          codec_->EncodeErrorEnvelope(error_code, error_message, error_details);
      messenger_->Send(channel_, bytes->data(), bytes->size());
    }
    void EndOfStreamInternal() override { messenger_->Send(channel_, nullptr, 0); }

   private:
    const BinaryMessenger* messenger_;
    const std::string channel_;
    const MethodCodec<T>* codec_;
  };

  BinaryMessenger* messenger_;
  const std::string name_;
  const MethodCodec<T>* codec_;
};

}  // namespace flutter
