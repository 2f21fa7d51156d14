// Answers one POST to /api/v1/mcp: a JSON-RPC message (or batch) in, the HTTP
// status and body out. Knows nothing of HTTP itself, so it stays easy to follow.
#pragma once

#include <string>
#include <string_view>

#include "note_store.h"

namespace agent_api_standin {

struct McpAnswer {
  int status = 200;  // 200 with a body, or 204 (notifications and client responses) without
  std::string body;  // compact JSON, never holds a line feed
};

McpAnswer AnswerMcpBody(std::string_view body, NoteStore& notes);

}  // namespace agent_api_standin
