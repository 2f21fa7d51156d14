#include "jsonrpc_request.h"

#include "json_text_reader.h"

bool IsJsonRpcRequest(std::string_view line) {
  JsonPullReader reader(line);
  // A batch or a lone scalar is given up at its first item.
  if (reader.Next().kind != JsonItem::Kind::kBeginObject) return false;
  bool has_method = false;
  bool has_id = false;
  for (;;) {
    const JsonItem item = reader.Next();
    switch (item.kind) {
      case JsonItem::Kind::kName:
        if (reader.depth() == 1) {
          has_method = has_method || JsonStringEquals(reader.TextOf(item.token), "method");
          has_id = has_id || JsonStringEquals(reader.TextOf(item.token), "id");
        }
        break;
      // The whole line is read: a second value or stray text after the object makes it no
      // request.
      case JsonItem::Kind::kEnd: return has_method && has_id;
      case JsonItem::Kind::kRefused: return false;
      default: break;
    }
  }
}
