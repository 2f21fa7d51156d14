/*
 * Pulls tokens from the scanner one at a time and checks each against `expect_`, which says what
 * may come next; `depth_` and `in_object_` remember the open brackets in a fixed array.
 * ReadJsonEvents drives that reader to its end and turns items into calls on an event handler,
 * decoding names and strings on the way. ParseJsonText plugs in a handler that builds a tree. The
 * first refusal stays in the reader and ends the reading; its byte offset becomes a line and
 * column when the message is put together.
 */
#include "json_text_reader.h"

#include <vector>

#include "json_problem_text.h"

namespace {

using nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kAnyValue = "'[', '{', or a literal";

// Builds the value from the reader's events. Object members are assigned by key, so a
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
  // A value has three possible places: the root when nothing is open, the end of the innermost
  // open array, or the member named last in the innermost open object.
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
      // The pointer stays good while this container is open: its parent gets no further element
      // until Close() has popped it, so the parent's storage does not move meanwhile.
      slot = &stack_.back()->back();
    } else {
      slot = &((*stack_.back())[member_name_] = std::move(container));
    }
    stack_.push_back(slot);
    return true;
  }

  bool Close() {
    // The reader sends an end only for a container it has opened, so the stack is not empty here.
    stack_.pop_back();
    return true;
  }

  json& root_;
  // The open containers, outermost first, as pointers into the tree under `root_`.
  std::vector<json*> stack_;
  // One name is enough at any depth: it is used as soon as the member's value starts, before a
  // nested object's names overwrite it.
  std::string member_name_;
};

// Passes one value item on to the library's event interface.
bool PassValue(const JsonPullReader& reader, const JsonItem& item, JsonEvents& events) {
  switch (item.token.kind) {
    case JsonTokenKind::kTrue: return events.boolean(true);
    case JsonTokenKind::kFalse: return events.boolean(false);
    case JsonTokenKind::kNull: return events.null();
    case JsonTokenKind::kString: {
      // A named local, because the handler takes it by non-const reference and may move from it,
      // as ValueBuilder does.
      std::string value = DecodeJsonString(reader.TextOf(item.token));
      return events.string(value);
    }
    default: break;
  }
  // The token kind says only that this is a number; the alternative that ReadJsonNumber stored
  // picks the event.
  if (const auto* number = std::get_if<std::uint64_t>(&item.number)) return events.number_unsigned(*number);
  if (const auto* number = std::get_if<std::int64_t>(&item.number)) return events.number_integer(*number);
  std::string no_text;
  return events.number_float(std::get<double>(item.number), no_text);
}

}  // namespace

// Every refusal passes through here. Moving to kDone with `refused_` set is what makes later
// Next() calls give kRefused again.
JsonItem JsonPullReader::Refuse(std::string problem, std::size_t offset) {
  // A NUL byte is never JSON: wherever the text stops being acceptable at one, that is what
  // is wrong with it.
  if (offset < text_.size() && text_[offset] == '\0') problem = "unexpected NUL byte";
  refusal_ = {std::move(problem), offset};
  refused_ = true;
  expect_ = Expect::kDone;
  return {JsonItem::Kind::kRefused, {JsonTokenKind::kEnd, offset, offset}};
}

// In `[1 true]` the literal fills bytes 3 to 6, so the problem is placed at offset 6, column 7. An
// invalid token instead brings the scanner's own phrase and is placed at its `end`.
JsonItem JsonPullReader::Unexpected(const JsonToken& token, std::string_view context,
                                    std::string_view expected) {
  if (token.kind == JsonTokenKind::kInvalid) {
    return Refuse(JsonSyntaxProblem(context, token.problem, expected), token.end);
  }
  // Reported at the token's last byte; the end of the text is where it is.
  const std::size_t at = token.kind == JsonTokenKind::kEnd ? token.begin : token.end - 1;
  return Refuse(JsonSyntaxProblem(context, "unexpected " + std::string(JsonTokenName(token.kind)), expected),
                at);
}

JsonItem JsonPullReader::Open(const JsonToken& token, bool object) {
  // This check must stay ahead of the write below: with 127 levels open, `depth_` is one past the
  // last entry of `in_object_`.
  if (depth_ == kMaxJsonNesting) return Refuse("recursion limit exceeded", token.begin);
  in_object_[depth_++] = object;
  // The two "first" states accept the closing bracket at once, which is how `{}` and `[]` pass.
  expect_ = object ? Expect::kFirstName : Expect::kFirstElement;
  return {object ? JsonItem::Kind::kBeginObject : JsonItem::Kind::kBeginArray, token};
}

JsonItem JsonPullReader::Close(const JsonToken& token) {
  // The level is gone before the item is returned, so depth() then counts only what surrounds the
  // closed container; ReadTopLevelMembers relies on that to see a member's end at depth 1. The
  // caller has already matched the bracket to the open level.
  const bool object = in_object_[--depth_];
  expect_ = Expect::kAfterValue;
  return {object ? JsonItem::Kind::kEndObject : JsonItem::Kind::kEndArray, token};
}

JsonItem JsonPullReader::Value(const JsonToken& token) {
  switch (token.kind) {
    case JsonTokenKind::kBeginArray: return Open(token, false);
    case JsonTokenKind::kBeginObject: return Open(token, true);
    case JsonTokenKind::kString:
    case JsonTokenKind::kTrue:
    case JsonTokenKind::kFalse:
    case JsonTokenKind::kNull:
      expect_ = Expect::kAfterValue;
      return {JsonItem::Kind::kValue, token};
    case JsonTokenKind::kNumber: {
      JsonItem item{JsonItem::Kind::kValue, token};
      // Converted while reading, so that a number that cannot be held refuses the whole text, at
      // the number's last byte, whether or not the caller wants its value.
      if (!ReadJsonNumber(TextOf(token), token.form, item.number)) {
        return Refuse("number out of range", token.end - 1);
      }
      expect_ = Expect::kAfterValue;
      return item;
    }
    case JsonTokenKind::kInvalid: return Unexpected(token, "value", "");
    default: return Unexpected(token, "value", kAnyValue);
  }
}

