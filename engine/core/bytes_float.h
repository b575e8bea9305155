// Little-endian IEEE single-precision loads and stores at a byte offset, for
// the stored formats that hold f32 fields (texture coordinates).
#pragma once

#include "engine/core/bytes.h"

static_assert(sizeof(float) == 4, "stored f32 fields are four bytes");

inline float LoadF32(const void* b, ptrdiff_t off) { return fwbytes::Load<float>(b, off); }
inline void StoreF32(void* b, ptrdiff_t off, float v) { fwbytes::Store(b, off, v); }
