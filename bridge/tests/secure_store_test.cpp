// The secure-store reader end to end, through LoadBridgeConfig and its switch, against store
// files that each case protects with the real DPAPI of this Wine prefix.

#include <windows.h>
#include <dpapi.h>
#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge_config.h"
#include "secure_store.h"
#include "win/dpapi.h"
#include "win/file_read.h"
#include "win/known_folder.h"
#include "win/windows_secure_store.h"
#include "win32/owners.h"
#include "win32/utf_conversion.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Matcher;
using testing::MatchesRegex;
using testing::Not;

// Appears in every store plaintext and in VEMBRA_TOKEN; no failure may show it.
constexpr const char* kSecret = "s3cr3t";
constexpr const char* kOuter = "failed to read token from OS secure store";
constexpr const char16_t* kEnvToken = u"env-s3cr3t";

std::u16string ToU16(const std::wstring& text) { return {text.begin(), text.end()}; }
std::wstring ToWide(const std::u16string& text) { return {text.begin(), text.end()}; }
std::string ToUtf8(const std::u16string& text) { return win32::Utf16ToUtf8Lossy(ToWide(text)); }

class FakeEnvironment : public Environment {
 public:
  void Set(std::u16string name, std::u16string value) { vars_[std::move(name)] = std::move(value); }
  std::optional<std::u16string> Get(std::u16string_view name) const override {
    const auto found = vars_.find(std::u16string(name));
    if (found == vars_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::u16string, std::u16string> vars_;
};

// A blob as the application's plug-in writes it: the current user's key, no entropy unless
// a case asks for some.
std::string Protect(const std::string& plaintext, const std::string& entropy = "") {
  DATA_BLOB input{static_cast<DWORD>(plaintext.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(plaintext.data()))};
  DATA_BLOB extra{static_cast<DWORD>(entropy.size()),
                  reinterpret_cast<BYTE*>(const_cast<char*>(entropy.data()))};
  DATA_BLOB output{};
  const BOOL done = CryptProtectData(&input, nullptr, entropy.empty() ? nullptr : &extra, nullptr,
                                     nullptr, 0, &output);
  EXPECT_TRUE(done) << "CryptProtectData failed: " << GetLastError();
  if (!done) return {};
  const win32::OwnedLocalMemory<BYTE> owned(output.pbData);
  return std::string(reinterpret_cast<const char*>(output.pbData), output.cbData);
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// The roaming folder by another route than the reader's (the older shell call).
std::u16string RoamingFolderForTest() {
  wchar_t folder[MAX_PATH] = {};
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, folder), S_OK);
  return ToU16(folder);
}

std::u16string DefaultStorePath() {
  return RoamingFolderForTest() + u"\\Pellumar LLC\\Vembra Notes\\flutter_secure_storage.dat";
}

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            (L"securestore-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Where the case puts the store and how the environment names it.
enum class Place {
  kOverride,            // VEMBRA_SECURE_STORE_PATH = absolute path of a temp file
  kRelativeOverride,    // VEMBRA_SECURE_STORE_PATH = "store.dat", current directory = temp
  kEmptyOverride,       // VEMBRA_SECURE_STORE_PATH = ""
  kDefault,             // unset: the default path under the roaming folder
  kNonUnicodeOverride,  // set, with an unpaired surrogate: ignored, the default path counts
};

enum class Content {
  kNothing,                // no file
  kProtected,              // DPAPI blob of `bytes`
  kProtectedWithEntropy,   // DPAPI blob of `bytes`, made with extra entropy
  kDamaged,                // DPAPI blob of `bytes` with its last byte (the signature) flipped
  kTruncated,              // DPAPI blob of `bytes` without its last 16 bytes
  kRaw,                    // `bytes` unprotected
  kDirectory,              // a folder where the file should be
};

enum class Lookup {
  kReal,             // the shell's roaming folder
  kFails,            // the known-folder lookup fails
  kSurrogateFolder,  // a folder name holding an unpaired surrogate (never created)
};

struct StoreCase {
  const char* name;
  Content content;
  std::string bytes;
  // The chain after "failed to read token from OS secure store"; empty when the token is read.
  // "{path}" stands for the store path as shown; "os error N" and "LastError" for OS texts.
  std::vector<std::string> chain;
  std::string token = "";
  Place place = Place::kOverride;
  std::optional<std::u16string> keychain = u"1";
  Lookup lookup = Lookup::kReal;
  int expected_lookups = 0;
};

const std::string kToken = R"({"agent-api-token":"tok-s3cr3t"})";

std::string Nested(int levels) {
  return R"({"agent-api-token":"deep-s3cr3t","n":)" + std::string(levels - 1, '[') +
         std::string(levels - 1, ']') + "}";
}

const StoreCase kStoreCases[] = {
    // The switch and the token source.
    {"SwitchOnReadsStoreNotEnvironment", Content::kProtected,
     R"({"other":{"nested":[1,{"agent-api-token":5}]},"agent-api-token":"tok-s3cr3t","z":null})",
     {}, "tok-s3cr3t"},
    {"SwitchTrueUsesEnvironment", Content::kNothing, "", {}, "env-s3cr3t", Place::kOverride, u"true"},
    {"SwitchZeroUsesEnvironment", Content::kNothing, "", {}, "env-s3cr3t", Place::kOverride, u"0"},
    {"SwitchSpaceOneUsesEnvironment", Content::kNothing, "", {}, "env-s3cr3t", Place::kOverride, u" 1"},
    {"SwitchOneLineBreakUsesEnvironment", Content::kNothing, "", {}, "env-s3cr3t", Place::kOverride, u"1\n"},
    {"SwitchUnsetUsesEnvironment", Content::kNothing, "", {}, "env-s3cr3t", Place::kOverride, std::nullopt},
    {"SwitchOnStoreFailsNoFallback", Content::kNothing, "", {"read {path}", "os error 2"}},

    // Where the store is.
    {"RelativeOverride", Content::kProtected, kToken, {}, "tok-s3cr3t", Place::kRelativeOverride},
    {"EmptyOverrideFailsAtOpen", Content::kNothing, "", {"read ", "os error"}, "", Place::kEmptyOverride},
    {"DefaultPath", Content::kProtected, kToken, {}, "tok-s3cr3t", Place::kDefault, u"1",
     Lookup::kReal, 1},
    {"DefaultPathMissing", Content::kNothing, "", {"read {path}", "os error 2"}, "", Place::kDefault,
     u"1", Lookup::kReal, 1},
    {"NonUnicodeOverrideIgnored", Content::kProtected, kToken, {}, "tok-s3cr3t",
     Place::kNonUnicodeOverride, u"1", Lookup::kReal, 1},
    {"OverrideNeverLooksUpFolder", Content::kProtected, kToken, {}, "tok-s3cr3t", Place::kOverride,
     u"1", Lookup::kFails, 0},
    {"FolderLookupFails", Content::kNothing, "", {"cannot resolve %APPDATA%"}, "", Place::kDefault,
     u"1", Lookup::kFails, 1},
    {"FolderWithUnpairedSurrogateShownWithReplacement", Content::kNothing, "",
     {"read {path}", "os error 3"}, "", Place::kDefault, u"1", Lookup::kSurrogateFolder, 1},

    // Reading and unprotecting.
    {"MissingFile", Content::kNothing, "", {"read {path}", "os error 2"}},
    {"DirectoryInsteadOfFile", Content::kDirectory, "", {"read {path}", "os error"}},
    {"EmptyFile", Content::kRaw, "", {"CryptUnprotectData on {path}", "LastError"}},
    {"DamagedBlob", Content::kDamaged, kToken, {"CryptUnprotectData on {path}", "LastError"}},
    {"TruncatedBlob", Content::kTruncated, kToken, {"CryptUnprotectData on {path}", "LastError"}},
    {"PlainJsonIsNoBlob", Content::kRaw, kToken, {"CryptUnprotectData on {path}", "LastError"}},
    {"BlobWithEntropy", Content::kProtectedWithEntropy, kToken,
     {"CryptUnprotectData on {path}", "LastError"}},

    // The plaintext's encoding.
    {"ByteOrderMark", Content::kProtected, "\xEF\xBB\xBF" + kToken,
     {"secure-store JSON is not an object", "byte-order mark before the value at line 1 column 1"}},
    {"InvalidUtf8LoneContinuation", Content::kProtected, "{\"s3cr3t\":\"a\x80\"}",
     {"DPAPI plaintext is not valid UTF-8", "invalid utf-8 sequence of 1 bytes from index 12"}},
    {"InvalidUtf8BadThirdByte", Content::kProtected, "{\"s3cr3t\":\"\xE2\x82(\"}",
     {"DPAPI plaintext is not valid UTF-8", "invalid utf-8 sequence of 2 bytes from index 11"}},
    {"IncompleteUtf8AtEnd", Content::kProtected, "{\"s3cr3t\":\"\xF0\x9F\x98",
     {"DPAPI plaintext is not valid UTF-8", "incomplete utf-8 byte sequence from index 11"}},

    // The plaintext's JSON.
    {"ArrayPlaintext", Content::kProtected, R"(["agent-api-token","s3cr3t"])",
     {"secure-store JSON is not an object", "invalid type: sequence, expected a map at line 1 column 1"}},
    {"StringPlaintext", Content::kProtected, "\n \"s3cr3t\"",
     {"secure-store JSON is not an object", "invalid type: string, expected a map at line 2 column 2"}},
    {"NumberPlaintext", Content::kProtected, "  42",
     {"secure-store JSON is not an object", "invalid type: number, expected a map at line 1 column 3"}},
    {"TrailingText", Content::kProtected, kToken + " x",
     {"secure-store JSON is not an object",
      "syntax error while parsing value - invalid literal; expected end of input at line 1 column 34"}},
    {"SyntaxErrorOnThirdLine", Content::kProtected, "{\n \"a\": 1,\n \"agent-api-token\" \"s3cr3t\"\n}",
     {"secure-store JSON is not an object",
      "syntax error while parsing object separator - unexpected string literal; expected ':' at line 3 column 27"}},
    {"ControlCharacterInsideToken", Content::kProtected, "{\"agent-api-token\":\"s3cr3t\n\"}",
     {"secure-store JSON is not an object",
      "syntax error while parsing value - invalid string: control character must be escaped at line 1 column 27"}},
    {"NulThenJunkAfterObject", Content::kProtected, kToken + std::string(1, '\0') + "s3cr3t",
     {"secure-store JSON is not an object", "unexpected NUL byte at line 1 column 33"}},
    {"NumberOutOfRange", Content::kProtected, R"({"agent-api-token":"t","n":-9e999s3cr3t})",
     {"secure-store JSON is not an object", "number out of range at line 1 column 33"}},
    {"EmptyPlaintext", Content::kProtected, "",
     {"secure-store JSON is not an object",
      "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 1"}},
    {"NestingAtLimit", Content::kProtected, Nested(127), {}, "deep-s3cr3t"},
    {"NestingBeyondLimit", Content::kProtected, Nested(128),
     {"secure-store JSON is not an object", "recursion limit exceeded at line 1 column 164"}},

    // The key and its value.
    {"KeyMissing", Content::kProtected, R"({"s3cr3t":"x"})",
     {"key 'agent-api-token' not found in secure store"}},
    {"KeyDiffersInCase", Content::kProtected, R"({"Agent-Api-Token":"s3cr3t"})",
     {"key 'agent-api-token' not found in secure store"}},
    {"ValueNull", Content::kProtected, R"({"agent-api-token":null,"k":"s3cr3t"})",
     {"key 'agent-api-token' present but not a string"}},
    {"ValueNumber", Content::kProtected, R"({"agent-api-token":7,"k":"s3cr3t"})",
     {"key 'agent-api-token' present but not a string"}},
    {"ValueTrue", Content::kProtected, R"({"agent-api-token":true,"k":"s3cr3t"})",
     {"key 'agent-api-token' present but not a string"}},
    {"ValueArray", Content::kProtected, R"({"agent-api-token":["s3cr3t"]})",
     {"key 'agent-api-token' present but not a string"}},
    {"ValueObject", Content::kProtected, R"({"agent-api-token":{"t":"s3cr3t"}})",
     {"key 'agent-api-token' present but not a string"}},
    {"DuplicateKeyLastWins", Content::kProtected,
     R"({"agent-api-token":"first","agent-api-token":"second-s3cr3t"})", {}, "second-s3cr3t"},
    {"DuplicateKeyLastNotString", Content::kProtected,
     R"({"agent-api-token":"first-s3cr3t","agent-api-token":1})",
     {"key 'agent-api-token' present but not a string"}},
    {"EscapesDecoded", Content::kProtected, R"({"agent-api-token":"a\"b\\c\/\u00e9\ud83d\ude00\t"})",
     {}, "a\"b\\c/\xC3\xA9\xF0\x9F\x98\x80\t"},
    {"EmptyToken", Content::kProtected, R"({"agent-api-token":""})", {}, ""},
    {"TokenWithSpaces", Content::kProtected, " {\"agent-api-token\" : \"  s3cr3t \" }\r\n", {},
     "  s3cr3t "},
};

