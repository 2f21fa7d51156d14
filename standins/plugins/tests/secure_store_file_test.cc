// The secure store file: one DPAPI blob of a JSON object, updated key by key.

#include <windows.h>
#include <dpapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "secure_store_file.h"
#include "win32/owners.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, with no line-end translation. A file that
// cannot be opened gives an empty string.
std::string ReadRaw(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller goes on. Opening it this way also discards the previous content.
void WriteRaw(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class SecureStoreFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs apart when several tests execute at the same
    // time.
    dir_ = fs::temp_directory_path() /
           ("standin_store_" + std::to_string(GetCurrentProcessId()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left; a missing folder is no error.
    // The folders are not created here, so the first write has to make them.
    fs::remove_all(dir_);
    path_ = dir_ / "Pellumar LLC" / "Vembra Notes" / "flutter_secure_storage.dat";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // read the null JSON returned differs from the object a test compares it with.
  nlohmann::json Decrypted() {
    std::string error;
    auto text = standin::ReadSecureStorePlaintext(path_, &error);
    EXPECT_TRUE(text) << error;
    return text ? nlohmann::json::parse(*text) : nlohmann::json();
  }

  fs::path dir_;
  fs::path path_;
};

TEST_F(SecureStoreFile, FirstWriteCreatesFoldersAndOneProtectedObject) {
  ASSERT_EQ(standin::WriteSecureStoreValue(path_, "agent-api-token", "tok\"en"), "");
  ASSERT_TRUE(fs::exists(path_));
  // Looks for the key's name in the raw bytes, which would be found if the JSON had been written
  // unencrypted.
  EXPECT_EQ(ReadRaw(path_).find("agent-api-token"), std::string::npos) << "stored in the clear";

  // The whole file is the blob: DPAPI with no entropy and no flags takes it back as it is.
  std::string raw = ReadRaw(path_);
  // Decrypts with a direct DPAPI call and not through the store's own reader, so the file format
  // is checked independently of that code.
  DATA_BLOB in{static_cast<DWORD>(raw.size()), reinterpret_cast<BYTE*>(raw.data())};
  DATA_BLOB out{};
  ASSERT_TRUE(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
  win32::OwnedLocalMemory<BYTE> owned(out.pbData);
  std::string plaintext(reinterpret_cast<char*>(out.pbData), out.cbData);
  // The quote in the value shows that it was escaped on the way in and comes back unchanged.
  EXPECT_EQ(nlohmann::json::parse(plaintext), (nlohmann::json{{"agent-api-token", "tok\"en"}}));
}

TEST_F(SecureStoreFile, LaterWritesKeepOtherKeysAndReplaceTheirOwn) {
  ASSERT_EQ(standin::WriteSecureStoreValue(path_, "a", "1"), "");
  ASSERT_EQ(standin::WriteSecureStoreValue(path_, "b", "2"), "");
  ASSERT_EQ(standin::WriteSecureStoreValue(path_, "a", "3"), "");
  // The steps give {"a":"1"}, then {"a":"1","b":"2"}, then {"a":"3","b":"2"}: the third write
  // changes only its own key.
  EXPECT_EQ(Decrypted(), (nlohmann::json{{"a", "3"}, {"b", "2"}}));
}

TEST_F(SecureStoreFile, UnreadableStoreIsNeitherReplacedNorMerged) {
  struct Case {
    const char* name;
    std::string content;  // raw bytes, or (when protect) a plaintext to protect
    bool protect;
  };
  // Each row gets one step further than the one before: the first fails to decrypt, the second
  // decrypts but does not parse, and the third parses but is not an object.
  const Case cases[] = {
      {"not a DPAPI blob", "garbage", false},
      {"protected, not JSON", "{oops", true},
      {"protected JSON array", "[1,2]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // WriteRaw does not create folders, so they are made here. Later rounds find them in place and
    // overwrite the file of the round before.
    fs::create_directories(path_.parent_path());
    std::string bytes = c.content;
    if (c.protect) {
      DATA_BLOB in{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
      DATA_BLOB out{};
      ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
      win32::OwnedLocalMemory<BYTE> owned(out.pbData);
      bytes.assign(reinterpret_cast<char*>(out.pbData), out.cbData);
    }
    WriteRaw(path_, bytes);
    EXPECT_NE(standin::WriteSecureStoreValue(path_, "agent-api-token", "x"), "");
    // The failed write must leave the file identical byte for byte, not merely still present.
    EXPECT_EQ(ReadRaw(path_), bytes);
  }
}

}  // namespace
