// The standard message and method codecs: exact bytes, round trips, size and alignment rules,
// envelopes, and messages that must not decode.
#include "byte_buffer_streams.h"
#include <flutter/basic_message_channel.h>
#include <flutter/encodable_value.h>
#include <flutter/method_channel.h>
#include <flutter/method_result_functions.h>
#include <flutter/standard_message_codec.h>
#include <flutter/standard_method_codec.h>
#include <gtest/gtest.h>

#include <any>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output_capture.h"

namespace {

using engine_test::StderrCapture;

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using Bytes = std::vector<uint8_t>;

// Joins the pieces in the given order without adding any padding, so each expected message has to
// spell out its own alignment bytes.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Copies the value's bytes as they lie in memory. The codec writes little-endian, so the expected
// bytes match on a little-endian machine: Raw<int32_t>(-2) gives FE FF FF FF.
template <typename V>
Bytes Raw(V value) {
  Bytes bytes(sizeof(V));
  std::memcpy(bytes.data(), &value, sizeof(V));
  return bytes;
}

// The parentheses choose the constructor that takes a count and a fill value; braces would ask for
// a list of elements instead.
Bytes Zeros(size_t count) { return Bytes(count, 0); }


// Copies the bytes out of the returned pointer, so the result does not depend on the temporary
// that owned them. It assumes the codec yields a message.
Bytes Encode(const EncodableValue& value) {
  return *flutter::StandardMessageCodec::GetInstance().EncodeMessage(value);
}

struct ValueCase {
  const char* name;
  EncodableValue value;
  // Used in both directions, as the expected output and as the input to decode, so it has to be
  // the exact form the codec writes.
  Bytes encoded;
};

// Alignment counts from the message start: a float64 after its tag at offset 0 needs seven
// padding bytes, an int32 list after tag and size at offsets 0-1 needs two.
std::vector<ValueCase> ValueCases() {
  // The int64 case shows the low byte first. An int32 follows its tag without padding, unlike a
  // float64. The string size 4 counts UTF-8 bytes, not characters. An int64 list has tag and size
  // at offsets 0 and 1, so six zeros bring its data to offset 8. The empty float32 list still has
  // its two padding bytes, because the writer aligns before it looks at the elements.
  return {
      {"null", EncodableValue(), {0}},
      {"true", EncodableValue(true), {1}},
      {"false", EncodableValue(false), {2}},
      {"int32", EncodableValue(int32_t{-2}), Concat({{3}, Raw<int32_t>(-2)})},
      {"int32_max", EncodableValue(std::numeric_limits<int32_t>::max()),
       Concat({{3}, Raw(std::numeric_limits<int32_t>::max())})},
      {"int64", EncodableValue(int64_t{0x0102030405060708}),
       {4, 8, 7, 6, 5, 4, 3, 2, 1}},
      {"float64", EncodableValue(1.5), Concat({{6}, Zeros(7), Raw(1.5)})},
      {"string_utf8", EncodableValue(std::string("Zo\xC3\xAB")), {7, 4, 'Z', 'o', 0xC3, 0xAB}},
      {"string_empty", EncodableValue(std::string()), {7, 0}},
      {"uint8_list", EncodableValue(Bytes{1, 2, 255}), {8, 3, 1, 2, 255}},
      {"int32_list", EncodableValue(std::vector<int32_t>{1, -1}),
       Concat({{9, 2}, Zeros(2), Raw<int32_t>(1), Raw<int32_t>(-1)})},
      {"int64_list", EncodableValue(std::vector<int64_t>{7}),
       Concat({{10, 1}, Zeros(6), Raw<int64_t>(7)})},
      {"float64_list", EncodableValue(std::vector<double>{0.5, -2.0}),
       Concat({{11, 2}, Zeros(6), Raw(0.5), Raw(-2.0)})},
      {"float32_list", EncodableValue(std::vector<float>{1.0f}),
       Concat({{14, 1}, Zeros(2), Raw(1.0f)})},
      {"float32_list_empty", EncodableValue(std::vector<float>{}), Concat({{14, 0}, Zeros(2)})},
      {"list", EncodableValue(EncodableList{EncodableValue(int32_t{1}), EncodableValue("a")}),
       Concat({{12, 2, 3}, Raw<int32_t>(1), {7, 1, 'a'}})},
      {"map", EncodableValue(EncodableMap{{EncodableValue("k"), EncodableValue(true)}}),
       {13, 1, 7, 1, 'k', 1}},
      // The inner float64 sits at offset 4: padded to 8 from the message start.
      {"nested_alignment",
       EncodableValue(EncodableList{EncodableValue(EncodableList{EncodableValue(2.0)})}),
       Concat({{12, 1, 12, 1, 6}, Zeros(3), Raw(2.0)})},
      {"map_nested",
       EncodableValue(EncodableMap{
           {EncodableValue(int32_t{1}),
            EncodableValue(EncodableMap{{EncodableValue("x"), EncodableValue(EncodableList{})}})}}),
       Concat({{13, 1, 3}, Raw<int32_t>(1), {13, 1, 7, 1, 'x', 12, 0}})},
  };
}

class ValueEncoding : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueEncoding, WritesExactBytesAndReadsThemBack) {
  const ValueCase& value_case = GetParam();
  EXPECT_EQ(Encode(value_case.value), value_case.encoded);
  auto decoded = flutter::StandardMessageCodec::GetInstance().DecodeMessage(value_case.encoded);
  ASSERT_NE(decoded, nullptr);
  // Checked before the values, so that a value read back as another type, such as an int64 in
  // place of an int32, fails with both type indexes shown.
  EXPECT_EQ(decoded->index(), value_case.value.index());
  EXPECT_EQ(*decoded, value_case.value);
}

