/*
 * Works out reference answers for JSON refusals and URI resolution, which the fuzz targets can
 * hold against the bridge's own. For JSON, the library's event parser drives a watcher that stops
 * at the first error or at excessive nesting; the library's message is then translated through
 * fixed phrase tables and given a line and column. The same tables generate the refusal phrases
 * and, from them, a set of four-byte windows, both built on first use and kept, so a phrase
 * changed in one place changes in the others. URI references are split into components, combined
 * with the base and joined again, with no state kept between calls.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <set>

namespace reference {

namespace {

using nlohmann::json;

// ---- The library's parse errors, told in the bridge's words. The library's messages read
// "... syntax error [while parsing {context} ]- {detail}[; expected {token}]", where {detail}
// is "unexpected {token}" or a lexer message followed by "; last read: '{input}'".

constexpr std::string_view kContexts[] = {"value", "object key", "object separator", "array", "object"};
// The first name is compared before longer ones: "'['" is also the start of the last entry, which
// DetailPart has to allow for.
constexpr std::string_view kTokenNames[] = {
    "true literal", "false literal", "null literal", "string literal", "number literal",
    "'['", "'{'", "']'", "'}'", "':'", "','", "end of input", "'[', '{', or a literal"};

struct LexerProblem {
  // Just the start is compared, because the library may go on with details such as the character
  // concerned.
  std::string_view library;  // the start of the library's lexer message
  std::string_view ours;
};
// Several library messages may share one phrase, as the two surrogate errors do, so lists built
// from this table hold repeats.
constexpr LexerProblem kLexerProblems[] = {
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
    {"invalid BOM", "invalid literal"},  // a lone 0xEF where the text starts
};

// Matches whole phrases and returns a view into the table, which outlives the message being
// searched.
template <std::size_t N>
std::optional<std::string_view> OneOf(std::string_view text, const std::string_view (&phrases)[N]) {
  for (const std::string_view phrase : phrases) {
    if (text == phrase) return phrase;
  }
  return std::nullopt;
}

// An empty string means that no expectation was given, which is valid; nothing at all means
// wording that the tables do not know. Callers must test the optional, not the string.
std::optional<std::string> ExpectedPart(std::string_view tail) {
  if (tail.empty()) return std::string();
  constexpr std::string_view kExpected = "; expected ";
  if (!tail.starts_with(kExpected)) return std::nullopt;
  const auto token = OneOf(tail.substr(kExpected.size()), kTokenNames);
  if (!token) return std::nullopt;
  return std::string(kExpected) + std::string(*token);
}

std::optional<std::string> DetailPart(std::string_view detail, std::string_view last_token) {
  constexpr std::string_view kUnexpected = "unexpected ";
  constexpr std::string_view kLastRead = "; last read: '";
  // The first occurrence is the library's own marker, since echoed input comes after it and may
  // contain the same words.
  const std::size_t last_read = detail.find(kLastRead);
  if (last_read == std::string_view::npos) {
    if (!detail.starts_with(kUnexpected)) return std::nullopt;
    for (const std::string_view token : kTokenNames) {
      const std::string_view rest = detail.substr(kUnexpected.size());
      if (!rest.starts_with(token)) continue;
      // A match on a name alone is not enough: for "'[', '{', or a literal" the entry "'['" fits
      // first, but the remainder is no valid expectation, so the search goes on to the full name.
      if (auto expected = ExpectedPart(rest.substr(token.size()))) {
        return std::string(kUnexpected) + std::string(token) + *expected;
      }
    }
    return std::nullopt;
  }
  const std::string_view lexer_message = detail.substr(0, last_read);
  std::string_view rest = detail.substr(last_read + kLastRead.size());
  // The echoed input is matched by its known text, not by looking for the closing quote, because
  // it may hold quotes or "; expected " itself. Taking one character with substr also covers a
  // message that ends here.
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

// The library's exception in our words; "unknown" for a form that has no words here, which
// no reader of the bridge gives.
std::string ProblemText(const json::exception& error, const std::string& last_token) {
  // The library uses this id for a number too large for a finite double, such as 1e999; its
  // message has no syntax part to translate.
  if (error.id == 406) return "number out of range";
  const std::string_view what = error.what();
  constexpr std::string_view kSyntaxError = ": syntax error ";
  // Whatever precedes this marker, the library's own position included, is dropped; At writes the
  // position instead.
  const std::size_t syntax = what.find(kSyntaxError);
  if (syntax == std::string_view::npos) return "unknown";
  std::string_view rest = what.substr(syntax + kSyntaxError.size());
  std::string text = "syntax error ";
  constexpr std::string_view kWhileParsing = "while parsing ";
  if (!rest.starts_with(kWhileParsing)) return "unknown";
  rest.remove_prefix(kWhileParsing.size());
  const std::size_t dash = rest.find(" - ");
  if (dash == std::string_view::npos) return "unknown";
  const auto context = OneOf(rest.substr(0, dash), kContexts);
  if (!context) return "unknown";
  text += std::string(kWhileParsing) + std::string(*context) + " - ";
  const auto detail = DetailPart(rest.substr(dash + 3), last_token);
  if (!detail) return "unknown";
  return text + *detail;
}

// Takes every event, stops at the bracket that opens one level too many, keeps the failure.
class Watcher final : public nlohmann::json_sax<json> {
 public:
  // Returning true lets the parser go on. Values are dropped, since just the nesting and the first
  // failure matter.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool key(string_t&) override { return true; }
  bool start_object(std::size_t) override { return Open(); }
  bool start_array(std::size_t) override { return Open(); }
  // The comma expression leaves the level and then yields true, so closing a bracket never stops
  // the parse.
  bool end_object() override { return --depth, true; }
  bool end_array() override { return --depth, true; }
  bool parse_error(std::size_t position, const std::string& last_token, const json::exception& error) override {
    failed = true;
    // For "[1,]" the library reports 4 bytes read, which gives offset 3, the closing bracket, and
    // so column 4.
    failed_at = position - 1;  // the library counts the failing byte as read
    problem = ProblemText(error, last_token);
    return false;
  }
  bool Open() {
    // Level 127 is still accepted. At 128 the false return ends the parse without a call to
    // parse_error, so this flag is the one sign of the cause.
    if (++depth > 127) too_deep = true;
    return !too_deep;
  }

  int depth = 0;
  bool too_deep = false;
  bool failed = false;
  std::size_t failed_at = 0;
  std::string problem;
};

// The first '[' or '{' that opens level 128, outside strings.
std::size_t TooDeepBracket(std::string_view text) {
  // The library's opening events carry no offset, so the text is scanned again. The parser has
  // already accepted everything before the bracket, so tracking strings and brackets is enough.
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so that an escaped quote does not end the string and expose
      // brackets inside it.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // This limit must stay equal to the one in Watcher::Open, or the position would belong to
      // another bracket.
      if (++depth > 127) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

std::string At(std::string_view text, std::string problem, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return problem + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

namespace {

// Digits all read as '0', so that every line and column number looks alike.
std::string WithPlainDigits(std::string_view text) {
  std::string plain(text);
  for (char& c : plain) {
    if (c >= '0' && c <= '9') c = '0';
  }
  return plain;
}

std::vector<std::string> AllRefusalProblems() {
  // These phrases repeat literals used in ProblemText and JsonRefusal. One added there but not
  // here would make MayStandInRefusal treat its bytes as input.
  std::vector<std::string> problems = {"unexpected NUL byte", "recursion limit exceeded",
                                       "number out of range", "byte-order mark before the value"};
  std::vector<std::string> details;
  for (const auto& problem : kLexerProblems) details.emplace_back(problem.ours);
  for (const auto token : kTokenNames) details.push_back("unexpected " + std::string(token));
  // Combines each context with each detail, alone and with each expectation, whether or not the
  // parser can produce it: 5 contexts, 26 details and 14 endings give 1820 problems besides the
  // four above.
  for (const auto context : kContexts) {
    for (const auto& detail : details) {
      const std::string head = "syntax error while parsing " + std::string(context) + " - " + detail;
      problems.push_back(head);
      for (const auto token : kTokenNames) problems.push_back(head + "; expected " + std::string(token));
    }
  }
  return problems;
}

// Every window of four bytes of every refusal the phrases can make.
std::set<std::string> RefusalWindows() {
  std::set<std::string> windows;
  for (const std::string& problem : RefusalProblems()) {
    // Four digits are enough for longer numbers too: a four-byte window sees at most four digits,
    // and one that touches either end of the number sees fewer.
    for (std::size_t digits = 1; digits <= 4; ++digits) {
      const std::string number(digits, '0');
      const std::string text = problem + " at line " + number + " column " + number;
      // Digits within phrases, as in "4 hex digits", are masked too, which matches what
      // MayStandInRefusal does to its argument.
      for (std::size_t at = 0; at + 4 <= text.size(); ++at) windows.insert(WithPlainDigits(text.substr(at, 4)));
    }
  }
  return windows;
}

}  // namespace

const std::vector<std::string>& RefusalProblems() {
  // Built once, on the first call, so the returned reference stays valid for later callers.
  static const std::vector<std::string> problems = AllRefusalProblems();
  return problems;
}

std::string WithoutNumbersAfter(std::string_view text, const std::vector<std::string_view>& labels) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    bool masked = false;
    for (const std::string_view label : labels) {
      if (!text.substr(at).starts_with(label)) continue;
      std::size_t end = at + label.size();
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      if (end == at + label.size()) continue;
      out.append(label).append("#");
      at = end;
      masked = true;
      break;
    }
    if (!masked) out += text[at++];
  }
  return out;
}

// The window must be exactly four bytes long; any other length is never found in the set.
bool MayStandInRefusal(std::string_view window) {
  static const std::set<std::string> windows = RefusalWindows();
  return windows.contains(WithPlainDigits(window));
}

namespace {

// The five components of a URI reference as the regular expression of RFC 3986 appendix B
// takes them apart:
//   ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
// A component that the expression does not match is undefined, which differs from empty.
struct Components {
  std::optional<std::string> scheme, authority;
  std::string path;
  std::optional<std::string> query, fragment;
};

Components Parse(std::string_view text) {
  Components parts;
  std::size_t at = 0;
  const std::size_t scheme_end = text.find_first_of(":/?#");
  // A scheme needs a colon as the first delimiter and something before it: "a/b:c" and ":x" are
  // both read as having none.
  if (scheme_end != std::string_view::npos && scheme_end > 0 && text[scheme_end] == ':') {
    parts.scheme = std::string(text.substr(0, scheme_end));
    at = scheme_end + 1;
  }
  if (text.substr(at, 2) == "//") {
    // When no delimiter follows, the search returns the largest value, which the minimum turns
    // into the end of the text.
    const std::size_t end = std::min(text.find_first_of("/?#", at + 2), text.size());
    parts.authority = std::string(text.substr(at + 2, end - at - 2));
    at = end;
  }
  const std::size_t path_end = std::min(text.find_first_of("?#", at), text.size());
  parts.path = std::string(text.substr(at, path_end - at));
  at = path_end;
  if (at < text.size() && text[at] == '?') {
    const std::size_t end = std::min(text.find('#', at), text.size());
    parts.query = std::string(text.substr(at + 1, end - at - 1));
    at = end;
  }
  if (at < text.size() && text[at] == '#') parts.fragment = std::string(text.substr(at + 1));
  return parts;
}

// Section 5.2.4, its steps A to E on an input and an output buffer.
std::string RemoveDotSegments(std::string input) {
  // For "/a/b/../c", step E moves "/a" and "/b" to the output, C removes "/b" and leaves "/c", and
  // E appends it: "/a/c". Every step shortens the input, so the loop ends.
  std::string output;
  const auto starts = [&](std::string_view prefix) { return input.compare(0, prefix.size(), prefix) == 0; };
  while (!input.empty()) {
    if (starts("../")) {
      input.erase(0, 3);  // A
    } else if (starts("./")) {
      input.erase(0, 2);  // A
    } else if (starts("/./")) {
      input.replace(0, 3, "/");  // B
    } else if (input == "/.") {
      input = "/";  // B
    } else if (starts("/../") || input == "/..") {
      input.replace(0, input == "/.." ? 3 : 4, "/");  // C
      const std::size_t last = output.rfind('/');
      // Removes the last segment with its slash, or everything when there is no slash. With an
      // empty output nothing happens, so "/../a" gives "/a".
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input.clear();  // D
    } else {
      // E: the first segment, its leading "/" included, up to the next "/".
      const std::size_t next = input.find('/', 1);
      const std::size_t length = next == std::string::npos ? input.size() : next;
      output += input.substr(0, length);
      input.erase(0, length);
    }
  }
  return output;
}

// Section 5.2.3.
std::string Merge(const Components& base, const std::string& path) {
  if (base.authority && base.path.empty()) return "/" + path;
  const std::size_t last = base.path.rfind('/');
  // Keeps the base path through its last slash, so "/a/b" and "c" give "/a/c".
  return (last == std::string::npos ? std::string() : base.path.substr(0, last + 1)) + path;
}

}  // namespace

std::string ResolveUriReference(std::string_view base_text, std::string_view reference_text) {
  const Components base = Parse(base_text);
  const Components r = Parse(reference_text);
  Components t;
  // Section 5.2.2, strict.
  if (r.scheme) {
    // A reference with a scheme takes nothing from the base, even when both schemes are the same.
    t.scheme = r.scheme;
    t.authority = r.authority;
    t.path = RemoveDotSegments(r.path);
    t.query = r.query;
  } else {
    if (r.authority) {
      t.authority = r.authority;
      t.path = RemoveDotSegments(r.path);
      t.query = r.query;
    } else {
      if (r.path.empty()) {
        // The base path is taken as it stands, without removing dot segments. An empty but present
        // query in the reference still replaces the base's.
        t.path = base.path;
        t.query = r.query ? r.query : base.query;
      } else {
        if (r.path.front() == '/') {
          t.path = RemoveDotSegments(r.path);
        } else {
          t.path = RemoveDotSegments(Merge(base, r.path));
        }
        t.query = r.query;
      }
      t.authority = base.authority;
    }
    t.scheme = base.scheme;
  }
  // The base's fragment is never inherited, so an empty reference gives the base without its
  // fragment.
  t.fragment = r.fragment;
  // Section 5.3.
  std::string result;
  if (t.scheme) result += *t.scheme + ":";
  if (t.authority) result += "//" + *t.authority;
  result += t.path;
  // Tests presence, not content, so a reference ending in a bare "?" keeps that mark.
  if (t.query) result += "?" + *t.query;
  if (t.fragment) result += "#" + *t.fragment;
  return result;
}

std::optional<std::string> JsonRefusal(std::string_view text) {
  // Has to come before the parse, because the library skips a leading byte-order mark without
  // complaint.
  if (text.starts_with("\xEF\xBB\xBF")) return At(text, "byte-order mark before the value", 0);
  Watcher watcher;
  // The last argument makes the library refuse anything but white space after the value.
  const bool parsed = json::sax_parse(text.begin(), text.end(), &watcher, json::input_format_t::json, true);
  // The library takes a NUL byte for the end of the text and never reads past it.
  const std::size_t nul = text.find('\0');
  // Comes first because the parse stopped at that bracket, so a NUL byte found by the search can
  // only lie beyond it.
  if (watcher.too_deep) return At(text, "recursion limit exceeded", TooDeepBracket(text));
  if (watcher.failed) {
    // With no NUL byte the search gives the largest value and this is false. For "[1" followed by
    // NUL, the library reports an early end at offset 2, which is the NUL itself, so that is named
    // instead.
    if (nul <= watcher.failed_at) return At(text, "unexpected NUL byte", nul);
    return At(text, watcher.problem, watcher.failed_at);
  }
  if (!parsed) return At(text, "unknown", text.size());
  // A complete value followed by NUL parses without error, as in "1" NUL "x", but is still
  // refused.
  if (nul != std::string_view::npos) return At(text, "unexpected NUL byte", nul);
  return std::nullopt;
}

}  // namespace reference
