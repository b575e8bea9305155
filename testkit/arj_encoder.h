// A small ARJ writer for the extractor's tests: a greedy match finder, the
// fast method (4), the static-Huffman methods (1-3, blocks of a chosen size,
// trees built here from the block's own counts) and the archive headers.
// Written from the format as the extractor reads it, to make round trips and
// hand-made damaged streams; only the tests and the fuzz seeds use it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <queue>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/arj.h"

namespace arjenc {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWindow = 26624;
constexpr uint32_t kFastMaxDistance = 15872;
constexpr int kCharCodes = 510, kLengthCodes = 19, kPositionCodes = 17;

// A literal (length 0) or a match of `length` bytes from `distance` back.
struct Token {
    uint32_t length = 0;
    uint32_t distance = 0;
    uint8_t literal = 0;
};

inline Token Lit(uint8_t c) { return Token{0, 0, c}; }
inline Token Match(uint32_t length, uint32_t distance) { return Token{length, distance, 0}; }

// Greedy parse with hash chains: the longest match (3..256 bytes) no further
// back than `maxDistance`, else a literal.
inline std::vector<Token> Parse(const Bytes& d, uint32_t maxDistance) {
    std::vector<Token> out;
    const size_t n = d.size();
    std::vector<int64_t> head(1 << 16, -1), prev(n, -1);
    auto hash = [&](size_t p) { return ((d[p] << 8) ^ (d[p + 1] << 4) ^ d[p + 2]) & 0xFFFF; };
    auto insert = [&](size_t p) {
        if (p + 2 >= n) return;
        int h = hash(p);
        prev[p] = head[size_t(h)];
        head[size_t(h)] = int64_t(p);
    };
    for (size_t pos = 0; pos < n;) {
        uint32_t best = 0, bestDistance = 0;
        if (pos + 2 < n) {
            int tries = 0;
            for (int64_t c = head[size_t(hash(pos))]; c >= 0 && pos - size_t(c) <= maxDistance && tries < 128;
                 c = prev[size_t(c)], ++tries) {
                uint32_t len = 0;
                while (len < 256 && pos + len < n && d[size_t(c) + len] == d[pos + len]) ++len;
                if (len > best) {
                    best = len;
                    bestDistance = uint32_t(pos - size_t(c));
                    if (len == 256) break;
                }
            }
        }
        if (best >= 3) {
            out.push_back(Match(best, bestDistance));
            for (uint32_t k = 0; k < best; ++k) insert(pos + k);
            pos += best;
        } else {
            out.push_back(Lit(d[pos]));
            insert(pos);
            ++pos;
        }
    }
    return out;
}

// Bits, most significant first; the last byte is padded with 0 bits.
class BitWriter {
public:
    void Put(int n, uint32_t value) {
        for (int k = n - 1; k >= 0; --k) {
            acc_ = uint8_t((acc_ << 1) | ((value >> k) & 1));
            if (++held_ == 8) {
                bytes_.push_back(acc_);
                held_ = 0;
            }
        }
    }
    Bytes Finish() {
        Bytes b = bytes_;
        if (held_) b.push_back(uint8_t(acc_ << (8 - held_)));
        return b;
    }

private:
    Bytes bytes_;
    uint8_t acc_ = 0;
    int held_ = 0;
};

// ---- method 4 -------------------------------------------------------------------------------

// Up to `steps` 1 bits, each passing a range of 2^width values and widening
// the field by one bit, a 0 unless all steps were taken, then the field.
inline void PutPrefixed(BitWriter& w, uint32_t value, int width, int steps) {
    uint32_t base = 0;
    int k = 0;
    while (k < steps && value >= base + (1u << width)) {
        w.Put(1, 1);
        base += 1u << width;
        ++width;
        ++k;
    }
    if (k < steps) w.Put(1, 0);
    if (value - base >= (1u << width)) throw std::out_of_range("value beyond the fast code");
    w.Put(width, value - base);
}

inline Bytes EncodeFast(const std::vector<Token>& tokens) {
    BitWriter w;
    for (const Token& t : tokens) {
        if (t.length == 0) {
            w.Put(1, 0);
            w.Put(8, t.literal);
        } else {
            PutPrefixed(w, t.length - 2, 0, 7);
            PutPrefixed(w, t.distance - 1, 9, 4);
        }
    }
    return w.Finish();
}

// ---- methods 1-3 ----------------------------------------------------------------------------

// Huffman code lengths of the counts, none longer than `limit` (at least two
// counts must be nonzero); the lengths fill the code space exactly.
inline std::vector<uint8_t> CodeLengths(const std::vector<uint32_t>& freq, int limit) {
    struct Node {
        uint64_t weight;
        int id;
        bool operator>(const Node& o) const { return weight != o.weight ? weight > o.weight : id > o.id; }
    };
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> q;
    std::vector<int> parent(freq.size() * 2, -1);
    for (size_t s = 0; s < freq.size(); ++s)
        if (freq[s]) q.push({freq[s], int(s)});
    int next = int(freq.size());
    while (q.size() > 1) {
        Node a = q.top();
        q.pop();
        Node b = q.top();
        q.pop();
        parent[size_t(a.id)] = parent[size_t(b.id)] = next;
        q.push({a.weight + b.weight, next++});
    }
    std::vector<int> len(freq.size(), 0);
    for (size_t s = 0; s < freq.size(); ++s) {
        if (!freq[s]) continue;
        for (int p = parent[s]; p >= 0; p = parent[size_t(p)]) ++len[s];
    }
    // Fit the limit: clamp, then lengthen or shorten codes until the code
    // space is exactly full.
    const uint64_t full = uint64_t(1) << limit;
    uint64_t used = 0;
    for (int& l : len)
        if (l) {
            l = std::min(l, limit);
            used += full >> l;
        }
    while (used > full) {
        size_t pick = freq.size();
        for (size_t s = 0; s < freq.size(); ++s)
            if (len[s] && len[s] < limit && (pick == freq.size() || len[s] > len[pick])) pick = s;
        used -= full >> (len[pick] + 1);
        ++len[pick];
    }
    while (used < full) {
        size_t pick = freq.size();
        for (size_t s = 0; s < freq.size(); ++s)
            if (len[s] > 1 && used + (full >> len[s]) <= full && (pick == freq.size() || len[s] > len[pick])) pick = s;
        used += full >> len[pick];
        --len[pick];
    }
    return std::vector<uint8_t>(len.begin(), len.end());
}

// The canonical codes of the lengths: shorter codes first, then by symbol.
inline std::vector<uint32_t> Codes(const std::vector<uint8_t>& lengths) {
    uint32_t count[18] = {}, start[18] = {};
    for (uint8_t l : lengths) ++count[l];
    count[0] = 0;
    for (int l = 1; l < 17; ++l) start[l + 1] = (start[l] + count[l]) << 1;
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = start[lengths[s]]++;
    return codes;
}

// A tree to send: its lengths, or the one symbol it always yields.
struct SentTree {
    std::vector<uint8_t> len;
    std::vector<uint32_t> code;
    int single = -1;

