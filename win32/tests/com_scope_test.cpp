// COM as a scope, each case on a thread of its own that starts without COM. Whether the
// thread has COM, and from whom, is asked with CoInitializeEx itself: S_OK when it had none
// (a COM of the test's own, ended again at once), S_FALSE when it had.

#include "win32/com_scope.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Whether the calling thread has COM at the moment; leaves it as it was.
bool ThreadHasCom() {
  const HRESULT result = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(result)) ::CoUninitialize();
  return result != S_OK;
}

template <typename Steps>
void OnFreshThread(Steps steps) {
  std::thread thread(steps);
  thread.join();
}

TEST(ComScope, HoldsComForItsScope) {
  HRESULT result = E_FAIL;
  bool during = false;
  bool after = true;
  OnFreshThread([&] {
    {
      const win32::ComScope com(COINIT_APARTMENTTHREADED);
      result = com.result();
      during = ThreadHasCom();
    }
    after = ThreadHasCom();
  });
  EXPECT_EQ(result, S_OK);
  EXPECT_TRUE(during);
  EXPECT_FALSE(after);
}

TEST(ComScope, UninitializeEndsComOnceAndEarly) {
  bool after_uninitialize = true;
  bool own_com_kept = false;
  OnFreshThread([&] {
    {
      win32::ComScope com(COINIT_MULTITHREADED);
      com.Uninitialize();
      after_uninitialize = ThreadHasCom();
      // COM of the thread's own from here: the scope's end must not take it.
      ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    own_com_kept = ThreadHasCom();
    ::CoUninitialize();
  });
  EXPECT_FALSE(after_uninitialize);
  EXPECT_TRUE(own_com_kept);
}

// On a thread already in the multithreaded apartment, asking for a single-threaded one fails
// and leaves nothing for the scope to end.
TEST(ComScope, FailedInitialisationEndsNothing) {
  HRESULT result = S_OK;
  bool own_com_kept = false;
  OnFreshThread([&] {
    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    { const win32::ComScope com(COINIT_APARTMENTTHREADED); result = com.result(); }
    own_com_kept = ThreadHasCom();
    ::CoUninitialize();
  });
  EXPECT_EQ(result, RPC_E_CHANGED_MODE);
  EXPECT_TRUE(own_com_kept);
}

// A scope on a thread that has COM already adds one initialisation and ends that one only.
TEST(ComScope, NestedScopeEndsOnlyItsOwn) {
  HRESULT inner_result = E_FAIL;
  bool after_inner = false;
  bool after_outer = true;
  OnFreshThread([&] {
    {
      const win32::ComScope outer(COINIT_MULTITHREADED);
      { const win32::ComScope inner(COINIT_MULTITHREADED); inner_result = inner.result(); }
      after_inner = ThreadHasCom();
    }
    after_outer = ThreadHasCom();
  });
  EXPECT_EQ(inner_result, S_FALSE);
  EXPECT_TRUE(after_inner);
  EXPECT_FALSE(after_outer);
}

}  // namespace
