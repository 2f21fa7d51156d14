#include "json_text_reader.h"

#include <vector>

#include "json_problem_text.h"

namespace {

using nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

// Passes every event on, stops at the bracket that opens one level too many, and keeps the
// library's failure as a problem text of our own. The library itself nests without limit.
class RuleKeeper final : public JsonEvents {
 public:
  explicit RuleKeeper(JsonEvents& inner) : inner_(inner) {}

  bool null() override { return Pass(inner_.null()); }
  bool boolean(bool value) override { return Pass(inner_.boolean(value)); }
  bool number_integer(number_integer_t value) override { return Pass(inner_.number_integer(value)); }
  bool number_unsigned(number_unsigned_t value) override {
    return Pass(inner_.number_unsigned(value));
  }
  bool number_float(number_float_t value, const string_t& text) override {
    return Pass(inner_.number_float(value, text));
  }
  bool string(string_t& value) override { return Pass(inner_.string(value)); }
  bool binary(binary_t&) override { return false; }  // never produced by JSON text
  bool key(string_t& name) override { return Pass(inner_.key(name)); }

  bool start_object(std::size_t size) override {
    return Open() && Pass(inner_.start_object(size));
  }
  bool end_object() override {
    --depth_;
    return Pass(inner_.end_object());
  }
  bool start_array(std::size_t size) override { return Open() && Pass(inner_.start_array(size)); }
  bool end_array() override {
    --depth_;
    return Pass(inner_.end_array());
  }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const json::exception& error) override {
    failed_ = true;
    // The library counts the bytes it has read, the failing one included.
    failed_at_ = position > 0 ? position - 1 : 0;
    problem_ = JsonProblemText(error, last_token);
    return false;
  }

  bool too_deep() const { return too_deep_; }
  bool stopped() const { return stopped_; }
  bool failed() const { return failed_; }
  size_t failed_at() const { return failed_at_; }
  std::string& problem() { return problem_; }

 private:
  bool Open() {
    if (++depth_ > kMaxJsonNesting) too_deep_ = true;
    return !too_deep_;
  }
  bool Pass(bool go_on) {
    if (!go_on) stopped_ = true;
    return go_on;
  }

  JsonEvents& inner_;
  int depth_ = 0;
  bool too_deep_ = false;
  bool stopped_ = false;
  bool failed_ = false;
  size_t failed_at_ = 0;
  std::string problem_;
};

JsonReadResult Refused(std::string problem, size_t offset) {
  return {JsonReadResult::End::kRefused, {std::move(problem), offset}};
}

// Builds the value from the parser's events. Object members are assigned by key, so a
// repeated member keeps the value that comes last.
class ValueBuilder final : public JsonEvents {
 public:
  explicit ValueBuilder(json& root) : root_(root) {}

  bool null() override { return Put(nullptr); }
  bool boolean(bool value) override { return Put(value); }
  bool number_integer(number_integer_t value) override { return Put(value); }
  bool number_unsigned(number_unsigned_t value) override { return Put(value); }
  bool number_float(number_float_t value, const string_t&) override { return Put(value); }
  bool string(string_t& value) override { return Put(std::move(value)); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return Open(json::object()); }
  bool key(string_t& name) override {
    member_name_ = std::move(name);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const json::exception&) override {
    return false;
  }

 private:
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

std::string DescribeJsonProblem(std::string_view text, const JsonProblem& problem) {
  const TextPosition at = PositionOf(text, problem.offset);
  return problem.problem + " at line " + std::to_string(at.line) + " column " +
         std::to_string(at.column);
}

JsonReadResult ReadJsonEvents(std::string_view text, JsonEvents& events) {
  // The library would skip a leading byte-order mark silently; JSON text has none.
  if (text.starts_with(kByteOrderMark)) return Refused("byte-order mark before the value", 0);

  RuleKeeper keeper(events);
  const bool parsed = json::sax_parse(text.begin(), text.end(), &keeper,
                                      json::input_format_t::json, /*strict=*/true);

  // The library takes a raw NUL byte for the end of the text and never reads past it, so
  // everything it reports lies at or before the first NUL.
  const size_t nul = text.find('\0');
  if (keeper.too_deep()) return Refused("recursion limit exceeded", FindTooDeepBracket(text));
  if (keeper.stopped()) return {JsonReadResult::End::kStopped, {}};
  if (keeper.failed()) {
    if (nul <= keeper.failed_at()) return Refused("unexpected NUL byte", nul);
    return Refused(std::move(keeper.problem()), keeper.failed_at());
  }
  if (!parsed) return Refused("syntax error", text.size());
  if (nul != std::string_view::npos) return Refused("unexpected NUL byte", nul);
  return {JsonReadResult::End::kAccepted, {}};
}

Result<nlohmann::json> ParseJsonText(std::string_view text) {
  json value;
  ValueBuilder builder(value);
  const JsonReadResult read = ReadJsonEvents(text, builder);
  if (read.end != JsonReadResult::End::kAccepted) {
    return BridgeError(DescribeJsonProblem(text, read.refusal));
  }
  return value;
}
