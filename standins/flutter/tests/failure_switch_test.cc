// The stand-in switches that make the engine fail where the platform can fail, and what the
// wrapper then reports.
#include <flutter/flutter_engine.h>
#include <gtest/gtest.h>
#include <standin_switches.h>

#include <optional>

#include "engine_test_support.h"

namespace engine_test {
namespace {

// Compared with the whole captured text, so any further output on std::cerr fails the check too.
constexpr char kNoController[] = "Failed to create view controller.\n";
constexpr char kNotRunning[] =
    "Cannot get plugin registrar on an engine that isn't running; call Run first.\n";

// One creation attempt: variable is set to value, with_application picks the fixture folder or the
// empty one, and fails selects the branch that checks the outcome.
struct CreationCase {
  const char* name;
  const wchar_t* variable;
  const wchar_t* value;
  bool with_application;
  bool fails;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of its raw
// bytes.
void PrintTo(const CreationCase& c, std::ostream* out) { *out << c.name; }

class ViewControllerCreation : public ::testing::TestWithParam<CreationCase> {};

// A refused controller keeps an engine object whose engine has ended (the engine library
// took it and ended it) and has no view.
TEST_P(ViewControllerCreation, FailsWhenRefusedAndEndsTheEngineItWasGiven) {
  // Both counts are taken before the controller is made, so the later comparisons cover its
  // creation as well as its use.
  const CreationCase& creation = GetParam();
  size_t engines_before = LiveEngineCount();
  const uint64_t ended_calls_before = StandinCountEndedEngineCalls();
  // Must precede MakeController, as the refusal happens while the controller is being constructed.
  ScopedEnvironment switched(creation.variable, creation.value);
  CerrCapture cerr;
  auto controller = MakeController(creation.with_application ? FixtureFolder() : EmptyFolder());
  if (creation.fails) {
    EXPECT_EQ(cerr.text(), kNoController);
    EXPECT_NE(controller->engine(), nullptr);
    EXPECT_EQ(controller->view(), nullptr);
    EXPECT_EQ(LiveEngineCount(), engines_before) << "the refused engine was kept";
    // The controller's own calls stay away from the ended engine.
    controller->ForceRedraw();
    EXPECT_FALSE(controller->HandleTopLevelWindowProc(nullptr, WM_FONTCHANGE, 0, 0));
    // Destroyed here rather than at the end of the scope, so that the count below also covers the
    // calls its destructor makes.
    controller.reset();
    EXPECT_EQ(StandinCountEndedEngineCalls(), ended_calls_before);
  } else {
    EXPECT_EQ(cerr.text(), "");
    ASSERT_NE(controller->engine(), nullptr);
    ASSERT_NE(controller->view(), nullptr);
    EXPECT_TRUE(IsWindow(controller->view()->GetNativeWindow()));
  }
}

// The last two cases set an unrelated variable: with the empty folder, creation fails for want of
// an application alone, and with the fixture folder it succeeds. A switch set to 0 counts as off.
INSTANTIATE_TEST_SUITE_P(
    Switches, ViewControllerCreation,
    ::testing::Values(
        CreationCase{"FailViewController", STANDIN_FAIL_VIEW_CONTROLLER_VAR, L"1", true, true},
        CreationCase{"ViewControllerSwitchOff", STANDIN_FAIL_VIEW_CONTROLLER_VAR, L"0", true, false},
        CreationCase{"FailEngineCreate", STANDIN_FAIL_ENGINE_CREATE_VAR, L"1", true, true},
        CreationCase{"ApplicationMissing", L"STANDIN_UNRELATED", L"1", false, true},
        CreationCase{"UnrelatedSwitch", L"STANDIN_UNRELATED", L"1", true, false}),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return std::string(info.param.name); });

// What the host must never do, seen by the engine library: each call with an engine that has
// ended is counted and named.
TEST(EndedEngineTest, CallsWithTheEngineOfARefusedControllerAreCounted) {
  ScopedEnvironment switched(STANDIN_FAIL_VIEW_CONTROLLER_VAR, L"1");
  CerrCapture cerr;
  auto controller = MakeController(FixtureFolder());
  ASSERT_NE(controller->engine(), nullptr);
  // Read after creation, so that the expected rise of 2 comes from the two calls below alone: the
  // font reload and the registrar request.
  const uint64_t before = StandinCountEndedEngineCalls();
  controller->engine()->ReloadSystemFonts();
  EXPECT_EQ(controller->engine()->GetRegistrarForPlugin("PrintingPlugin"), nullptr);
  EXPECT_EQ(StandinCountEndedEngineCalls(), before + 2);
}

TEST(RegistrarTest, NotRunningSwitchRefusesRegistrarsWithTheDiagnostic) {
  auto controller = MakeController(FixtureFolder());
  ASSERT_NE(controller->engine(), nullptr);
  {
    // Set only once the engine runs: the switch acts on the registrar request itself, and the same
    // request succeeds after this scope ends.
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
  // Made without a view controller, so nothing runs it before the explicit Run() below, and its
  // registrar has no view.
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

// The expected result is in handled, where nullopt means that the engine leaves the message
// unclaimed.
struct ClaimCase {
  const wchar_t* setting;
  UINT message;
  std::optional<LRESULT> handled;
};

std::string ClaimCaseName(const ::testing::TestParamInfo<ClaimCase>& info) {
  static const char* const names[] = {"NoSetting",      "ClaimedHex",  "OtherMessage",
                                      "NegativeResult", "SecondOfTwo", "Unparsable"};
  // Names go by position, so the array must keep the order of the ClaimCase values below and gain
  // an entry with each new one.
  return names[info.index];
}

class TopLevelClaim : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(TopLevelClaim, EngineClaimsOnlyTheChosenMessage) {
  const ClaimCase& claim = GetParam();
  ScopedEnvironment switched(STANDIN_CLAIM_MESSAGE_VAR, claim.setting);
  auto controller = MakeController(FixtureFolder());
  StandinEngineId id = EngineIdOf(*controller);
  std::optional<LRESULT> result =
      controller->HandleTopLevelWindowProc(nullptr, claim.message, 0, 0);
  EXPECT_EQ(result, claim.handled);
  EXPECT_EQ(Counters(id).top_level_offered, 1u);
  // Tests whether handled holds a value, not what the value is, so a claim answering 0 would still
  // count as 1.
  EXPECT_EQ(Counters(id).top_level_claimed, claim.handled ? 1u : 0u);
}

// 0x1D and 29 are both WM_FONTCHANGE, and 5 is WM_SIZE. An entry pairs a message with its result,
// either in hex or decimal, and a semicolon parts two entries: 0x1D:7;5:0x10 answers WM_SIZE with
// 0x10, which is 16.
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