void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name; }

class SecureStoreTest : public testing::TestWithParam<StoreCase> {};

Matcher<std::string> MessageMatcher(const std::string& expected, const std::string& path) {
  // The code taken right after the failed call; 0 would mean it was read too late.
  if (expected == "LastError") {
    return AllOf(MatchesRegex("CryptUnprotectData failed \\(LastError=\\d+\\)"),
                 Not(HasSubstr("LastError=0)")));
  }
  if (expected == "os error") return MatchesRegex(".+ \\(os error \\d+\\)");
  if (expected.rfind("os error ", 0) == 0) return MatchesRegex(".+ \\(" + expected + "\\)");
  std::string text = expected;
  if (const size_t at = text.find("{path}"); at != std::string::npos) text.replace(at, 6, path);
  return text;
}

TEST_P(SecureStoreTest, ReadsTokenOrFailsWithChain) {
  const StoreCase& c = GetParam();
  TempFolder temp;
  const fs::path temp_store = temp.path() / L"store.dat";

  std::u16string store_path;  // the file the case prepares
  FakeEnvironment env;
  switch (c.place) {
    case Place::kOverride:
      store_path = ToU16(temp_store.wstring());
      env.Set(u"VEMBRA_SECURE_STORE_PATH", store_path);
      break;
    case Place::kRelativeOverride:
      store_path = ToU16(temp_store.wstring());
      env.Set(u"VEMBRA_SECURE_STORE_PATH", u"store.dat");
      break;
    case Place::kEmptyOverride:
      env.Set(u"VEMBRA_SECURE_STORE_PATH", u"");
      break;
    case Place::kNonUnicodeOverride:
      env.Set(u"VEMBRA_SECURE_STORE_PATH", ToU16(temp_store.wstring()) + u"\xD800");
      store_path = DefaultStorePath();
      break;
    case Place::kDefault:
      store_path = DefaultStorePath();
      break;
  }
  if (c.keychain) env.Set(u"VEMBRA_USE_KEYCHAIN", *c.keychain);
  env.Set(u"VEMBRA_TOKEN", kEnvToken);

  const std::u16string surrogate_folder = ToU16(temp.path().wstring()) + u"\\bad\xDC00name";
  if (c.lookup == Lookup::kSurrogateFolder) {
    store_path = surrogate_folder + u"\\Pellumar LLC\\Vembra Notes\\flutter_secure_storage.dat";
  }

  // The default path lives in the prefix's profile: start from a clean state and leave one.
  const fs::path default_store(ToWide(DefaultStorePath()));
  fs::remove_all(default_store);
  struct RemoveDefault {
    fs::path path;
    ~RemoveDefault() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } remove_default{default_store};
  fs::create_directories(default_store.parent_path());

  const fs::path file(ToWide(store_path));
  switch (c.content) {
    case Content::kNothing: break;
    case Content::kProtected: WriteBytes(file, Protect(c.bytes)); break;
    case Content::kProtectedWithEntropy: WriteBytes(file, Protect(c.bytes, "extra")); break;
    case Content::kDamaged: {
      std::string blob = Protect(c.bytes);
      blob.back() ^= 0x5A;
      WriteBytes(file, blob);
      break;
    }
    case Content::kTruncated: {
      const std::string blob = Protect(c.bytes);
      WriteBytes(file, blob.substr(0, blob.size() - 16));
      break;
    }
    case Content::kRaw: WriteBytes(file, c.bytes); break;
    case Content::kDirectory: fs::create_directories(file); break;
  }

  int lookups = 0;
  const RoamingFolderLookup lookup = [&]() -> Result<std::u16string> {
    ++lookups;
    if (c.lookup == Lookup::kFails) return BridgeError("lookup refused by the test");
    if (c.lookup == Lookup::kSurrogateFolder) return surrogate_folder;
    return LookUpRoamingAppData();
  };

  const fs::path previous_directory = fs::current_path();
  if (c.place == Place::kRelativeOverride) fs::current_path(temp.path());
  SecureStoreSystem system = WindowsSecureStoreSystem();
  system.roaming_folder = lookup;
  const auto config = LoadBridgeConfig(env, [&](std::string_view key) {
    return ReadSecureStoreToken(env, key, system);
  });
  fs::current_path(previous_directory);

  EXPECT_EQ(lookups, c.expected_lookups);
  if (c.chain.empty()) {
    ASSERT_TRUE(config.ok()) << config.error().Full();
    EXPECT_EQ(config.value().token, c.token);
    return;
  }
  ASSERT_FALSE(config.ok()) << "token: " << config.value().token;
  // The path as shown: UTF-8, an unpaired surrogate replaced by U+FFFD.
  std::u16string shown_path = store_path;
  for (char16_t& unit : shown_path) {
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
  }
  std::vector<Matcher<std::string>> expected{Matcher<std::string>(kOuter)};
  for (const std::string& message : c.chain) {
    expected.push_back(MessageMatcher(message, ToUtf8(shown_path)));
  }
  EXPECT_THAT(config.error().Chain(), ElementsAreArray(expected));
  EXPECT_THAT(config.error().Full(), Not(HasSubstr(kSecret)));
}

