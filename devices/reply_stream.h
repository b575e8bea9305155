// The byte forms the reader programs' replies share (devices/dxf_reply.h,
// devices/vrml_reply.h): little-endian numbers, doubles as their 8 bytes,
// texts as {uint16 length, bytes}; and a cursor over hostile reply bytes
// whose every read is bounded and keeps the first fault.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

inline void PutReplyU8(std::string& s, uint8_t v) { s.push_back(char(v)); }
inline void PutReplyU16(std::string& s, uint16_t v) {
    s.push_back(char(uint8_t(v)));
    s.push_back(char(uint8_t(v >> 8)));
}
inline void PutReplyU32(std::string& s, uint32_t v) {
    for (int k = 0; k < 4; ++k) s.push_back(char(uint8_t(v >> (8 * k))));
}
inline void PutReplyDouble(std::string& s, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int k = 0; k < 8; ++k) s.push_back(char(uint8_t(u >> (8 * k))));
}
// The text up to its first zero byte, cut to `max` bytes.
inline void PutReplyText(std::string& s, const std::string& t, int32_t max) {
    std::string cut = t.substr(0, std::min(t.find('\0'), size_t(max)));
    PutReplyU16(s, uint16_t(cut.size()));
    s += cut;
}

struct ReplyCursor {
    const uint8_t* p;
    size_t left;
    int32_t textMax;      // the longest text taken
    double valueMax;      // the largest magnitude a double may have
    std::string fault;    // the first fault, "" while none

    bool Take(void* out, size_t n) {
        if (!fault.empty()) return false;
        if (n > left) {
            fault = "the reply ends early";
            return false;
        }
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    uint8_t U8() {
        uint8_t v = 0;
        Take(&v, 1);
        return v;
    }
    uint16_t U16() {
        uint8_t b[2] = {};
        Take(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    uint32_t U32() {
        uint8_t b[4] = {};
        Take(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int32_t I32() { return int32_t(U32()); }
    double Double() {
        uint8_t b[8] = {};
        Take(b, 8);
        uint64_t u = 0;
        for (int k = 0; k < 8; ++k) u |= uint64_t(b[k]) << (8 * k);
        double v;
        std::memcpy(&v, &u, 8);
        if (fault.empty() && !(std::isfinite(v) && std::fabs(v) <= valueMax))
            fault = std::isfinite(v) ? "a coordinate is too large" : "a coordinate is not a finite number";
        return v;
    }
    std::string Text() {
        uint16_t n = U16();
        if (n > textMax) {
            if (fault.empty()) fault = "a name is too long";
            return {};
        }
        std::string t(n, '\0');
        if (n && !Take(t.data(), n)) return {};
        if (t.find('\0') != std::string::npos && fault.empty()) fault = "a name holds a zero byte";
        return t;
    }
};
