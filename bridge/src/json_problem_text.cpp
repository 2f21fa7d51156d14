#include "json_problem_text.h"

#include <optional>
#include <string_view>

namespace {

// The library's parse errors read "... syntax error [while parsing {context} ]- {detail}
// [; expected {token}]", where {detail} is "unexpected {token}" or a lexer message followed by
// "; last read: '{input}'". Every part we keep must be one of these phrases.
constexpr std::string_view kContexts[] = {"value", "object key", "object separator", "array",
                                          "object"};
constexpr std::string_view kTokenNames[] = {
    "true literal", "false literal", "null literal", "string literal", "number literal",
    "'['", "'{'", "']'", "'}'", "':'", "','", "end of input", "'[', '{', or a literal"};

struct LexerProblem {
  std::string_view library;  // the start of the library's lexer message
  std::string_view ours;
};
constexpr LexerProblem kLexerProblems[] = {
    // The library names the control character it met; ours does not.
    {"invalid string: control character ", "invalid string: control character must be escaped"},
    {"invalid string: ill-formed UTF-8 byte", "invalid string: ill-formed UTF-8 byte"},
    {"invalid string: missing closing quote", "invalid string: missing closing quote"},
    {"invalid string: '\\u' must be followed by 4 hex digits",
     "invalid string: '\\u' must be followed by 4 hex digits"},
    {"invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF",
     "invalid string: unpaired surrogate escape"},
    {"invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF",
     "invalid string: unpaired surrogate escape"},
    {"invalid string: forbidden character after backslash",
     "invalid string: forbidden character after backslash"},
    {"invalid number; expected digit after '-'", "invalid number; expected digit after '-'"},
    {"invalid number; expected digit after '.'", "invalid number; expected digit after '.'"},
    {"invalid number; expected '+', '-', or digit after exponent",
     "invalid number; expected '+', '-', or digit after exponent"},
    {"invalid number; expected digit after exponent sign",
     "invalid number; expected digit after exponent sign"},
    {"invalid literal", "invalid literal"},
    {"invalid BOM", "invalid literal"},  // a lone 0xEF where the value starts
};

constexpr int kOutOfRangeNumber = 406;

template <std::size_t N>
std::optional<std::string_view> OneOf(std::string_view text, const std::string_view (&phrases)[N]) {
  for (const std::string_view phrase : phrases) {
    if (text == phrase) return phrase;
  }
  return std::nullopt;
}

// "" or "; expected {token}" when `tail` is exactly that.
std::optional<std::string> ExpectedPart(std::string_view tail) {
  if (tail.empty()) return std::string();
  constexpr std::string_view kExpected = "; expected ";
  if (!tail.starts_with(kExpected)) return std::nullopt;
  const auto token = OneOf(tail.substr(kExpected.size()), kTokenNames);
  if (!token) return std::nullopt;
  return std::string(kExpected) + std::string(*token);
}

// "{detail}[; expected {token}]" in our phrases, or nothing when it has another form.
std::optional<std::string> DetailPart(std::string_view detail, std::string_view last_token) {
  constexpr std::string_view kUnexpected = "unexpected ";
  constexpr std::string_view kLastRead = "; last read: '";
  const std::size_t last_read = detail.find(kLastRead);
  if (last_read == std::string_view::npos) {
    if (!detail.starts_with(kUnexpected)) return std::nullopt;
    for (const std::string_view token : kTokenNames) {
      const std::string_view rest = detail.substr(kUnexpected.size());
      if (!rest.starts_with(token)) continue;
      if (auto expected = ExpectedPart(rest.substr(token.size()))) {
        return std::string(kUnexpected) + std::string(token) + *expected;
      }
    }
    return std::nullopt;
  }
  // A lexer message, then the token as read: cut exactly that token out.
  const std::string_view lexer_message = detail.substr(0, last_read);
  std::string_view rest = detail.substr(last_read + kLastRead.size());
  if (!rest.starts_with(last_token) || rest.substr(last_token.size()).substr(0, 1) != "'") {
    return std::nullopt;
  }
  rest.remove_prefix(last_token.size() + 1);
  const auto expected = ExpectedPart(rest);
  if (!expected) return std::nullopt;
  for (const LexerProblem& problem : kLexerProblems) {
    if (lexer_message.starts_with(problem.library)) return std::string(problem.ours) + *expected;
  }
  return std::nullopt;
}

}  // namespace

std::string JsonProblemText(const nlohmann::json::exception& error, const std::string& last_token) {
  if (error.id == kOutOfRangeNumber) return "number out of range";
  const std::string_view what = error.what();
  constexpr std::string_view kSyntaxError = ": syntax error ";
  const std::size_t syntax = what.find(kSyntaxError);
  if (syntax == std::string_view::npos) return "syntax error";
  std::string_view rest = what.substr(syntax + kSyntaxError.size());

  std::string text = "syntax error ";
  constexpr std::string_view kWhileParsing = "while parsing ";
  if (rest.starts_with(kWhileParsing)) {
    rest.remove_prefix(kWhileParsing.size());
    const std::size_t dash = rest.find(" - ");
    if (dash == std::string_view::npos) return "syntax error";
    const auto context = OneOf(rest.substr(0, dash), kContexts);
    if (!context) return "syntax error";
    text += std::string(kWhileParsing) + std::string(*context) + " ";
    rest.remove_prefix(dash + 1);
  }
  if (!rest.starts_with("- ")) return "syntax error";
  const auto detail = DetailPart(rest.substr(2), last_token);
  if (!detail) return "syntax error";
  return text + "- " + *detail;
}
