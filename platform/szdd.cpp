/*
 * Turns a source file into a target file, unpacking it with libmspack or copying it, depending on
 * its first eight bytes. ExpandLzFile reads those through a probe that it closes before either
 * route opens the source again. Both routes end in one SZDD_ result, and a failed copy or
 * unpacking ends with the target removed.
 */
#include "platform/szdd.h"

#include <mspack.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/paths.h"

static const unsigned char kSzddSignature[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};

bool IsSzddData(const unsigned char* bytes, size_t length) {
    // The length is tested before memcmp, so a file of 5 bytes counts as plain and is not compared
    // past its end.
    return bytes != nullptr && length >= sizeof kSzddSignature &&
           std::memcmp(bytes, kSzddSignature, sizeof kSzddSignature) == 0;
}

// A plain file goes across byte for byte.
static int CopyFile(const std::string& source, const std::string& target) {
    FILE* in = OpenRegularFileForReading(source);
    if (!in) return SZDD_CANNOT_READ;
    FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return SZDD_CANNOT_WRITE;
    }
    std::vector<char> buffer(65536);
    int result = SZDD_OK;
    for (;;) {
        size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (got > 0 && std::fwrite(buffer.data(), 1, got, out) != got) {
            result = SZDD_CANNOT_WRITE;
            break;
        }
        // A short read means the end or an error, and ferror tells which. A file of exactly 65536
        // bytes takes a second read, which gives 0.
        if (got < buffer.size()) {
            if (std::ferror(in)) result = SZDD_CANNOT_READ;
            break;
        }
    }
    std::fclose(in);
    // Buffered bytes may reach the disk only here, so a full disk can show up this late. An
    // earlier error is kept.
    if (std::fclose(out) != 0 && result == SZDD_OK) result = SZDD_CANNOT_WRITE;
    return result;
}

int ExpandLzFile(const std::string& source, const std::string& target) {
    unsigned char head[sizeof kSzddSignature] = {};
    FILE* probe = OpenRegularFileForReading(source);
    if (!probe) return SZDD_CANNOT_READ;
    size_t got = std::fread(head, 1, sizeof head, probe);
    std::fclose(probe);

    int result;
    if (!IsSzddData(head, got)) {
        result = CopyFile(source, target);
    } else {
        msszdd_decompressor* d = mspack_create_szdd_decompressor(nullptr);
        if (!d) return SZDD_CANNOT_READ;
        int r = d->decompress(d, source.c_str(), target.c_str());
        mspack_destroy_szdd_decompressor(d);
        switch (r) {
            case MSPACK_ERR_OK: result = SZDD_OK; break;
            case MSPACK_ERR_OPEN:
                // Either side may fail to open; the source opened above.
                result = SZDD_CANNOT_WRITE;
                break;
            case MSPACK_ERR_WRITE: result = SZDD_CANNOT_WRITE; break;
            case MSPACK_ERR_READ: result = SZDD_CANNOT_READ; break;
            default: result = SZDD_CORRUPT; break;
        }
    }
    if (result != SZDD_OK) std::remove(target.c_str());
    return result;
}
