// The owners, one table row each, on real resources of this process: an owner of null and an
// owner that took INVALID_HANDLE_VALUE end without a call; a real resource is released when
// its owner ends, exactly once, and not by an owner it was moved from. Then OutParam, and
// the wiping of secrets.

#include "win32/owners.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Nothing that GetLastError could hold after a failed release.
constexpr DWORD kUntouched = 0x20000123;

constexpr wchar_t kTestModule[] = L"win32_test_module.dll";
constexpr wchar_t kTestKeyPath[] = L"Software\\Vembra Notes win32 owner test";

// A row of the table: how to make a real resource for one owner, and how to tell that it is
// still there. Rows whose system counts references say, once every owner has ended, whether
// the owner gave back exactly one.
struct KernelHandleRow {
  using Owner = win32::OwnedKernelHandle;
  using Raw = HANDLE;
  static Raw Make() { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  static Owner Own(Raw raw) { return Owner(raw); }
  static bool Exists(Raw raw) {
    DWORD flags = 0;
    return ::GetHandleInformation(raw, &flags) != FALSE;
  }
};

struct LocalMemoryRow {
  using Owner = win32::OwnedLocalMemory<BYTE>;
  using Raw = BYTE*;
  static Raw Make() { return static_cast<BYTE*>(::LocalAlloc(LMEM_FIXED, 64)); }
  static Owner Own(Raw raw) { return Owner(raw); }
  // LocalAlloc's fixed blocks come from the process heap.
  static bool Exists(Raw raw) { return ::HeapValidate(::GetProcessHeap(), 0, raw) != FALSE; }
};

struct WipedLocalMemoryRow {
  using Owner = win32::OwnedWipedLocalMemory<BYTE>;
  using Raw = BYTE*;
  static Raw Make() { return LocalMemoryRow::Make(); }
  static Owner Own(Raw raw) { return win32::OwnWipedLocalMemory(raw, raw ? 64 : 0); }
  static bool Exists(Raw raw) { return LocalMemoryRow::Exists(raw); }
};

struct CoTaskMemoryRow {
  using Owner = win32::OwnedCoTaskMemory<BYTE>;
  using Raw = BYTE*;
  static Raw Make() { return static_cast<BYTE*>(::CoTaskMemAlloc(64)); }
  static Owner Own(Raw raw) { return Owner(raw); }
  static bool Exists(Raw raw) {
    IMalloc* allocator = nullptr;
    if (FAILED(::CoGetMalloc(1, &allocator))) return false;
    const bool allocated = allocator->DidAlloc(raw) == 1;
    allocator->Release();
    return allocated;
  }
};

// A library of the test's own that nothing else loads: freed, its module is gone.
struct LibraryRow {
  using Owner = win32::OwnedLibrary;
  using Raw = HMODULE;
  static Raw Make() { return ::LoadLibraryW(kTestModule); }
  static Owner Own(Raw raw) { return Owner(raw); }
  static bool Exists(Raw raw) { return raw != nullptr && ::GetModuleHandleW(kTestModule) == raw; }
};

struct IconRow {
  using Owner = win32::OwnedIcon;
  using Raw = HICON;
  static Raw Make() {
    std::vector<BYTE> and_mask(16 * 16 / 8, 0xFF);
    std::vector<BYTE> xor_mask(16 * 16 / 8, 0x00);
    return ::CreateIcon(nullptr, 16, 16, 1, 1, and_mask.data(), xor_mask.data());
  }
  static Owner Own(Raw raw) { return Owner(raw); }
  static bool Exists(Raw raw) {
    ICONINFO info{};
    if (!::GetIconInfo(raw, &info)) return false;
    // The bitmaps are copies made for the caller.
    const win32::OwnedGdiObject color(info.hbmColor);
    const win32::OwnedGdiObject mask(info.hbmMask);
    return true;
  }
};

struct GdiObjectRow {
  using Owner = win32::OwnedGdiObject;
  using Raw = HGDIOBJ;
  static Raw Make() { return ::CreateSolidBrush(RGB(0x12, 0x34, 0x56)); }
  static Owner Own(Raw raw) { return Owner(raw); }
  static bool Exists(Raw raw) { return ::GetObjectType(raw) == OBJ_BRUSH; }
};

struct WindowRow {
  using Owner = win32::OwnedWindow;
  using Raw = HWND;
  static Raw Make() {
    return ::CreateWindowExW(0, L"STATIC", L"owner test", WS_POPUP, 0, 0, 10, 10, nullptr,
                             nullptr, nullptr, nullptr);
  }
  static Owner Own(Raw raw) { return Owner(raw); }
  static bool Exists(Raw raw) { return ::IsWindow(raw) != FALSE; }
};

// A volatile key: it never outlives the prefix's session, whatever happens to the test.
struct RegistryKeyRow {
  using Owner = win32::OwnedRegistryKey;
  using Raw = HKEY;
  static Raw Make() {
    HKEY key = nullptr;
    const LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, kTestKeyPath, 0, nullptr,
                                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                             nullptr);
    return status == ERROR_SUCCESS ? key : nullptr;
  }
  static Owner Own(Raw raw) { return Owner(raw); }
  static bool Exists(Raw raw) {
    return ::RegQueryInfoKeyW(raw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
};

struct InternetHandleRow {
  using Owner = win32::OwnedInternetHandle;
  using Raw = HINTERNET;
  static Raw Make() {
    return ::WinHttpOpen(L"owner test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                         WINHTTP_NO_PROXY_BYPASS, 0);
  }
  static Owner Own(Raw raw) { return Owner(raw); }
  static bool Exists(Raw raw) {
    DWORD timeout = 0;
    DWORD size = sizeof timeout;
    return ::WinHttpQueryOption(raw, WINHTTP_OPTION_CONNECT_TIMEOUT, &timeout, &size) != FALSE;
  }
};

template <typename Row>
class OwnerTable : public testing::Test {
 protected:
  static void TearDownTestSuite() { ::RegDeleteKeyW(HKEY_CURRENT_USER, kTestKeyPath); }
};

using Rows = testing::Types<KernelHandleRow, LocalMemoryRow, WipedLocalMemoryRow, CoTaskMemoryRow,
                            LibraryRow, IconRow, GdiObjectRow, WindowRow, RegistryKeyRow,
                            InternetHandleRow>;

class RowNames {
 public:
  template <typename Row>
  static std::string GetName(int) {
    std::string name = testing::internal::GetTypeName<Row>();
    return name.substr(name.find("::") + 2);
  }
};
TYPED_TEST_SUITE(OwnerTable, Rows, RowNames);

TYPED_TEST(OwnerTable, NullIsEmptyAndEndsWithoutACall) {
  ::SetLastError(kUntouched);
  {
    const auto owner = TypeParam::Own(nullptr);
    EXPECT_FALSE(owner);
  }
  // A call would show in the kernel handle, library, window and WinHTTP rows, whose release
  // functions set the last error when given null.
  EXPECT_EQ(::GetLastError(), kUntouched);
}

// Of the owned kinds, only kernel objects have calls that fail with INVALID_HANDLE_VALUE.
TEST(OwnedKernelHandle, TakesInvalidHandleValueAsEmpty) {
  const win32::OwnedKernelHandle constructed(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(constructed);
  EXPECT_EQ(static_cast<HANDLE>(constructed.get()), nullptr);

  win32::OwnedKernelHandle replaced(KernelHandleRow::Make());
  ASSERT_TRUE(replaced);
  const HANDLE held = replaced.get();
  replaced.reset(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(replaced);
  EXPECT_FALSE(KernelHandleRow::Exists(held)) << "the one held before is released";

  // A failed CreateFileW, as it comes.
  const win32::OwnedKernelHandle missing(::CreateFileW(L"C:\\no such folder\\no such file",
                                                       GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_FALSE(missing);
}

TYPED_TEST(OwnerTable, RealResourceIsReleasedWhenItsOwnerEnds) {
  const auto raw = TypeParam::Make();
  ASSERT_NE(raw, nullptr) << ::GetLastError();
  ASSERT_TRUE(TypeParam::Exists(raw));
  {
    const auto owner = TypeParam::Own(raw);
    EXPECT_TRUE(owner);
    EXPECT_TRUE(TypeParam::Exists(raw));
  }
  EXPECT_FALSE(TypeParam::Exists(raw));
}

TYPED_TEST(OwnerTable, MovedFromOwnerReleasesNothing) {
  const auto raw = TypeParam::Make();
  ASSERT_NE(raw, nullptr) << ::GetLastError();
  auto assigned = TypeParam::Own(nullptr);
  {
    auto first = TypeParam::Own(raw);
    auto constructed = std::move(first);
    assigned = std::move(constructed);
    EXPECT_FALSE(first);
    EXPECT_FALSE(constructed);
  }
  EXPECT_TRUE(TypeParam::Exists(raw)) << "released by an owner it was moved from";
  assigned.reset();
  EXPECT_FALSE(TypeParam::Exists(raw));
}

// The template that every owner is, with a release function that counts its calls.
int g_release_calls = 0;
std::vector<int*> g_released;
void CountRelease(int* held) {
  ++g_release_calls;
  g_released.push_back(held);
}
using CountedOwner = win32::Owned<int*, &CountRelease>;

TEST(OwnedTemplate, ReleasesEachValueExactlyOnce) {
  int first = 1;
  int second = 2;
  g_release_calls = 0;
  g_released.clear();
  {
    CountedOwner empty;
    CountedOwner owner(&first);
    CountedOwner moved(std::move(owner));
    owner.reset();  // moved from: nothing to release
    EXPECT_EQ(g_release_calls, 0);
    moved.reset(&second);
    EXPECT_EQ(g_released, std::vector<int*>{&first});
  }
  EXPECT_EQ(g_released, (std::vector<int*>{&first, &second}));
}

// A certificate store counts its references, and only CertCloseStore tells how many are left
// (CERT_CLOSE_STORE_CHECK_FLAG: "pending" while another remains). The test keeps two of its
// own beside the owner's: once the owner has ended, closing one of them leaves one pending,
// and closing the last leaves none. An owner that released twice, or not at all, fails one
// of the two.
TEST(OwnedCertStore, GivesBackItsReferenceExactlyOnce) {
  const HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  ASSERT_NE(store, nullptr) << ::GetLastError();
  const HCERTSTORE kept = ::CertDuplicateStore(store);
  {
    win32::OwnedCertStore assigned;
    {
      win32::OwnedCertStore first(::CertDuplicateStore(store));
      ASSERT_TRUE(first);
      assigned = std::move(first);
    }
  }
  EXPECT_FALSE(::CertCloseStore(kept, CERT_CLOSE_STORE_CHECK_FLAG));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(CRYPT_E_PENDING_CLOSE));
  EXPECT_TRUE(::CertCloseStore(store, CERT_CLOSE_STORE_CHECK_FLAG)) << std::hex << ::GetLastError();
}

TEST(OwnedCertStore, NullEndsWithoutACall) {
  const win32::OwnedCertStore owner(nullptr);
  EXPECT_FALSE(owner);
}

// A library's loads are counted too: with one load of the test's own beside the owner's, the
// module stays after the owner ends, and goes with the test's FreeLibrary.
TEST(OwnedLibrary, GivesBackItsLoadExactlyOnce) {
  const HMODULE kept = ::LoadLibraryW(kTestModule);
  ASSERT_NE(kept, nullptr) << ::GetLastError();
  {
    const win32::OwnedLibrary owner(::LoadLibraryW(kTestModule));
    ASSERT_EQ(owner.get(), kept);
  }
  EXPECT_EQ(::GetModuleHandleW(kTestModule), kept);
  ASSERT_TRUE(::FreeLibrary(kept));
  EXPECT_EQ(::GetModuleHandleW(kTestModule), nullptr);
}

// Calls that hand back what they made through a pointer argument.
BOOL FailLeavingAnEvent(HANDLE* made) {
  *made = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetLastError(ERROR_MORE_DATA);
  return FALSE;
}
BOOL FailLeavingInvalidHandleValue(HANDLE* made) {
  *made = INVALID_HANDLE_VALUE;
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

TEST(OutParam, OwnerTakesWhatAFailedCallLeft) {
  win32::OwnedKernelHandle handle;
  EXPECT_FALSE(FailLeavingAnEvent(win32::OutParam(handle)));
  ASSERT_TRUE(handle);
  const HANDLE left = handle.get();
  EXPECT_TRUE(KernelHandleRow::Exists(left));
  handle.reset();
  EXPECT_FALSE(KernelHandleRow::Exists(left));
}

TEST(OutParam, InvalidHandleValueLeftByACallIsEmpty) {
  win32::OwnedKernelHandle handle(KernelHandleRow::Make());
  const HANDLE before = handle.get();
  EXPECT_FALSE(FailLeavingInvalidHandleValue(win32::OutParam(handle)));
  EXPECT_FALSE(handle);
  EXPECT_FALSE(KernelHandleRow::Exists(before)) << "what the owner held before is released";
}

// A call that fails without touching its result argument.
BOOL FailWritingNothing(int**) { return FALSE; }

// What the owner held before is released, exactly once, even when the call writes nothing:
// the owner ends up empty, not holding the released value (to release it again at its end).
TEST(OutParam, CallThatWritesNothingLeavesTheOwnerEmpty) {
  int held = 1;
  g_release_calls = 0;
  g_released.clear();
  {
    CountedOwner owner(&held);
    EXPECT_FALSE(FailWritingNothing(win32::OutParam(owner)));
    EXPECT_FALSE(owner);
    EXPECT_EQ(g_released, std::vector<int*>{&held});
  }
  EXPECT_EQ(g_release_calls, 1);
  EXPECT_EQ(g_released, std::vector<int*>{&held});
}

// SHGetKnownFolderPath sets its result to null when it fails: the owner releases what it
// held and ends up empty.
TEST(OutParam, FailedSystemCallLeavesTheOwnerEmpty) {
  win32::OwnedCoTaskMemory<wchar_t> path(static_cast<wchar_t*>(::CoTaskMemAlloc(16)));
  BYTE* const before = reinterpret_cast<BYTE*>(path.get());
  ASSERT_TRUE(CoTaskMemoryRow::Exists(before));
  constexpr GUID kNoSuchFolder = {0x6c7a3f0e, 0x51b2, 0x4d8e, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_TRUE(FAILED(::SHGetKnownFolderPath(kNoSuchFolder, 0, nullptr, win32::OutParam(path))));
  EXPECT_FALSE(path);
  EXPECT_FALSE(CoTaskMemoryRow::Exists(before));
}

TEST(OutParam, SucceededSystemCallHandsOverItsResult) {
  win32::OwnedRegistryKey key;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, win32::OutParam(key)),
            ERROR_SUCCESS);
  ASSERT_TRUE(key);
  EXPECT_TRUE(RegistryKeyRow::Exists(key.get()));
}

// What a freed block still shows: the heap reuses its first bytes for its own bookkeeping and
// leaves the rest, which ReadProcessMemory reads without touching the heap.
int SecretBytesLeftAfter(void (*free_block)(BYTE*, std::size_t)) {
  constexpr std::size_t kSize = 256;
  BYTE* const block = static_cast<BYTE*>(::LocalAlloc(LMEM_FIXED, kSize));
  if (block == nullptr) return -1;
  std::memset(block, 0x5A, kSize);
  free_block(block, kSize);
  BYTE seen[kSize] = {};
  SIZE_T read = 0;
  if (!::ReadProcessMemory(::GetCurrentProcess(), block, seen, kSize, &read)) return -1;
  int left = 0;
  for (SIZE_T i = 0; i < read; ++i) left += seen[i] == 0x5A;
  return left;
}

TEST(OwnedWipedLocalMemory, WipesTheSecretBeforeItIsFreed) {
  const int left_by_plain_owner = SecretBytesLeftAfter(
      [](BYTE* block, std::size_t) { win32::OwnedLocalMemory<BYTE> owner(block); });
  const int left_by_wiping_owner = SecretBytesLeftAfter([](BYTE* block, std::size_t size) {
    const auto owner = win32::OwnWipedLocalMemory(block, size);
  });
  // The plain owner shows that the check can see a secret in freed memory.
  EXPECT_GT(left_by_plain_owner, 128);
  EXPECT_EQ(left_by_wiping_owner, 0);
}

}  // namespace
