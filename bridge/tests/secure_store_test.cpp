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
#include "support/map_environment.h"
#include "win/file_read.h"
#include "win/known_folder.h"
#include "win/unprotect_blob.h"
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

const std::u16string kStoreBelowRoaming =
    u"\\Pellumar LLC\\Vembra Notes\\flutter_secure_storage.dat";

std::u16string DefaultStorePath() { return RoamingFolderForTest() + kStoreBelowRoaming; }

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

// The folders of one case: its own temp folder, and the store path that the default leads to
// with the case's folder lookup.
struct CaseFolders {
  fs::path temp;
  std::u16string default_store;
};

// Where a case puts the store: each place sets VEMBRA_SECURE_STORE_PATH (or not) and gives the
// file that the case prepares (empty: none) and the folder the reader runs in (empty: as is).
struct StorePlace {
  std::u16string file;
  fs::path working_folder;
};
using PlaceStore = StorePlace (*)(MapEnvironment& env, const CaseFolders& folders);

std::u16string TempStore(const CaseFolders& folders) {
  return ToU16((folders.temp / L"store.dat").wstring());
}

// VEMBRA_SECURE_STORE_PATH = the absolute path of a temp file.
StorePlace AtOverride(MapEnvironment& env, const CaseFolders& folders) {
  env.Set(u"VEMBRA_SECURE_STORE_PATH", TempStore(folders));
  return {TempStore(folders), {}};
}
// VEMBRA_SECURE_STORE_PATH = "store.dat", read in the temp folder.
StorePlace AtRelativeOverride(MapEnvironment& env, const CaseFolders& folders) {
  env.Set(u"VEMBRA_SECURE_STORE_PATH", u"store.dat");
  return {TempStore(folders), folders.temp};
}
// VEMBRA_SECURE_STORE_PATH = "".
StorePlace AtEmptyOverride(MapEnvironment& env, const CaseFolders&) {
  env.Set(u"VEMBRA_SECURE_STORE_PATH", u"");
  return {};
}
// Unset: the default path below the roaming folder.
StorePlace AtDefault(MapEnvironment&, const CaseFolders& folders) {
  return {folders.default_store, {}};
}
// Set, with an unpaired surrogate: ignored, the default path counts.
StorePlace AtDefaultBesideNonUnicodeOverride(MapEnvironment& env, const CaseFolders& folders) {
  env.Set(u"VEMBRA_SECURE_STORE_PATH", TempStore(folders) + u"\xD800");
  return {folders.default_store, {}};
}

// What a case writes where the store should be, from its bytes.
using WriteStore = void (*)(const fs::path& file, const std::string& bytes);

void WriteNothing(const fs::path&, const std::string&) {}
void WriteProtected(const fs::path& file, const std::string& bytes) {
  WriteBytes(file, Protect(bytes));
}
// Made with extra entropy, which the reader does not give.
void WriteProtectedWithEntropy(const fs::path& file, const std::string& bytes) {
  WriteBytes(file, Protect(bytes, "extra"));
}
// Its last byte (the signature) flipped.
void WriteDamaged(const fs::path& file, const std::string& bytes) {
  std::string blob = Protect(bytes);
  blob.back() ^= 0x5A;
  WriteBytes(file, blob);
}
// Without its last 16 bytes.
void WriteTruncated(const fs::path& file, const std::string& bytes) {
  const std::string blob = Protect(bytes);
  WriteBytes(file, blob.substr(0, blob.size() - 16));
}
// The bytes unprotected.
void WriteRaw(const fs::path& file, const std::string& bytes) { WriteBytes(file, bytes); }
// A folder where the file should be.
void MakeFolder(const fs::path& file, const std::string&) { fs::create_directories(file); }

enum class Lookup {
  kReal,             // the shell's roaming folder
  kFails,            // the known-folder lookup fails
  kSurrogateFolder,  // a folder name holding an unpaired surrogate (never created)
};

