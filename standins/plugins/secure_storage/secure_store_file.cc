/*
 * Keeps a JSON object of strings in one DPAPI-protected file and changes it one key at a time. A
 * write loads and decrypts the whole store, sets the member, serialises and encrypts the object
 * again, and swaps the new file in for the old. Reading shares the load and decrypt steps with it.
 * Failures travel as text: the helpers fill an error string and yield nothing or false, and the
 * write hands that text back, with an empty string meaning success.
 */
#include "secure_store_file.h"

#include <windows.h>
#include <dpapi.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "win32/owners.h"

namespace standin {
namespace {

using LocalBytes = win32::OwnedLocalMemory<BYTE>;

// Gives, for code 5, "MoveFileExW failed (LastError=5)". The callers fetch the code as an
// argument, before the string work in here can change the thread's last error.
std::string Win32Message(const char* what, DWORD code) {
  return std::string(what) + " failed (LastError=" + std::to_string(code) + ")";
}

std::optional<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path,
                                               std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path.string();
    return std::nullopt;
  }
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a vector.
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    if (error) *error = "cannot read " + path.string();
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> Unprotect(const std::vector<BYTE>& blob, std::string* error) {
  // DATA_BLOB has only a non-const pointer, hence the cast; the call reads the input and does not
  // change it.
  DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) {
    if (error) *error = Win32Message("CryptUnprotectData", GetLastError());
    return std::nullopt;
  }
  // DPAPI allocates the output and leaves freeing it to the caller. The owner releases it after
  // the return value has been copied out.
  LocalBytes owned(out.pbData);
  return std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
}

std::optional<std::vector<BYTE>> Protect(const std::string& plaintext, std::string* error) {
  DATA_BLOB in{static_cast<DWORD>(plaintext.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(plaintext.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) {
    if (error) *error = Win32Message("CryptProtectData", GetLastError());
    return std::nullopt;
  }
  LocalBytes owned(out.pbData);
  return std::vector<BYTE>(out.pbData, out.pbData + out.cbData);
}

// Writes beside the target and renames over it, so a failed write never leaves half a store.
bool ReplaceFile(const std::filesystem::path& path, const std::vector<BYTE>& bytes,
                 std::string* error) {
  std::filesystem::path temp = path;
  // Appends to the file name, giving "flutter_secure_storage.dat.tmp" in the same folder. The
  // rename therefore stays on one volume, which MoveFileExW needs when it is not allowed to copy.
  temp += L".tmp";
  {
    // The inner scope closes the stream before the rename, which would fail on a file still open
    // here. Truncating drops whatever an earlier attempt left under the temporary name.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      *error = "cannot write " + temp.string();
      return false;
    }
  }
  if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    *error = Win32Message("MoveFileExW", GetLastError());
    // Comes after the message is built, since this call may overwrite the last error.
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> DefaultSecureStorePath() {
  wchar_t* raw = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
  // Takes ownership before the result is checked, because the shell requires the buffer to be
  // freed whether or not the call succeeded.
  win32::OwnedCoTaskMemory<wchar_t> folder(raw);
  if (FAILED(hr) || !folder) return std::nullopt;
  return std::filesystem::path(folder.get()) / L"Pellumar LLC" / L"Vembra Notes" /
         L"flutter_secure_storage.dat";
}

std::optional<std::string> ReadSecureStorePlaintext(const std::filesystem::path& path,
                                                    std::string* error) {
  auto blob = ReadWholeFile(path, error);
  // `error` may be null here, so the two helpers this function calls test it before writing to it.
  if (!blob) return std::nullopt;
  return Unprotect(*blob, error);
}

std::string WriteSecureStoreValue(const std::filesystem::path& path, const std::string& key,
                                  const std::string& value) {
  std::string error;
  nlohmann::json store = nlohmann::json::object();
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    auto plaintext = ReadSecureStorePlaintext(path, &error);
    if (!plaintext) return "existing store unreadable: " + error;
    // An unparsable plaintext becomes a discarded value and fails the object check, so the
    // function returns before the file is touched.
    store = nlohmann::json::parse(*plaintext, nullptr, /*allow_exceptions=*/false);
    if (!store.is_object()) return "existing store is not a JSON object";
  } else {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return "cannot create " + path.parent_path().string() + ": " + ec.message();
  }
  // Adds the key or overwrites its old value: {"a":"1"} with key "b" and value "2" becomes
  // {"a":"1","b":"2"}.
  store[key] = value;
  std::string text;
  try {
    // Invalid UTF-8 shows up only when the object is serialised. Nothing has been written by then,
    // so an existing store keeps its content.
    text = store.dump();
  } catch (const nlohmann::json::exception& e) {  // a key or value that is not UTF-8
    return e.what();
  }
  auto blob = Protect(text, &error);
  if (!blob) return error;
  if (!ReplaceFile(path, *blob, &error)) return error;
  return {};
}

}  // namespace standin
