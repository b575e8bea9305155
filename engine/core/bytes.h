// Little-endian loads and stores at a byte offset. Every stored format of the
// engine is read and written through these, never through host struct layout.
// An offset is signed: a dialogue block's prefix lies before the address
// (a negative offset), and reaching it must not wrap an unsigned offset
// round the address space.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the engine's stored formats are little-endian; a big-endian host needs byte swaps here");

namespace fwbytes {
template <typename T>
inline T Load(const void* base, ptrdiff_t off) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + off, sizeof v);
    return v;
}
template <typename T>
inline void Store(void* base, ptrdiff_t off, T v) {
    std::memcpy(static_cast<uint8_t*>(base) + off, &v, sizeof v);
}
}  // namespace fwbytes

inline uint8_t LoadU8(const void* b, ptrdiff_t off) { return fwbytes::Load<uint8_t>(b, off); }
inline int8_t LoadI8(const void* b, ptrdiff_t off) { return fwbytes::Load<int8_t>(b, off); }
inline uint16_t LoadU16(const void* b, ptrdiff_t off) { return fwbytes::Load<uint16_t>(b, off); }
inline int16_t LoadI16(const void* b, ptrdiff_t off) { return fwbytes::Load<int16_t>(b, off); }
inline uint32_t LoadU32(const void* b, ptrdiff_t off) { return fwbytes::Load<uint32_t>(b, off); }
inline int32_t LoadI32(const void* b, ptrdiff_t off) { return fwbytes::Load<int32_t>(b, off); }

inline void StoreU8(void* b, ptrdiff_t off, uint8_t v) { fwbytes::Store(b, off, v); }
inline void StoreI8(void* b, ptrdiff_t off, int8_t v) { fwbytes::Store(b, off, v); }
inline void StoreU16(void* b, ptrdiff_t off, uint16_t v) { fwbytes::Store(b, off, v); }
inline void StoreI16(void* b, ptrdiff_t off, int16_t v) { fwbytes::Store(b, off, v); }
inline void StoreU32(void* b, ptrdiff_t off, uint32_t v) { fwbytes::Store(b, off, v); }
inline void StoreI32(void* b, ptrdiff_t off, int32_t v) { fwbytes::Store(b, off, v); }

// A four-character tag (chunk ids and the like) compared without terminator.
inline bool TagEquals(const void* b, ptrdiff_t off, const char* tag) {
    return std::memcmp(static_cast<const uint8_t*>(b) + off, tag, 4) == 0;
}
