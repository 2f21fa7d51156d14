// The standard codec: the serializer of single values and the message and method codecs
// built on it.
#include "flutter/standard_codec_serializer.h"
#include "flutter/standard_message_codec.h"
#include "flutter/standard_method_codec.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "byte_buffer_streams.h"

namespace flutter {
namespace {

// These numbers are the bytes on the wire, so changing one breaks the exchange with the other
// side. 5 has no entry and is therefore read as an unknown tag.
enum class Tag : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUInt8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// A first byte below this is the size itself. The size 254 can't be written that way, as the byte
// would be taken for the marker: it goes out as 254, 254, 0.
constexpr uint8_t kSizeUInt16 = 254;
constexpr uint8_t kSizeUInt32 = 255;

}  // namespace

const StandardCodecSerializer& StandardCodecSerializer::GetInstance() {
  static StandardCodecSerializer instance;
  return instance;
}

// The result alone doesn't tell a failed read from a real size, so callers look at
// stream->failed(). Example: the bytes 254, 44, 1 give 44 + 1 * 256 = 300.
size_t StandardCodecSerializer::ReadSize(ByteStreamReader* stream) const {
  uint8_t first = stream->ReadByte();
  if (first < kSizeUInt16) return first;
  if (first == kSizeUInt16) {
    uint8_t bytes[2];
    stream->ReadBytes(bytes, 2);
    return static_cast<size_t>(bytes[0]) | (static_cast<size_t>(bytes[1]) << 8);
  }
  uint8_t bytes[4];
  stream->ReadBytes(bytes, 4);
  // Each byte is widened before its shift; left as an int, a top byte of 128 or more would be
  // shifted into the sign bit.
  return static_cast<size_t>(bytes[0]) | (static_cast<size_t>(bytes[1]) << 8) |
         (static_cast<size_t>(bytes[2]) << 16) | (static_cast<size_t>(bytes[3]) << 24);
}

// Picks the shortest form that holds the size, low byte first: 200 is the one byte 200, 300 is
// 254, 44, 1, and 70000 is 255, 112, 17, 1, 0.
void StandardCodecSerializer::WriteSize(size_t size, ByteStreamWriter* stream) const {
  if (size < kSizeUInt16) {
    stream->WriteByte(static_cast<uint8_t>(size));
  } else if (size <= std::numeric_limits<uint16_t>::max()) {
    stream->WriteByte(kSizeUInt16);
    stream->WriteByte(static_cast<uint8_t>(size));
    stream->WriteByte(static_cast<uint8_t>(size >> 8));
  } else {
    stream->WriteByte(kSizeUInt32);
    for (int shift = 0; shift < 32; shift += 8) stream->WriteByte(static_cast<uint8_t>(size >> shift));
  }
}

// Nested values come through here too, and the tag is passed to a virtual method, so a tag added
// by an extension is understood at any depth inside lists and maps.
EncodableValue StandardCodecSerializer::ReadValue(ByteStreamReader* stream) const {
  uint8_t type = stream->ReadByte();
  // Without a tag byte there is nothing to choose a type by.
  if (stream->failed()) return EncodableValue();
  return ReadValueOfType(type, stream);
}

namespace {

// The typed lists: each has a tag of its own, and its elements are aligned to their size.
template <typename Element>
constexpr Tag kTypedListTag = Tag::kNull;  // not a typed list
// A new element type needs its tag here; reading, writing and kIsTypedList then build on it, but
// ReadValueOfType still needs a case of its own.
template <>
constexpr Tag kTypedListTag<uint8_t> = Tag::kUInt8List;
template <>
constexpr Tag kTypedListTag<int32_t> = Tag::kInt32List;
template <>
constexpr Tag kTypedListTag<int64_t> = Tag::kInt64List;
template <>
constexpr Tag kTypedListTag<float> = Tag::kFloat32List;
template <>
constexpr Tag kTypedListTag<double> = Tag::kFloat64List;

// An EncodableList is a vector as well, but its element type has no tag above, so it counts as
// untyped and gets its own branch in WriteValue.
template <typename Value>
constexpr bool kIsTypedList = false;
template <typename Element>
constexpr bool kIsTypedList<std::vector<Element>> = kTypedListTag<Element> != Tag::kNull;

// A reader cannot tell how much of the message is left, so what a size promises is read a
// bounded chunk at a time and the buffer grows only with bytes that are really there: a
// corrupt size fails at the message's end instead of making a huge allocation first.
constexpr size_t kReadChunkBytes = 64 * 1024;

// Reads size elements of a fixed-size type into a vector or string; empty after a failure.
template <typename Container>
Container ReadElements(size_t size, ByteStreamReader* stream) {
  using Element = typename Container::value_type;
  // Counted in elements, not bytes: 65536 for a string or uint8 list, 8192 for doubles.
  constexpr size_t kChunk = kReadChunkBytes / sizeof(Element);
  Container elements;
  // Example: 20000 doubles arrive as 8192, 8192 and 3616. A size of 0 skips the loop, so an empty
  // container is never indexed.
  while (elements.size() < size && !stream->failed()) {
    const size_t start = elements.size();
    const size_t count = std::min(kChunk, size - start);
    elements.resize(start + count);
    // The bytes go straight into the elements' memory, which gives the right numbers because the
    // machine is little-endian like the format.
    stream->ReadBytes(reinterpret_cast<uint8_t*>(&elements[start]), count * sizeof(Element));
  }
  // The last chunk was resized before its read failed, so its elements may not come from the
  // message; all are dropped.
  if (stream->failed()) return Container();
  return elements;
}

template <typename Element>
std::vector<Element> ReadTypedList(size_t size, ByteStreamReader* stream) {
  // Done even for an empty list, since WriteTypedList pads in that case too; otherwise the two
  // would disagree about where the next value starts. Example: an int64 list at the start of a
  // message has its tag at 0, its size at 1, padding at 2 to 7 and its elements from 8.
  if (sizeof(Element) > 1) stream->ReadAlignment(static_cast<uint8_t>(sizeof(Element)));
  // Also catches a failed size, as ReadValueOfType passes on the result of ReadSize unchecked.
  if (stream->failed()) return {};
  return ReadElements<std::vector<Element>>(size, stream);
}

template <typename Element>
void WriteTypedList(const std::vector<Element>& list, ByteStreamWriter* stream) {
  if (sizeof(Element) > 1) stream->WriteAlignment(static_cast<uint8_t>(sizeof(Element)));
  // The data pointer of an empty vector may be null, so it isn't handed on.
  if (!list.empty()) {
    stream->WriteBytes(reinterpret_cast<const uint8_t*>(list.data()), list.size() * sizeof(Element));
  }
}

}  // namespace

// A case either returns its value or breaks out to the failure at the end. Numbers and typed lists
// are returned without a check even if their bytes ran out, so callers must go by stream->failed()
// and not by the value they get.
EncodableValue StandardCodecSerializer::ReadValueOfType(uint8_t type,
                                                        ByteStreamReader* stream) const {
  // Any byte may be cast, as the enum's underlying type is fixed; one without a case matches
  // nothing and ends at MarkFailed.
  switch (static_cast<Tag>(type)) {
    case Tag::kNull:
      return EncodableValue();
    case Tag::kTrue:
      return EncodableValue(true);
    case Tag::kFalse:
      return EncodableValue(false);
    case Tag::kInt32:
      return EncodableValue(stream->ReadInt32());
    case Tag::kInt64:
      return EncodableValue(stream->ReadInt64());
    case Tag::kFloat64:
      // The padding follows the tag: with the tag at 0, the double lies at 8 to 15.
      stream->ReadAlignment(8);
      return EncodableValue(stream->ReadDouble());
    case Tag::kString: {
      size_t size = ReadSize(stream);
      if (stream->failed()) break;
      std::string string = ReadElements<std::string>(size, stream);
      if (stream->failed()) break;
      return EncodableValue(std::move(string));
    }
    case Tag::kUInt8List:
      return EncodableValue(ReadTypedList<uint8_t>(ReadSize(stream), stream));
    case Tag::kInt32List:
      return EncodableValue(ReadTypedList<int32_t>(ReadSize(stream), stream));
    case Tag::kInt64List:
      return EncodableValue(ReadTypedList<int64_t>(ReadSize(stream), stream));
    case Tag::kFloat64List:
      return EncodableValue(ReadTypedList<double>(ReadSize(stream), stream));
    case Tag::kFloat32List:
      return EncodableValue(ReadTypedList<float>(ReadSize(stream), stream));
    case Tag::kList: {
      size_t size = ReadSize(stream);
      if (stream->failed()) break;
      // Grows with the elements read (see kReadChunkBytes), not with what the size promises.
      EncodableList list;
      // Each element takes at least its tag byte, so a size larger than the message stops at the
      // message's end.
      for (size_t i = 0; i < size && !stream->failed(); ++i) list.push_back(ReadValue(stream));
      if (stream->failed()) break;
      return EncodableValue(std::move(list));
    }
    case Tag::kMap: {
      size_t size = ReadSize(stream);
      if (stream->failed()) break;
      EncodableMap map;
      for (size_t i = 0; i < size && !stream->failed(); ++i) {
        // Key and value are read in two statements because their order matters; as arguments of
        // one call they could be evaluated in either order.
        EncodableValue key = ReadValue(stream);
        EncodableValue value = ReadValue(stream);
        // If a key comes twice the later value wins, so the map may end up smaller than the size
        // read.
        map.insert_or_assign(std::move(key), std::move(value));
      }
      if (stream->failed()) break;
      return EncodableValue(std::move(map));
    }
  }
  // Reached by an unknown tag, which no read has reported yet, and by the breaks above, where the
  // stream has already failed.
  stream->MarkFailed();
  return EncodableValue();
}

// Writes the tag and then the content, in the layout ReadValueOfType expects; a change to one
// needs the same change to the other.
void StandardCodecSerializer::WriteValue(const EncodableValue& value,
                                         ByteStreamWriter* stream) const {
  std::visit(
      [this, stream](const auto& held) {
        using V = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          stream->WriteByte(static_cast<uint8_t>(Tag::kNull));
        } else if constexpr (std::is_same_v<V, bool>) {
          // The tag alone carries the value; no further byte follows.
          stream->WriteByte(static_cast<uint8_t>(held ? Tag::kTrue : Tag::kFalse));
        } else if constexpr (std::is_same_v<V, int32_t>) {
          stream->WriteByte(static_cast<uint8_t>(Tag::kInt32));
          stream->WriteInt32(held);
        } else if constexpr (std::is_same_v<V, int64_t>) {
          stream->WriteByte(static_cast<uint8_t>(Tag::kInt64));
          stream->WriteInt64(held);
        } else if constexpr (std::is_same_v<V, double>) {
          stream->WriteByte(static_cast<uint8_t>(Tag::kFloat64));
          // Must come between tag and number, as the reader skips the padding at that point.
          stream->WriteAlignment(8);
          stream->WriteDouble(held);
        } else if constexpr (std::is_same_v<V, std::string>) {
          stream->WriteByte(static_cast<uint8_t>(Tag::kString));
          WriteSize(held.size(), stream);
          // The size counts bytes, not characters, and no terminator is written, so zero bytes
          // inside the string survive.
          stream->WriteBytes(reinterpret_cast<const uint8_t*>(held.data()), held.size());
        } else if constexpr (kIsTypedList<V>) {
          stream->WriteByte(static_cast<uint8_t>(kTypedListTag<typename V::value_type>));
          WriteSize(held.size(), stream);
          WriteTypedList(held, stream);
        } else if constexpr (std::is_same_v<V, EncodableList>) {
          stream->WriteByte(static_cast<uint8_t>(Tag::kList));
          WriteSize(held.size(), stream);
          // A virtual call, so an extension also gets to write its own values when they sit inside
          // a list or map.
          for (const EncodableValue& element : held) WriteValue(element, stream);
        } else if constexpr (std::is_same_v<V, EncodableMap>) {
          stream->WriteByte(static_cast<uint8_t>(Tag::kMap));
          WriteSize(held.size(), stream);
          // Entries go out in the map's own order, each key directly before its value.
          for (const auto& [key, entry] : held) {
            WriteValue(key, stream);
            WriteValue(entry, stream);
          }
        } else if constexpr (std::is_same_v<V, CustomEncodableValue>) {
          // Only an extension of the serializer knows how to write it. Refused here, with a
          // null in its place, so that the rest of the message still reads as sent. Told on
          // stderr, not std::cerr: <iostream>'s start-up in a module that is loaded and freed
          // again (an application's app.so, once per engine) leaves an event, two semaphores
          // and a thread handle behind each time with this compiler's static runtime.
          std::fputs("A custom value cannot be written by the standard codec: it needs a "
                     "serializer that extends StandardCodecSerializer. Null written instead.\n",
                     stderr);
          stream->WriteByte(static_cast<uint8_t>(Tag::kNull));
        } else {
          // Depends on V, so it fires only when an alternative reaches this branch: a new type in
          // the variant without a branch fails to compile.
          static_assert(sizeof(V) == 0, "every alternative has a tag");
        }
      },
      static_cast<const EncodableValue::super&>(value));
}

}  // namespace flutter