// The folder whose name holds an unpaired surrogate, inside the case's temp folder.
std::u16string SurrogateFolder(const fs::path& temp) {
  return ToU16(temp.wstring()) + u"\\bad\xDC00name";
}

// The reader's roaming-folder lookup for the case, counting its calls.
RoamingFolderLookup CountedLookup(Lookup lookup, const fs::path& temp, int& calls) {
  return [lookup, temp, &calls]() -> Result<std::u16string> {
    ++calls;
    if (lookup == Lookup::kFails) return BridgeError("lookup refused by the test");
    if (lookup == Lookup::kSurrogateFolder) return SurrogateFolder(temp);
    return LookUpRoamingAppData();
  };
}

// The default store path as the case's lookup leads to it (the shell's folder found by another
// route than the reader's).
std::u16string DefaultStoreFor(Lookup lookup, const fs::path& temp) {
  if (lookup == Lookup::kSurrogateFolder) return SurrogateFolder(temp) + kStoreBelowRoaming;
  return DefaultStorePath();
}

struct StoreCase {
  const char* name;
  WriteStore content;
  std::string bytes;
  // The chain after "failed to read token from OS secure store"; empty when the token is read.
  // "{path}" stands for the store path as shown; "os error N" and "LastError" for OS texts.
  std::vector<std::string> chain;
  std::string token = "";
  PlaceStore place = AtOverride;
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
    {"SwitchOnReadsStoreNotEnvironment", WriteProtected,
     R"({"other":{"nested":[1,{"agent-api-token":5}]},"agent-api-token":"tok-s3cr3t","z":null})",
     {}, "tok-s3cr3t"},
    {"SwitchTrueUsesEnvironment", WriteNothing, "", {}, "env-s3cr3t", AtOverride, u"true"},
    {"SwitchZeroUsesEnvironment", WriteNothing, "", {}, "env-s3cr3t", AtOverride, u"0"},
    {"SwitchSpaceOneUsesEnvironment", WriteNothing, "", {}, "env-s3cr3t", AtOverride, u" 1"},
    {"SwitchOneLineBreakUsesEnvironment", WriteNothing, "", {}, "env-s3cr3t", AtOverride, u"1\n"},
    {"SwitchUnsetUsesEnvironment", WriteNothing, "", {}, "env-s3cr3t", AtOverride, std::nullopt},
    {"SwitchOnStoreFailsNoFallback", WriteNothing, "", {"read {path}", "os error 2"}},

    // Where the store is.
    {"RelativeOverride", WriteProtected, kToken, {}, "tok-s3cr3t", AtRelativeOverride},
    {"EmptyOverrideFailsAtOpen", WriteNothing, "", {"read ", "os error"}, "", AtEmptyOverride},
    {"DefaultPath", WriteProtected, kToken, {}, "tok-s3cr3t", AtDefault, u"1",
     Lookup::kReal, 1},
    {"DefaultPathMissing", WriteNothing, "", {"read {path}", "os error 2"}, "", AtDefault,
     u"1", Lookup::kReal, 1},
    {"NonUnicodeOverrideIgnored", WriteProtected, kToken, {}, "tok-s3cr3t",
     AtDefaultBesideNonUnicodeOverride, u"1", Lookup::kReal, 1},
    {"OverrideNeverLooksUpFolder", WriteProtected, kToken, {}, "tok-s3cr3t", AtOverride,
     u"1", Lookup::kFails, 0},
    {"FolderLookupFails", WriteNothing, "", {"cannot resolve %APPDATA%"}, "", AtDefault,
     u"1", Lookup::kFails, 1},
    {"FolderWithUnpairedSurrogateShownWithReplacement", WriteNothing, "",
     {"read {path}", "os error 3"}, "", AtDefault, u"1", Lookup::kSurrogateFolder, 1},