INSTANTIATE_TEST_SUITE_P(Cases, SecureStoreTest, testing::ValuesIn(kStoreCases),
                         [](const testing::TestParamInfo<StoreCase>& info) { return info.param.name; });

// A path with a NUL inside is refused rather than cut short at the NUL and opened.
TEST(ReadWholeFileTest, RefusesPathWithNul) {
  TempFolder temp;
  const fs::path before_nul = temp.path() / L"store.dat";
  WriteBytes(before_nul, "bytes");
  const std::u16string path = ToU16(before_nul.wstring()) + u'\0' + u"ignored";
  const auto read = ReadWholeFile(path, 1024);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().Full(), "path contains a NUL character");
}

// Longer than the limit: refused before its bytes are read.
TEST(ReadWholeFileTest, RefusesFileBeyondLimit) {
  TempFolder temp;
  const fs::path store = temp.path() / L"store.dat";
  WriteBytes(store, std::string(11, 'x'));
  EXPECT_TRUE(ReadWholeFile(ToU16(store.wstring()), 11).ok());
  const auto read = ReadWholeFile(ToU16(store.wstring()), 10);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().Full(), "file of 11 bytes is larger than 10 bytes");
}

// The system may report success without a buffer; that is a failure, with nothing to free.
TEST(UnprotectBlobTest, SuccessWithoutBufferFails) {
  const UnprotectFunction succeeds_without_buffer =
      [](DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
         DATA_BLOB* out) -> WINBOOL {
    *out = DATA_BLOB{12, nullptr};
    return TRUE;
  };
  const auto plaintext = UnprotectBlob(Protect(kToken), succeeds_without_buffer);
  ASSERT_FALSE(plaintext.ok());
  EXPECT_EQ(plaintext.error().Full(), "CryptUnprotectData returned null buffer");
}

// The real call with the real blob: the plaintext comes back byte for byte.
TEST(UnprotectBlobTest, ReturnsPlaintextOfRealBlob) {
  const std::string plaintext("\0{\xFF}\n", 5);
  const auto unprotected = UnprotectBlob(Protect(plaintext));
  ASSERT_TRUE(unprotected.ok()) << unprotected.error().Full();
  EXPECT_EQ(unprotected.value(), plaintext);
}

}  // namespace
