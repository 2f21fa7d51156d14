#include "redirect_location.h"

#include <vector>

namespace {

// The path with "." and ".." segments applied; the query after it is kept as it is.
std::string RemoveDotSegments(const std::string& path_and_query) {
  const auto query_at = path_and_query.find_first_of("?#");
  const std::string path = path_and_query.substr(0, query_at);
  const std::string rest = query_at == std::string::npos ? "" : path_and_query.substr(query_at);

  std::vector<std::string> segments;
  std::size_t from = 1;  // the path starts with "/"
  for (;;) {
    const auto slash = path.find('/', from);
    const std::string segment = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    const bool last = slash == std::string::npos;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (segment == ".") {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    if (last) break;
    from = slash + 1;
  }
  std::string result;
  for (const auto& segment : segments) result += "/" + segment;
  if (result.empty()) result = "/";
  return result + rest;
}

}  // namespace

std::string ResolveRedirectLocation(std::string_view base, std::string_view location) {
  const auto colon = location.find(':');
  if (colon != std::string_view::npos && location.find_first_of("/?#") > colon) {
    return std::string(location);  // has its own scheme
  }
  const auto scheme_end = base.find("://");
  if (location.substr(0, 2) == "//") return std::string(base.substr(0, scheme_end + 1)) + std::string(location);

  const auto authority_end = base.find_first_of("/?#", scheme_end + 3);
  const std::string origin(base.substr(0, authority_end));
  if (location.substr(0, 1) == "/") return origin + RemoveDotSegments(std::string(location));

  std::string path = authority_end == std::string_view::npos ? "/" : std::string(base.substr(authority_end));
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) path = "/";
  if (location.substr(0, 1) == "?") return origin + path + std::string(location);
  return origin + RemoveDotSegments(path.substr(0, path.rfind('/') + 1) + std::string(location));
}