    // Reading and unprotecting.
    {"MissingFile", WriteNothing, "", {"read {path}", "os error 2"}},
    {"DirectoryInsteadOfFile", MakeFolder, "", {"read {path}", "os error"}},
    {"EmptyFile", WriteRaw, "", {"CryptUnprotectData on {path}", "LastError"}},
    {"DamagedBlob", WriteDamaged, kToken, {"CryptUnprotectData on {path}", "LastError"}},
    {"TruncatedBlob", WriteTruncated, kToken, {"CryptUnprotectData on {path}", "LastError"}},
    {"PlainJsonIsNoBlob", WriteRaw, kToken, {"CryptUnprotectData on {path}", "LastError"}},
    {"BlobWithEntropy", WriteProtectedWithEntropy, kToken,
     {"CryptUnprotectData on {path}", "LastError"}},

    // The plaintext's encoding.
    {"ByteOrderMark", WriteProtected, "\xEF\xBB\xBF" + kToken,
     {"secure-store JSON is not an object", "byte-order mark before the value at line 1 column 1"}},
    {"InvalidUtf8LoneContinuation", WriteProtected, "{\"s3cr3t\":\"a\x80\"}",
     {"DPAPI plaintext is not valid UTF-8", "invalid utf-8 sequence of 1 bytes from index 12"}},
    {"InvalidUtf8BadThirdByte", WriteProtected, "{\"s3cr3t\":\"\xE2\x82(\"}",
     {"DPAPI plaintext is not valid UTF-8", "invalid utf-8 sequence of 2 bytes from index 11"}},
    {"IncompleteUtf8AtEnd", WriteProtected, "{\"s3cr3t\":\"\xF0\x9F\x98",
     {"DPAPI plaintext is not valid UTF-8", "incomplete utf-8 byte sequence from index 11"}},

    // The plaintext's JSON.
    {"ArrayPlaintext", WriteProtected, R"(["agent-api-token","s3cr3t"])",
     {"secure-store JSON is not an object", "invalid type: sequence, expected a map at line 1 column 1"}},
    {"StringPlaintext", WriteProtected, "\n \"s3cr3t\"",
     {"secure-store JSON is not an object", "invalid type: string, expected a map at line 2 column 2"}},
    {"NumberPlaintext", WriteProtected, "  42",
     {"secure-store JSON is not an object", "invalid type: number, expected a map at line 1 column 3"}},
    {"TrailingText", WriteProtected, kToken + " x",
     {"secure-store JSON is not an object",
      "syntax error while parsing value - invalid literal; expected end of input at line 1 column 34"}},
    {"SyntaxErrorOnThirdLine", WriteProtected, "{\n \"a\": 1,\n \"agent-api-token\" \"s3cr3t\"\n}",
     {"secure-store JSON is not an object",
      "syntax error while parsing object separator - unexpected string literal; expected ':' at line 3 column 27"}},
    {"ControlCharacterInsideToken", WriteProtected, "{\"agent-api-token\":\"s3cr3t\n\"}",
     {"secure-store JSON is not an object",
      "syntax error while parsing value - invalid string: control character must be escaped at line 1 column 27"}},
    {"NulThenJunkAfterObject", WriteProtected, kToken + std::string(1, '\0') + "s3cr3t",
     {"secure-store JSON is not an object", "unexpected NUL byte at line 1 column 33"}},
    {"NumberOutOfRange", WriteProtected, R"({"agent-api-token":"t","n":-9e999s3cr3t})",
     {"secure-store JSON is not an object", "number out of range at line 1 column 33"}},
    {"EmptyPlaintext", WriteProtected, "",
     {"secure-store JSON is not an object",
      "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 1"}},
    {"NestingAtLimit", WriteProtected, Nested(127), {}, "deep-s3cr3t"},
    {"NestingBeyondLimit", WriteProtected, Nested(128),
     {"secure-store JSON is not an object", "recursion limit exceeded at line 1 column 164"}},

