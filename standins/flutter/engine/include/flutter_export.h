#pragma once
// Symbol visibility of the engine library's C interface.
#ifdef FLUTTER_ENGINE_BUILDING
#define FLUTTER_EXPORT __declspec(dllexport)
#else
#define FLUTTER_EXPORT __declspec(dllimport)
#endif