INSTANTIATE_TEST_SUITE_P(EveryType, ValueEncoding, ::testing::ValuesIn(ValueCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
  size_t size;
  // Compared with the encoded bytes from offset 1 on, before any alignment padding.
  Bytes size_prefix;  // the bytes after the tag
};

class SizeEncoding : public ::testing::TestWithParam<SizeCase> {};

// Sizes below 254 take one byte; up to 65535 the marker 254 and a uint16; above, 255 and a
// uint32, little-endian.
TEST_P(SizeEncoding, PrefixesEachContainerWithItsSizeForm) {
  const SizeCase& size_case = GetParam();
  Bytes bytes(size_case.size, 0x5A);
  std::string text(size_case.size, 'q');
  std::vector<int32_t> ints(size_case.size, -7);
  // Two containers without padding and one with it are tried, because the size form must depend on
  // the element count alone. For the int32 list that is the number of integers, not of bytes.
  for (const EncodableValue& value :
       {EncodableValue(bytes), EncodableValue(text), EncodableValue(ints)}) {
    Bytes encoded = Encode(value);
    // Guards the iterator range built next, which would run past the end of a shorter message.
    ASSERT_GT(encoded.size(), 1 + size_case.size_prefix.size());
    EXPECT_EQ(Bytes(encoded.begin() + 1, encoded.begin() + 1 + size_case.size_prefix.size()),
              size_case.size_prefix)
        << "value type " << value.index();
    auto decoded = flutter::StandardMessageCodec::GetInstance().DecodeMessage(encoded);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(*decoded, value);
  }
  // The int32 list's data starts on a multiple of 4 after tag and size.
  Bytes encoded = Encode(EncodableValue(ints));
  size_t data_offset = 1 + size_case.size_prefix.size();
  // The outer remainder turns a step of 4 into 0 when the offset is already aligned. For size 253
  // the offset is 1 + 1 = 2 and moves to 4. For size 254 it is 1 + 3 = 4 and stays. For size 65536
  // it is 1 + 5 = 6 and moves to 8.
  data_offset += (4 - data_offset % 4) % 4;
  EXPECT_EQ(encoded.size(), data_offset + 4 * size_case.size);
}

// Each size sits on one side of a change of form. In the entry for 254 the first 254 is the marker
// and the second is the low byte of the size, followed by a high byte of 0. For 65536 the four
// bytes 0, 0, 1, 0 after the marker are the size with its low byte first.
INSTANTIATE_TEST_SUITE_P(Boundaries, SizeEncoding,
                         ::testing::Values(SizeCase{253, {253}}, SizeCase{254, {254, 254, 0}},
                                           SizeCase{255, {254, 255, 0}},
                                           SizeCase{65535, {254, 255, 255}},
                                           SizeCase{65536, {255, 0, 0, 1, 0}}),
                         [](const auto& info) { return std::to_string(info.param.size); });

// A literal is a pointer, which C++ would also convert to bool, so the string type has to be
// checked. LongValue reads both integer widths; 1 << 40 does not fit an int32 and so proves that
// the int64 path keeps the high bits.
TEST(EncodableValueTest, StringLiteralIsAStringAndIntegersWiden) {
  EXPECT_TRUE(std::holds_alternative<std::string>(EncodableValue("text")));
  EXPECT_EQ(EncodableValue(int32_t{-5}).LongValue(), -5);
  EXPECT_EQ(EncodableValue(int64_t{1} << 40).LongValue(), int64_t{1} << 40);
}

// The entries are given as "b", 9, "a", null and must come out as null, 9, "a", "b". The type
// decides first, and only the two strings are compared by content.
TEST(EncodableValueTest, MapsOrderKeysByTypeThenValue) {
  EncodableMap map = {{EncodableValue("b"), EncodableValue(1)},
                      {EncodableValue(int32_t{9}), EncodableValue(2)},
                      {EncodableValue("a"), EncodableValue(3)},
                      {EncodableValue(), EncodableValue(4)}};
  std::vector<EncodableValue> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<EncodableValue>{EncodableValue(), EncodableValue(int32_t{9}),
                                                EncodableValue("a"), EncodableValue("b")}));
}

