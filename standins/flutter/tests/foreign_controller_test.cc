// A view controller made by another module (with its own copy of the wrapper) is used here
// through the same classes: its engine's messenger takes this module's channel handler, which
// stays registered until that module ends the controller.
#include <flutter/method_channel.h>
#include <flutter/standard_method_codec.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_test_support.h"

namespace engine_test {
namespace {

using flutter::EncodableValue;

// Loads a DLL, has it build a Flutter view controller, and uses that controller here through its
// class. Once the fixture application reports its start, a method channel handler is registered
// and answers a call made from the application side. The controller then goes back to the DLL to
// be deleted, so the library has to stay loaded until that is done.
TEST(ForeignControllerTest, ChannelOnAnotherModulesControllerAnswersUntilItEnds) {
  win32::OwnedLibrary module(LoadLibraryW(L"flutter_foreign_module.dll"));
  ASSERT_NE(module.get(), nullptr);
  using Make = void* (*)(const wchar_t*);
  using Destroy = void (*)(void*);
  auto make = reinterpret_cast<Make>(reinterpret_cast<void*>(GetProcAddress(module.get(), "MakeForeignController")));
  auto destroy = reinterpret_cast<Destroy>(reinterpret_cast<void*>(GetProcAddress(module.get(), "DestroyForeignController")));
  ASSERT_TRUE(make && destroy);

  void* untyped = make(FixtureFolder().c_str());
  auto* controller = static_cast<flutter::FlutterViewController*>(untyped);
  ASSERT_NE(controller->engine(), nullptr);
  ASSERT_NE(controller->view(), nullptr);
  // Handle and id are kept as plain values, so both can still be looked up after the controller is
  // gone.
  HWND view = controller->view()->GetNativeWindow();
  StandinEngineId id = EngineIdOfView(view);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(PumpUntil([&] { return StatusText(id).rfind("started", 0) == 0; }));
  EXPECT_EQ(StatusText(id), "started main=1 entrypoint=(default) args=[secondary]");

  // Outlives the channel's scope because the handler refers to it and stays registered until
  // destroy().
  std::vector<std::string> calls;
  {
    flutter::MethodChannel<EncodableValue> channel(controller->engine()->messenger(),
                                                   "vembra/window_native",
                                                   &flutter::StandardMethodCodec::GetInstance());
    channel.SetMethodCallHandler([&calls](const flutter::MethodCall<EncodableValue>& call,
                                          std::unique_ptr<flutter::MethodResult<EncodableValue>> result) {
      calls.push_back(call.method_name());
      result->Success(EncodableValue(true));
    });
  }
  std::vector<uint8_t> call = EncodeCall("minimize", EncodableValue());
  StandinBuffer reply = {};
  std::atomic<bool> finished{false};
  StandinCallStatus status = STANDIN_CALL_TIMEOUT;
  // The call waits for its answer while this thread pumps messages, so it needs a thread of its
  // own.
  std::thread caller([&] {
    status = StandinDartCallNative(id, "vembra/window_native", call.data(), call.size(), 10000, &reply);
    finished = true;
  });
  PumpUntil([&] { return finished.load(); });
  // status and reply are plain variables, read only after the join.
  caller.join();
  ASSERT_EQ(status, STANDIN_CALL_OK);
  // 0 marks a success envelope, 1 is the codec's byte for true.
  EXPECT_EQ(std::vector<uint8_t>(reply.data, reply.data + reply.size), (std::vector<uint8_t>{0, 1}));
  StandinFreeBuffer(&reply);
  EXPECT_EQ(calls, std::vector<std::string>{"minimize"});

  destroy(untyped);
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(StatusText(id), "<no engine>");
}

}  // namespace
}  // namespace engine_test
