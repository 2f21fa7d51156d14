/*
 * Looks through the whole message for a line feed before writing its first byte, so a refused one
 * leaves no partial line, and stops at the first write that fails.
 */
#include "message_output.h"

#include <cstdio>
#include <cstdlib>
#include <string>

Status WriteMessageLine(ByteSink& out, std::string_view bytes) {
  if (bytes.find('\n') != std::string_view::npos)
    return BridgeError(std::string(kRawNewlineMessage));
  if (auto written = out.Write(bytes); !written) return written;
  if (auto written = out.Write("\n"); !written) return written;
  return out.Flush();
}

void ReportFatalError(const BridgeError& error) {
  // Put together first, so that the line goes out in one write.
  const std::string line = "vembra-mcp: " + error.Full() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::exit(1);
}
