#include "json_text_reader.h"

#include <string>
#include <vector>

namespace {

using nlohmann::json;

std::string AtPosition(std::string problem, std::string_view text, size_t offset) {
  const TextPosition at = PositionOf(text, offset);
  return problem + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

// Offset of the first '[' or '{' that opens nesting level kMaxJsonNesting + 1, or npos.
// Only meaningful for the part of the text that is well-formed JSON, which is the only
// part the caller relies on.
size_t FindTooDeepBracket(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonNesting) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

// Builds the value from the parser's events. Object members are assigned by key, so a
// repeated member keeps the value that comes last.
class ValueBuilder : public nlohmann::json_sax<json> {
 public:
  explicit ValueBuilder(json& root) : root_(root) {}

  bool null() override { return Put(nullptr); }
  bool boolean(bool value) override { return Put(value); }
  bool number_integer(number_integer_t value) override { return Put(value); }
  bool number_unsigned(number_unsigned_t value) override { return Put(value); }
  bool number_float(number_float_t value, const string_t&) override { return Put(value); }
  bool string(string_t& value) override { return Put(std::move(value)); }
  bool binary(binary_t&) override { return false; }  // never produced by JSON text

  bool start_object(std::size_t) override { return Open(json::object()); }
  bool key(string_t& name) override {
    member_name_ = std::move(name);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_array() override { return Close(); }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::json::exception& error) override {
    failed_ = true;
    error_position_ = position;
    problem_ = ProblemWithoutInput(error.what(), last_token);
    return false;
  }

  bool failed() const { return failed_; }
  size_t error_position() const { return error_position_; }
  const std::string& problem() const { return problem_; }

 private:
  // The library's message names its position ("parse error at line 1, column 2: ") and may
  // quote the token it stopped in ("; last read: '...'"); both are dropped: the position is
  // reported in one form by the caller, and the token may be part of a secret.
  static std::string ProblemWithoutInput(std::string message, const std::string& last_token) {
    const std::string quoted = "; last read: '" + last_token + "'";
    if (const size_t at = message.find(quoted); at != std::string::npos) {
      message.erase(at, quoted.size());
    }
    if (const size_t at = message.find("syntax error"); at != std::string::npos) {
      message.erase(0, at);
    }
    return message;
  }

  bool Put(json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
    } else if (stack_.back()->is_array()) {
      stack_.back()->push_back(std::move(value));
    } else {
      (*stack_.back())[member_name_] = std::move(value);
    }
    return true;
  }

  bool Open(json container) {
    json* slot = nullptr;
    if (stack_.empty()) {
      root_ = std::move(container);
      slot = &root_;
    } else if (stack_.back()->is_array()) {
      stack_.back()->push_back(std::move(container));
      slot = &stack_.back()->back();
    } else {
      slot = &((*stack_.back())[member_name_] = std::move(container));
    }
    stack_.push_back(slot);
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  json& root_;
  std::vector<json*> stack_;
  std::string member_name_;
  bool failed_ = false;
  size_t error_position_ = 0;
  std::string problem_;
};

}  // namespace

TextPosition PositionOf(std::string_view text, size_t offset) {
  if (offset > text.size()) offset = text.size();
  TextPosition at{1, 1};
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
  }
  return at;
}

Result<nlohmann::json> ParseJsonText(std::string_view text) {
  // The library would skip a leading byte-order mark silently; JSON text has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    return BridgeError(AtPosition("byte-order mark before the value", text, 0));
  }

  json value;
  ValueBuilder builder(value);
  const bool parsed = json::sax_parse(text.begin(), text.end(), &builder,
                                      json::input_format_t::json, /*strict=*/true);

  // The library nests without limit. The bracket that opens one level too many fails the
  // text, unless the parser already stopped at or before it.
  const size_t too_deep = FindTooDeepBracket(text);
  // The parser reports how many bytes it had read, the failing one included.
  const size_t failed_at =
      builder.failed() && builder.error_position() > 0 ? builder.error_position() - 1 : 0;
  if (too_deep != std::string_view::npos && (parsed || failed_at > too_deep)) {
    return BridgeError(AtPosition("recursion limit exceeded", text, too_deep));
  }
  if (!parsed) {
    if (!builder.failed()) return BridgeError(AtPosition("syntax error", text, text.size()));
    return BridgeError(AtPosition(builder.problem(), text, failed_at));
  }
  return value;
}
