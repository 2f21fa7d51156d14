#pragma once
// External textures a plug-in shows through the engine: a pixel buffer, or a GPU surface.

#include <flutter_texture_registrar.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <variant>

namespace flutter {

class PixelBufferTexture {
 public:
  // Asked for a frame of at most width by height pixels; the buffer stays valid until the
  // engine calls its release callback (or the next call, where that is null).
  typedef std::function<const FlutterDesktopPixelBuffer*(size_t width, size_t height)>
      CopyBufferCallback;

  explicit PixelBufferTexture(CopyBufferCallback copy_buffer_callback)
      : copy_buffer_callback_(std::move(copy_buffer_callback)) {}

  const FlutterDesktopPixelBuffer* CopyPixelBuffer(size_t width, size_t height) const {
    return copy_buffer_callback_(width, height);
  }

 private:
  const CopyBufferCallback copy_buffer_callback_;
};

class GpuSurfaceTexture {
 public:
  typedef std::function<const FlutterDesktopGpuSurfaceDescriptor*(size_t width, size_t height)>
      ObtainDescriptorCallback;

  GpuSurfaceTexture(FlutterDesktopGpuSurfaceType surface_type,
                    ObtainDescriptorCallback obtain_descriptor_callback)
      : surface_type_(surface_type),
        obtain_descriptor_callback_(std::move(obtain_descriptor_callback)) {}

  // Asked for the surface to show at most width by height pixels.
  const FlutterDesktopGpuSurfaceDescriptor* ObtainDescriptor(size_t width, size_t height) const {
    return obtain_descriptor_callback_(width, height);
  }
  FlutterDesktopGpuSurfaceType surface_type() const { return surface_type_; }

 private:
  const FlutterDesktopGpuSurfaceType surface_type_;
  const ObtainDescriptorCallback obtain_descriptor_callback_;
};

typedef std::variant<PixelBufferTexture, GpuSurfaceTexture> TextureVariant;

class TextureRegistrar {
 public:
  virtual ~TextureRegistrar() = default;

  // The texture's id, or -1. The texture object must live until it is unregistered.
  virtual int64_t RegisterTexture(TextureVariant* texture) = 0;

  // A new frame is ready; false for an id that is not registered.
  virtual bool MarkTextureFrameAvailable(int64_t texture_id) = 0;

  // Ends the texture; callback runs once the engine no longer uses it.
  virtual void UnregisterTexture(int64_t texture_id, std::function<void()> callback) = 0;

  // Ends the texture without telling when the engine is done with it (the older form; prefer
  // the one above). Always true.
  virtual bool UnregisterTexture(int64_t texture_id) = 0;
};

}  // namespace flutter
