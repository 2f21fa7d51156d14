#pragma once
// Reads one JSON text under the rules every JSON reader of the bridge shares: one value,
// optionally surrounded by JSON white space; no byte-order mark; no raw NUL byte anywhere;
// nesting at most kMaxJsonNesting levels deep. A failure is a problem text of our own
// ("{problem} at line {line} column {column}") that never quotes the text itself, so no secret
// from the input can reach a log through it. Time is linear in the text's length, and reading
// holds no copy of the text: a token is looked at where it stands.

#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_scanner.h"

inline constexpr int kMaxJsonNesting = 127;

struct JsonProblem {
  std::string problem;  // our own words, no input in them
  std::size_t offset;   // the byte where the text stops being acceptable
};

// One step through the text, in the order of the text.
struct JsonItem {
  enum class Kind {
    kBeginObject,
    kEndObject,
    kBeginArray,
    kEndArray,
    kName,     // an object member's name: `token` is its string
    kValue,    // a string, number or literal: `token`, and `number` for a number
    kEnd,      // the whole text was one acceptable value
    kRefused,  // the text is not acceptable: see JsonPullReader::refusal()
  };
  Kind kind;
  JsonToken token;  // brackets included; kEnd and kRefused carry no token of their own
  JsonNumber number = std::uint64_t{0};
};

// Reads the text one item at a time; the caller may stop at any point. Nothing is allocated
// while the text is acceptable.
class JsonPullReader {
 public:
  explicit JsonPullReader(std::string_view text) : text_(text) {}

  // The next item; after kEnd or kRefused, the same again.
  JsonItem Next();

  const JsonProblem& refusal() const { return refusal_; }
  // Open arrays and objects around the next item.
  int depth() const { return depth_; }
  std::string_view TextOf(const JsonToken& token) const {
    return text_.substr(token.begin, token.end - token.begin);
  }

 private:
  enum class Expect {
    kStart,
    kValue,
    kFirstElement,
    kFirstName,
    kName,
    kSeparator,
    kAfterValue,
    kDone
  };

  JsonItem Value(const JsonToken& token);
  JsonItem Open(const JsonToken& token, bool object);
  JsonItem Close(const JsonToken& token);
  JsonItem Unexpected(const JsonToken& token, std::string_view context, std::string_view expected);
  JsonItem Refuse(std::string problem, std::size_t offset);

  std::string_view text_;
  std::size_t position_ = 0;  // where the next token is looked for
  Expect expect_ = Expect::kStart;
  int depth_ = 0;
  bool in_object_[kMaxJsonNesting] = {};  // per open level: an object (or an array)
  bool refused_ = false;
  JsonProblem refusal_{};
};

// One member of an object, once its value has been read whole.
struct JsonMember {
  JsonToken name;               // a string token
  JsonItem value;               // the value's first item: a string, number or literal, or the
                                // bracket that opens it
  std::string_view value_text;  // the whole value as it stands in the text
};

// Reads the text as one object and calls `on_member(const JsonMember&)` for each of its
// top-level members, in text order; the members of nested objects are not visited. Returns
// the item where it stopped: kEnd when the text is one acceptable object, kRefused, or the
// first item when the value is not an object, the rest of the text then left unread.
template <class OnMember>
JsonItem ReadTopLevelMembers(JsonPullReader& reader, OnMember&& on_member);

// "{problem} at line {line} column {column}".
std::string DescribeJsonProblem(std::string_view text, const JsonProblem& problem);

// Line and column (both from 1, column counted in bytes) of the byte at `offset`; an offset
// at the end of the text is the position just after the last byte.
struct TextPosition {
  size_t line;
  size_t column;
};
TextPosition PositionOf(std::string_view text, size_t offset);

// ---- Implementation of the template.

template <class OnMember>
JsonItem ReadTopLevelMembers(JsonPullReader& reader, OnMember&& on_member) {
  const JsonItem first = reader.Next();
  if (first.kind != JsonItem::Kind::kBeginObject) return first;
  JsonToken name{JsonTokenKind::kString, 0, 0};
  JsonItem opened{JsonItem::Kind::kBeginObject, first.token};  // of the member's array or object
  for (;;) {
    const JsonItem item = reader.Next();
    // Depth after the item: the members' names and values stand at depth 1.
    switch (item.kind) {
      case JsonItem::Kind::kName:
        if (reader.depth() == 1) name = item.token;
        break;
      case JsonItem::Kind::kValue:
        if (reader.depth() == 1) on_member(JsonMember{name, item, reader.TextOf(item.token)});
        break;
      case JsonItem::Kind::kBeginObject:
      case JsonItem::Kind::kBeginArray:
        if (reader.depth() == 2) opened = item;
        break;
      case JsonItem::Kind::kEndObject:
      case JsonItem::Kind::kEndArray:
        if (reader.depth() == 1) {
          const JsonToken whole{opened.token.kind, opened.token.begin, item.token.end};
          on_member(JsonMember{name, opened, reader.TextOf(whole)});
        }
        break;
      case JsonItem::Kind::kEnd:
      case JsonItem::Kind::kRefused: return item;
    }
  }
}