JsonItem JsonPullReader::Next() {
  if (expect_ == Expect::kDone) {
    // A repeated item carries the current position, which need not be where the text was refused;
    // take that from refusal().
    return {refused_ ? JsonItem::Kind::kRefused : JsonItem::Kind::kEnd,
            {JsonTokenKind::kEnd, position_, position_}};
  }
  if (expect_ == Expect::kStart) {
    // JSON text has no byte-order mark; a text that starts with a part of one is refused at
    // the first byte that does not belong to it.
    if (text_.starts_with(kByteOrderMark)) return Refuse("byte-order mark before the value", 0);
    // Tested after the whole mark, which would match here too. Two bytes of the mark and then `{`
    // are refused at offset 2; a text of the first byte alone at offset 1, its end.
    if (text_.starts_with(kByteOrderMark.substr(0, 1))) {
      std::size_t at = 1;
      while (at < text_.size() && at < kByteOrderMark.size() && text_[at] == kByteOrderMark[at]) ++at;
      return Refuse(JsonSyntaxProblem("value", "invalid literal", ""), at);
    }
    expect_ = Expect::kValue;
  }

  const JsonToken token = ScanJsonToken(text_, position_);
  position_ = token.kind == JsonTokenKind::kInvalid ? token.begin : token.end;
  switch (expect_) {
    case Expect::kValue: return Value(token);
    case Expect::kFirstElement:
      if (token.kind == JsonTokenKind::kEndArray) return Close(token);
      return Value(token);
    case Expect::kFirstName:
      if (token.kind == JsonTokenKind::kEndObject) return Close(token);
      [[fallthrough]];
    case Expect::kName:
      if (token.kind != JsonTokenKind::kString) return Unexpected(token, "object key", "string literal");
      // The name is handed out before its ':' has been checked, so a caller may see a name and
      // then a refusal.
      expect_ = Expect::kSeparator;
      return {JsonItem::Kind::kName, token};
    case Expect::kSeparator:
      if (token.kind != JsonTokenKind::kNameSeparator) return Unexpected(token, "object separator", "':'");
      expect_ = Expect::kValue;
      // Separators give no item of their own. The call goes one level deep, since kValue and kName
      // return without calling Next() again.
      return Next();
    case Expect::kAfterValue:
      if (depth_ == 0) {
        if (token.kind != JsonTokenKind::kEnd) return Unexpected(token, "value", "end of input");
        // A kEnd token that begins before the end of the text stands at a NUL byte. Without this
        // check, an object followed by a NUL and further bytes would be accepted.
        if (token.begin < text_.size()) return Refuse("unexpected NUL byte", token.begin);
        expect_ = Expect::kDone;
        return {JsonItem::Kind::kEnd, token};
      }
      if (in_object_[depth_ - 1]) {
        if (token.kind == JsonTokenKind::kValueSeparator) {
          // Not kFirstName: after a comma a name must follow, so `{"a":1,}` is refused at the
          // brace.
          expect_ = Expect::kName;
          return Next();
        }
        if (token.kind == JsonTokenKind::kEndObject) return Close(token);
        return Unexpected(token, "object", "'}'");
      }
      if (token.kind == JsonTokenKind::kValueSeparator) {
        // Not kFirstElement, for the same reason: `[1,]` is refused at the bracket.
        expect_ = Expect::kValue;
        return Next();
      }
      if (token.kind == JsonTokenKind::kEndArray) return Close(token);
      return Unexpected(token, "array", "']'");
    case Expect::kStart:
    case Expect::kDone: break;
  }
  return Refuse("syntax error", token.begin);
}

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
  JsonPullReader reader(text);
  for (;;) {
    const JsonItem item = reader.Next();
    bool go_on = true;
    switch (item.kind) {
      // The library's mark for an unknown size: the elements have not been read yet when the
      // container opens.
      case JsonItem::Kind::kBeginObject: go_on = events.start_object(static_cast<std::size_t>(-1)); break;
      case JsonItem::Kind::kEndObject: go_on = events.end_object(); break;
      case JsonItem::Kind::kBeginArray: go_on = events.start_array(static_cast<std::size_t>(-1)); break;
      case JsonItem::Kind::kEndArray: go_on = events.end_array(); break;
      case JsonItem::Kind::kName: {
        std::string name = DecodeJsonString(reader.TextOf(item.token));
        go_on = events.key(name);
        break;
      }
      case JsonItem::Kind::kValue: go_on = PassValue(reader, item, events); break;
      case JsonItem::Kind::kEnd: return {JsonReadResult::End::kAccepted, {}};
      case JsonItem::Kind::kRefused: return {JsonReadResult::End::kRefused, reader.refusal()};
    }
    // The refusal stays empty here, so a caller must look at `end` before using it.
    if (!go_on) return {JsonReadResult::End::kStopped, {}};
  }
}

Result<nlohmann::json> ParseJsonText(std::string_view text) {
  json value;
  ValueBuilder builder(value);
  const JsonReadResult read = ReadJsonEvents(text, builder);
  // ValueBuilder returns true for every event that ReadJsonEvents sends, so anything but kAccepted
  // is a refusal with its problem filled in. The partly built tree is dropped.
  if (read.end != JsonReadResult::End::kAccepted) {
    return BridgeError(DescribeJsonProblem(text, read.refusal));
  }
  return value;
}