namespace flutter {
namespace {

// The first byte of an answer; it stands before the values and isn't a Tag.
constexpr uint8_t kSuccessEnvelope = 0;
constexpr uint8_t kErrorEnvelope = 1;

const StandardCodecSerializer* OrStandard(const StandardCodecSerializer* serializer) {
  return serializer ? serializer : &StandardCodecSerializer::GetInstance();
}

// Reads one value and nothing after it; null when the bytes are anything else.
std::unique_ptr<EncodableValue> ReadSoleValue(const StandardCodecSerializer* serializer,
                                              ByteBufferStreamReader* stream) {
  // A null pointer means failure, while a null value that was sent comes back as a pointer to a
  // null EncodableValue. Example: the single byte 0 yields a null value, but 0, 0 leaves one byte
  // over and yields nullptr.
  EncodableValue value = serializer->ReadValue(stream);
  if (stream->failed() || stream->BytesRemaining() != 0) return nullptr;
  return std::make_unique<EncodableValue>(std::move(value));
}

// One codec of a kind for each serializer, made at its first use and kept for the process's
// life, as callers hold on to the reference. `make` reaches the codec's private constructor.
template <typename Codec, typename Make>
const Codec& OnePerSerializer(const StandardCodecSerializer* serializer, Make make) {
  // Each codec type has a map of its own. The keys are addresses and the codecs keep the pointer,
  // so a serializer must live as long as its codec is used.
  static auto* codecs = new std::map<const StandardCodecSerializer*, std::unique_ptr<Codec>>();
  // Replaced before the lookup, so null and the standard serializer share one entry.
  serializer = OrStandard(serializer);
  auto& codec = (*codecs)[serializer];
  // The lookup adds an empty entry for a new serializer, which is filled here once.
  if (!codec) codec.reset(make(serializer));
  return *codec;
}

}  // namespace

// ---- StandardMessageCodec ----------------------------------------------------------------

const StandardMessageCodec& StandardMessageCodec::GetInstance(
    const StandardCodecSerializer* serializer) {
  // The lambda is written inside a member function and so may call the protected constructor,
  // which std::make_unique could not.
  return OnePerSerializer<StandardMessageCodec>(
      serializer, [](const StandardCodecSerializer* s) { return new StandardMessageCodec(s); });
}

// GetInstance passes a serializer that is already resolved; a derived class may still pass null.
StandardMessageCodec::StandardMessageCodec(const StandardCodecSerializer* serializer)
    : serializer_(OrStandard(serializer)) {}

StandardMessageCodec::~StandardMessageCodec() = default;

std::unique_ptr<EncodableValue> StandardMessageCodec::DecodeMessageInternal(
    const uint8_t* binary_message, size_t message_size) const {
  // No bytes means no message, unlike the single byte 0, which decodes to a null value.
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
  return OnePerSerializer<StandardMethodCodec>(
      serializer, [](const StandardCodecSerializer* s) { return new StandardMethodCodec(s); });
}

StandardMethodCodec::StandardMethodCodec(const StandardCodecSerializer* serializer)
    : serializer_(OrStandard(serializer)) {}

StandardMethodCodec::~StandardMethodCodec() = default;

std::unique_ptr<MethodCall<EncodableValue>> StandardMethodCodec::DecodeMethodCallInternal(
    const uint8_t* message, size_t message_size) const {
  if (!message || message_size == 0) return nullptr;
  ByteBufferStreamReader stream(message, message_size);
  // Read without asking for the end of the message, since the arguments follow in the same stream.
  // Example: 7, 2, 103, 111, 0 is the call "go" with null arguments.
  EncodableValue name = serializer_->ReadValue(&stream);
  if (stream.failed() || !std::holds_alternative<std::string>(name)) return nullptr;
  std::unique_ptr<EncodableValue> arguments = ReadSoleValue(serializer_, &stream);
  // Arguments are required: a call without them carries an explicit null, as
  // EncodeMethodCallInternal writes it.
  if (!arguments) return nullptr;
  return std::make_unique<MethodCall<EncodableValue>>(std::get<std::string>(name),
                                                      std::move(arguments));
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeMethodCallInternal(
    const MethodCall<EncodableValue>& method_call) const {
  auto encoded = std::make_unique<std::vector<uint8_t>>();
  ByteBufferStreamWriter stream(encoded.get());
  serializer_->WriteValue(EncodableValue(method_call.method_name()), &stream);
  serializer_->WriteValue(method_call.arguments() ? *method_call.arguments() : EncodableValue(),
                          &stream);
  return encoded;
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeSuccessEnvelopeInternal(
    const EncodableValue* result) const {
  auto encoded = std::make_unique<std::vector<uint8_t>>();
  ByteBufferStreamWriter stream(encoded.get());
  // Goes through the same stream as the value, so it counts for alignment: in a double's answer
  // this byte is at 0, the tag at 1, padding at 2 to 7 and the number at 8.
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
  // An empty message is sent as null, and the decoder turns null back into an empty string.
  serializer_->WriteValue(error_message.empty() ? EncodableValue() : EncodableValue(error_message),
                          &stream);
  serializer_->WriteValue(error_details ? *error_details : EncodableValue(), &stream);
  return encoded;
}

// Returns true after exactly one call on result. False means the bytes were malformed and result
// has not been called, because everything is read and checked first.
bool StandardMethodCodec::DecodeAndProcessResponseEnvelopeInternal(
    const uint8_t* response, size_t response_size, MethodResult<EncodableValue>* result) const {
  if (!response || response_size == 0) {
    result->NotImplemented();
    return true;
  }
  ByteBufferStreamReader stream(response, response_size);
  uint8_t kind = stream.ReadByte();
  if (kind == kSuccessEnvelope) {
    std::unique_ptr<EncodableValue> value = ReadSoleValue(serializer_, &stream);
    if (!value) return false;
    // A null value is reported as success without a value, so the receiver can't tell the two
    // apart.
    if (value->IsNull()) {
      result->Success();
    } else {
      result->Success(*value);
    }
    return true;
  }
  if (kind == kErrorEnvelope) {
    // The three reads run without checks in between: a failure stays marked on the stream, and
    // ReadSoleValue then returns null for the details.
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
  // The first byte is neither kind of answer.
  return false;
}

}  // namespace flutter
