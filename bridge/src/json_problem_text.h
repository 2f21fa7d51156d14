#pragma once
// What went wrong in a JSON text, in words of our own. The JSON library's messages quote the
// input (the token it stopped in, a number out of range), and the texts the bridge reads hold
// secrets; this text is put together from fixed phrases only, so no byte of the input can
// reach a message through it.

#include <nlohmann/json.hpp>
#include <string>

// `last_token` is the library's copy of the token it stopped in; it is used only to cut that
// token out of the library's message, never shown.
std::string JsonProblemText(const nlohmann::json::exception& error, const std::string& last_token);
