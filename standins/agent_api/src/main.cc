// agent_api_standin.exe: serves the agent API stand-in until it is stopped.
//
//   agent_api_standin.exe --token TOKEN [--host 127.0.0.1] [--port 9721] [--exit-on-stdin-eof]
//
// --port 0 lets the system pick a free port. Once the port is bound, one line
// "agent-api-standin listening on http://HOST:PORT" goes to standard output, so a
// harness knows where to connect. With --exit-on-stdin-eof the program stops when its
// standard input ends (a harness closes the pipe); otherwise it runs until killed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "agent_api_standin/agent_api_server.h"

namespace {

struct Options {
  agent_api_standin::AgentApiSettings settings;
  bool token_given = false;
  bool exit_on_stdin_eof = false;
};

int Usage(const char* problem) {
  std::fprintf(stderr,
               "agent-api-standin: %s\n"
               "usage: agent_api_standin.exe --token TOKEN [--host ADDRESS] [--port PORT] "
               "[--exit-on-stdin-eof]\n",
               problem);
  return 2;
}

std::optional<int> ParsePort(const std::string& text) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 65535) return std::nullopt;
  return static_cast<int>(value);
}

// Fills options from the arguments; returns a problem text, or nullptr when all is well.
const char* ParseArguments(int argc, char** argv, Options& options) {
  options.settings.port = 9721;
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    if (name == "--exit-on-stdin-eof") {
      options.exit_on_stdin_eof = true;
      continue;
    }
    if (i + 1 >= argc) return "an option is missing its value";
    std::string value = argv[++i];
    if (name == "--token") {
      options.settings.token = value;
      options.token_given = true;
    } else if (name == "--host") {
      options.settings.host = value;
    } else if (name == "--port") {
      auto port = ParsePort(value);
      if (!port) return "--port needs a number from 0 to 65535";
      options.settings.port = *port;
    } else {
      return "unknown option";
    }
  }
  if (!options.token_given) return "--token is required";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const char* problem = ParseArguments(argc, argv, options)) return Usage(problem);

  agent_api_standin::AgentApiServer server;
  int port = server.Start(options.settings);
  if (port == 0) {
    std::fprintf(stderr, "agent-api-standin: cannot listen on %s port %d\n",
                 options.settings.host.c_str(), options.settings.port);
    return 1;
  }
  std::printf("agent-api-standin listening on http://%s:%d\n", options.settings.host.c_str(),
              port);
  std::fflush(stdout);

  if (options.exit_on_stdin_eof) {
    while (std::fgetc(stdin) != EOF) {
    }
    server.Stop();
    return 0;
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}
