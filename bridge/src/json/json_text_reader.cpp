/*
 * Turns the scanner's tokens into items, one per call of Next, and checks the JSON grammar on the
 * way without building a tree. What may come next is held in `expect_`, and the kind of each open
 * container in `in_object_` up to `depth_`; Value, Open and Close move both on. Each failure ends
 * in Refuse, which records the problem with its byte offset and stops the reading for good. Line
 * and column are worked out from that offset only when DescribeJsonProblem is called.
 */
#include "json/json_text_reader.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kAnyValue = "'[', '{', or a literal";

// "syntax error while parsing {context} - {detail}", then "; expected {expected}" unless
// `expected` is empty. `detail` is a phrase of the scanner's or "unexpected {token name}":
// the texts read hold secrets, so a problem is put together from fixed phrases only.
std::string JsonSyntaxProblem(std::string_view context, std::string_view detail,
                              std::string_view expected) {
  std::string text = "syntax error while parsing ";
  text.append(context).append(" - ").append(detail);
  if (!expected.empty()) text.append("; expected ").append(expected);
  return text;
}

}  // namespace

JsonItem JsonPullReader::Refuse(std::string problem, std::size_t offset) {
  // A NUL byte is never JSON: wherever the text stops being acceptable at one, that is what
  // is wrong with it.
  if (offset < text_.size() && text_[offset] == '\0') problem = "unexpected NUL byte";
  refusal_ = {std::move(problem), offset};
  refused_ = true;
  // Makes the refusal final: Next tests for kDone before it scans, so later calls give kRefused
  // again and `refusal_` keeps the first problem.
  expect_ = Expect::kDone;
  return {JsonItem::Kind::kRefused, {JsonTokenKind::kEnd, offset, offset}};
}

JsonItem JsonPullReader::Unexpected(const JsonToken& token, std::string_view context,
                                    std::string_view expected) {
  if (token.kind == JsonTokenKind::kInvalid) {
    // For an invalid token `end` is the offending byte itself, so nothing is subtracted: `[tru]`
    // is refused at offset 4, the bracket where "true" breaks off.
    return Refuse(JsonSyntaxProblem(context, token.problem, expected), token.end);
  }
  // Reported at the token's last byte; the end of the text is where it is.
  const std::size_t at = token.kind == JsonTokenKind::kEnd ? token.begin : token.end - 1;
  return Refuse(
      JsonSyntaxProblem(context, "unexpected " + std::string(JsonTokenName(token.kind)), expected),
      at);
}

JsonItem JsonPullReader::Open(const JsonToken& token, bool object) {
  // Tested before the write, so the index stays below kMaxJsonNesting; that many open containers
  // are accepted and the next one is refused at its opening bracket.
  if (depth_ == kMaxJsonNesting) return Refuse("recursion limit exceeded", token.begin);
  in_object_[depth_++] = object;
  // The two "first" states differ from kName and kValue in also taking the closing bracket, which
  // allows `[]` but not `[1,]`.
  expect_ = object ? Expect::kFirstName : Expect::kFirstElement;
  return {object ? JsonItem::Kind::kBeginObject : JsonItem::Kind::kBeginArray, token};
}

JsonItem JsonPullReader::Close(const JsonToken& token) {
  // Needs an open container. Next ensures that, and has already matched the bracket to the
  // container's kind.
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
      // Converted while reading, so that a range error stops the text here: `1e999` is refused at
      // its last digit, while `1e-999` is accepted as zero.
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
    return {refused_ ? JsonItem::Kind::kRefused : JsonItem::Kind::kEnd,
            {JsonTokenKind::kEnd, position_, position_}};
  }
  if (expect_ == Expect::kStart) {
    // JSON text has no byte-order mark; a text that starts with a part of one is refused at
    // the first byte that does not belong to it.
    if (text_.starts_with(kByteOrderMark)) return Refuse("byte-order mark before the value", 0);
    if (text_.starts_with(kByteOrderMark.substr(0, 1))) {
      std::size_t at = 1;
      while (at < text_.size() && at < kByteOrderMark.size() && text_[at] == kByteOrderMark[at])
        ++at;
      return Refuse(JsonSyntaxProblem("value", "invalid literal", ""), at);
    }
    expect_ = Expect::kValue;
  }

  const JsonToken token = ScanJsonToken(text_, position_);
  // An invalid token has no end to go on from, so the position stays at its start.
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
      if (token.kind != JsonTokenKind::kString)
        return Unexpected(token, "object key", "string literal");
      // The name is handed out before its colon has been seen; a missing colon is refused by the
      // following call.
      expect_ = Expect::kSeparator;
      return {JsonItem::Kind::kName, token};
    case Expect::kSeparator:
      if (token.kind != JsonTokenKind::kNameSeparator)
        return Unexpected(token, "object separator", "':'");
      expect_ = Expect::kValue;
      // Separators yield no item. The nested call goes no deeper, because the states kValue and
      // kName return without calling Next.
      return Next();
    case Expect::kAfterValue:
      if (depth_ == 0) {
        if (token.kind != JsonTokenKind::kEnd) return Unexpected(token, "value", "end of input");
        // The scanner gives kEnd for a NUL byte too; only a token that begins at the text's size
        // is the real end.
        if (token.begin < text_.size()) return Refuse("unexpected NUL byte", token.begin);
        expect_ = Expect::kDone;
        return {JsonItem::Kind::kEnd, token};
      }
      if (in_object_[depth_ - 1]) {
        if (token.kind == JsonTokenKind::kValueSeparator) {
          expect_ = Expect::kName;
          return Next();
        }
        if (token.kind == JsonTokenKind::kEndObject) return Close(token);
        return Unexpected(token, "object", "'}'");
      }
      if (token.kind == JsonTokenKind::kValueSeparator) {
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
