/*
 * Keeps notes in creation order behind one mutex and returns copies, so callers need no lock to
 * read them.
 */
#include "note_store.h"

#include <utility>

namespace agent_api_standin {

Note NoteStore::Create(std::string title, std::string body) {
  std::lock_guard lock(mutex_);
  // Incremented before use and under the lock, so concurrent creates get different ids.
  Note note{"note-" + std::to_string(++last_number_), std::move(title), std::move(body)};
  notes_.push_back(note);
  return note;
}

std::vector<Note> NoteStore::List() const {
  std::lock_guard lock(mutex_);
  return notes_;
}

std::optional<Note> NoteStore::Get(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (const Note& note : notes_) {
    if (note.id == id) return note;
  }
  return std::nullopt;
}

}  // namespace agent_api_standin
