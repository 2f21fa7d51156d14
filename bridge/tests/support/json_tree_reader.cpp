/*
 * Drives a JsonPullReader to the end of the text and turns its items into calls on a JsonEvents
 * handler. ReadJsonEvents is the loop; it ends on acceptance, on refusal or when a handler returns
 * false. ParseJsonText runs that loop with a ValueBuilder, which keeps a stack of the open
 * containers and hangs each new value on the innermost one. Refusals travel in the returned result
 * and not through the handler's parse_error.
 */
#include "json_tree_reader.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using nlohmann::json;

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
  // Places a finished value: as the root when nothing is open, at the end of an open array, or
  // under the last name read in an open object.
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

  // Places an empty container as Put places a value, then makes it the innermost one. The pointer
  // must be to the copy inside the tree, since `container` itself is moved from.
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
  // Pointers into the tree under root_, outermost first. They stay valid because only the
  // innermost container grows: in [[1],[2]] the first inner array is off the stack before the
  // second is added and may move it.
  std::vector<json*> stack_;
  // One name is enough without a stack, because the value after a name uses it before a nested
  // object can overwrite it.
  std::string member_name_;
};

// Passes one value item on to the library's event interface.
bool PassValue(const JsonPullReader& reader, const JsonItem& item, JsonEvents& events) {
  switch (item.token.kind) {
    case JsonTokenKind::kTrue: return events.boolean(true);
    case JsonTokenKind::kFalse: return events.boolean(false);
    case JsonTokenKind::kNull: return events.null();
    case JsonTokenKind::kString: {
      std::string value = DecodeJsonString(reader.TextOf(item.token));
      return events.string(value);
    }
    default: break;
  }
  // What is left after the switch is a number, and the alternative held in the variant chooses the
  // event. std::get would throw if it were none of the three.
  if (const auto* number = std::get_if<std::uint64_t>(&item.number)) return events.number_unsigned(*number);
  if (const auto* number = std::get_if<std::int64_t>(&item.number)) return events.number_integer(*number);
  std::string no_text;
  return events.number_float(std::get<double>(item.number), no_text);
}

}  // namespace

JsonReadResult ReadJsonEvents(std::string_view text, JsonEvents& events) {
  JsonPullReader reader(text);
  for (;;) {
    const JsonItem item = reader.Next();
    bool go_on = true;
    switch (item.kind) {
      // The largest size_t is the library's mark for an unknown number of elements, as the reader
      // has not seen the container's end yet.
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
    if (!go_on) return {JsonReadResult::End::kStopped, {}};
  }
}

Result<nlohmann::json> ParseJsonText(std::string_view text) {
  json value;
  ValueBuilder builder(value);
  const JsonReadResult read = ReadJsonEvents(text, builder);
  // The ValueBuilder handlers called here return true, so the reading cannot end as kStopped and
  // `refusal` is filled in whenever this branch is taken.
  if (read.end != JsonReadResult::End::kAccepted) {
    return BridgeError(DescribeJsonProblem(text, read.refusal));
  }
  return value;
}
