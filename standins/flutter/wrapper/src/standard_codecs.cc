/*
 * Converts messages, method calls and replies to bytes and back, leaving the layout of each value
 * to a StandardCodecSerializer. A message is one value, a method call is a name followed by its
 * arguments, and a reply is a kind byte followed by one value or three. Decoders read in the order
 * the encoders write and take the final value through ReadSoleValue, so truncated input and
 * trailing bytes are both refused.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "flutter/byte_buffer_streams.h"
#include "flutter/standard_message_codec.h"
#include "flutter/standard_method_codec.h"

namespace flutter {
namespace {

// First byte of a reply, written raw ahead of the serialized values; the decoder picks its branch
// by it and refuses any other number.
constexpr uint8_t kSuccessEnvelope = 0;
constexpr uint8_t kErrorEnvelope = 1;

const StandardCodecSerializer* OrStandard(const StandardCodecSerializer* serializer) {
  return serializer ? serializer : &StandardCodecSerializer::GetInstance();
}

// Reads one value and nothing after it; null when the bytes are anything else.
std::unique_ptr<EncodableValue> ReadSoleValue(const StandardCodecSerializer* serializer,
                                              ByteBufferStreamReader* stream) {
  EncodableValue value = serializer->ReadValue(stream);
  // failed() catches input that ends too early, BytesRemaining() input that goes on too long: one
  // spare byte after a good value already gives null.
  if (stream->failed() || stream->BytesRemaining() != 0) return nullptr;
  // A decoded null is still a non-null pointer here, to a null EncodableValue, so callers can tell
  // it from a failure.
  return std::make_unique<EncodableValue>(std::move(value));
}

}  // namespace

// ---- StandardMessageCodec ----------------------------------------------------------------

const StandardMessageCodec& StandardMessageCodec::GetInstance(
    const StandardCodecSerializer* serializer) {
  // Allocated once and never freed, so references handed out earlier stay usable even while static
  // objects are destroyed at exit.
  static auto* codecs =
      new std::map<const StandardCodecSerializer*, std::unique_ptr<StandardMessageCodec>>();
  // Null is resolved before the lookup, so GetInstance(nullptr) and a call with the standard
  // serializer's address share one map entry and one codec.
  serializer = OrStandard(serializer);
  auto& codec = (*codecs)[serializer];
  if (!codec) codec = std::make_unique<StandardMessageCodec>(serializer);
  return *codec;
}

StandardMessageCodec::StandardMessageCodec(const StandardCodecSerializer* serializer)
    : serializer_(OrStandard(serializer)) {}

std::unique_ptr<EncodableValue> StandardMessageCodec::DecodeMessageInternal(
    const uint8_t* binary_message, size_t message_size) const {
  if (!binary_message || message_size == 0) return nullptr;
  ByteBufferStreamReader stream(binary_message, message_size);
  return ReadSoleValue(serializer_, &stream);
}

std::unique_ptr<std::vector<uint8_t>> StandardMessageCodec::EncodeMessageInternal(
    const EncodableValue& message) const {
  auto encoded = std::make_unique<std::vector<uint8_t>>();
  ByteBufferStreamWriter stream(encoded.get());
  serializer_->WriteValue(message, &stream);
  return encoded;
}

// ---- StandardMethodCodec -----------------------------------------------------------------

const StandardMethodCodec& StandardMethodCodec::GetInstance(
    const StandardCodecSerializer* serializer) {
  static auto* codecs =
      new std::map<const StandardCodecSerializer*, std::unique_ptr<StandardMethodCodec>>();
  serializer = OrStandard(serializer);
  auto& codec = (*codecs)[serializer];
  if (!codec) codec = std::make_unique<StandardMethodCodec>(serializer);
  return *codec;
}

StandardMethodCodec::StandardMethodCodec(const StandardCodecSerializer* serializer)
    : serializer_(OrStandard(serializer)) {}

std::unique_ptr<MethodCall<EncodableValue>> StandardMethodCodec::DecodeMethodCallInternal(
    const uint8_t* message, size_t message_size) const {
  if (!message || message_size == 0) return nullptr;
  ByteBufferStreamReader stream(message, message_size);
  EncodableValue name = serializer_->ReadValue(&stream);
  // The type test comes before std::get below, which would throw on a name that is not a string.
  if (stream.failed() || !std::holds_alternative<std::string>(name)) return nullptr;
  // Arguments have to be present even for a call without any; bytes that stop after the name are
  // refused.
  std::unique_ptr<EncodableValue> arguments = ReadSoleValue(serializer_, &stream);
  if (!arguments) return nullptr;
  return std::make_unique<MethodCall<EncodableValue>>(std::get<std::string>(name),
                                                      std::move(arguments));
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeMethodCallInternal(
    const MethodCall<EncodableValue>& method_call) const {
  auto encoded = std::make_unique<std::vector<uint8_t>>();
  ByteBufferStreamWriter stream(encoded.get());
  serializer_->WriteValue(EncodableValue(method_call.method_name()), &stream);
  // Missing arguments go out as an explicit null value, since the decoder needs a second value
  // after the name.
  serializer_->WriteValue(method_call.arguments() ? *method_call.arguments() : EncodableValue(),
                          &stream);
  return encoded;
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeSuccessEnvelopeInternal(
    const EncodableValue* result) const {
  auto encoded = std::make_unique<std::vector<uint8_t>>();
  ByteBufferStreamWriter stream(encoded.get());
  stream.WriteByte(kSuccessEnvelope);
  serializer_->WriteValue(result ? *result : EncodableValue(), &stream);
  return encoded;
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeErrorEnvelopeInternal(
    const std::string& error_code, const std::string& error_message,
    const EncodableValue* error_details) const {
  auto encoded = std::make_unique<std::vector<uint8_t>>();
  ByteBufferStreamWriter stream(encoded.get());
  stream.WriteByte(kErrorEnvelope);
  serializer_->WriteValue(EncodableValue(error_code), &stream);
  // An empty message travels as null, and the decoder turns null back into an empty string.
  serializer_->WriteValue(error_message.empty() ? EncodableValue() : EncodableValue(error_message),
                          &stream);
  serializer_->WriteValue(error_details ? *error_details : EncodableValue(), &stream);
  return encoded;
}

bool StandardMethodCodec::DecodeAndProcessResponseEnvelopeInternal(
    const uint8_t* response, size_t response_size, MethodResult<EncodableValue>* result) const {
  // No bytes at all is a valid answer, meaning not implemented, hence true. False is kept for
  // malformed replies, and then no method of result has been called.
  if (!response || response_size == 0) {
    result->NotImplemented();
    return true;
  }
  ByteBufferStreamReader stream(response, response_size);
  uint8_t kind = stream.ReadByte();
  if (kind == kSuccessEnvelope) {
    std::unique_ptr<EncodableValue> value = ReadSoleValue(serializer_, &stream);
    if (!value) return false;
    if (value->IsNull()) {
      result->Success();
    } else {
      result->Success(*value);
    }
    return true;
  }
  if (kind == kErrorEnvelope) {
    // The three reads follow the encoder's order: code, message, details. Their types are tested
    // only after the last read, before any std::get.
    EncodableValue code = serializer_->ReadValue(&stream);
    EncodableValue message = serializer_->ReadValue(&stream);
    std::unique_ptr<EncodableValue> details = ReadSoleValue(serializer_, &stream);
    if (!details || !std::holds_alternative<std::string>(code) ||
        !(message.IsNull() || std::holds_alternative<std::string>(message))) {
      return false;
    }
    std::string message_text =
        message.IsNull() ? std::string() : std::get<std::string>(message);
    if (details->IsNull()) {
      result->Error(std::get<std::string>(code), message_text);
    } else {
      result->Error(std::get<std::string>(code), message_text, *details);
    }
    return true;
  }
  return false;
}

}  // namespace flutter
