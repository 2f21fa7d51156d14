// The automation endpoint's translations: JSON to codec values and back, and channel
// answers (as the codec encodes them) to JSON outcomes.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "encodable_json.h"
#include "flutter/standard_method_codec.h"
#include "method_outcome.h"

namespace {

using flutter::EncodableValue;
using nlohmann::json;

// Each text is parsed, converted and checked by the index of the alternative it lands in; values
// that lose nothing are then converted back and compared.
TEST(JsonToEncodable, PicksTheCodecTypeOfEachNumberAndScalar) {
  struct Case {
    const char* json_text;
    size_t variant_index;  // EncodableValue alternative
  };
  // Indices are read from sample values, so the test does not depend on the order of the variant's
  // alternatives.
  const size_t kNull = EncodableValue().index();
  const size_t kBool = EncodableValue(true).index();
  const size_t kInt32 = EncodableValue(int32_t{0}).index();
  const size_t kInt64 = EncodableValue(int64_t{0}).index();
  const size_t kDouble = EncodableValue(0.0).index();
  const size_t kString = EncodableValue(std::string()).index();
  // The integers sit on the edges of each range: 2147483647 is the largest int32 and 2147483648
  // already needs int64, while 18446744073709551615 is above the largest int64 and becomes a
  // double.
  const Case cases[] = {
      {"null", kNull},          {"false", kBool},         {"0", kInt32},
      {"2147483647", kInt32},   {"-2147483648", kInt32},  {"2147483648", kInt64},
      {"-2147483649", kInt64},  {"9223372036854775807", kInt64},
      {"18446744073709551615", kDouble},                  {"1.5", kDouble},
      {"\"\\u00e9\"", kString},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json_text);
    const json original = json::parse(c.json_text);
    const EncodableValue value = standin::JsonToEncodable(original);
    EXPECT_EQ(value.index(), c.variant_index);
    // 18446744073709551615 is parsed as an unsigned integer but held as a double, which rounds it
    // to 18446744073709551616, so it is not compared. 1.5 is a float on both sides and is.
    if (c.variant_index != kDouble || original.is_number_float()) {
      EXPECT_EQ(standin::EncodableToJson(value), original);
    }
  }
}

TEST(JsonToEncodable, NestedListsAndObjectsRoundTrip) {
  // -9000000000 does not fit int32, and the empty list, empty object and empty key must each
  // survive both conversions.
  const json original = json::parse(
      R"({"a":[1,2.5,null,true,"x",{"b":[]}],"c":{},"d":-9000000000,"":"empty key"})");
  EXPECT_EQ(standin::EncodableToJson(standin::JsonToEncodable(original)), original);
}

// JSON keys are strings, so the integer key 1 is expected as "1"; byte and int64 vectors are
// expected as plain number arrays.
TEST(EncodableToJson, ValuesWithoutAJsonTwin) {
  EncodableValue map(flutter::EncodableMap{{EncodableValue(int32_t{1}), EncodableValue("one")},
                                           {EncodableValue("k"), EncodableValue(true)}});
  EXPECT_EQ(standin::EncodableToJson(map), json({{"1", "one"}, {"k", true}}));
  EXPECT_EQ(standin::EncodableToJson(EncodableValue(std::vector<uint8_t>{0, 255})), json({0, 255}));
  EXPECT_EQ(standin::EncodableToJson(EncodableValue(std::vector<int64_t>{-1})), json({-1}));
}

TEST(DecodeAnswer, EachEnvelopeBecomesItsOutcome) {
  const auto& codec = flutter::StandardMethodCodec::GetInstance();
  const EncodableValue value(flutter::EncodableList{EncodableValue(int32_t{7}), EncodableValue("x")});
  const EncodableValue details("why");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    json expected;
  };
  // An absent value or absent details is expected as an explicit null. Zero bytes are the
  // messenger's reply when nobody handles a call, and 0x07 is neither the success byte 0 nor the
  // error byte 1 that starts an envelope.
  const Case cases[] = {
      {"success with value", *codec.EncodeSuccessEnvelope(&value),
       {{"outcome", "success"}, {"value", {7, "x"}}}},
      {"success without value", *codec.EncodeSuccessEnvelope(),
       {{"outcome", "success"}, {"value", nullptr}}},
      {"error with details", *codec.EncodeErrorEnvelope("code", "message", &details),
       {{"outcome", "error"}, {"code", "code"}, {"message", "message"}, {"details", "why"}}},
      {"error without details", *codec.EncodeErrorEnvelope("c", ""),
       {{"outcome", "error"}, {"code", "c"}, {"message", ""}, {"details", nullptr}}},
      {"empty answer", {}, {{"outcome", "not_implemented"}}},
      {"not an envelope", {0x07, 0xff}, {{"outcome", "undecodable"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(standin::DecodeAnswer(c.bytes.data(), c.bytes.size()), c.expected);
  }
}

// Flutter's own codec decodes the bytes, so the check does not rest on the endpoint's decoder.
TEST(EncodeMethodCall, DecodesBackToTheSameCall) {
  const EncodableValue arguments(flutter::EncodableMap{{EncodableValue("key"), EncodableValue("v")}});
  const std::vector<uint8_t> bytes = standin::EncodeMethodCall("write", arguments);
  auto call = flutter::StandardMethodCodec::GetInstance().DecodeMethodCall(bytes);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->method_name(), "write");
  ASSERT_TRUE(call->arguments());
  EXPECT_EQ(standin::EncodableToJson(*call->arguments()), json({{"key", "v"}}));
}

}  // namespace
