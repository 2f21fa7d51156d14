/*
 * Appends each phrase in turn, so an empty `expected` leaves no dangling separator behind.
 */
#include "json_problem_text.h"

std::string JsonSyntaxProblem(std::string_view context, std::string_view detail,
                              std::string_view expected) {
  std::string text = "syntax error while parsing ";
  text.append(context).append(" - ").append(detail);
  if (!expected.empty()) text.append("; expected ").append(expected);
  return text;
}
