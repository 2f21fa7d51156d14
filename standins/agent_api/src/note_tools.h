// The MCP tools the stand-in offers: create_note, list_notes and get_note.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "note_store.h"

namespace agent_api_standin {

// The "tools" array of a tools/list result.
nlohmann::json NoteToolDescriptions();

// The result of tools/call for the named tool (content plus isError), or nothing
// when there is no tool of that name. Bad arguments give a result with isError
// set, so that the agent sees why.
std::optional<nlohmann::json> CallNoteTool(NoteStore& notes, const std::string& name,
                                           const nlohmann::json& arguments);

}  // namespace agent_api_standin
