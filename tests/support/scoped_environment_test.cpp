// ScopedEnvironment gives a variable back as it was before the scope: set, empty or unset.
#include "scoped_environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace test_support {
namespace {

constexpr const wchar_t* kName = L"VEMBRA_TEST_SCOPED_ENVIRONMENT";

struct ScopeCase {
  const char* name;
  std::optional<std::wstring> before;  // nothing: unset
  const wchar_t* during;               // null: unset for the scope
};

void PrintTo(const ScopeCase& c, std::ostream* out) { *out << c.name; }

// Sets the variable behind any scope's back (the test then reads it back to be sure).
void Put(const std::optional<std::wstring>& value) {
  ::SetEnvironmentVariableW(kName, value ? value->c_str() : nullptr);
}

std::optional<std::wstring> Optional(const wchar_t* value) {
  return value ? std::optional<std::wstring>(value) : std::nullopt;
}

const ScopeCase kScopeCases[] = {
    {"UnsetThenSet", std::nullopt, L"on"},
    {"UnsetThenUnset", std::nullopt, nullptr},
    {"SetThenChanged", L"old value", L"new value"},
    {"SetThenUnset", L"old value", nullptr},
    {"SetThenEmpty", L"old value", L""},
    {"EmptyThenSet", L"", L"on"},
    {"EmptyThenUnset", L"", nullptr},
    // Longer than the first buffer that the reader tries.
    {"LongValueThenSet", std::wstring(300, L'x') + L"end", L"on"},
};

class ScopedEnvironmentTest : public testing::TestWithParam<ScopeCase> {
 protected:
  void TearDown() override { ::SetEnvironmentVariableW(kName, nullptr); }
};

TEST_P(ScopedEnvironmentTest, HoldsItsValueThenGivesTheOldOneBack) {
  const ScopeCase& c = GetParam();
  Put(c.before);
  ASSERT_EQ(ReadEnvironmentVariable(kName), c.before);
  {
    ScopedEnvironment scope(kName, c.during);
    EXPECT_EQ(ReadEnvironmentVariable(kName), Optional(c.during));
  }
  EXPECT_EQ(ReadEnvironmentVariable(kName), c.before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScopedEnvironmentTest, testing::ValuesIn(kScopeCases),
                         [](const testing::TestParamInfo<ScopeCase>& info) {
                           return info.param.name;
                         });

TEST(ScopedEnvironmentNesting, InnerScopeGivesBackTheOuterOnesValue) {
  Put(L"first");
  ASSERT_EQ(ReadEnvironmentVariable(kName), std::optional<std::wstring>(L"first"));
  {
    ScopedEnvironment outer(kName, L"second");
    {
      ScopedEnvironment inner(kName, nullptr);
      EXPECT_EQ(ReadEnvironmentVariable(kName), std::nullopt);
    }
    EXPECT_EQ(ReadEnvironmentVariable(kName), std::optional<std::wstring>(L"second"));
  }
  EXPECT_EQ(ReadEnvironmentVariable(kName), std::optional<std::wstring>(L"first"));
  ::SetEnvironmentVariableW(kName, nullptr);
}

}  // namespace
}  // namespace test_support
