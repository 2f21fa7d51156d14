#include "jsonrpc_request.h"

#include "json/json_text_reader.h"

bool IsJsonRpcRequest(std::string_view line) {
  JsonPullReader reader(line);
  bool has_method = false;
  bool has_id = false;
  // A batch or a lone scalar is given up at its first item. Otherwise the whole line is read:
  // a second value or stray text after the object makes it no request.
  const JsonItem stop = ReadTopLevelMembers(reader, [&](const JsonMember& member) {
    const std::string_view name = reader.TextOf(member.name);
    has_method = has_method || JsonStringEquals(name, "method");
    has_id = has_id || JsonStringEquals(name, "id");
  });
  return stop.kind == JsonItem::Kind::kEnd && has_method && has_id;
}
