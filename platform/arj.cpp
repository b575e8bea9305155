#include "platform/arj.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/paths.h"

namespace {

constexpr unsigned char kMark0 = 0x60, kMark1 = 0xEA;
constexpr int kMaxBasicSize = 2600;
constexpr long kMainHeaderSearch = 25000;
constexpr int kFirstPartMin = 30;
constexpr int kNewestVersion = 3;
constexpr unsigned char kFlagEncrypted = 0x01;
constexpr unsigned char kMethodStored = 0;
constexpr unsigned char kMethodFast = 4;  // 1-3 are the Huffman methods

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

constexpr const char* kDamaged = "a member's packed data is damaged";
constexpr const char* kCutShort = "the archive is cut short";
constexpr const char* kCannotWrite = "the member cannot be written";

// ---- packed input ---------------------------------------------------------------------------

// The member's packed bytes as a stream of bits, most significant first. Past
// the member's packed size it yields zero bits (the decoders look 16 bits
// ahead), but it counts every bit taken so that a stream which takes more
// bits than the member holds is refused.
class BitInput {
public:
    BitInput(FILE* f, uint32_t packed) : f_(f), left_(packed), limit_(uint64_t(packed) * 8) {}

    // The next 16 bits without taking them.
    unsigned Peek16() {
        while (held_ < 16) {
            acc_ = (acc_ << 8) | NextByte();
            held_ += 8;
        }
        return unsigned(acc_ >> (held_ - 16)) & 0xFFFFu;
    }
    void Skip(int n) {
        Peek16();
        held_ -= n;
        taken_ += uint64_t(n);
    }
    // n bits (0..16) as a number.
    unsigned Bits(int n) {
        unsigned v = n == 0 ? 0u : Peek16() >> (16 - n);
        Skip(n);
        return v;
    }
    // True once more bits were taken than the member holds.
    bool Overrun() const { return taken_ > limit_; }
    // True when the file ended before the member's packed size.
    bool FileShort() const { return fileShort_; }

private:
    unsigned NextByte() {
        if (at_ == have_) {
            if (left_ == 0) return 0;
            size_t want = std::min<size_t>(sizeof buffer_, left_);
            have_ = std::fread(buffer_, 1, want, f_);
            at_ = 0;
            if (have_ == 0) {
                fileShort_ = true;
                left_ = 0;
                return 0;
            }
            left_ -= uint32_t(have_);
        }
        return buffer_[at_++];
    }

    FILE* f_;
    uint32_t left_;
    uint64_t limit_;
    uint64_t taken_ = 0;
    uint64_t acc_ = 0;
    int held_ = 0;
    bool fileShort_ = false;
    unsigned char buffer_[16384];
    size_t at_ = 0, have_ = 0;
};

// ---- member output --------------------------------------------------------------------------

// The decoded bytes: a sliding window of the last 26624 bytes, written to the
// member's temporary file each time it fills, with the CRC-32 kept as it goes.
// Every match is checked against the bytes already produced, the window and
// the member's original size before a byte moves.
constexpr uint32_t kWindow = 26624;

class Window {
public:
    Window(FILE* out, uint32_t original) : out_(out), original_(original), text_(kWindow) {}

    uint32_t Produced() const { return produced_; }
    bool Full() const { return produced_ >= original_; }

    bool Literal(unsigned char c) {
        if (produced_ >= original_) return false;
        Put(c);
        return true;
    }
    // `length` bytes copied from `distance` bytes back (1 = the last byte).
    bool Match(uint32_t length, uint32_t distance) {
        if (distance == 0 || distance > kWindow || distance > produced_ || length > original_ - produced_) return false;
        uint32_t from = (at_ + kWindow - distance) % kWindow;
        for (uint32_t k = 0; k < length; ++k) {
            Put(text_[from]);
            if (++from == kWindow) from = 0;
        }
        return true;
    }
    // Writes what is left in the window; false when the file cannot take it.
    bool Finish() {
        Flush();
        return !writeFailed_;
    }
    unsigned long Crc() const { return crc_; }

private:
    void Put(unsigned char c) {
        text_[at_] = c;
        ++produced_;
        if (++at_ == kWindow) Flush();
    }
    void Flush() {
        if (at_ == 0) return;
        crc_ = ArjCrc32(crc_, text_.data(), at_);
        if (!writeFailed_ && std::fwrite(text_.data(), 1, at_, out_) != at_) writeFailed_ = true;
        at_ = 0;
    }

