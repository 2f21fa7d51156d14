#pragma once
// Writes one JSON value from the parser's events straight into compact text, without a tree:
// no white space; the members of every object in ascending byte order of their names, a
// repeated name keeping its last value; strings with only '"', '\\' and control characters
// escaped; integers exactly, other numbers as the shortest double that reads back the same.
// The text costs about its own size in memory, whatever the shape of the value.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "json_text_reader.h"
#include "piece_buffer.h"

// Calls `append(std::string_view)` with the JSON escape of `text` (valid UTF-8), without the
// surrounding quotes: \" \\ \b \t \n \f \r, \u00xx for the other bytes below 0x20, every other
// byte unchanged.
template <class Append>
void WriteJsonStringContent(std::string_view text, Append&& append) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t run = 0;  // start of the bytes not yet passed on
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': append("\\\""); break;
      case '\\': append("\\\\"); break;
      case '\b': append("\\b"); break;
      case '\t': append("\\t"); break;
      case '\n': append("\\n"); break;
      case '\f': append("\\f"); break;
      case '\r': append("\\r"); break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        append(std::string_view(escape, sizeof escape));
      }
    }
  }
  append(text.substr(run));
}

// Bytes that WriteJsonStringContent gives for `text`.
std::size_t JsonStringContentSize(std::string_view text);

class CompactJsonWriter final : public JsonEvents {
 public:
  CompactJsonWriter();
  ~CompactJsonWriter() override;

  bool null() override;
  bool boolean(bool value) override;
  bool number_integer(number_integer_t value) override;
  bool number_unsigned(number_unsigned_t value) override;
  bool number_float(number_float_t value, const string_t& text) override;
  bool string(string_t& value) override;
  bool binary(binary_t& value) override;
  bool start_object(std::size_t size) override;
  bool key(string_t& name) override;
  bool end_object() override;
  bool start_array(std::size_t size) override;
  bool end_array() override;
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::json::exception& error) override;

  // The text of the value written so far; the writer is empty afterwards.
  PieceBuffer TakeText();

 private:
  struct ObjectMembers;
  struct Level {
    std::unique_ptr<ObjectMembers> object;  // null for an array
    bool first = true;                      // no element written yet (arrays)
  };

  PieceBuffer& Out();
  void BeginValue();
  bool Scalar(std::string_view text);

  PieceBuffer text_;
  std::vector<Level> levels_;
  std::vector<std::size_t> object_levels_;  // indexes into levels_, innermost last
};
