// A small extractor for ARJ archives (the older packed form of world files).
//
// Layout (little-endian): an optional leading program, then the main header
// within the first 25000 bytes, then one local header per member followed by
// its data, ended by a header of size 0. Each header is
//   0x60 0xEA, uint16 basic size (at most 2600), the basic header, uint32
//   CRC-32 of the basic header, then extended headers {uint16 size, bytes,
//   uint32 CRC} ended by a size of 0.
// The basic header of a member: +0 first-part size, +1 version, +2 version
// needed to extract, +3 host, +4 flags (0x01 encrypted), +5 method, +6 file
// type (0 binary, 1 text), +8 time stamp, +12 compressed size, +16 original
// size, +20 CRC-32 of the original bytes, +24..+29 entry position, mode and
// host data; the name (zero-terminated) at the first-part size, then the
// comment.
//
// Methods: 0 stored; 1, 2 and 3 a sliding dictionary of 26624 bytes with
// matches of 3..256 bytes, coded in blocks of static Huffman codes (a
// character/length tree of 510 codes and a position tree of 17, both sent as
// code-length lists that are themselves Huffman coded); 4 the same dictionary
// with lengths and distances (at most 15872) in a unary-prefixed bit code.
// The bits of a packed member are read most significant first.
//
// Members that are encrypted, need a newer extractor (version above 3), use
// another method or are not binary or text files are skipped. Each member
// lands under its base name (any folder part, drive letter or ".." is
// dropped) in the archive's own folder, replacing a file of that name once
// its bytes and CRC are complete; time stamps are not restored. A packed
// member whose tables, lengths or distances are out of bounds, that reaches
// back before its first byte, runs past its original size or needs more bits
// than it holds is refused as damaged.
#pragma once

#include <string>

// Extracts every member of the archive at the host path `archive` (".ARJ" is
// added to a name without extension, a trailing "." is dropped). Returns the
// host path of the last member extracted, or "" when the archive cannot be
// opened, has no main header within its first 25000 bytes, a header is bad or
// fails its CRC, data cannot be read or written, a packed member is damaged,
// or a member's CRC-32 is wrong; *error (when given) then names the reason.
std::string ArjExtractAll(const std::string& archive, std::string* error = nullptr);

// CRC-32 (the zlib polynomial) of a byte range, continuing from `crc`.
unsigned long ArjCrc32(unsigned long crc, const unsigned char* bytes, size_t length);
