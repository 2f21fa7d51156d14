// What both sets of the wrapper need: the binary messenger, the channel-buffer control
// messages and the texture registrar over the engine library's C interface.
#include "binary_messenger_impl.h"
#include "texture_registrar_impl.h"

#include <iostream>
#include <memory>
#include <utility>

#include "include/flutter/basic_message_channel.h"
#include "include/flutter/encodable_value.h"
#include "include/flutter/method_call.h"
#include "include/flutter/standard_method_codec.h"

namespace flutter {
namespace {

// C callback of one channel: user_data is the handler's entry in the messenger's map.
void ForwardToHandler(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message,
                      void* user_data) {
  // The handler itself, not a copy: a handler keeps its own state from one message to the
  // next. Held, so it may replace or remove itself while it runs.
  std::shared_ptr<BinaryMessageHandler> handler =
      *static_cast<std::shared_ptr<BinaryMessageHandler>*>(user_data);
  // Taken out of message here, so that a late reply does not depend on message after this callback
  // has returned.
  const FlutterDesktopMessageResponseHandle* response_handle = message->response_handle;
  // The reply may come after the engine has ended: it keeps the messenger alive and answers
  // only while the engine is there.
  std::shared_ptr<FlutterDesktopMessenger> kept(FlutterDesktopMessengerAddRef(messenger),
                                                &FlutterDesktopMessengerRelease);
  BinaryReply reply = [kept, response_handle](const uint8_t* reply_bytes,
                                              size_t reply_size) mutable {
    // One lock spans the availability test and the send, so that the engine cannot end between the
    // two. The unique_ptr unlocks on the early returns as well.
    std::unique_ptr<FlutterDesktopMessenger, decltype(&FlutterDesktopMessengerUnlock)> locked(
        FlutterDesktopMessengerLock(kept.get()), &FlutterDesktopMessengerUnlock);
    if (!FlutterDesktopMessengerIsAvailable(kept.get())) return;  // the engine has ended
    if (!response_handle) {
      std::cerr << "Only one answer may be given to a message; this one is dropped." << std::endl;
      return;
    }
    FlutterDesktopMessengerSendResponse(kept.get(), response_handle, reply_bytes, reply_size);
    // Makes a second call of this function object end in the warning above instead of using the
    // handle again.
    response_handle = nullptr;
  };
  (*handler)(message->message, message->message_size, std::move(reply));
}

// C reply of Send: user_data is a heap copy of the BinaryReply, used once.
void ForwardReply(const uint8_t* data, size_t data_size, void* user_data) {
  // Takes ownership of the copy that Send handed over, so it is freed when this function ends,
  // after the reply has run.
  std::unique_ptr<BinaryReply> reply(static_cast<BinaryReply*>(user_data));
  (*reply)(data, data_size);
}

}  // namespace

BinaryMessengerImpl::BinaryMessengerImpl(FlutterDesktopMessengerRef core_messenger)
    : messenger_(core_messenger) {}

// The C messenger holds addresses of entries in handlers_, which is destroyed right after this
// body, so the callbacks must be unregistered first. After ForgetCoreMessenger the pointer is null
// and the loop is skipped.
BinaryMessengerImpl::~BinaryMessengerImpl() {
  if (!messenger_) return;
  for (const auto& [channel, handler] : handlers_) {
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr, nullptr);
  }
}

void BinaryMessengerImpl::Send(const std::string& channel, const uint8_t* message,
                               size_t message_size, BinaryReply reply) const {
  // Once the engine has ended, a given reply is released without being called, so a caller gets no
  // answer, not even an empty one.
  if (!messenger_) {
    std::cerr << "Message on channel " << channel << " dropped: the engine has ended." << std::endl;
    return;
  }
  if (!reply) {
    FlutterDesktopMessengerSend(messenger_, channel.c_str(), message, message_size);
    return;
  }
  // The C interface carries just a plain pointer, so the reply moves to the heap. ForwardReply
  // frees it when the answer comes; a false return leaves it owned here, hence the delete below.
  auto* heap_reply = new BinaryReply(std::move(reply));
  if (!FlutterDesktopMessengerSendWithReply(messenger_, channel.c_str(), message, message_size,
                                            ForwardReply, heap_reply)) {
    delete heap_reply;
  }
}

void BinaryMessengerImpl::SetMessageHandler(const std::string& channel,
                                            BinaryMessageHandler handler) {
  if (!handler) {
    handlers_.erase(channel);
    if (messenger_) FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr, nullptr);
    return;
  }
  // Finds the channel's entry or makes an empty one, so a replaced handler keeps the address that
  // the C messenger already knows. Assigning below drops the map's hold on the old handler; a
  // ForwardToHandler call in progress still has its own.
  std::shared_ptr<BinaryMessageHandler>& kept = handlers_[channel];
  kept = std::make_shared<BinaryMessageHandler>(std::move(handler));
  // With the engine gone the handler is still stored, but nothing will call it.
  if (messenger_) {
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), ForwardToHandler, &kept);
  }
}

