// Redirect resolution: RFC 3986's own examples (section 5.4) hold before any input is tried;
// then, for any absolute base and any Location, the result is the one an independent,
// step-by-step reading of section 5.2 gives, and has the properties that the bridge relies on.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "fuzz_support.h"
#include "redirect_location.h"

namespace {

constexpr const char* kRfcBase = "http://a/b/c/d;p?q";
constexpr std::pair<const char*, const char*> kRfcExamples[] = {
    {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"}, {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"}, {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"}, {"..", "http://a/b/"}, {"../", "http://a/b/"},
    {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"},
    {"../../g", "http://a/g"}, {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"}, {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"}, {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"}, {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http:g"},
};

// Scheme and authority of an absolute URL "scheme://authority...", or nothing.
std::optional<std::string> Origin(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || url.substr(colon + 1, 2) != "//") return std::nullopt;
  if (url.substr(0, colon).find_first_of("/?#") != std::string_view::npos) return std::nullopt;
  const auto end = url.find_first_of("/?#", colon + 3);
  return std::string(url.substr(0, end));
}

// The path of an absolute URL with an authority.
std::string_view PathOf(std::string_view url, std::size_t origin_size) {
  const std::string_view rest = url.substr(origin_size);
  return rest.substr(0, rest.find_first_of("?#"));
}

std::string Without(std::string text, std::string_view bytes) {
  std::erase_if(text, [&](char c) { return bytes.find(c) != std::string_view::npos; });
  return text;
}

bool HasDotSegment(std::string_view path) {
  const std::string wrapped = "/" + std::string(path) + "/";
  return wrapped.find("/./") != std::string::npos || wrapped.find("/../") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const auto& [location, resolved] : kRfcExamples) {
    FUZZ_CHECK(ResolveRedirectLocation(kRfcBase, location) == resolved, location);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // A base as the bridge has one, a URL that its HTTP client took apart, or any other
  // absolute URI: a scheme, an authority or none, a path, a query and a fragment or none.
  std::string base;
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: base = "http:"; break;
    case 1: base = "https:"; break;
    default: base = "s" + Without(input.ConsumeRandomLengthString(6), ":/?#") + ":";
  }
  const bool with_authority = input.ConsumeIntegralInRange(0, 3) > 0;
  if (with_authority) base += "//" + Without(input.ConsumeRandomLengthString(16), "/?#");
  base += (with_authority ? "/" : "") + Without(input.ConsumeRandomLengthString(32), "?#");
  if (input.ConsumeBool()) base += "?" + Without(input.ConsumeRandomLengthString(8), "#");
  if (input.ConsumeBool()) base += "#" + input.ConsumeRandomLengthString(8);
  const std::string location = input.ConsumeRemainingBytesAsString();
  const std::string resolved = ResolveRedirectLocation(base, location);
  const std::string shown = reference::Printable(base) + " + " + reference::Printable(location) +
                            " -> " + reference::Printable(resolved);

  const std::string expected = reference::ResolveUriReference(base, location);
  FUZZ_CHECK(resolved == expected, shown + " instead of " + reference::Printable(expected));

  // The fragment is the Location's own; the base's never carries over.
  const auto hash = location.find('#');
  const auto resolved_hash = resolved.find('#');
  FUZZ_CHECK((hash == std::string::npos) == (resolved_hash == std::string::npos), shown);
  if (hash != std::string::npos) {
    FUZZ_CHECK(resolved.substr(resolved_hash) == location.substr(hash), shown);
  }

  // An empty Location is the base itself, without its fragment.
  FUZZ_CHECK(ResolveRedirectLocation(base, "") == base.substr(0, base.find('#')), shown);

  // Without a scheme of its own the target keeps the base's scheme, and without an authority
  // of its own also the base's authority: where the token may go depends only on that.
  const auto base_origin = Origin(base);
  const auto colon = location.find(':');
  const bool own_scheme = colon != std::string::npos && colon > 0 &&
                          location.substr(0, colon).find_first_of("/?#") == std::string::npos;
  if (!own_scheme && base_origin) {
    const std::string scheme = base.substr(0, base.find(':') + 1);
    FUZZ_CHECK(resolved.starts_with(scheme), shown);
    if (!location.starts_with("//")) FUZZ_CHECK(Origin(resolved) == base_origin, shown);
  }

  // A target with an authority has a path without "." or ".." segments (unless it is the
  // base's own path, taken as it is), and resolving it again, from any base, gives it back.
  if (const auto origin = Origin(resolved)) {
    const bool base_path_dotted = base_origin && HasDotSegment(PathOf(base, base_origin->size()));
    if (!HasDotSegment(PathOf(resolved, origin->size()))) {
      FUZZ_CHECK(ResolveRedirectLocation(base, resolved) == resolved, shown);
      FUZZ_CHECK(ResolveRedirectLocation(kRfcBase, resolved) == resolved, shown);
    } else {
      FUZZ_CHECK(base_path_dotted && PathOf(resolved, origin->size()) == PathOf(base, base_origin->size()),
                 shown);
    }
  }
  return 0;
}
