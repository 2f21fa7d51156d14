// Re-syncing the C runtime's output streams after the process's standard handles changed
// (as when the host opens a console of its own).
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_test_support.h"

namespace engine_test {
namespace {

using win32::OwnedKernelHandle;

TEST(OutputStreamsTest, StandardErrorFollowsTheNewStandardHandle) {
  std::filesystem::path file = std::filesystem::temp_directory_path() / "standin_resync_test.txt";
  OwnedKernelHandle target(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(target);  // a failed open leaves the owner empty
  HANDLE saved_handle = GetStdHandle(STD_ERROR_HANDLE);
  int saved_fd = _dup(2);
  SetStdHandle(STD_ERROR_HANDLE, target.get());

  FlutterDesktopResyncOutputStreams();
  fputs("resynced line\n", stderr);
  fflush(stderr);

  // Put descriptor 2 and the handle back before looking, so failures still print.
  if (saved_fd >= 0) {
    _dup2(saved_fd, 2);
    _close(saved_fd);
  }
  SetStdHandle(STD_ERROR_HANDLE, saved_handle);
  target.reset();
  std::ifstream written(file);
  std::stringstream text;
  text << written.rdbuf();
  written.close();
  std::filesystem::remove(file);
  EXPECT_EQ(text.str(), "resynced line\n");
}

}  // namespace
}  // namespace engine_test