// ---- channel buffers ----------------------------------------------------------------------

namespace internal {
namespace {

constexpr char kControlChannel[] = "dev.flutter/channel-buffers";

// Packs both values into one list as the call's argument and sends the encoded call without a
// reply, so the caller does not learn whether it was accepted. ResizeChannel with name "a" and
// size 5 becomes the method "resize" with the list ["a", 5].
void SendControlMessage(BinaryMessenger* messenger, const std::string& method,
                        EncodableValue argument, std::string channel) {
  MethodCall<EncodableValue> call(
      method, std::make_unique<EncodableValue>(
                  EncodableList{EncodableValue(std::move(channel)), std::move(argument)}));
  std::unique_ptr<std::vector<uint8_t>> message =
      StandardMethodCodec::GetInstance().EncodeMethodCall(call);
  messenger->Send(kControlChannel, message->data(), message->size());
}

}  // namespace

void ResizeChannel(BinaryMessenger* messenger, std::string name, int new_size) {
  SendControlMessage(messenger, "resize", EncodableValue(int32_t{new_size}), std::move(name));
}

// warns = true goes out as false, and warns = false as true.
void SetChannelWarnsOnOverflow(BinaryMessenger* messenger, std::string name, bool warns) {
  // The application's side asks whether overflow is expected: the opposite of a warning.
  SendControlMessage(messenger, "overflow", EncodableValue(!warns), std::move(name));
}

}  // namespace internal

// ---- TextureRegistrarImpl ----------------------------------------------------------------------

namespace {

// The cast from void* is unchecked: user_data must be exactly the PixelBufferTexture pointer that
// RegisterTexture stored next to this callback. ObtainSurface relies on the same pairing for
// GpuSurfaceTexture.
const FlutterDesktopPixelBuffer* CopyPixels(size_t width, size_t height, void* user_data) {
  return static_cast<const PixelBufferTexture*>(user_data)->CopyPixelBuffer(width, height);
}

const FlutterDesktopGpuSurfaceDescriptor* ObtainSurface(size_t width, size_t height,
                                                        void* user_data) {
  return static_cast<const GpuSurfaceTexture*>(user_data)->ObtainDescriptor(width, height);
}

// Owns the heap copy made by UnregisterTexture and frees it after the call, so it must run once
// per copy.
void OnTextureUnregistered(void* user_data) {
  std::unique_ptr<std::function<void()>> callback(static_cast<std::function<void()>*>(user_data));
  (*callback)();
}

}  // namespace

// Picks the C configuration by the alternative that the variant holds. The engine library gets a
// pointer into the caller's variant, so the variant must stay in place and keep its alternative
// while the texture is registered. A null texture ends in the -1 branch too, since std::get_if
// gives null for a null pointer.
int64_t TextureRegistrarImpl::RegisterTexture(TextureVariant* texture) {
  FlutterDesktopTextureInfo info = {};
  if (auto* pixels = std::get_if<PixelBufferTexture>(texture)) {
    info.type = kFlutterDesktopPixelBufferTexture;
    info.pixel_buffer_config.callback = CopyPixels;
    info.pixel_buffer_config.user_data = pixels;
  } else if (auto* surface = std::get_if<GpuSurfaceTexture>(texture)) {
    info.type = kFlutterDesktopGpuSurfaceTexture;
    // Tells the engine library how large the structure is that this side was compiled with.
    info.gpu_surface_config.struct_size = sizeof(info.gpu_surface_config);
    info.gpu_surface_config.type = surface->surface_type();
    info.gpu_surface_config.callback = ObtainSurface;
    info.gpu_surface_config.user_data = surface;
  } else {
    std::cerr << "Only pixel buffer and GPU surface textures can be registered." << std::endl;
    return -1;
  }
  return FlutterDesktopTextureRegistrarRegisterExternalTexture(texture_registrar_ref_, &info);
}

bool TextureRegistrarImpl::MarkTextureFrameAvailable(int64_t texture_id) {
  return FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(texture_registrar_ref_,
                                                                         texture_id);
}

void TextureRegistrarImpl::UnregisterTexture(int64_t texture_id, std::function<void()> callback) {
  if (!callback) {
    FlutterDesktopTextureRegistrarUnregisterExternalTexture(texture_registrar_ref_, texture_id,
                                                            nullptr, nullptr);
    return;
  }
  // Ownership leaves this function with release(): the callback has to live until the engine
  // library reports the texture as unregistered, which may be after this call returns.
  auto* kept = std::make_unique<std::function<void()>>(std::move(callback)).release();
  FlutterDesktopTextureRegistrarUnregisterExternalTexture(texture_registrar_ref_, texture_id,
                                                          OnTextureUnregistered, kept);
}

bool TextureRegistrarImpl::UnregisterTexture(int64_t texture_id) {
  // The null becomes an empty std::function, which selects the two-argument overload and its path
  // without a callback. The result is true whatever the id.
  UnregisterTexture(texture_id, nullptr);
  return true;
}

}  // namespace flutter
