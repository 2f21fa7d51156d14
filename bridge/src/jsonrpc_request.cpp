#include "jsonrpc_request.h"

#include "json_text_reader.h"

namespace {

// Notes the names of the top-level object's members and nothing else; a line whose value is
// not an object is given up at its first event.
class RequestShape final : public JsonEvents {
 public:
  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    ++depth_;
    return true;
  }
  bool start_array(std::size_t) override { return depth_++ > 0; }  // a batch is no request
  bool end_object() override {
    --depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      has_method_ = has_method_ || name == "method";
      has_id_ = has_id_ || name == "id";
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
    return false;
  }

  bool IsRequest() const { return has_method_ && has_id_; }

 private:
  bool Value() const { return depth_ > 0; }  // a lone scalar is no request

  int depth_ = 0;
  bool has_method_ = false;
  bool has_id_ = false;
};

}  // namespace

bool IsJsonRpcRequest(std::string_view line) {
  RequestShape shape;
  // The whole line is read: a second value or stray text after the object makes it no request.
  return ReadJsonEvents(line, shape).end == JsonReadResult::End::kAccepted && shape.IsRequest();
}
