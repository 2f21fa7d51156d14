#pragma once
// Whether a line is a JSON-RPC request: the one kind of message that waits for an answer.

#include <string_view>

// True when the line is one JSON object (under the rules of every JSON reader of the bridge:
// white space around it only, no byte-order mark, no NUL byte, at most 127 levels) with both
// a "method" and an "id" member at its top level, whatever their values. Notifications,
// responses, batches and anything that is not JSON are not requests. Time is linear in the
// line's length; no tree is built and no value is kept.
bool IsJsonRpcRequest(std::string_view line);