// ---- method codec -----------------------------------------------------------------------

const flutter::StandardMethodCodec& MethodCodec() {
  return flutter::StandardMethodCodec::GetInstance();
}

// A null serializer stands for the standard one, as the custom value tests below rely on.
const flutter::StandardMethodCodec& MethodCodecOf(const flutter::StandardCodecSerializer* serializer) {
  return flutter::StandardMethodCodec::GetInstance(serializer);
}

TEST(MethodCodecTest, CallIsNameValueThenArgumentsValue) {
  flutter::MethodCall<EncodableValue> call("focusWindow",
                                           std::make_unique<EncodableValue>(EncodableValue(true)));
  // Tag 7 and length 11 introduce the name, and the last byte 1 is the argument true. No length
  // covers the whole message, so a decoder finds the argument only by reading the name to its end.
  Bytes expected = {7, 11, 'f', 'o', 'c', 'u', 's', 'W', 'i', 'n', 'd', 'o', 'w', 1};
  EXPECT_EQ(*MethodCodec().EncodeMethodCall(call), expected);
  auto decoded = MethodCodec().DecodeMethodCall(expected);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->method_name(), "focusWindow");
  ASSERT_NE(decoded->arguments(), nullptr);
  EXPECT_EQ(*decoded->arguments(), EncodableValue(true));

  // Missing arguments are still written, as the null byte 0 at the end. The bytes 7, 0 before it
  // are the empty name.
  flutter::MethodCall<EncodableValue> without_arguments("", nullptr);
  EXPECT_EQ(*MethodCodec().EncodeMethodCall(without_arguments), (Bytes{7, 0, 0}));
}

TEST(MethodCodecTest, EnvelopesHaveTheirKindByteFirst) {
  EncodableValue details(int32_t{5});
  EncodableValue truth(true);
  EXPECT_EQ(*MethodCodec().EncodeSuccessEnvelope(&truth), (Bytes{0, 1}));
  EXPECT_EQ(*MethodCodec().EncodeSuccessEnvelope(), (Bytes{0, 0}));
  // An error envelope holds three values after its kind byte: code, message and details. Here
  // those are the strings "E1" and "bad" and an int32.
  EXPECT_EQ(*MethodCodec().EncodeErrorEnvelope("E1", "bad", &details),
            Concat({{1, 7, 2, 'E', '1', 7, 3, 'b', 'a', 'd', 3}, Raw<int32_t>(5)}));
  // A message that was not given is written as null (0), not as an empty string, which would be 7,
  // 0. The second 0 is the missing details.
  EXPECT_EQ(*MethodCodec().EncodeErrorEnvelope("E1"), (Bytes{1, 7, 2, 'E', '1', 0, 0}));
}

