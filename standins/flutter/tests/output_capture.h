#pragma once
// Collects what the wrapper writes to std::cerr, or to the C runtime's stderr, while it lives.

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace engine_test {

class CerrCapture {
 public:
  CerrCapture() : saved_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(saved_); }
  CerrCapture(const CerrCapture&) = delete;
  CerrCapture& operator=(const CerrCapture&) = delete;
  std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* saved_;
};

// Points file descriptor 2 at a file of its own, and back at its end.
class StderrCapture {
 public:
  StderrCapture() {
    wchar_t folder[MAX_PATH] = {};
    wchar_t file[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"err", 0, file);
    path_ = file;
    std::fflush(stderr);
    saved_ = _dup(2);
    const int captured = _wopen(path_.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY);
    _dup2(captured, 2);
    _close(captured);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    _dup2(saved_, 2);
    _close(saved_);
    DeleteFileW(path_.c_str());
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string text() const {
    std::fflush(stderr);
    std::ifstream file(std::filesystem::path(path_), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  std::wstring path_;
  int saved_ = -1;
};

}  // namespace engine_test
