// The ZQL compressed stream: every world file the system writes is a plain
// container squeezed through this stream. Layout (little-endian):
//   0  "ZQL" (no terminator)
//   3  uint32 header length, written as 8; larger values have extra bytes
//      that a reader skips
//   7  stream version byte, written as 1; any value is accepted
//   8  raw deflate data (no zlib header or checksum)
//   end-8  uint32 CRC-32 of the uncompressed bytes
//   end-4  uint32 number of uncompressed bytes (modulo 2^32)
// Both directions work in 65536-byte pieces through one buffer each.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum : int32_t {
    ZQLHEAD_MAGIC = 0,    // "ZQL"
    ZQLHEAD_LENGTH = 3,   // uint32
    ZQLHEAD_VERSION = 7,  // byte
};
constexpr int32_t kZqlMagicSize = 3;
constexpr int32_t kZqlBufferSize = 65536;
constexpr int32_t kZqlHeaderSize = 8;
constexpr uint8_t kZqlVersion = 1;

// Stream status values (a zlib error code may also appear).
enum : int32_t {
    ZQL_RUNNING = 0,
    ZQL_STREAM_END = 1,
    ZQL_FILE_ERROR = -1,
    ZQL_CORRUPT = -3,
};

// The state of one open stream; opaque to callers.
struct T_ZQLSTREAM;

// Opens `path` for reading (mode 0) or writing (non-zero). Reading checks the
// header and hands out its version byte; a header cut short leaves the stream
// in status ZQL_CORRUPT. Null when the file cannot be opened, is not a stream,
// or zlib cannot start.
T_ZQLSTREAM* ZqlOpen(const char* path, int32_t* versionOut, int32_t mode);
// Bytes produced into buffer; 0 at the end of the stream; -1 once the stream is
// corrupt or failed.
int32_t ZqlRead(T_ZQLSTREAM* s, uint8_t* buffer, int32_t count);
// Bytes of data consumed.
int32_t ZqlWrite(T_ZQLSTREAM* s, const uint8_t* data, int32_t count);
// Writes out everything deflate holds with the given zlib flush mode; 0 or the
// failing status.
int32_t ZqlFlush(T_ZQLSTREAM* s, int32_t flushMode);
// Ends a written stream (trailer included) and closes it: ZqlClose's result.
int32_t ZqlFinish(T_ZQLSTREAM* s);
// Closes and frees the stream: a negative status, else the result of ending
// the zlib stream; -1 when closing the file fails.
int32_t ZqlClose(T_ZQLSTREAM* s);

// One byte of a read stream, -1 at the end.
int32_t ZqlGetByte(T_ZQLSTREAM* s);
// A little-endian uint32 of a read stream; a missing byte sets ZQL_CORRUPT.
uint32_t ZqlGetLong(T_ZQLSTREAM* s);
// Writes a little-endian uint32 to a written stream's file; a short write sets
// ZQL_FILE_ERROR.
void ZqlPutLong(T_ZQLSTREAM* s, uint32_t value);
// The stream's status (ZQL_RUNNING, ZQL_STREAM_END, or a negative value).
int32_t ZqlStatus(const T_ZQLSTREAM* s);

// Compresses a plain file into a stream file. 0 ok; 1 the plain file cannot be
// opened or read; 2 the stream cannot be created; 3 a write fell short; 4 the
// plain file cannot be closed; 5 finishing failed. The stream is built in a
// temporary file beside the target and renamed over it only when complete, so
// a failure leaves whatever was there before.
int32_t ZqlCompressFile(const char* plainPath, const char* streamPath);
// Expands a stream file into a plain file. 0 ok; 1 not a stream; 2 the plain
// file cannot be created; 3 a write fell short; 4 the plain file cannot be
// closed; else the negative status of the stream (ZQL_CORRUPT, ZQL_FILE_ERROR
// or a zlib code). The plain file appears under its name only on success.
int32_t ZqlDecompressFile(const char* streamPath, const char* plainPath);
// Expands a stream file into a new file of its own, made with a unique name
// as MakeUniqueTempFile makes one (in `folder`, of `kind`, with `extension`)
// and written as it is made: no second file and no renaming. Its path goes
// to `made` on success; on failure nothing is left and `made` is empty.
// The results of ZqlDecompressFile (2: the new file cannot be made).
int32_t ZqlDecompressToNewFile(const char* streamPath, const std::string& folder, const char* kind,
                               const char* extension, std::string* made);
// The same for a stream file already open for reading at its start (so that
// whoever looked at its first bytes need not open it again); the file is
// closed in every case.
int32_t ZqlDecompressToNewFile(FILE* stream, const std::string& folder, const char* kind, const char* extension,
                               std::string* made);
