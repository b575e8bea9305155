// What the built-in libraries share: publishing the library's information
// block under its name when the engine loads it, and the stores of the
// records they hand back (in the machine's own byte order, as the engine
// reads them).
#pragma once

#include <cstdint>
#include <cstring>

#include "devices/device_api.h"

// Publishes `info` through the registration cell for the slot being loaded.
// False, with nothing published, when the service table lacks the
// registration cells or `required` (a cell the library cannot work
// without; -1 none). `Info` is the public record or the engine's record of
// the same layout; the registration cell holds the engine's function.
template <typename Info>
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
bool PublishLibraryInfo(void** cells, const Info* info, int32_t required = -1) {
    if (!cells || !cells[APICELL_SET_LIBRARY_INFO] || !cells[APICELL_LOADING_SLOT] ||
        (required >= 0 && !cells[required]))
        return false;
    auto setInfo = reinterpret_cast<int16_t (*)(int32_t, const Info*)>(cells[APICELL_SET_LIBRARY_INFO]);
    setInfo(*static_cast<int16_t*>(cells[APICELL_LOADING_SLOT]), info);
    return true;
}

inline void PutDouble(uint8_t* at, double v) { std::memcpy(at, &v, 8); }
inline void PutI32(uint8_t* at, int32_t v) { std::memcpy(at, &v, 4); }
inline void PutI16(uint8_t* at, int16_t v) { std::memcpy(at, &v, 2); }
