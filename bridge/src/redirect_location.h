#pragma once
// Where a redirect's Location header points, as an absolute URL.

#include <string>
#include <string_view>

// `location`, a URI reference of any form, resolved against the absolute URL `base` by the
// generic algorithm of URI references (RFC 3986, section 5.2, strict): "." and ".." segments
// are removed, also from an absolute reference; an empty reference is the base itself and a
// fragment-only one the base with that fragment. The base's own fragment never carries over.
std::string ResolveRedirectLocation(std::string_view base, std::string_view location);
