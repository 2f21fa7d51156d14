#include "json/compact_json_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/json_scanner.h"
#include "json/json_text_reader.h"

namespace {

// ---- Numbers in the records of sorted objects: seven bits a byte, low bits first.

std::size_t VarintSize(std::uint64_t value) {
  std::size_t size = 1;
  for (; value >= 0x80; value >>= 7) ++size;
  return size;
}

void AppendVarint(std::string& out, std::uint64_t value) {
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<char>(0x80 | (value & 0x7F)));
  out.push_back(static_cast<char>(value));
}

std::uint64_t ReadVarint(std::string_view in, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

// ---- The objects of a value and their members' names, in the order of the text.

// Calls on_name(offset of the name) for each member, and on_end(begin, end, members, sorted)
// when an object closes; `sorted` tells whether its names were strictly ascending, that is
// whether it can be written as it stands. The value was accepted already: its tokens are all
// that is looked at.
template <class OnName, class OnEnd>
void WalkObjects(std::string_view value, OnName&& on_name, OnEnd&& on_end) {
  struct Open {
    std::size_t begin;
    bool object;
    bool sorted;
    std::size_t members;
    std::size_t last_name;
  };
  Open open[kMaxJsonNesting];
  int depth = 0;
  bool name_next = false;  // the next string is a member's name
  for (std::size_t at = 0;;) {
    const JsonToken token = ScanJsonToken(value, at);
    at = token.end;
    switch (token.kind) {
      case JsonTokenKind::kBeginObject:
      case JsonTokenKind::kBeginArray:
        if (depth == kMaxJsonNesting) return;  // never so deep in an accepted value
        name_next = token.kind == JsonTokenKind::kBeginObject;
        open[depth++] = {token.begin, name_next, true, 0, 0};
        break;
      case JsonTokenKind::kValueSeparator: name_next = open[depth - 1].object; break;
      case JsonTokenKind::kString: {
        if (!name_next) break;
        name_next = false;
        Open& object = open[depth - 1];
        if (object.members > 0 && CompareJsonStringsIn(value, object.last_name, token.begin) >= 0) {
          object.sorted = false;
        }
        ++object.members;
        object.last_name = token.begin;
        on_name(token.begin);
        break;
      }
      case JsonTokenKind::kEndObject: {
        const Open& object = open[--depth];
        on_end(object.begin, token.end, object.members, object.sorted);
        break;
      }
      case JsonTokenKind::kEndArray: --depth; break;
      case JsonTokenKind::kEnd:
      case JsonTokenKind::kInvalid: return;
      default: break;  // ':' and the other values
    }
  }
}

// What sorting the objects of a value will hold, counted beforehand so that every buffer is
// allocated once at its final size.
struct SortingNeeds {
  std::size_t most_open_members = 0;  // members of the objects open at one time
  std::size_t objects = 0;            // objects whose names are out of order or repeated
  std::size_t record_bytes = 0;       // at most, for their records
};

SortingNeeds CountSortingNeeds(std::string_view value) {
  SortingNeeds needs;
  std::size_t open_members = 0;
  WalkObjects(
      value,
      [&](std::size_t) {
        needs.most_open_members = std::max(needs.most_open_members, ++open_members);
      },
      [&](std::size_t begin, std::size_t end, std::size_t members, bool sorted) {
        open_members -= members;
        if (sorted) return;
        ++needs.objects;
        needs.record_bytes +=
            VarintSize(end - begin) + VarintSize(members) + members * VarintSize(end - begin);
      });
  return needs;
}

// For each object that cannot be written as it stands, a record: its length, then the
// offsets (from its '{') of the members to write, in the order of their names. The index
// finds a record by the object's offset.
template <class Offset>
struct SortedObjects {
  std::vector<std::pair<Offset, Offset>> index;  // (offset of '{', offset of its record), ascending
  std::string records;
};

template <class Offset>
SortedObjects<Offset> SortObjects(std::string_view value, const SortingNeeds& needs) {
  SortedObjects<Offset> sorted;
  sorted.index.reserve(needs.objects);
  sorted.records.reserve(needs.record_bytes);
  std::vector<Offset> members;  // the names' offsets of the open objects, innermost last
  members.reserve(needs.most_open_members);
  const auto by_name = [&](Offset a, Offset b) {
    const int order = CompareJsonStringsIn(value, a, b);
    return order != 0 ? order < 0 : a < b;
  };
  WalkObjects(
      value, [&](std::size_t name) { members.push_back(static_cast<Offset>(name)); },
      [&](std::size_t begin, std::size_t end, std::size_t count, bool in_order) {
        const auto first = members.end() - static_cast<std::ptrdiff_t>(count);
        if (!in_order) {
          // Of the members with one name, the last one in the text is written.
          std::sort(first, members.end(), by_name);
          std::size_t kept = 0;
          for (std::size_t i = 0; i < count; ++i) {
            if (i + 1 < count && CompareJsonStringsIn(value, first[i], first[i + 1]) == 0) {
              continue;
            }
            first[kept++] = first[i];
          }
          sorted.index.emplace_back(static_cast<Offset>(begin),
                                    static_cast<Offset>(sorted.records.size()));
          AppendVarint(sorted.records, end - begin);
          AppendVarint(sorted.records, kept);
          for (std::size_t i = 0; i < kept; ++i) AppendVarint(sorted.records, first[i] - begin);
        }
        members.erase(first, members.end());
      });
  // Records are made as objects close; they are looked up by where objects open.
  std::sort(sorted.index.begin(), sorted.index.end());
  return sorted;
}

// Counts the bytes it is given.
struct ByteCounter {
  std::size_t size = 0;
  void Append(std::string_view bytes) { size += bytes.size(); }
  void Append(char) { ++size; }
};

// Appends to a string whose room was reserved beforehand.
struct StringAppender {
  std::string& out;
  void Append(std::string_view bytes) { out.append(bytes); }
  void Append(char byte) { out.push_back(byte); }
};

// Writes the value from its text, each object's members in the order their records give.
template <class Offset, class Out>
class Writer {
 public:
  Writer(std::string_view value, const SortedObjects<Offset>& sorted, Out& out)
      : value_(value), sorted_(sorted), out_(out) {}

  // Writes the value at `at`; returns the offset after it.
  std::size_t Value(std::size_t at) {
    const JsonToken token = ScanJsonToken(value_, at);
    switch (token.kind) {
      case JsonTokenKind::kBeginArray: return Array(token.end);
      case JsonTokenKind::kBeginObject: return Object(token.begin);
      case JsonTokenKind::kString: String(token); break;
      case JsonTokenKind::kNumber: Number(token); break;
      default: out_.Append(Text(token)); break;  // true, false, null
    }
    return token.end;
  }

 private:
  std::string_view Text(const JsonToken& token) const {
    return value_.substr(token.begin, token.end - token.begin);
  }

  void String(const JsonToken& token) {
    out_.Append('"');
    DecodeJsonString(Text(token), [&](std::string_view part) {
      WriteJsonStringContent(part, [&](std::string_view escaped) { out_.Append(escaped); });
    });
    out_.Append('"');
  }

  void Number(const JsonToken& token) {
    // An integer that surely fits 64 bits is written as it stands; only "-0" loses its sign.
    const std::string_view text = Text(token);
    if (token.form != JsonNumberForm::kFloat && text.size() <= 18 && text != "-0") {
      out_.Append(text);
      return;
    }
    JsonNumber number;
    ReadJsonNumber(text, token.form, number);
    if (const auto* real = std::get_if<double>(&number)) {
      // Through the library's public writer, so that a double reads exactly as the library
      // writes it: the shortest digits its conversion finds, "1.0" for 1, "1e-07" for 1e-7.
      out_.Append(nlohmann::json(*real).dump());
      return;
    }
    char buffer[24];
    const char* end = nullptr;
    if (const auto* whole = std::get_if<std::uint64_t>(&number)) {
      end = std::to_chars(buffer, buffer + sizeof buffer, *whole).ptr;
    } else {
      end = std::to_chars(buffer, buffer + sizeof buffer, std::get<std::int64_t>(number)).ptr;
    }
    out_.Append(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
  }

  std::size_t Array(std::size_t at) {
    out_.Append('[');
    JsonToken next = ScanJsonToken(value_, at);
    while (next.kind != JsonTokenKind::kEndArray) {
      if (next.kind == JsonTokenKind::kValueSeparator) {
        out_.Append(',');
        at = next.end;
      }
      at = Value(at);
      next = ScanJsonToken(value_, at);
    }
    out_.Append(']');
    return next.end;
  }

  // The member whose name starts at `at`: "name":value.
  std::size_t Member(std::size_t at) {
    const JsonToken name = ScanJsonToken(value_, at);
    String(name);
    out_.Append(':');
    return Value(ScanJsonToken(value_, name.end).end);
  }

  std::size_t Object(std::size_t begin) {
    const auto record = std::lower_bound(sorted_.index.begin(), sorted_.index.end(),
                                         std::pair<Offset, Offset>(static_cast<Offset>(begin), 0));
    out_.Append('{');
    if (record != sorted_.index.end() && record->first == begin) {
      std::size_t at = record->second;
      const std::size_t length = ReadVarint(sorted_.records, at);
      const std::size_t members = ReadVarint(sorted_.records, at);
      for (std::size_t i = 0; i < members; ++i) {
        if (i > 0) out_.Append(',');
        Member(begin + ReadVarint(sorted_.records, at));
      }
      out_.Append('}');
      return begin + length;
    }
    // In order already: member after member, as they stand.
    std::size_t at = begin + 1;
    JsonToken next = ScanJsonToken(value_, at);
    while (next.kind != JsonTokenKind::kEndObject) {
      if (next.kind == JsonTokenKind::kValueSeparator) {
        out_.Append(',');
        next = ScanJsonToken(value_, next.end);
      }
      at = Member(next.begin);
      next = ScanJsonToken(value_, at);
    }
    out_.Append('}');
    return next.end;
  }

  std::string_view value_;
  const SortedObjects<Offset>& sorted_;
  Out& out_;
};

template <class Offset>
SortedObjects<Offset> PlanWithOffsets(std::string_view value, const SortingNeeds& needs) {
  // Objects that are all in order need no record.
  return needs.objects > 0 ? SortObjects<Offset>(value, needs) : SortedObjects<Offset>{};
}

}  // namespace

std::size_t JsonStringContentSize(std::string_view text) {
  std::size_t size = 0;
  WriteJsonStringContent(text, [&](std::string_view part) { size += part.size(); });
  return size;
}

struct CompactJson::Plan {
  std::variant<SortedObjects<std::uint32_t>, SortedObjects<std::uint64_t>> sorted;
};

CompactJson::CompactJson(std::string_view value) : value_(value), plan_(std::make_unique<Plan>()) {
  // A value without a '{' anywhere has no object to sort.
  const SortingNeeds needs =
      value.find('{') == std::string_view::npos ? SortingNeeds{} : CountSortingNeeds(value);
  // Offsets of four bytes where they suffice: they are most of what sorting holds.
  constexpr std::uint64_t kFourBytes = 0xFFFFFFFFu;
  if (value.size() <= kFourBytes && needs.record_bytes <= kFourBytes) {
    plan_->sorted = PlanWithOffsets<std::uint32_t>(value, needs);
  } else {
    plan_->sorted = PlanWithOffsets<std::uint64_t>(value, needs);
  }
  size_ = std::visit(
      [&](const auto& sorted) {
        ByteCounter counter;
        Writer(value_, sorted, counter).Value(0);
        return counter.size;
      },
      plan_->sorted);
}

CompactJson::~CompactJson() = default;

void CompactJson::AppendTo(std::string& out) const {
  out.reserve(out.size() + size_);
  std::visit(
      [&](const auto& sorted) {
        StringAppender appender{out};
        Writer(value_, sorted, appender).Value(0);
      },
      plan_->sorted);
}
