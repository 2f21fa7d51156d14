/*
 * Turns tool calls from an agent into operations on a NoteStore and wraps the outcome as an MCP
 * tool result. CallNoteTool picks a handler by exact name; the handler reads its arguments through
 * StringArgument, works on the store and returns through TextResult. Notes travel as JSON text
 * inside the result's text item, so a client parses twice. The names and required members in
 * NoteToolDescriptions must stay in step with CallNoteTool and the handlers.
 */
#include "note_tools.h"

namespace agent_api_standin {
namespace {

using nlohmann::json;

json TextResult(const std::string& text, bool is_error) {
  return {{"content", json::array({{{"type", "text"}, {"text", text}}})}, {"isError", is_error}};
}

json NoteJson(const Note& note) {
  return {{"id", note.id}, {"title", note.title}, {"body", note.body}};
}

// Indent -1 keeps the text on one line, and line feeds inside strings come out escaped. The
// replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would throw.
std::string Compact(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A string member of the arguments, or nothing when it is missing or not a string.
std::optional<std::string> StringArgument(const json& arguments, const char* name) {
  if (!arguments.is_object()) return std::nullopt;
  auto it = arguments.find(name);
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

json CreateNote(NoteStore& notes, const json& arguments) {
  auto title = StringArgument(arguments, "title");
  if (!title) return TextResult("create_note needs a string \"title\"", true);
  // The body is optional: a missing or non-string one becomes an empty text, while the title above
  // is mandatory.
  auto body = StringArgument(arguments, "body").value_or("");
  return TextResult(Compact(NoteJson(notes.Create(*title, body))), false);
}

json ListNotes(NoteStore& notes) {
  json list = json::array();
  // List returns its vector by value, so the loop runs over a snapshot. Bodies are left out;
  // get_note gives them.
  for (const Note& note : notes.List()) list.push_back({{"id", note.id}, {"title", note.title}});
  return TextResult(Compact(list), false);
}

json GetNote(NoteStore& notes, const json& arguments) {
  auto id = StringArgument(arguments, "id");
  if (!id) return TextResult("get_note needs a string \"id\"", true);
  auto note = notes.Get(*id);
  if (!note) return TextResult("no note with id " + *id, true);
  return TextResult(Compact(NoteJson(*note)), false);
}

json StringProperty(const char* description) {
  return {{"type", "string"}, {"description", description}};
}

}  // namespace

json NoteToolDescriptions() {
  return json::array({
      {{"name", "create_note"},
       {"description", "Create a note and return it with its id"},
       {"inputSchema",
        {{"type", "object"},
         {"properties",
          {{"title", StringProperty("Title of the note")},
           {"body", StringProperty("Text of the note")}}},
         {"required", {"title"}}}}},
      {{"name", "list_notes"},
       {"description", "List the ids and titles of all notes"},
       {"inputSchema", {{"type", "object"}, {"properties", json::object()}}}},
      {{"name", "get_note"},
       {"description", "Return one note by its id"},
       {"inputSchema",
        {{"type", "object"},
         {"properties", {{"id", StringProperty("Id of the note, as create_note returned it")}}},
         {"required", {"id"}}}}},
  });
}

std::optional<json> CallNoteTool(NoteStore& notes, const std::string& name, const json& arguments) {
  if (name == "create_note") return CreateNote(notes, arguments);
  if (name == "list_notes") return ListNotes(notes);
  if (name == "get_note") return GetNote(notes, arguments);
  // Distinct from a result with isError: the caller learns that the tool itself does not exist.
  return std::nullopt;
}

}  // namespace agent_api_standin