    SentTree(const std::vector<uint32_t>& freq, int limit) {
        int used = 0, last = 0;
        for (size_t s = 0; s < freq.size(); ++s)
            if (freq[s]) ++used, last = int(s);
        if (used < 2) {
            single = used ? last : 0;
            len.assign(freq.size(), 0);
            code.assign(freq.size(), 0);
        } else {
            len = CodeLengths(freq, limit);
            code = Codes(len);
        }
    }
    void Put(BitWriter& w, int s) const { w.Put(len[size_t(s)], code[size_t(s)]); }
};

// The length tree or the position tree: a count, then 3-bit lengths (7 and
// up as 1 bits ended by a 0), with a 2-bit count of zeros after the third
// length when `special` is 3.
inline void PutSmallTree(BitWriter& w, const SentTree& t, int countBits, int special) {
    if (t.single >= 0) {
        w.Put(countBits, 0);
        w.Put(countBits, uint32_t(t.single));
        return;
    }
    int n = int(t.len.size());
    while (n > 0 && t.len[size_t(n - 1)] == 0) --n;
    w.Put(countBits, uint32_t(n));
    for (int i = 0; i < n;) {
        int k = t.len[size_t(i++)];
        if (k <= 6)
            w.Put(3, uint32_t(k));
        else
            w.Put(k - 3, (1u << (k - 3)) - 2);
        if (i == special) {
            while (i < 6 && t.len[size_t(i)] == 0) ++i;
            w.Put(2, uint32_t(i - 3));
        }
    }
}

// The character/length lengths as length-tree codes (runs of zeros as codes
// 0, 1 and 2); with `t` null, only counts the codes into `freq`.
inline void WalkCharLengths(const std::vector<uint8_t>& len, std::vector<uint32_t>* freq, BitWriter* w,
                            const SentTree* t) {
    int n = kCharCodes;
    while (n > 0 && len[size_t(n - 1)] == 0) --n;
    if (w) w->Put(9, uint32_t(n));
    auto emit = [&](int code) {
        if (freq) ++(*freq)[size_t(code)];
        if (w) t->Put(*w, code);
    };
    for (int i = 0; i < n;) {
        int k = len[size_t(i++)];
        if (k) {
            emit(k + 2);
            continue;
        }
        int run = 1;
        while (i < n && len[size_t(i)] == 0) ++i, ++run;
        if (run <= 2) {
            for (int r = 0; r < run; ++r) emit(0);
        } else if (run <= 18) {
            emit(1);
            if (w) w->Put(4, uint32_t(run - 3));
        } else if (run == 19) {
            emit(0);
            emit(1);
            if (w) w->Put(4, 15);
        } else {
            emit(2);
            if (w) w->Put(9, uint32_t(run - 20));
        }
    }
}

inline int PositionCode(uint32_t distance) {
    uint32_t i = distance - 1;
    int p = 0;
    while (i >> p) ++p;
    return p;
}

inline void PutBlock(BitWriter& w, const Token* tokens, size_t count) {
    std::vector<uint32_t> cf(kCharCodes, 0), pf(kPositionCodes, 0);
    for (size_t k = 0; k < count; ++k) {
        const Token& t = tokens[k];
        if (t.length == 0) {
            ++cf[t.literal];
        } else {
            ++cf[t.length + 253];
            ++pf[size_t(PositionCode(t.distance))];
        }
    }
    SentTree c(cf, 16), p(pf, 16);
    w.Put(16, uint32_t(count));
    if (c.single >= 0) {
        w.Put(5, 0);
        w.Put(5, 0);
        w.Put(9, 0);
        w.Put(9, uint32_t(c.single));
    } else {
        std::vector<uint32_t> tf(kLengthCodes, 0);
        WalkCharLengths(c.len, &tf, nullptr, nullptr);
        SentTree t(tf, 16);
        PutSmallTree(w, t, 5, 3);
        WalkCharLengths(c.len, nullptr, &w, &t);
    }
    PutSmallTree(w, p, 5, -1);
    for (size_t k = 0; k < count; ++k) {
        const Token& t = tokens[k];
        if (t.length == 0) {
            c.Put(w, t.literal);
            continue;
        }
        c.Put(w, int(t.length + 253));
        int pc = PositionCode(t.distance);
        p.Put(w, pc);
        if (pc > 1) w.Put(pc - 1, (t.distance - 1) - (1u << (pc - 1)));
    }
}

// Blocks of at most `blockCodes` codes (1..65535).
inline Bytes EncodeHuffman(const std::vector<Token>& tokens, size_t blockCodes = 65535) {
    BitWriter w;
    for (size_t at = 0; at < tokens.size(); at += blockCodes)
        PutBlock(w, tokens.data() + at, std::min(blockCodes, tokens.size() - at));
    return w.Finish();
}

// ---- archives -------------------------------------------------------------------------------

struct Member {
    std::string name;
    uint8_t method = 0;
    Bytes packed;
    uint32_t original = 0;
    uint32_t crc = 0;
};

// The member for `data` packed with `method` (0 stored, 1-3 Huffman in blocks
// of `blockCodes`, 4 fast).
inline Member Pack(const std::string& name, const Bytes& data, int method, size_t blockCodes = 65535) {
    Member m{name, uint8_t(method), data, uint32_t(data.size()), uint32_t(ArjCrc32(0, data.data(), data.size()))};
    if (method == 4) m.packed = EncodeFast(Parse(data, kFastMaxDistance));
    if (method >= 1 && method <= 3) m.packed = EncodeHuffman(Parse(data, kWindow), blockCodes);
    return m;
}

inline Bytes Header(const Bytes& first, const std::string& name) {
    Bytes basic = first;
    basic.insert(basic.end(), name.begin(), name.end());
    basic.push_back(0);
    basic.push_back(0);  // empty comment
    Bytes h = {0x60, 0xEA, uint8_t(basic.size()), uint8_t(basic.size() >> 8)};
    h.insert(h.end(), basic.begin(), basic.end());
    uint32_t crc = uint32_t(ArjCrc32(0, basic.data(), basic.size()));
    for (int i = 0; i < 4; ++i) h.push_back(uint8_t(crc >> (8 * i)));
    h.push_back(0);
    h.push_back(0);
    return h;
}

inline Bytes Archive(const std::vector<Member>& members) {
    auto u32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    Bytes main(30, 0);
    main[0] = 30;
    main[1] = 11;
    main[2] = 1;
    main[6] = 2;
    Bytes a = Header(main, "TEST.ARJ");
    for (const Member& m : members) {
        Bytes first(30, 0);
        first[0] = 30;
        first[1] = 11;
        first[2] = 1;
        first[5] = m.method;
        u32(first, 12, uint32_t(m.packed.size()));
        u32(first, 16, m.original);
        u32(first, 20, m.crc);
        Bytes h = Header(first, m.name);
        a.insert(a.end(), h.begin(), h.end());
        a.insert(a.end(), m.packed.begin(), m.packed.end());
    }
    a.insert(a.end(), {0x60, 0xEA, 0, 0});
    return a;
}

}  // namespace arjenc
