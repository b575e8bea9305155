#include "platform/arj.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned char kMark0 = 0x60, kMark1 = 0xEA;
constexpr int kMaxBasicSize = 2600;
constexpr long kMainHeaderSearch = 25000;
constexpr int kFirstPartMin = 30;
constexpr int kNewestVersion = 3;
constexpr unsigned char kFlagEncrypted = 0x01;
constexpr unsigned char kMethodStored = 0;

uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

struct Archive {
    FILE* f = nullptr;
    ~Archive() {
        if (f) std::fclose(f);
    }
};

// One header at the file position: the basic header's bytes (empty for the
// end-of-archive header). False when it is bad.
bool ReadHeader(FILE* f, std::vector<unsigned char>* basic, bool* end) {
    unsigned char head[4];
    if (std::fread(head, 1, 4, f) != 4 || head[0] != kMark0 || head[1] != kMark1) return false;
    int size = U16(head + 2);
    *end = size == 0;
    basic->clear();
    if (*end) return true;
    if (size > kMaxBasicSize || size < kFirstPartMin) return false;
    basic->resize(size_t(size));
    unsigned char crc[4];
    if (std::fread(basic->data(), 1, basic->size(), f) != basic->size() || std::fread(crc, 1, 4, f) != 4)
        return false;
    if (ArjCrc32(0, basic->data(), basic->size()) != U32(crc)) return false;
    if ((*basic)[0] < kFirstPartMin || (*basic)[0] > size) return false;
    // Extended headers: skipped, their CRCs checked.
    for (;;) {
        unsigned char sz[2];
        if (std::fread(sz, 1, 2, f) != 2) return false;
        int ext = U16(sz);
        if (ext == 0) return true;
        std::vector<unsigned char> bytes(size_t(ext) + 4);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) return false;
        if (ArjCrc32(0, bytes.data(), size_t(ext)) != U32(bytes.data() + ext)) return false;
    }
}

// Finds the main header in the first 25000 bytes and leaves the file behind it.
bool FindMainHeader(FILE* f) {
    std::vector<unsigned char> basic;
    for (long pos = 0; pos <= kMainHeaderSearch; ++pos) {
        if (std::fseek(f, pos, SEEK_SET) != 0) return false;
        int c0 = std::fgetc(f);
        if (c0 == EOF) return false;
        if (c0 != kMark0) continue;
        if (std::fseek(f, pos, SEEK_SET) != 0) return false;
        bool end = false;
        if (ReadHeader(f, &basic, &end) && !end) return true;
    }
    return false;
}

// The member's name without any folder, drive or parent part; "" when nothing usable is left.
std::string BaseName(const std::string& stored) {
    size_t cut = stored.find_last_of("/\\:");
    std::string name = cut == std::string::npos ? stored : stored.substr(cut + 1);
    if (name == "." || name == "..") return {};
    return name;
}

std::string Folder(const std::string& path) {
    size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool Fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

// Copies a stored member's bytes into `target` through a temporary file in
// the same folder, checking the CRC before the file takes its name.
bool ExtractStored(FILE* f, uint32_t length, uint32_t crc, const std::string& target, std::string* error) {
    std::string temp = Folder(target) + ".arjXXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    int fd = ::mkstemp(name.data());
    if (fd < 0) return Fail(error, "the member cannot be written");
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        std::remove(name.data());
        return Fail(error, "the member cannot be written");
    }
    std::vector<unsigned char> buffer(65536);
    unsigned long sum = 0;
    bool ok = true;
    const char* reason = nullptr;
    for (uint32_t done = 0; ok && done < length;) {
        size_t piece = std::min<size_t>(buffer.size(), length - done);
        if (std::fread(buffer.data(), 1, piece, f) != piece) {
            ok = false;
            reason = "the archive is cut short";
            break;
        }
        sum = ArjCrc32(sum, buffer.data(), piece);
        if (std::fwrite(buffer.data(), 1, piece, out) != piece) {
            ok = false;
            reason = "the member cannot be written";
        }
        done += uint32_t(piece);
    }
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        reason = "the member cannot be written";
    }
    if (ok && sum != crc) {
        ok = false;
        reason = "a member fails its CRC";
    }
    if (ok && std::rename(name.data(), target.c_str()) != 0) {
        ok = false;
        reason = "the member cannot be written";
    }
    if (!ok) {
        std::remove(name.data());
        return Fail(error, reason);
    }
    return true;
}

}  // namespace

unsigned long ArjCrc32(unsigned long crc, const unsigned char* bytes, size_t length) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    uint32_t c = uint32_t(crc) ^ 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string ArjExtractAll(const std::string& archiveIn, std::string* error) {
    std::string archive = archiveIn;
    if (!archive.empty() && archive.back() == '.') archive.pop_back();
    size_t slash = archive.find_last_of('/');
    size_t dot = archive.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) archive += ".ARJ";

    Archive a;
    a.f = std::fopen(archive.c_str(), "rb");
    if (!a.f) {
        Fail(error, "the archive cannot be opened");
        return {};
    }
    if (!FindMainHeader(a.f)) {
        Fail(error, "no archive header was found");
        return {};
    }
    const std::string folder = Folder(archive);
    std::string last;
    std::vector<unsigned char> basic;
    for (;;) {
        bool end = false;
        if (!ReadHeader(a.f, &basic, &end)) {
            Fail(error, "a member header is bad");
            return {};
        }
        if (end) break;
        const unsigned char* b = basic.data();
        int firstPart = b[0];
        unsigned char flags = b[4], method = b[5], type = b[6];
        uint32_t packed = U32(b + 12), original = U32(b + 16), crc = U32(b + 20);
        const char* nameStart = reinterpret_cast<const char*>(b + firstPart);
        std::string stored(nameStart, strnlen(nameStart, basic.size() - size_t(firstPart)));
        long dataStart = std::ftell(a.f);

        std::string base = BaseName(stored);
        bool skip = (flags & kFlagEncrypted) || b[2] > kNewestVersion || method != kMethodStored ||
                    (type != 0 && type != 1) || base.empty() || packed != original;
        if (!skip) {
            if (!ExtractStored(a.f, packed, crc, folder + base, error)) return {};
            last = folder + base;
        }
        if (std::fseek(a.f, dataStart + long(packed), SEEK_SET) != 0) {
            Fail(error, "the archive is cut short");
            return {};
        }
    }
    if (last.empty()) Fail(error, "no member could be extracted");
    return last;
}
