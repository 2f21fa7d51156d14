/*
 * Adapts C++ texture calls to the C handle passed in at construction, which all calls on one
 * object share.
 */
#pragma once
// The TextureRegistrar of a registrar, over the engine library's C texture registrar.

#include "include/flutter/texture_registrar.h"

namespace flutter {

class TextureRegistrarImpl : public TextureRegistrar {
 public:
  explicit TextureRegistrarImpl(FlutterDesktopTextureRegistrarRef texture_registrar_ref)
      : texture_registrar_ref_(texture_registrar_ref) {}
  // Not copyable, so code holds it by pointer or reference.
  TextureRegistrarImpl(const TextureRegistrarImpl&) = delete;
  TextureRegistrarImpl& operator=(const TextureRegistrarImpl&) = delete;

  int64_t RegisterTexture(TextureVariant* texture) override;
  bool MarkTextureFrameAvailable(int64_t texture_id) override;
  void UnregisterTexture(int64_t texture_id, std::function<void()> callback) override;
  bool UnregisterTexture(int64_t texture_id) override;

 private:
  // Only kept, not owned: the class declares no destructor that would release it.
  FlutterDesktopTextureRegistrarRef texture_registrar_ref_;
};

}  // namespace flutter