// What a MethodResult was told.
struct Outcome {
  std::string kind;
  // Holds the success value or, for an error, its details. It stays empty when the codec passed a
  // null pointer.
  std::optional<EncodableValue> value;
  std::string code;
  std::string message;
};

// Decodes a response and records which callback ran. An empty optional means the codec refused the
// bytes, which the tests must be able to tell from a valid "not implemented" answer.
std::optional<Outcome> Process(const Bytes& response) {
  Outcome outcome;
  flutter::MethodResultFunctions<EncodableValue> result(
      [&](const EncodableValue* value) {
        outcome.kind = "success";
        if (value) outcome.value = *value;
      },
      [&](const std::string& code, const std::string& message, const EncodableValue* details) {
        outcome.kind = "error";
        outcome.code = code;
        outcome.message = message;
        if (details) outcome.value = *details;
      },
      [&] { outcome.kind = "not implemented"; });
  if (!MethodCodec().DecodeAndProcessResponseEnvelope(response.data(), response.size(), &result)) {
    return std::nullopt;
  }
  return outcome;
}

TEST(MethodCodecTest, AnswersReachTheMatchingResultCall) {
  // A response without any bytes is a valid answer, meaning that nobody implements the method. It
  // must not be refused as malformed.
  auto empty = Process({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->kind, "not implemented");

  auto success = Process({0, 1});
  ASSERT_TRUE(success);
  EXPECT_EQ(success->kind, "success");
  EXPECT_EQ(success->value, EncodableValue(true));

  // After the code "E1" the byte 0 is a null message, which is expected to reach the callback as
  // an empty string. Tag 3 then carries the details 5.
  auto error = Process(Concat({{1, 7, 2, 'E', '1', 0, 3}, Raw<int32_t>(5)}));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, "error");
  EXPECT_EQ(error->code, "E1");
  EXPECT_EQ(error->message, "");
  EXPECT_EQ(error->value, EncodableValue(int32_t{5}));

  EXPECT_FALSE(Process({2, 0})) << "unknown envelope kind";
  EXPECT_FALSE(Process({1, 3, 1, 0, 0, 0, 0, 0})) << "error code that is not a string";
  EXPECT_FALSE(Process({0, 1, 1})) << "bytes after the value";
}

struct BadCall {
  const char* name;
  Bytes bytes;
};

class UndecodableCall : public ::testing::TestWithParam<BadCall> {};

// Decoding has to yield null for these bytes, not a call holding the parts that could still be
// read.
TEST_P(UndecodableCall, IsNoMethodCall) {
  EXPECT_EQ(MethodCodec().DecodeMethodCall(GetParam().bytes), nullptr);
}

