#include "foreign_controller.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "environment.h"

namespace standin {
namespace {

enum class Object { kController, kView, kEngine, kMessenger, kEngineControlBlock };

const char* NameOf(Object object) {
  switch (object) {
    case Object::kController: return "view controller";
    case Object::kView: return "view";
    case Object::kEngine: return "engine";
    case Object::kMessenger: return "engine's messenger";
    case Object::kEngineControlBlock: return "engine's shared_ptr control block";
  }
  return "object";
}

[[noreturn]] void Trap(Object object) {
  char line[200];
  std::snprintf(line, sizeof(line),
                "multi_window: a virtual call into the plug-in's %s, whose virtual table another "
                "compiler laid out; ending with %u\n",
                NameOf(object), kForeignTrapExitCode);
  std::fputs(line, stderr);
  std::fflush(stderr);
  OutputDebugStringA(line);
  TerminateProcess(GetCurrentProcess(), kForeignTrapExitCode);
  std::abort();  // not reached
}

// Every slot of a trap table: called with whatever arguments the caller passes (the x64
// convention lets the caller clean up), it never returns.
template <Object kObject>
void TrapSlot() {
  Trap(kObject);
}

// Before the first slot the table holds the offset to the top of the object and its type
// information; neither is of use to a reader of another compiler's object.
constexpr size_t kTableHeader = 2;
constexpr size_t kSlots = 32;  // more than any of the four classes has

template <Object kObject>
uintptr_t TrapTable() {
  static const std::array<uintptr_t, kTableHeader + kSlots> table = [] {
    std::array<uintptr_t, kTableHeader + kSlots> slots{};
    for (size_t i = kTableHeader; i < slots.size(); ++i) {
      slots[i] = reinterpret_cast<uintptr_t>(&TrapSlot<kObject>);
    }
    return slots;
  }();
  return reinterpret_cast<uintptr_t>(&table[kTableHeader]);
}

using Words = std::vector<uintptr_t>;

// A copy of an object's bytes, with its virtual-table pointer (the first word) on traps.
template <Object kObject>
Words CopyWithTraps(const void* object, size_t size, size_t capacity_words = 0) {
  Words words(std::max((size + sizeof(uintptr_t) - 1) / sizeof(uintptr_t), capacity_words));
  std::memcpy(words.data(), object, size);
  words[0] = TrapTable<kObject>();
  return words;
}

// Points the one word of `words` that holds `from` at `to`; yields its index. The copies are
// made from the wrapper this plug-in was built on, whose member order is the platform's, so
// the pointer is found once by its value.
size_t Repoint(Words& words, const void* from, const void* to, const char* what) {
  size_t found = words.size();
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] != reinterpret_cast<uintptr_t>(from)) continue;
    if (found != words.size()) {
      std::fprintf(stderr, "multi_window: the %s appears twice in its owner\n", what);
      std::abort();
    }
    found = i;
  }
  if (found == words.size() || from == nullptr) {
    std::fprintf(stderr, "multi_window: the %s is not in its owner\n", what);
    std::abort();
  }
  words[found] = reinterpret_cast<uintptr_t>(to);
  return found;
}

}  // namespace

bool ForeignControllerWanted() {
  return EnvironmentValue(L"STANDIN_MULTI_WINDOW_FOREIGN_ABI") == std::wstring(L"1");
}

ForeignController::ForeignController(flutter::FlutterViewController* original) {
  flutter::FlutterEngine* engine = original->engine();
  flutter::FlutterView* view = original->view();
  flutter::BinaryMessenger* messenger = engine->messenger();

  // The messenger's table and its first member, the engine library's messenger handle; the
  // rest of it (its handlers) only its own module ever reads.
  messenger_ = CopyWithTraps<Object::kMessenger>(messenger, 2 * sizeof(uintptr_t), 8);
  view_ = CopyWithTraps<Object::kView>(view, sizeof(flutter::FlutterView));
  engine_ = CopyWithTraps<Object::kEngine>(engine, sizeof(flutter::FlutterEngine));
  Repoint(engine_, messenger, messenger_.data(), "engine's messenger");

  // A shared_ptr's control block: its table, then the use and the weak count. A use count of 0
  // with a weak count of 1 sends the first copy's release straight to the table.
  engine_control_block_ = {TrapTable<Object::kEngineControlBlock>(), uintptr_t{1} << 32, 0, 0};

  controller_ = CopyWithTraps<Object::kController>(original, sizeof(flutter::FlutterViewController));
  Repoint(controller_, view, view_.data(), "view");
  // A shared_ptr is the object, then its control block.
  const size_t engine_word = Repoint(controller_, engine, engine_.data(), "engine");
  if (engine_word + 1 >= controller_.size() || controller_[engine_word + 1] == 0) {
    std::fprintf(stderr, "multi_window: the engine's shared_ptr has no control block\n");
    std::abort();
  }
  controller_[engine_word + 1] = reinterpret_cast<uintptr_t>(engine_control_block_.data());
}

}  // namespace standin
