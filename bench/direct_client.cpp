// bench_direct_client.exe URL TOKEN COUNT BODY
// bench_direct_client.exe URL TOKEN COUNT --bytes=N
//
// The baseline for the bridge benchmark: COUNT POSTs of BODY (or of a JSON line of N
// bytes) to URL made directly with WinHTTP, each on a fresh session and connection as
// the bridge makes them, one after another. One small warm-up POST goes first and is
// not timed. Prints "seconds <elapsed>", then "peak_growth <bytes>": how far the
// process's peak working set rose during the timed POSTs (the body itself included).
#include <windows.h>
#include <psapi.h>
#include <winhttp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "win32/owners.h"
#include "win32/utf_conversion.h"

namespace {

struct Target {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;
};

bool ParseUrl(const std::wstring& url, Target& target) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return false;
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  return true;
}

// One POST on a session and connection of its own; true when a 2xx answer was read whole.
bool PostOnce(const Target& target, const std::wstring& headers, const std::string& body) {
  win32::OwnedInternetHandle session(WinHttpOpen(L"bench-direct-client", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return false;
  win32::OwnedInternetHandle connection(
      WinHttpConnect(session.get(), target.host.c_str(), target.port, 0));
  if (!connection) return false;
  win32::OwnedInternetHandle request(
      WinHttpOpenRequest(connection.get(), L"POST", target.path.c_str(), nullptr,
                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
  if (!request) return false;
  // A fresh connection for every POST, as the bridge makes: without this, WinHTTP keeps the
  // connection open and hands it to the next session.
  DWORD features = WINHTTP_DISABLE_KEEP_ALIVE;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  if (!WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(-1),
                          const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                          static_cast<DWORD>(body.size()), 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    return false;
  }
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return false;
  }
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
      return false;
    }
    if (read == 0) break;
  }
  return status >= 200 && status < 300;
}

// A JSON-RPC line of exactly `size` bytes (at least the size of its frame).
std::string LineOfSize(size_t size) {
  const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"echo","params":{"data":")";
  const std::string tail = R"("}})";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

size_t PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_direct_client.exe URL TOKEN COUNT BODY\n");
    return 2;
  }
  Target target;
  if (!ParseUrl(win32::Utf8ToUtf16Lossy(argv[1]), target)) {
    std::fprintf(stderr, "bench_direct_client: bad URL\n");
    return 2;
  }
  const std::wstring headers = L"Authorization: Bearer " + win32::Utf8ToUtf16Lossy(argv[2]) +
                               L"\r\nContent-Type: application/json\r\nAccept: */*\r\n";
  const int count = std::atoi(argv[3]);
  const size_t peak_before = PeakWorkingSet();
  const std::string body_argument = argv[4];
  const std::string bytes_option = "--bytes=";
  const std::string body = body_argument.rfind(bytes_option, 0) == 0
                               ? LineOfSize(std::strtoull(argv[4] + bytes_option.size(), nullptr, 10))
                               : body_argument;

  if (!PostOnce(target, headers, R"({"jsonrpc":"2.0","id":0,"method":"ping"})")) {
    std::fprintf(stderr, "bench_direct_client: warm-up POST failed (%lu)\n", GetLastError());
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (!PostOnce(target, headers, body)) {
      std::fprintf(stderr, "bench_direct_client: POST %d failed (%lu)\n", i, GetLastError());
      return 1;
    }
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("seconds %.6f\npeak_growth %zu\n", elapsed.count(), PeakWorkingSet() - peak_before);
  return 0;
}