// "no_arguments" ends after its name, although even a call without arguments carries a null.
// "list_larger_than_message" claims 4294967295 elements, so the claimed size must not be relied
// on. "map_larger_than_message" claims 65535 entries and has bytes for one pair of nulls. In
// "float64_without_padding" tag 6 sits at offset 3, so four padding bytes and eight data bytes are
// due, but only two follow. In "size_marker_cut_short" 254 promises two size bytes and one is
// there.
INSTANTIATE_TEST_SUITE_P(
    Malformed, UndecodableCall,
    ::testing::Values(BadCall{"empty", {}}, BadCall{"unknown_tag", {0xFF}},
                      BadCall{"name_not_string", Concat({{3}, Raw<int32_t>(1), {0}})},
                      BadCall{"name_cut_short", {7, 5, 'a', 'b'}},
                      BadCall{"no_arguments", {7, 1, 'm'}},
                      BadCall{"trailing_byte", {7, 1, 'm', 0, 0}},
                      BadCall{"large_integer_tag", {7, 1, 'm', 5, 1, '1'}},
                      BadCall{"list_larger_than_message", {7, 1, 'm', 12, 255, 255, 255, 255, 255}},
                      BadCall{"map_larger_than_message", {7, 1, 'm', 13, 254, 255, 255, 0, 0}},
                      BadCall{"float64_without_padding", {7, 1, 'm', 6, 0, 0}},
                      BadCall{"size_marker_cut_short", {7, 254, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageCodecTest, RefusesEmptyAndTrailingBytes) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance();
  EXPECT_EQ(codec.DecodeMessage(Bytes{}), nullptr);
  // Each byte is a complete true on its own, so the refusal can come only from the second one. The
  // single byte decodes on the next line.
  EXPECT_EQ(codec.DecodeMessage(Bytes{1, 1}), nullptr);
  ASSERT_NE(codec.DecodeMessage(Bytes{1}), nullptr);
}

// A reader cannot tell what is left of a message: long values are read a chunk at a time,
// and one cut short anywhere still does not decode.
TEST(MessageCodecTest, LongValuesReadBackWholeAndCutShortNotAtAll) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance();
  std::string text(200001, 'x');
  // One different character in the middle makes a wrongly joined or repeated piece visible, which
  // a uniform text would hide.
  text[100000] = 'y';
  std::vector<int64_t> numbers(20000);
  // All the numbers differ, so a piece that is shifted, skipped or read twice changes the result.
  // The list takes 160000 bytes of data.
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<int64_t>(i) * 7;
  for (const EncodableValue& value :
       {EncodableValue(text), EncodableValue(numbers),
        EncodableValue(EncodableList(70000, EncodableValue(true)))}) {
    Bytes encoded = Encode(value);
    auto decoded = codec.DecodeMessage(encoded);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(*decoded, value);
    // One missing byte is enough to spoil each value: the text lacks its last character, the last
    // int64 lacks its highest byte, and the list of 70000 lacks its last element.
    encoded.pop_back();
    EXPECT_EQ(codec.DecodeMessage(encoded), nullptr);
  }
}

// ---- custom values ----------------------------------------------------------------------

struct Point {
  int32_t x;
  int32_t y;
};

// A codec extension as a plug-in writes one: its own tag for its own type.
class PointSerializer : public flutter::StandardCodecSerializer {
 public:
  // Must differ from the tags the standard codec uses itself, which the cases above show up to 14.
  // The reader picks the type from this byte alone.
  static constexpr uint8_t kPointTag = 128;

  // The base class also comes back here for the elements of lists and maps, which is how a point
  // inside a list gets its own tag. Everything that is not a point, including other custom values,
  // goes on to the base class.
  void WriteValue(const EncodableValue& value, flutter::ByteStreamWriter* stream) const override {
    if (const auto* custom = std::get_if<flutter::CustomEncodableValue>(&value)) {
      // The pointer form of any_cast yields null for another type, where the value form would
      // throw. Foreign custom values therefore fall through to the standard handling.
      if (const auto* point = std::any_cast<Point>(&static_cast<const std::any&>(*custom))) {
        stream->WriteByte(kPointTag);
        // Both fields follow the tag directly, without alignment. ReadValueOfType has to take them
        // in this same order.
        stream->WriteInt32(point->x);
        stream->WriteInt32(point->y);
        return;
      }
    }
    StandardCodecSerializer::WriteValue(value, stream);
  }

 protected:
  // The tag has already been consumed when this is called, so the stream stands at the first
  // field. Passing unknown tags to the base class keeps the standard types readable.
  EncodableValue ReadValueOfType(uint8_t type, flutter::ByteStreamReader* stream) const override {
    if (type != kPointTag) return StandardCodecSerializer::ReadValueOfType(type, stream);
    Point point{};
    point.x = stream->ReadInt32();
    point.y = stream->ReadInt32();
    return flutter::CustomEncodableValue(point);
  }
};

// A single static instance, because the codecs are looked up by the serializer's address and go on
// using it. Its address must stay the same and valid for as long as those codecs are in use.
const PointSerializer& ThePointSerializer() {
  static const PointSerializer serializer;
  return serializer;
}

EncodableValue PointValue(int32_t x, int32_t y) {
  return flutter::CustomEncodableValue(Point{x, y});
}

TEST(CustomValueTest, StandardCodecRefusesItAndWritesNullInItsPlace) {
  const EncodableValue list(EncodableList{EncodableValue(int32_t{1}), PointValue(2, 3)});
  std::string complaint;
  Bytes encoded;
  {
    // The capture lasts only for this block, and its text is copied out before the block ends, so
    // the checks and the second capture below start after it.
    StderrCapture captured;
    encoded = Encode(list);
    complaint = captured.text();
  }
  // The list still announces two elements, and the point's place is taken by a null (0). Leaving
  // the element out would make the count wrong and the message unreadable.
  EXPECT_EQ(encoded, Concat({{12, 2, 3}, Raw<int32_t>(1), {0}}));
  EXPECT_NE(complaint.find("custom value cannot be written by the standard codec"),
            std::string::npos)
      << complaint;
  // The method codec's envelopes go through the same serializer.
  StderrCapture quiet;
  EncodableValue point = PointValue(4, 5);
  // The envelope is the success byte 0 followed by the null that replaces the point.
  EXPECT_EQ(*MethodCodecOf(nullptr).EncodeSuccessEnvelope(&point), (Bytes{0, 0}));
}

TEST(CustomValueTest, SerializerExtensionWritesAndReadsItBack) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance(&ThePointSerializer());
  // Another serializer must give a codec object of its own, and asking again with the same
  // serializer must return that same object. Otherwise custom tags would leak into the standard
  // codec, or each lookup would make a new codec.
  EXPECT_NE(&codec, &flutter::StandardMessageCodec::GetInstance());
  EXPECT_EQ(&codec, &flutter::StandardMessageCodec::GetInstance(&ThePointSerializer()));
  const EncodableValue list(EncodableList{EncodableValue("p"), PointValue(-7, 9)});
  Bytes encoded = *codec.EncodeMessage(list);
  // The tag 128 stands at offset 5 and the first int32 at offset 6, which shows that the fields
  // are written without padding.
  EXPECT_EQ(encoded, Concat({{12, 2, 7, 1, 'p', PointSerializer::kPointTag}, Raw<int32_t>(-7),
                             Raw<int32_t>(9)}));
  auto decoded = codec.DecodeMessage(encoded);
  ASSERT_NE(decoded, nullptr);
  const auto& elements = std::get<EncodableList>(*decoded);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0], EncodableValue("p"));
  // The value form of any_cast throws if something other than a Point was read, which would also
  // end the test as a failure.
  const Point point = std::any_cast<Point>(std::get<flutter::CustomEncodableValue>(elements[1]));
  EXPECT_EQ(point.x, -7);
  EXPECT_EQ(point.y, 9);
  // Without the extension its tag is unknown: the message does not decode.
  EXPECT_EQ(flutter::StandardMessageCodec::GetInstance().DecodeMessage(encoded), nullptr);
  // Through the method codec of the same serializer, too.
  const auto& method_codec = MethodCodecOf(&ThePointSerializer());
  EncodableValue answer = PointValue(1, 2);
  std::optional<Point> answered;
  // Only the success callback is given, since a success envelope is the only answer processed
  // here.
  flutter::MethodResultFunctions<> result(
      [&](const EncodableValue* value) {
        answered = std::any_cast<Point>(std::get<flutter::CustomEncodableValue>(*value));
      },
      nullptr, nullptr);
  // Data and size come from two separate envelopes. They agree because the same value is encoded
  // both times, and both temporaries live until the whole call has ended.
  ASSERT_TRUE(method_codec.DecodeAndProcessResponseEnvelope(
      method_codec.EncodeSuccessEnvelope(&answer)->data(),
      method_codec.EncodeSuccessEnvelope(&answer)->size(), &result));
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->y, 2);
}