    // The key and its value.
    {"KeyMissing", WriteProtected, R"({"s3cr3t":"x"})",
     {"key 'agent-api-token' not found in secure store"}},
    {"KeyDiffersInCase", WriteProtected, R"({"Agent-Api-Token":"s3cr3t"})",
     {"key 'agent-api-token' not found in secure store"}},
    {"ValueNull", WriteProtected, R"({"agent-api-token":null,"k":"s3cr3t"})",
     {"key 'agent-api-token' present but not a string"}},
    {"ValueNumber", WriteProtected, R"({"agent-api-token":7,"k":"s3cr3t"})",
     {"key 'agent-api-token' present but not a string"}},
    {"ValueTrue", WriteProtected, R"({"agent-api-token":true,"k":"s3cr3t"})",
     {"key 'agent-api-token' present but not a string"}},
    {"ValueArray", WriteProtected, R"({"agent-api-token":["s3cr3t"]})",
     {"key 'agent-api-token' present but not a string"}},
    {"ValueObject", WriteProtected, R"({"agent-api-token":{"t":"s3cr3t"}})",
     {"key 'agent-api-token' present but not a string"}},
    {"DuplicateKeyLastWins", WriteProtected,
     R"({"agent-api-token":"first","agent-api-token":"second-s3cr3t"})", {}, "second-s3cr3t"},
    {"DuplicateKeyLastNotString", WriteProtected,
     R"({"agent-api-token":"first-s3cr3t","agent-api-token":1})",
     {"key 'agent-api-token' present but not a string"}},
    {"EscapesDecoded", WriteProtected, R"({"agent-api-token":"a\"b\\c\/\u00e9\ud83d\ude00\t"})",
     {}, "a\"b\\c/\xC3\xA9\xF0\x9F\x98\x80\t"},
    {"EmptyToken", WriteProtected, R"({"agent-api-token":""})", {}, ""},
    {"TokenWithSpaces", WriteProtected, " {\"agent-api-token\" : \"  s3cr3t \" }\r\n", {},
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

// The default path lives in the prefix's profile: a case starts without a store there and
// leaves none, however it ends.
class DefaultStoreCleared {
 public:
  DefaultStoreCleared() : path_(ToWide(DefaultStorePath())) {
    Remove();
    fs::create_directories(path_.parent_path());
  }
  ~DefaultStoreCleared() { Remove(); }

 private:
  void Remove() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path path_;
};

// The current folder for one scope (none given: stays); the old one comes back however the
// scope ends, a failed assertion included.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
    if (!folder.empty()) fs::current_path(folder);
  }
  ~WorkingFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }

 private:
  fs::path previous_;
};

// The path as the bridge shows it: UTF-8, an unpaired surrogate replaced by U+FFFD.
std::string ShownPath(std::u16string path) {
  for (char16_t& unit : path) {
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
  }
  return ToUtf8(path);
}

TEST_P(SecureStoreTest, ReadsTokenOrFailsWithChain) {
  const StoreCase& c = GetParam();
  TempFolder temp;
  const DefaultStoreCleared cleared;
  const CaseFolders folders{temp.path(), DefaultStoreFor(c.lookup, temp.path())};

  MapEnvironment env;
  const StorePlace place = c.place(env, folders);
  if (c.keychain) env.Set(u"VEMBRA_USE_KEYCHAIN", *c.keychain);
  env.Set(u"VEMBRA_TOKEN", kEnvToken);
  c.content(ToWide(place.file), c.bytes);

  int lookups = 0;
  SecureStoreSystem system = WindowsSecureStoreSystem();
  system.roaming_folder = CountedLookup(c.lookup, temp.path(), lookups);
  const auto config = [&] {
    const WorkingFolder working(place.working_folder);
    return LoadBridgeConfig(
        env, [&](std::string_view key) { return ReadSecureStoreToken(env, key, system); });
  }();

  EXPECT_EQ(lookups, c.expected_lookups);
  if (c.chain.empty()) {
    ASSERT_TRUE(config.ok()) << config.error().Full();
    EXPECT_EQ(config.value().token, c.token);
    return;
  }
  ASSERT_FALSE(config.ok()) << "token: " << config.value().token;
  std::vector<Matcher<std::string>> expected{Matcher<std::string>(kOuter)};
  for (const std::string& message : c.chain) {
    expected.push_back(MessageMatcher(message, ShownPath(place.file)));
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
