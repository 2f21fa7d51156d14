// Redirect resolution: RFC 3986's own examples (section 5.4) hold before any input is tried;
// then, for an endpoint-like base and any Location, the properties that resolution per
// section 5.2 guarantees.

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
  // A base as the bridge has one: a URL that its HTTP client took apart, fragment and all.
  std::string authority = input.ConsumeRandomLengthString(16);
  std::erase_if(authority, [](char c) { return c == '/' || c == '?' || c == '#'; });
  std::string path = "/" + input.ConsumeRandomLengthString(32);
  const std::string base = (input.ConsumeBool() ? "https://" : "http://") + authority + path;
  const std::string location = input.ConsumeRemainingBytesAsString();
  const std::string resolved = ResolveRedirectLocation(base, location);
  const std::string shown = reference::Printable(base) + " + " + reference::Printable(location) +
                            " -> " + reference::Printable(resolved);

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
