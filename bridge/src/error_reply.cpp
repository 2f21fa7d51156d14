#include "error_reply.h"

#include <optional>

#include "compact_json_writer.h"
#include "json_text_reader.h"
#include "unicode_text.h"

namespace {

constexpr std::string_view kMessagePrefix = "vembra-mcp forward error: ";

// Watches the events of the whole line and writes only the value of the top-level "id"
// member; a later "id" replaces an earlier one. A line whose value is not an object is given
// up at its first event.
class RequestIdFinder final : public JsonEvents {
 public:
  bool null() override { return Value([&](JsonEvents& w) { return w.null(); }); }
  bool boolean(bool value) override {
    return Value([&](JsonEvents& w) { return w.boolean(value); });
  }
  bool number_integer(number_integer_t value) override {
    return Value([&](JsonEvents& w) { return w.number_integer(value); });
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Value([&](JsonEvents& w) { return w.number_unsigned(value); });
  }
  bool number_float(number_float_t value, const string_t& text) override {
    return Value([&](JsonEvents& w) { return w.number_float(value, text); });
  }
  bool string(string_t& value) override {
    return Value([&](JsonEvents& w) { return w.string(value); });
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t size) override {
    if (depth_++ == 0) return true;  // the line's own object
    if (capturing_) id_->start_object(size);
    return true;
  }
  bool start_array(std::size_t size) override {
    if (depth_++ == 0) return false;  // a batch or another array: no id
    if (capturing_) id_->start_array(size);
    return true;
  }
  bool end_object() override { return Close([&](JsonEvents& w) { return w.end_object(); }); }
  bool end_array() override { return Close([&](JsonEvents& w) { return w.end_array(); }); }

  bool key(string_t& name) override {
    if (depth_ == 1) {
      capturing_ = name == "id";
      if (capturing_) id_.emplace();  // drops the text of an earlier "id"
      return true;
    }
    if (capturing_) id_->key(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
    return false;
  }

  // The id's compact text; empty when the object had no "id" member.
  std::optional<CompactJsonWriter>& id() { return id_; }

 private:
  template <class Event>
  bool Value(Event&& event) {
    if (depth_ == 0) return false;  // a lone scalar: no id
    if (capturing_) event(*id_);
    if (depth_ == 1) capturing_ = false;  // the id's value was this scalar
    return true;
  }

  template <class Event>
  bool Close(Event&& event) {
    --depth_;
    if (capturing_) event(*id_);
    if (depth_ == 1) capturing_ = false;  // the id's value was this container
    return true;
  }

  int depth_ = 0;
  bool capturing_ = false;
  std::optional<CompactJsonWriter> id_;
};

// The id's compact text in pieces, "null" when there is none.
PieceBuffer RequestIdText(std::string_view request_line) {
  RequestIdFinder finder;
  const bool accepted = ReadJsonEvents(request_line, finder).end == JsonReadResult::End::kAccepted;
  if (accepted && finder.id()) return finder.id()->TakeText();
  PieceBuffer null_text(4);
  null_text.Append("null");
  return null_text;
}

}  // namespace

std::string ExtractRequestId(std::string_view request_line) {
  return RequestIdText(request_line).Join();
}

Result<std::string> MakeErrorReply(std::string_view request_line, const BridgeError& failure) {
  const std::string_view message = failure.Short();
  // Every message the bridge makes is UTF-8; a JSON string could not carry anything else.
  if (const auto problem = FindUtf8Problem(message)) {
    return BridgeError("error message is not valid UTF-8: " + problem->Message());
  }
  PieceBuffer id = RequestIdText(request_line);

  // Written once into a string of the exact size: members in byte order of their names.
  const std::string head =
      "{\"error\":{\"code\":" + std::to_string(kForwardErrorCode) + ",\"message\":\"";
  constexpr std::string_view kBeforeId = "\"},\"id\":";
  constexpr std::string_view kTail = ",\"jsonrpc\":\"2.0\"}";
  std::string reply;
  reply.reserve(head.size() + JsonStringContentSize(kMessagePrefix) +
                JsonStringContentSize(message) + kBeforeId.size() + id.size() + kTail.size());
  const auto append = [&](std::string_view part) { reply.append(part); };
  reply += head;
  WriteJsonStringContent(kMessagePrefix, append);
  WriteJsonStringContent(message, append);
  reply += kBeforeId;
  id.MoveTo(reply);
  reply += kTail;
  return reply;
}
