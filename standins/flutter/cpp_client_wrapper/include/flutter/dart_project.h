#pragma once
// Where the application's files are, and how it is started.

#include <string>
#include <utility>
#include <vector>

namespace flutter {

class DartProject {
 public:
  // path: the folder of the application's files. The engine gets path + "\flutter_assets",
  // path + "\icudtl.dat" and path + "\app.so".
  explicit DartProject(const std::wstring& path)
      : DartProject(path + L"\\flutter_assets", path + L"\\icudtl.dat", path + L"\\app.so") {}

  // Each of the three paths on its own: the assets folder, the ICU data file and the
  // compiled application. The engine gets them as given (relative ones it resolves itself).
  explicit DartProject(const std::wstring& assets_path, const std::wstring& icu_data_path,
                       const std::wstring& aot_library_path)
      : assets_path_(assets_path),
        icu_data_path_(icu_data_path),
        aot_library_path_(aot_library_path) {}

  // The entrypoint the engine runs (the default one until this is set). An empty name is
  // ignored, as on the platform: it does not go back to the default.
  void set_dart_entrypoint(const std::string& entrypoint) {
    if (entrypoint.empty()) return;
    dart_entrypoint_ = entrypoint;
  }
  const std::string& dart_entrypoint() const { return dart_entrypoint_; }

  // UTF-8 strings, handed to the application's entrypoint in order.
  void set_dart_entrypoint_arguments(std::vector<std::string> arguments) {
    dart_entrypoint_arguments_ = std::move(arguments);
  }
  const std::vector<std::string>& dart_entrypoint_arguments() const {
    return dart_entrypoint_arguments_;
  }

 private:
  // Only the engine reads the paths: how a project is laid out may change without a change
  // of this class's public face.
  friend class FlutterEngine;
  friend class FlutterViewController;

  const std::wstring& assets_path() const { return assets_path_; }
  const std::wstring& icu_data_path() const { return icu_data_path_; }
  const std::wstring& aot_library_path() const { return aot_library_path_; }

  std::wstring assets_path_;
  std::wstring icu_data_path_;
  std::wstring aot_library_path_;
  std::string dart_entrypoint_;
  std::vector<std::string> dart_entrypoint_arguments_;
};

}  // namespace flutter
