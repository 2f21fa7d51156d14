#pragma once
// What went wrong in a JSON text, in words of our own. The texts the bridge reads hold secrets,
// so a problem is put together from fixed phrases only: no byte of the input can reach a
// message through it.

#include <string>
#include <string_view>

// "syntax error while parsing {context} - {detail}", then "; expected {expected}" unless
// `expected` is empty. `detail` is a phrase of the scanner's or "unexpected {token name}".
std::string JsonSyntaxProblem(std::string_view context, std::string_view detail,
                              std::string_view expected);
