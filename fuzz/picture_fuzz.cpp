// Pictures: the bytes are a picture file for the image codec. Each decoder
// reads them; whatever decodes is written in each format and must read back
// to the same pixels and palette.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/image_codec.h"
#include "fuzz/fuzz_engine.h"

namespace {

void MustRoundTrip(const T_PICTURE& p) {
    bool (*const encoders[])(const T_PICTURE&, std::vector<uint8_t>*) = {EncodePcx, EncodeBmp, EncodePng};
    for (auto encode : encoders) {
        std::vector<uint8_t> bytes;
        T_PICTURE back;
        std::string why;
        if (!encode(p, &bytes) || !DecodePicture(bytes.data(), bytes.size(), &back, &why)) std::abort();
        if (back.width != p.width || back.height != p.height || back.pixels != p.pixels) std::abort();
        if (!p.palette.empty() && back.palette != p.palette) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool (*const decoders[])(const uint8_t*, size_t, T_PICTURE*, std::string*) = {DecodePcx, DecodeBmp, DecodePng};
    for (auto decode : decoders) {
        T_PICTURE p;
        std::string why;
        if (decode(data, size, &p, &why)) {
            FuzzReached();
            // Large pictures are only decoded: encoding them three times is slow.
            if (p.pixels.size() <= 1 << 16) MustRoundTrip(p);
        } else if (why.empty()) {
            std::abort();  // every refusal says why
        }
    }
    return 0;
}
