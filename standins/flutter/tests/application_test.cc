// The engine loads the application library from the project's folder and starts it from the
// message loop, after the creating call returned; it stops it before the view and engine end.
#include <flutter/flutter_engine.h>
#include <flutter/flutter_view_controller.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine_test_support.h"

namespace engine_test {
namespace {

// The three arguments are a plain one, an empty one and one with a two-byte UTF-8 character. Each
// is printed between its own brackets in the status, so an argument that was dropped, merged or
// re-encoded would change the expected text.
TEST(ApplicationTest, StartsFromTheLoopWithTheEntrypointArguments) {
  auto controller = MakeController(FixtureFolder(), {"plain", "", "Zo\xC3\xAB"});
  ASSERT_NE(controller->view(), nullptr);
  StandinEngineId id = EngineIdOf(*controller);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(StatusText(id).find("started"), std::string::npos)
      << "the application must not start inside the creating call";

  // rfind with position 0 can match only at the very start, so this is a prefix test. Pumping is
  // required: without a running message loop the application would stay unstarted.
  ASSERT_TRUE(PumpUntil([&] { return StatusText(id).rfind("started", 0) == 0; }))
      << StatusText(id);
  EXPECT_EQ(StatusText(id), "started main=1 entrypoint=(default) args=[plain]|[]|[Zo\xC3\xAB]");
  StandinEngineInfo info = {};
  // The array holds one entry and the entry's id is not compared, so the test relies on its own
  // engine being the one listed.
  ASSERT_EQ(StandinEnumerateEngines(&info, 1), 1u);
  EXPECT_EQ(info.has_application, 1);
  EXPECT_EQ(info.running, 1);
}

// The project paths are expected back relative, just as they were joined from the given folder,
// while the start itself shows that the library was still found. Resolving the folder early and
// storing the absolute form would fail the path checks.
TEST(ApplicationTest, RelativeFolderIsKeptAsGivenAndFoundBesideTheProgram) {
  auto controller = MakeController(L"engine_fixture", {"one", "Zo\xC3\xAB"});
  StandinEngineId id = EngineIdOf(*controller);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(PumpUntil([&] { return StatusText(id).rfind("started", 0) == 0; }))
      << StatusText(id);

  StandinEngineProject project = {};
  ASSERT_TRUE(StandinGetEngineProject(id, &project));
  EXPECT_STREQ(project.assets_path, L"engine_fixture\\flutter_assets");
  EXPECT_STREQ(project.icu_data_path, L"engine_fixture\\icudtl.dat");
  EXPECT_STREQ(project.aot_library_path, L"engine_fixture\\app.so");
  // No entrypoint was set, so the project reports an empty string here, where the status text of
  // such an engine says "(default)".
  EXPECT_STREQ(project.entrypoint, "");
  ASSERT_EQ(project.argc, 2);
  char argument[16] = {};
  // The returned length counts UTF-8 bytes without the terminator: Z, o, 0xC3 and 0xAB make 4.
  EXPECT_EQ(StandinGetEngineArgument(id, 1, argument, sizeof(argument)), 4);
  EXPECT_STREQ(argument, "Zo\xC3\xAB");
  // Index 2 equals argc, one past the last argument, and yields -1 instead of a length.
  EXPECT_EQ(StandinGetEngineArgument(id, 2, argument, sizeof(argument)), -1);
}

// Only the library path comes from the fixture folder. The other two must come back unchanged,
// with no folder put in front and no file name appended.
TEST(ApplicationTest, ProjectOfThreePathsGivesEachToTheEngineAsIs) {
  const std::wstring library = FixtureFolder() + L"\\app.so";
  flutter::DartProject project(L"assets\\elsewhere", L"data\\other_icudtl.dat", library);
  project.set_dart_entrypoint_arguments({"three"});
  flutter::FlutterViewController controller(320, 240, project);
  ASSERT_NE(controller.view(), nullptr);
  const StandinEngineId id = EngineIdOf(controller);
  ASSERT_TRUE(PumpUntil([&] { return StatusText(id).rfind("started", 0) == 0; })) << StatusText(id);
  EXPECT_NE(StatusText(id).find("args=[three]"), std::string::npos) << StatusText(id);
  StandinEngineProject given = {};
  ASSERT_TRUE(StandinGetEngineProject(id, &given));
  EXPECT_STREQ(given.assets_path, L"assets\\elsewhere");
  EXPECT_STREQ(given.icu_data_path, L"data\\other_icudtl.dat");
  EXPECT_EQ(std::wstring(given.aot_library_path), library);
}

// An empty entrypoint is ignored, as on the platform; the engine keeps the project's own, also
// for an engine run without a view after the project is gone.
TEST(ApplicationTest, EmptyEntrypointLeavesTheOneSetBefore) {
  flutter::DartProject project(FixtureFolder());
  EXPECT_EQ(project.dart_entrypoint(), "");
  project.set_dart_entrypoint("secondMain");
  project.set_dart_entrypoint("");
  EXPECT_EQ(project.dart_entrypoint(), "secondMain");
  flutter::FlutterViewController controller(320, 240, project);
  ASSERT_NE(controller.view(), nullptr);
  const StandinEngineId id = EngineIdOf(controller);
  ASSERT_TRUE(PumpUntil([&] { return StatusText(id).rfind("started", 0) == 0; })) << StatusText(id);
  // The space at the end of the searched text closes the name, so a longer entrypoint that merely
  // begins with secondMain would not match.
  EXPECT_NE(StatusText(id).find("entrypoint=secondMain "), std::string::npos) << StatusText(id);

  auto engine = std::make_unique<flutter::FlutterEngine>(project);
  // The change falls between constructing the engine and running it, so the engine must have taken
  // its own copy of the entrypoint when it was constructed.
  project.set_dart_entrypoint("changedLater");
  ASSERT_TRUE(engine->Run());
  StandinEngineInfo engines[32];
  // The count is capped at the array size because the index computed from it below must stay
  // inside the array.
  const size_t count = std::min<size_t>(StandinEnumerateEngines(engines, 32), 32);
  ASSERT_GE(count, 2u);
  // The controller's engine is still alive, so there are at least two. Taking the last entry
  // relies on engines being listed in the order of their creation.
  const StandinEngineId headless = engines[count - 1].id;
  ASSERT_TRUE(PumpUntil([&] { return StatusText(headless).rfind("started", 0) == 0; }))
      << StatusText(headless);
  EXPECT_NE(StatusText(headless).find("entrypoint=secondMain "), std::string::npos)
      << StatusText(headless);
}

// An application that cannot be loaded: the engine does not run, so no view controller
// comes of it either.
struct BrokenApplication {
  // Used in the temporary folder's name and as the test's suffix, so it must be unique and hold
  // only letters, digits and underscores.
  const char* name;
  // An empty string is not null: it still creates the file, with no bytes in it.
  const char* contents;    // null: no written app.so
  const wchar_t* copy_of;  // a library beside the program to use as app.so instead, or null
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const BrokenApplication& broken, std::ostream* out) { *out << broken.name; }

class UnloadableApplication : public ::testing::TestWithParam<BrokenApplication> {};

TEST_P(UnloadableApplication, EngineDoesNotRunAndNoControllerIsMade) {
  const BrokenApplication& broken = GetParam();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (std::string("standin-broken-app-") + broken.name);
  std::filesystem::create_directories(folder);
  const std::filesystem::path app = folder / "app.so";
  // Clears what an interrupted earlier run may have left. The "missing" case needs the file to be
  // absent, and copy_file reports an error when its target exists.
  std::filesystem::remove(app);
  // The stream is a temporary that closes at the end of this statement, so the contents are on
  // disk before an engine looks for them.
  if (broken.contents) std::ofstream(app, std::ios::binary) << broken.contents;
  if (broken.copy_of) std::filesystem::copy_file(BesideProgram(broken.copy_of), app);

  const size_t engines_before = LiveEngineCount();
  {
    // The engine and its capture live in a block of their own, so both have ended before the
    // controller is tried with a fresh capture.
    flutter::FlutterEngine engine{flutter::DartProject(folder.wstring())};
    CerrCapture cerr;
    EXPECT_FALSE(engine.Run());
    EXPECT_EQ(cerr.text(), "Failed to start engine.\n");
  }
  CerrCapture cerr;
  auto controller = MakeController(folder.wstring());
  EXPECT_EQ(controller->view(), nullptr);
  EXPECT_EQ(cerr.text(), "Failed to create view controller.\n");
  // The controller object still exists here, so the count shows that its failed engine ended by
  // itself and not along with the controller.
  EXPECT_EQ(LiveEngineCount(), engines_before);
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnloadableApplication,
    ::testing::Values(BrokenApplication{"missing", nullptr, nullptr},
                      BrokenApplication{"empty", "", nullptr},
                      BrokenApplication{"garbage", "MZ this is not a library at all", nullptr},
                      BrokenApplication{"library_without_application", nullptr,
                                        L"flutter_foreign_module.dll"}),
    [](const ::testing::TestParamInfo<BrokenApplication>& info) {
      return std::string(info.param.name);
    });

TEST(ApplicationTest, OnlyTheFirstLiveEngineIsMain) {
  auto first = MakeController(FixtureFolder());
  auto second = MakeController(FixtureFolder());
  StandinEngineId first_id = EngineIdOf(*first);
  StandinEngineId second_id = EngineIdOf(*second);
  // Both are awaited in one condition, so the test does not depend on which of the two starts
  // first.
  ASSERT_TRUE(PumpUntil([&] {
    return StatusText(first_id).rfind("started", 0) == 0 &&
           StatusText(second_id).rfind("started", 0) == 0;
  }));
  EXPECT_EQ(StatusText(first_id).rfind("started main=1", 0), 0u) << StatusText(first_id);
  EXPECT_EQ(StatusText(second_id).rfind("started main=0", 0), 0u) << StatusText(second_id);
}

TEST(ApplicationTest, DestroyStopsTheApplicationWhileTheViewStillExists) {
  size_t engines_before = LiveEngineCount();
  auto controller = MakeController(FixtureFolder());
  StandinEngineId id = EngineIdOf(*controller);
  // The handle is fetched now because the view object that supplies it ends with the controller.
  HWND view = controller->view()->GetNativeWindow();
  ASSERT_TRUE(PumpUntil([&] { return StatusText(id).rfind("started", 0) == 0; }));
  // A null value deletes the variable, so a result left by an earlier run cannot pass for this
  // one. The environment carries the result because the engine can no longer be asked after the
  // reset.
  SetEnvironmentVariableW(L"FIXTURE_STOPPED_WITH_VIEW", nullptr);

  controller.reset();

  wchar_t stopped[8] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"FIXTURE_STOPPED_WITH_VIEW", stopped, 8), 0u)
      << "the application was not stopped";
  EXPECT_STREQ(stopped, L"1");
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(LiveEngineCount(), engines_before);
  EXPECT_EQ(StatusText(id), "<no engine>");
}

}  // namespace
}  // namespace engine_test
