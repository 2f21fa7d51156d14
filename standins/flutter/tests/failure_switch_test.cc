// The stand-in switches that make the engine fail where the platform can fail, and what the
// wrapper then reports.
#include <flutter/flutter_engine.h>
#include <gtest/gtest.h>
#include <standin_switches.h>

#include <optional>

#include "engine_test_support.h"

namespace engine_test {
namespace {

constexpr char kNoController[] = "Failed to create view controller.\n";
constexpr char kNotRunning[] =
    "Cannot get plugin registrar on an engine that isn't running; call Run first.\n";

struct CreationCase {
  const wchar_t* variable;
  const wchar_t* value;
  bool fails;
};

std::string CreationCaseName(const ::testing::TestParamInfo<CreationCase>& info) {
  static const char* const names[] = {"FailViewController", "ViewControllerSwitchOff",
                                      "FailEngineCreate", "UnrelatedSwitch"};
  return names[info.index];
}

class ViewControllerCreation : public ::testing::TestWithParam<CreationCase> {};

TEST_P(ViewControllerCreation, FailsOnlyWhenSwitchedOnAndLeavesNoEngine) {
  const CreationCase& creation = GetParam();
  size_t engines_before = LiveEngineCount();
  ScopedEnvironment switched(creation.variable, creation.value);
  CerrCapture cerr;
  auto controller = MakeController(FixtureFolder());
  if (creation.fails) {
    EXPECT_EQ(cerr.text(), kNoController);
    EXPECT_EQ(controller->engine(), nullptr);
    EXPECT_EQ(controller->view(), nullptr);
    EXPECT_EQ(LiveEngineCount(), engines_before) << "the refused engine was kept";
    // A controller without a view still takes these calls quietly.
    controller->ForceRedraw();
    EXPECT_FALSE(controller->HandleTopLevelWindowProc(nullptr, WM_FONTCHANGE, 0, 0));
  } else {
    EXPECT_EQ(cerr.text(), "");
    ASSERT_NE(controller->engine(), nullptr);
    ASSERT_NE(controller->view(), nullptr);
    EXPECT_TRUE(IsWindow(controller->view()->GetNativeWindow()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ViewControllerCreation,
    ::testing::Values(CreationCase{STANDIN_FAIL_VIEW_CONTROLLER_VAR, L"1", true},
                      CreationCase{STANDIN_FAIL_VIEW_CONTROLLER_VAR, L"0", false},
                      CreationCase{STANDIN_FAIL_ENGINE_CREATE_VAR, L"1", true},
                      CreationCase{L"STANDIN_UNRELATED", L"1", false}),
    CreationCaseName);

TEST(RegistrarTest, NotRunningSwitchRefusesRegistrarsWithTheDiagnostic) {
  auto controller = MakeController(FixtureFolder());
  ASSERT_NE(controller->engine(), nullptr);
  {
    ScopedEnvironment switched(STANDIN_ENGINE_NOT_RUNNING_VAR, L"1");
    CerrCapture cerr;
    EXPECT_EQ(controller->engine()->GetRegistrarForPlugin("DesktopDropPlugin"), nullptr);
    EXPECT_EQ(cerr.text(), kNotRunning);
  }
  CerrCapture cerr;
  FlutterDesktopPluginRegistrarRef drop = controller->engine()->GetRegistrarForPlugin("DesktopDropPlugin");
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(cerr.text(), "");
  EXPECT_EQ(controller->engine()->GetRegistrarForPlugin("DesktopDropPlugin"), drop);
  EXPECT_NE(controller->engine()->GetRegistrarForPlugin("WindowManagerPlugin"), drop);
  // The registrar remembers its engine's view.
  EXPECT_EQ(FlutterDesktopViewGetHWND(FlutterDesktopPluginRegistrarGetView(drop)),
            controller->view()->GetNativeWindow());
}

TEST(RegistrarTest, EngineWithoutRunHasNoRegistrarUntilItRuns) {
  flutter::FlutterEngine engine{flutter::DartProject(FixtureFolder())};
  {
    CerrCapture cerr;
    EXPECT_EQ(engine.GetRegistrarForPlugin("PrintingPlugin"), nullptr);
    EXPECT_EQ(cerr.text(), kNotRunning);
  }
  ASSERT_TRUE(engine.Run());
  FlutterDesktopPluginRegistrarRef registrar = engine.GetRegistrarForPlugin("PrintingPlugin");
  ASSERT_NE(registrar, nullptr);
  EXPECT_EQ(FlutterDesktopPluginRegistrarGetView(registrar), nullptr) << "a headless engine";
  EXPECT_FALSE(engine.Run()) << "an engine runs once";
}

struct ClaimCase {
  const wchar_t* setting;
  UINT message;
  std::optional<LRESULT> handled;
};

std::string ClaimCaseName(const ::testing::TestParamInfo<ClaimCase>& info) {
  static const char* const names[] = {"NoSetting",      "ClaimedHex",  "OtherMessage",
                                      "NegativeResult", "SecondOfTwo", "Unparsable"};
  return names[info.index];
}

class TopLevelClaim : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(TopLevelClaim, EngineClaimsOnlyTheChosenMessage) {
  const ClaimCase& claim = GetParam();
  ScopedEnvironment switched(STANDIN_CLAIM_MESSAGE_VAR, claim.setting);
  auto controller = MakeController(EmptyFolder());
  StandinEngineId id = EngineIdOf(*controller);
  std::optional<LRESULT> result =
      controller->HandleTopLevelWindowProc(nullptr, claim.message, 0, 0);
  EXPECT_EQ(result, claim.handled);
  EXPECT_EQ(Counters(id).top_level_offered, 1u);
  EXPECT_EQ(Counters(id).top_level_claimed, claim.handled ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TopLevelClaim,
    ::testing::Values(ClaimCase{L"", WM_FONTCHANGE, std::nullopt},
                      ClaimCase{L"0x1D:7", WM_FONTCHANGE, 7},
                      ClaimCase{L"0x1D:7", WM_SIZE, std::nullopt},
                      ClaimCase{L"29:-3", WM_FONTCHANGE, -3},
                      ClaimCase{L"0x1D:7;5:0x10", WM_SIZE, 16},
                      ClaimCase{L"not a message", WM_FONTCHANGE, std::nullopt}),
    ClaimCaseName);

}  // namespace
}  // namespace engine_test
