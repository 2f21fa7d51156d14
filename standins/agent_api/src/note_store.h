// Notes kept in memory for the note tools; safe to use from the server's worker threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace agent_api_standin {

struct Note {
  std::string id;  // "note-1", "note-2", ... in order of creation
  std::string title;
  std::string body;
};

class NoteStore {
 public:
  Note Create(std::string title, std::string body);
  std::vector<Note> List() const;  // in order of creation
  std::optional<Note> Get(const std::string& id) const;

 private:
  mutable std::mutex mutex_;
  std::vector<Note> notes_;
  std::uint64_t last_number_ = 0;
};

}  // namespace agent_api_standin