TEST(CustomValueTest, IsTheAlternativeBeforeTheFloat32ListAndOrdersThere) {
  EncodableValue point = PointValue(3, 4);
  // The index is the position among the value's types and not the tag on the wire: the float32
  // list has index 13 here but tag 14 in a message.
  EXPECT_EQ(point.index(), 12u);
  EXPECT_EQ(EncodableValue(std::vector<float>{}).index(), 13u);
  // Values of different types are ordered by that index alone, so even an empty map comes before a
  // point, and a point before an empty list.
  EXPECT_TRUE(EncodableValue(EncodableMap{}) < point);
  EXPECT_TRUE(point < EncodableValue(std::vector<float>{}));
  // Equal by identity only: a copy holds the same point, yet is another value.
  const EncodableValue copy = point;
  const auto read = [](const EncodableValue& value) {
    return std::any_cast<Point>(std::get<flutter::CustomEncodableValue>(value));
  };
  // The contents are compared field by field first, so the inequality below cannot come from a
  // copy that lost its data.
  EXPECT_EQ(read(copy).x, read(point).x);
  EXPECT_EQ(read(copy).y, read(point).y);
  EXPECT_FALSE(copy == point);
}

// ---- channel-buffer control messages -----------------------------------------------------

// A messenger that keeps what is sent through it.
class RecordingMessenger : public flutter::BinaryMessenger {
 public:
  struct Sent {
    std::string channel;
    Bytes message;
  };

