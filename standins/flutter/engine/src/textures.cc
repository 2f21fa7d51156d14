// External textures. The stand-in renders none: it keeps which ids are registered, counts
// the frames marked available, and ends a texture with exactly one completion call.
#include "engine_registry.h"
#include "engine_state.h"
#include "platform_thread.h"

namespace standin {
namespace {

std::atomic<int64_t> g_last_texture_id{0};

bool IsTexture(const FlutterDesktopTextureInfo* info) {
  if (!info) return false;
  switch (info->type) {
    case kFlutterDesktopPixelBufferTexture:
      return info->pixel_buffer_config.callback != nullptr;
    case kFlutterDesktopGpuSurfaceTexture:
      return info->gpu_surface_config.callback != nullptr;
  }
  return false;
}

struct Completion {
  void (*callback)(void* user_data);
  void* user_data;
};

void Complete(void* context) {
  std::unique_ptr<Completion> completion(static_cast<Completion*>(context));
  completion->callback(completion->user_data);
}

}  // namespace
}  // namespace standin

using namespace standin;

extern "C" {

int64_t FlutterDesktopTextureRegistrarRegisterExternalTexture(
    FlutterDesktopTextureRegistrarRef texture_registrar, const FlutterDesktopTextureInfo* info) {
  if (!IsLiveTextureRegistrar(texture_registrar) || !IsTexture(info)) return -1;
  const int64_t id = ++g_last_texture_id;
  {
    std::lock_guard<SlimMutex> hold(texture_registrar->lock);
    texture_registrar->textures[id] = info->type;
  }
  texture_registrar->engine->shared->Count(&StandinEngineCounters::textures_registered);
  return id;
}

void FlutterDesktopTextureRegistrarUnregisterExternalTexture(
    FlutterDesktopTextureRegistrarRef texture_registrar, int64_t texture_id,
    void (*callback)(void* user_data), void* user_data) {
  if (IsLiveTextureRegistrar(texture_registrar)) {
    std::lock_guard<SlimMutex> hold(texture_registrar->lock);
    if (texture_registrar->textures.erase(texture_id) != 0) {
      texture_registrar->engine->shared->Count(&StandinEngineCounters::textures_unregistered);
    }
  }
  if (!callback) return;
  // Later, as the platform's raster thread would, but on the platform thread.
  auto completion = std::make_unique<Completion>(Completion{callback, user_data});
  if (PostTask(Complete, completion.get())) {
    completion.release();
  } else {
    callback(user_data);  // no platform thread to wait for
  }
}

bool FlutterDesktopTextureRegistrarMarkExternalTextureFrameAvailable(
    FlutterDesktopTextureRegistrarRef texture_registrar, int64_t texture_id) {
  if (!IsLiveTextureRegistrar(texture_registrar)) return false;
  std::lock_guard<SlimMutex> hold(texture_registrar->lock);
  if (texture_registrar->textures.count(texture_id) == 0) return false;
  texture_registrar->engine->shared->Count(&StandinEngineCounters::texture_frames_marked);
  return true;
}

}  // extern "C"