    FILE* out_;
    uint32_t original_;
    std::vector<unsigned char> text_;
    uint32_t at_ = 0;
    uint32_t produced_ = 0;
    unsigned long crc_ = 0;
    bool writeFailed_ = false;
};

// ---- methods 1-3: sliding dictionary with static Huffman blocks -----------------------------

// Each block: a 16-bit count of character/length codes, then three code
// tables as lists of code lengths: the length tree (19 codes, 5-bit count,
// used to code the next list), the character/length tree (510 codes, 9-bit
// count) and the position tree (17 codes, 5-bit count). A count of 0 is
// followed by the single code the tree always yields (taking no bits).
// Character/length code c < 256 is a literal; c >= 256 a match of c - 253
// bytes (3..256) whose position code p follows: p = 0 is distance 1,
// otherwise distance 1 + 2^(p-1) + (p-1 more bits).
constexpr int kCharCodes = 510;      // 256 literals + 254 lengths
constexpr int kLengthCodes = 19;     // code lengths 0..16 stored + 2, and 3 zero-run codes
constexpr int kPositionCodes = 17;
constexpr int kMaxCodeBits = 16;
constexpr int kMatchBase = 253;      // code - 253 = match length

// A prefix code read through a full 16-bit lookup: entry = the code whose bits
// begin the next 16 bits of input.
struct Tree {
    std::vector<uint16_t> lookup = std::vector<uint16_t>(65536);
    std::vector<uint8_t> length;

