#include "compact_json_writer.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <string>

namespace {

// Objects are small as a rule; their member values start in a small piece.
constexpr std::size_t kMemberValuesFirstPiece = 256;

template <class Number>
std::string_view IntegerText(Number value, char (&buffer)[24]) {
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

void AppendJsonString(PieceBuffer& out, std::string_view text) {
  out.Append('"');
  WriteJsonStringContent(text, [&](std::string_view part) { out.Append(part); });
  out.Append('"');
}

}  // namespace

std::size_t JsonStringContentSize(std::string_view text) {
  std::size_t size = 0;
  WriteJsonStringContent(text, [&](std::string_view part) { size += part.size(); });
  return size;
}

// The members of an open object, kept until it closes, when they are written sorted: the
// names one after another, the values (already in compact text) one after another.
struct CompactJsonWriter::ObjectMembers {
  struct Member {
    std::size_t name_begin;
    std::size_t name_size;
    std::size_t value_begin;  // its value ends where the next member's begins
  };
  std::string names;
  PieceBuffer values{kMemberValuesFirstPiece};
  std::vector<Member> members;

  std::string_view Name(const Member& member) const {
    return std::string_view(names).substr(member.name_begin, member.name_size);
  }

  void WriteSorted(PieceBuffer& out) const {
    std::vector<std::size_t> order(members.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable: of members with the same name, the last one written ends its run.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return Name(members[a]) < Name(members[b]);
    });
    out.Append('{');
    bool first = true;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::size_t index = order[i];
      const std::string_view name = Name(members[index]);
      if (i + 1 < order.size() && Name(members[order[i + 1]]) == name) continue;
      if (!first) out.Append(',');
      first = false;
      AppendJsonString(out, name);
      out.Append(':');
      const std::size_t begin = members[index].value_begin;
      const std::size_t end =
          index + 1 < members.size() ? members[index + 1].value_begin : values.size();
      values.VisitRange(begin, end - begin, [&](std::string_view part) { out.Append(part); });
    }
    out.Append('}');
  }
};

CompactJsonWriter::CompactJsonWriter() = default;
CompactJsonWriter::~CompactJsonWriter() = default;

PieceBuffer& CompactJsonWriter::Out() {
  return object_levels_.empty() ? text_ : levels_[object_levels_.back()].object->values;
}

void CompactJsonWriter::BeginValue() {
  if (levels_.empty() || levels_.back().object) return;
  if (!levels_.back().first) Out().Append(',');
  levels_.back().first = false;
}

bool CompactJsonWriter::Scalar(std::string_view text) {
  BeginValue();
  Out().Append(text);
  return true;
}

bool CompactJsonWriter::null() { return Scalar("null"); }
bool CompactJsonWriter::boolean(bool value) { return Scalar(value ? "true" : "false"); }

bool CompactJsonWriter::number_integer(number_integer_t value) {
  char buffer[24];
  return Scalar(IntegerText(value, buffer));
}

bool CompactJsonWriter::number_unsigned(number_unsigned_t value) {
  char buffer[24];
  return Scalar(IntegerText(value, buffer));
}

bool CompactJsonWriter::number_float(number_float_t value, const string_t&) {
  // The routine the library's own writer uses for a finite double (and a parsed number is
  // always finite): the shortest form that reads back the same, "1.0" for 1. Called directly,
  // it costs no value and no output stream per number.
  char buffer[64];
  const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
  return Scalar(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

bool CompactJsonWriter::string(string_t& value) {
  BeginValue();
  AppendJsonString(Out(), value);
  return true;
}

bool CompactJsonWriter::binary(binary_t&) { return false; }

bool CompactJsonWriter::start_object(std::size_t) {
  BeginValue();
  levels_.push_back(Level{std::make_unique<ObjectMembers>()});
  object_levels_.push_back(levels_.size() - 1);
  return true;
}

bool CompactJsonWriter::key(string_t& name) {
  ObjectMembers& object = *levels_.back().object;
  object.members.push_back({object.names.size(), name.size(), object.values.size()});
  object.names += name;
  return true;
}

bool CompactJsonWriter::end_object() {
  const std::unique_ptr<ObjectMembers> object = std::move(levels_.back().object);
  levels_.pop_back();
  object_levels_.pop_back();
  object->WriteSorted(Out());
  return true;
}

bool CompactJsonWriter::start_array(std::size_t) {
  BeginValue();
  Out().Append('[');
  levels_.push_back(Level{});
  return true;
}

bool CompactJsonWriter::end_array() {
  levels_.pop_back();
  Out().Append(']');
  return true;
}

bool CompactJsonWriter::parse_error(std::size_t, const std::string&,
                                    const nlohmann::json::exception&) {
  return false;
}

PieceBuffer CompactJsonWriter::TakeText() {
  PieceBuffer text = std::move(text_);
  levels_.clear();
  object_levels_.clear();
  return text;
}
