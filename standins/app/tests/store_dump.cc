// standin_store_dump [path]: prints the decrypted secure store (default path when none is
// given) on standard output; exit status 1 when it cannot be read.

#include <cstdio>
#include <string>

#include "secure_store_file.h"

int wmain(int argc, wchar_t** argv) {
  auto path = argc > 1 ? std::optional<std::filesystem::path>(argv[1])
                       : standin::DefaultSecureStorePath();
  std::string error = "cannot resolve %APPDATA%";
  auto text = path ? standin::ReadSecureStorePlaintext(*path, &error) : std::nullopt;
  if (!text) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::fwrite(text->data(), 1, text->size(), stdout);
  return 0;
}
