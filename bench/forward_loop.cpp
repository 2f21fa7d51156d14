// bench_forward_loop.exe URL TOKEN COUNT BODY
//
// The bridge's own forward of one request line (ForwardMessage through its WinHTTP client),
// COUNT times one after another in one process: the bridge's exchange without its pipes, read
// beside bench_direct_client.exe's POSTs of the same body. One warm-up forward goes first and
// is not timed. Prints "seconds <elapsed>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "agent_api.h"
#include "win/winhttp_client.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_forward_loop.exe URL TOKEN COUNT BODY\n");
    return 2;
  }
  const BridgeConfig config{argv[1], DeriveStatusUrl(argv[1]), argv[2]};
  const int count = std::atoi(argv[3]);
  const std::string line = argv[4];
  WinHttpClient http;
  const auto forward = [&] {
    const ForwardOutcome outcome = ForwardMessage(config, http, line);
    if (const auto* failed = std::get_if<Failed>(&outcome)) {
      std::fprintf(stderr, "bench_forward_loop: %s\n", failed->error.Full().c_str());
      return false;
    }
    return std::holds_alternative<Reply>(outcome);
  };
  if (!forward()) return 1;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (!forward()) return 1;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("seconds %.6f\n", elapsed.count());
  return 0;
}
