#pragma once
// Where a redirect's Location header points, as an absolute URL.

#include <string>
#include <string_view>

// `location` (absolute, scheme-relative, absolute-path, query-only or relative-path) seen from
// the absolute URL `base`; a fragment of `base` is dropped.
std::string ResolveRedirectLocation(std::string_view base, std::string_view location);
