#pragma once
// Writes one JSON value in compact form: no white space; the members of every object in
// ascending byte order of their names, a repeated name keeping its last value; strings with
// only '"', '\\' and control characters escaped; integers exactly, other numbers as the
// shortest double that reads back the same.
//
// The value is read where it stands in the text, in a fixed number of passes whatever its
// depth: the bytes of a member are written once, straight into their place, however many
// objects around them must be sorted. Besides the text written, it holds only a few bytes for
// each member of an object that must be sorted.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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

// The compact text of `value`, which must be one JSON value that JsonPullReader accepts. Its
// size is known before it is written, so that it can be written straight into its place.
class CompactJson {
 public:
  explicit CompactJson(std::string_view value);
  ~CompactJson();
  CompactJson(const CompactJson&) = delete;
  CompactJson& operator=(const CompactJson&) = delete;

  std::size_t size() const { return size_; }
  // Appends the compact text to `out`, whose capacity grows at most once.
  void AppendTo(std::string& out) const;

 private:
  struct Plan;  // the records of the objects that must be sorted
  std::string_view value_;
  std::unique_ptr<Plan> plan_;
  std::size_t size_ = 0;
};
