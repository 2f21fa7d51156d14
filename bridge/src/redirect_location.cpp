/*
 * Resolves a redirect's target, which may be relative, against the URL it came from. Both are
 * split into parts that are views into the caller's text; the target takes the leading parts the
 * reference lacks from the base and the rest from the reference, and the parts are then joined
 * again. The path alone may need a new string on the way, because folders are merged into it and
 * dot segments taken out.
 */
#include "redirect_location.h"

#include <optional>

#include "unicode_text.h"

namespace {

// A URI reference split into its five parts, as the generic syntax splits any reference
// (RFC 3986, appendix B); an absent part differs from an empty one.
struct UriParts {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

// The order matters: a fragment may hold '?', and both fragment and query may hold ':' and '/', so
// they are cut off before the scheme and authority are looked for.
UriParts Split(std::string_view text) {
  UriParts parts;
  if (const auto hash = text.find('#'); hash != std::string_view::npos) {
    parts.fragment = text.substr(hash + 1);
    text = text.substr(0, hash);
  }
  if (const auto question = text.find('?'); question != std::string_view::npos) {
    parts.query = text.substr(question + 1);
    text = text.substr(0, question);
  }
  // A scheme is what comes before the first ':' when no '/' comes before it, and is not empty.
  if (const auto colon = text.find(':');
      colon != std::string_view::npos && colon > 0 &&
      text.substr(0, colon).find('/') == std::string_view::npos) {
    parts.scheme = text.substr(0, colon);
    text = text.substr(colon + 1);
  }
  if (text.starts_with("//")) {
    // The search starts after the two slashes: "//h/a" gives authority "h" and path "/a", while
    // "//h" gives "h" and an empty path.
    const auto path_begin = text.find('/', 2);
    parts.authority =
        text.substr(2, path_begin == std::string_view::npos ? text.npos : path_begin - 2);
    text = path_begin == std::string_view::npos ? std::string_view() : text.substr(path_begin);
  }
  parts.path = text;
  return parts;
}

// The path without its "." and ".." segments.
std::string RemoveDotSegments(std::string_view input) {
  // For "/a/b/../c" the output grows to "/a/b", the ".." cuts it back to "/a", and "/c" makes it
  // "/a/c".
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      // A closing "/.." leaves "/", so "/a/b/.." becomes "/a/". With no segment left to cut, the
      // output stays empty and "/../x" becomes "/x".
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const auto last_slash = output.rfind('/');
      output.resize(last_slash == std::string::npos ? 0 : last_slash);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // The first segment, with its leading '/' if it has one, up to the next '/'.
      const auto next_slash = input.find('/', 1);
      const std::size_t take = next_slash == std::string_view::npos ? input.size() : next_slash;
      output.append(input.substr(0, take));
      input.remove_prefix(take);
    }
  }
  return output;
}

// The reference's path seen from the base's folder.
std::string Merge(const UriParts& base, std::string_view reference_path) {
  // The base's folder: its path up to and with the last slash.
  std::string_view folder;
  if (base.authority && base.path.empty()) {
    folder = "/";
  } else if (const auto last_slash = base.path.rfind('/'); last_slash != std::string_view::npos) {
    folder = base.path.substr(0, last_slash + 1);
  }
  std::string merged;
  merged.reserve(folder.size() + reference_path.size());
  merged.append(folder).append(reference_path);
  return merged;
}

}  // namespace

std::string ResolveRedirectLocation(std::string_view base_url, std::string_view location) {
  const UriParts reference = Split(location);
  const UriParts base = Split(base_url);
  UriParts target;
  std::string path;
  if (reference.scheme) {
    target.scheme = reference.scheme;
    target.authority = reference.authority;
    path = RemoveDotSegments(reference.path);
    target.query = reference.query;
  } else {
    target.scheme = base.scheme;
    if (reference.authority) {
      target.authority = reference.authority;
      path = RemoveDotSegments(reference.path);
      target.query = reference.query;
    } else {
      target.authority = base.authority;
      if (reference.path.empty()) {
        path = std::string(base.path);
        target.query = reference.query ? reference.query : base.query;
      } else {
        path = RemoveDotSegments(reference.path.starts_with("/") ? std::string(reference.path)
                                                                 : Merge(base, reference.path));
        target.query = reference.query;
      }
    }
  }
  // The base's fragment is never carried over.
  target.fragment = reference.fragment;

  std::string resolved;
  if (target.scheme) resolved.append(*target.scheme).append(":");
  if (target.authority) resolved.append("//").append(*target.authority);
  resolved.append(path);
  // Presence decides, not length: a reference ending in a bare '?' keeps it.
  if (target.query) resolved.append("?").append(*target.query);
  if (target.fragment) resolved.append("#").append(*target.fragment);
  return resolved;
}

std::string ResolveRedirectLocationHeader(std::string_view base, std::u16string_view location) {
  // The converted text is a temporary that outlives the call, and the result is a string of its
  // own, so no view is left dangling.
  return ResolveRedirectLocation(base, Utf16ToUtf8Lossy(location));
}