  void Send(const std::string& channel, const uint8_t* message, size_t message_size,
            flutter::BinaryReply reply) const override {
    // The bytes are copied because the pointer is lent only for the duration of the call, while
    // the tests compare them afterwards.
    sent.push_back({channel, Bytes(message, message + message_size)});
    EXPECT_EQ(reply, nullptr) << "control messages want no answer";
  }
  // Does nothing, because the control messages go one way and the channels in these tests set no
  // handlers.
  void SetMessageHandler(const std::string&, flutter::BinaryMessageHandler) override {}

  // Mutable because the interface declares Send as const, and recording has to change the list.
  mutable std::vector<Sent> sent;
};

// Builds the expected message: a method call whose argument is a list of the channel's name and
// the setting. The value's type counts, since an int64 size would be encoded under another tag
// than an int32.
Bytes ControlCall(const char* method, const char* channel, EncodableValue value) {
  flutter::MethodCall<> call(method, std::make_unique<EncodableValue>(EncodableList{
                                         EncodableValue(channel), std::move(value)}));
  return *MethodCodec().EncodeMethodCall(call);
}

TEST(ChannelBufferControl, BothChannelKindsSendStandardMethodCallsOnTheControlChannel) {
  RecordingMessenger messenger;
  flutter::MethodChannel<> method_channel(&messenger, "a/method", &MethodCodec());
  flutter::BasicMessageChannel<> message_channel(&messenger, "a/basic",
                                                 &flutter::StandardMessageCodec::GetInstance());
  method_channel.Resize(3);
  method_channel.SetWarnsOnOverflow(false);
  message_channel.Resize(0);
  message_channel.SetWarnsOnOverflow(true);
  // Fatal on a wrong count, since the checks below index the first four messages in the order of
  // the calls above.
  ASSERT_EQ(messenger.sent.size(), 4u);
  for (const auto& sent : messenger.sent) EXPECT_EQ(sent.channel, "dev.flutter/channel-buffers");
  // The size is an int32; "overflow" carries whether overflow is expected: no warning wanted.
  EXPECT_EQ(messenger.sent[0].message, ControlCall("resize", "a/method", EncodableValue(int32_t{3})));
  EXPECT_EQ(messenger.sent[1].message, ControlCall("overflow", "a/method", EncodableValue(true)));
  EXPECT_EQ(messenger.sent[2].message, ControlCall("resize", "a/basic", EncodableValue(int32_t{0})));
  EXPECT_EQ(messenger.sent[3].message, ControlCall("overflow", "a/basic", EncodableValue(false)));
  // Spelled out by hand, because ControlCall uses the codec itself and would share its mistakes.
  // The bytes are the string "resize" (7, 6), a list of two (12, 2), the string "a/method" (7, 8)
  // and the int32 3 under tag 3.
  EXPECT_EQ(messenger.sent[0].message,
            Concat({{7, 6, 'r', 'e', 's', 'i', 'z', 'e', 12, 2, 7, 8, 'a', '/', 'm', 'e', 't', 'h',
                     'o', 'd', 3},
                    Raw<int32_t>(3)}));
}

}  // namespace