    // The canonical code of the lengths (shorter codes first, then by
    // symbol). False unless the lengths fill the code space exactly.
    bool Build(const std::vector<uint8_t>& lengths) {
        length = lengths;
        uint32_t count[kMaxCodeBits + 1] = {};
        for (uint8_t l : lengths) {
            if (l > kMaxCodeBits) return false;
            ++count[l];
        }
        uint32_t start[kMaxCodeBits + 2] = {};
        uint32_t next = 0;
        for (int l = 1; l <= kMaxCodeBits; ++l) {
            start[l] = next;
            next += count[l] << (kMaxCodeBits - l);
        }
        if (next != 65536) return false;
        for (size_t s = 0; s < lengths.size(); ++s) {
            int l = lengths[s];
            if (l == 0) continue;
            uint32_t span = 1u << (kMaxCodeBits - l);
            std::fill(lookup.begin() + long(start[l]), lookup.begin() + long(start[l] + span), uint16_t(s));
            start[l] += span;
        }
        return true;
    }
    // A tree that always yields `symbol` and takes no bits.
    void Single(int symbol, int symbols) {
        length.assign(size_t(symbols), 0);
        std::fill(lookup.begin(), lookup.end(), uint16_t(symbol));
    }
    int Decode(BitInput& in) const {
        int s = lookup[in.Peek16()];
        in.Skip(length[size_t(s)]);
        return s;
    }
};

// The length tree or the position tree. Each length is 3 bits, or when that
// reads 7, 7 plus the number of 1 bits that follow (ended by a 0). In the
// length tree, a 2-bit count of zero lengths follows the third length.
bool ReadSmallTree(BitInput& in, Tree* tree, int symbols, int countBits, int special) {
    int n = int(in.Bits(countBits));
    if (n == 0) {
        int only = int(in.Bits(countBits));
        if (only >= symbols) return false;
        tree->Single(only, symbols);
        return true;
    }
    if (n > symbols) return false;
    std::vector<uint8_t> lengths(size_t(symbols), 0);
    int i = 0;
    while (i < n) {
        int l = int(in.Bits(3));
        if (l == 7)
            while (in.Bits(1) == 1)
                if (++l > kMaxCodeBits) return false;
        lengths[size_t(i++)] = uint8_t(l);
        if (i == special) {
            int zeros = int(in.Bits(2));
            if (i + zeros > symbols) return false;
            i += zeros;  // those lengths stay 0
        }
    }
    return tree->Build(lengths);
}

// The character/length tree, its lengths coded with the length tree: code 0
// is one zero length, 1 is 3..18 zeros (4 bits), 2 is 20..531 zeros (9 bits),
// and code k >= 3 is length k - 2.
bool ReadCharTree(BitInput& in, const Tree& lengthTree, Tree* tree) {
    int n = int(in.Bits(9));
    if (n == 0) {
        int only = int(in.Bits(9));
        if (only >= kCharCodes) return false;
        tree->Single(only, kCharCodes);
        return true;
    }
    if (n > kCharCodes) return false;
    std::vector<uint8_t> lengths(kCharCodes, 0);
    int i = 0;
    while (i < n) {
        int c = lengthTree.Decode(in);
        if (c <= 2) {
            int zeros = c == 0 ? 1 : c == 1 ? int(in.Bits(4)) + 3 : int(in.Bits(9)) + 20;
            if (i + zeros > kCharCodes) return false;
            i += zeros;
        } else {
            lengths[size_t(i++)] = uint8_t(c - 2);
        }
    }
    return tree->Build(lengths);
}

bool DecodeHuffman(BitInput& in, Window& out) {
    Tree lengthTree, charTree, positionTree;
    uint32_t blockLeft = 0;
    while (!out.Full()) {
        if (in.Overrun()) return false;
        if (blockLeft == 0) {
            blockLeft = in.Bits(16);
            if (blockLeft == 0) return false;
            if (!ReadSmallTree(in, &lengthTree, kLengthCodes, 5, 3) || !ReadCharTree(in, lengthTree, &charTree) ||
                !ReadSmallTree(in, &positionTree, kPositionCodes, 5, -1))
                return false;
        }
        --blockLeft;
        int c = charTree.Decode(in);
        if (c < 256) {
            if (!out.Literal(uint8_t(c))) return false;
            continue;
        }
        int p = positionTree.Decode(in);
        uint32_t distance = p == 0 ? 1 : (1u << (p - 1)) + in.Bits(p - 1) + 1;
        if (!out.Match(uint32_t(c - kMatchBase), distance)) return false;
    }
    return !in.Overrun();
}

// ---- method 4: the fast method --------------------------------------------------------------

// A number in a unary-prefixed code: up to `steps` 1 bits (a 0 ends them
// early), each doubling the width of the value field, which starts at
// `width` bits; the value is the field plus the sizes of the ranges passed.
unsigned ReadPrefixed(BitInput& in, int width, int steps) {
    unsigned base = 0;
    for (int k = 0; k < steps; ++k) {
        if (in.Bits(1) == 0) break;
        base += 1u << width;
        ++width;
    }
    return base + in.Bits(width);
}

// Each item: a length number (0 = a literal of 8 bits follows; n > 0 = a
// match of n + 2 bytes, 3..256) in the prefixed code from 0 bits with 7
// steps, then for a match its distance - 1 (0..15871) from 9 bits with 4 steps.
bool DecodeFast(BitInput& in, Window& out) {
    while (!out.Full()) {
        if (in.Overrun()) return false;
        unsigned n = ReadPrefixed(in, 0, 7);
        if (n == 0) {
            if (!out.Literal(uint8_t(in.Bits(8)))) return false;
            continue;
        }
        unsigned distance = ReadPrefixed(in, 9, 4) + 1;
        if (!out.Match(n + 2, distance)) return false;
    }
    return !in.Overrun();
}

// ---- one member -----------------------------------------------------------------------------

struct Member {
    unsigned char method;
    uint32_t packed, original, crc;
};

// Writes the member's bytes into `target` through a temporary file in the same
// folder, checking the CRC before the file takes its name; a failed member
// leaves nothing behind.
bool ExtractMember(FILE* f, const Member& m, const std::string& target, std::string* error) {
    std::string temp = Folder(target) + ".arjXXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    int fd = ::mkstemp(name.data());
    if (fd < 0) return Fail(error, kCannotWrite);
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        std::remove(name.data());
        return Fail(error, kCannotWrite);
    }
    const char* reason = nullptr;
    unsigned long sum = 0;
    if (m.method == kMethodStored) {
        std::vector<unsigned char> buffer(65536);
        for (uint32_t done = 0; !reason && done < m.packed;) {
            size_t piece = std::min<size_t>(buffer.size(), m.packed - done);
            if (std::fread(buffer.data(), 1, piece, f) != piece) {
                reason = kCutShort;
                break;
            }
            sum = ArjCrc32(sum, buffer.data(), piece);
            if (std::fwrite(buffer.data(), 1, piece, out) != piece) reason = kCannotWrite;
            done += uint32_t(piece);
        }
    } else {
        BitInput in(f, m.packed);
        Window window(out, m.original);
        bool decoded = m.method == kMethodFast ? DecodeFast(in, window) : DecodeHuffman(in, window);
        if (in.FileShort())
            reason = kCutShort;
        else if (!decoded)
            reason = kDamaged;
        else if (!window.Finish())
            reason = kCannotWrite;
        sum = window.Crc();
    }
    if (std::fclose(out) != 0 && !reason) reason = kCannotWrite;
    if (!reason && sum != m.crc) reason = "a member fails its CRC";
    if (!reason && std::rename(name.data(), target.c_str()) != 0) reason = kCannotWrite;
    if (reason) {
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
    a.f = OpenRegularFileForReading(archive);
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
        bool known = method == kMethodStored ? packed == original : method <= kMethodFast;
        bool skip = (flags & kFlagEncrypted) || b[2] > kNewestVersion || !known || (type != 0 && type != 1) ||
                    base.empty();
        if (!skip) {
            if (!ExtractMember(a.f, Member{method, packed, original, crc}, folder + base, error)) return {};
            last = folder + base;
        }
        if (std::fseek(a.f, dataStart + long(packed), SEEK_SET) != 0) {
            Fail(error, kCutShort);
            return {};
        }
    }
    if (last.empty()) Fail(error, "no member could be extracted");
    return last;
}
