#pragma once
// Where a redirect's Location header points, as an absolute URL.

#include <string>
#include <string_view>

// `location`, a URI reference of any form, resolved against the absolute URL `base` by the
// generic algorithm of URI references (RFC 3986, section 5.2, strict): "." and ".." segments
// are removed, also from an absolute reference; an empty reference is the base itself and a
// fragment-only one the base with that fragment. The base's own fragment never carries over.
std::string ResolveRedirectLocation(std::string_view base, std::string_view location);

// The same for a Location header as the system hands it over, in UTF-16: a unit that is not
// valid UTF-16 (an unpaired surrogate) becomes U+FFFD rather than emptying the whole header,
// which would resolve to the base itself and send the request round again.
std::string ResolveRedirectLocationHeader(std::string_view base, std::u16string_view location);
