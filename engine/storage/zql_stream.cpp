#include "engine/storage/zql_stream.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/bytes.h"
#include "engine/shell_services.h"
#include "engine/storage/whole_file.h"
#include "platform/paths.h"

struct T_ZQLSTREAM {
    z_stream zs;
    uint8_t* buffer;   // input buffer (reading) or output buffer (writing)
    FILE* file;
    int32_t status;    // ZQL_RUNNING, ZQL_STREAM_END, ZQL_FILE_ERROR, ZQL_CORRUPT or a zlib code
    int32_t atEof;     // reading: the file gave no more bytes
    uint32_t crc;      // running CRC-32 of the uncompressed bytes
    int32_t writing;   // 0 reading, 1 writing
    int32_t zlibStarted;
};

static const char kZqlMagic[kZqlMagicSize] = {'Z', 'Q', 'L'};

// Ends zlib, closes the file and frees the blocks; the file's close result.
static int32_t ReleaseStream(T_ZQLSTREAM* s, int32_t* zlibResult) {
    int32_t zr = Z_OK;
    if (s->zlibStarted) zr = s->writing ? deflateEnd(&s->zs) : inflateEnd(&s->zs);
    if (zlibResult) *zlibResult = zr;
    int32_t closeResult = 0;
    if (s->file && std::fclose(s->file) != 0) closeResult = -1;
    if (s->buffer) FreeMemory(s->buffer);
    FreeMemory(s);
    return closeResult;
}

// Refills the input buffer; 0 bytes read sets the end flag (and status -1 on a
// read error).
static void FillInput(T_ZQLSTREAM* s) {
    errno = 0;
    size_t n = std::fread(s->buffer, 1, kZqlBufferSize, s->file);
    if (n == 0) {
        s->atEof = 1;
        if (std::ferror(s->file)) s->status = ZQL_FILE_ERROR;
    }
    s->zs.next_in = s->buffer;
    s->zs.avail_in = static_cast<uInt>(n);
}

int32_t ZqlGetByte(T_ZQLSTREAM* s) {
    if (!s || s->writing) return -1;
    if (s->atEof) return -1;
    if (s->zs.avail_in == 0) {
        FillInput(s);
        if (s->zs.avail_in == 0) return -1;
    }
    s->zs.avail_in--;
    return *s->zs.next_in++;
}

uint32_t ZqlGetLong(T_ZQLSTREAM* s) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        int32_t c = ZqlGetByte(s);
        // A trailer or header word cut short is corrupt data, whichever byte is missing.
        if (c < 0) {
            if (s && s->status >= 0) s->status = ZQL_CORRUPT;
            return v;
        }
        v |= static_cast<uint32_t>(c) << (8 * i);
    }
    return v;
}

// Writes n bytes of the output buffer; a short write sets ZQL_FILE_ERROR.
static bool WriteOut(T_ZQLSTREAM* s, const uint8_t* data, size_t n) {
    if (n == 0) return true;
    if (std::fwrite(data, 1, n, s->file) != n) {
        s->status = ZQL_FILE_ERROR;
        return false;
    }
    return true;
}

void ZqlPutLong(T_ZQLSTREAM* s, uint32_t value) {
    if (!s || !s->writing) return;
    uint8_t b[4];
    StoreU32(b, 0, value);
    WriteOut(s, b, 4);
}

int32_t ZqlStatus(const T_ZQLSTREAM* s) { return s ? s->status : ZQL_FILE_ERROR; }

// Reads the header of a stream opened for reading: false when the magic does
// not match; a header cut short or a header length below 8 sets ZQL_CORRUPT.
static bool ZqlCheckHeader(T_ZQLSTREAM* s, int32_t* versionOut) {
    for (int i = 0; i < kZqlMagicSize; ++i) {  // the header is read in field order
        int32_t c = ZqlGetByte(s);
        if (c != static_cast<uint8_t>(kZqlMagic[i])) return false;
    }
    uint32_t headerLength = ZqlGetLong(s);
    if (s->status != 0) return true;
    int32_t version = ZqlGetByte(s);
    if (version < 0) {
        s->status = ZQL_CORRUPT;
        return true;
    }
    if (versionOut) *versionOut = version;
    if (headerLength < static_cast<uint32_t>(kZqlHeaderSize)) {
        s->status = ZQL_CORRUPT;
        return true;
    }
    for (uint32_t extra = headerLength - kZqlHeaderSize; extra > 0; --extra) {
        if (ZqlGetByte(s) < 0) {
            s->status = ZQL_CORRUPT;
            break;
        }
    }
    return true;
}

// A stream on `path`, or for reading (mode 0) on the file `open` already open
// at its start (closed on failure; best unbuffered, as the stream reads in
// whole buffers of its own).
static T_ZQLSTREAM* OpenStream(const char* path, FILE* open, int32_t* versionOut, int32_t mode) {
    if (versionOut) *versionOut = 0;
    auto* s = static_cast<T_ZQLSTREAM*>(AllocMemory(sizeof(T_ZQLSTREAM)));
    if (!s) {
        if (open) std::fclose(open);
        return nullptr;
    }
    std::memset(s, 0, sizeof *s);
    s->file = open;
    s->crc = crc32(0L, Z_NULL, 0);
    s->writing = mode != 0 ? 1 : 0;
    s->buffer = static_cast<uint8_t*>(AllocMemory(kZqlBufferSize));
    if (!s->buffer) {
        ReleaseStream(s, nullptr);
        return nullptr;
    }
    int zr;
    if (s->writing) {
        zr = deflateInit2(&s->zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        s->zs.next_out = s->buffer;
        s->zs.avail_out = kZqlBufferSize;
    } else {
        zr = inflateInit2(&s->zs, -MAX_WBITS);
        s->zs.next_in = s->buffer;
        s->zs.avail_in = 0;
    }
    if (zr != Z_OK) {
        ReleaseStream(s, nullptr);
        return nullptr;
    }
    s->zlibStarted = 1;
    errno = 0;
    if (!s->file) {
        s->file = s->writing ? HostOpen(path, "wb") : HostOpenForReading(path);
        // Read in whole buffers of our own: no second buffer in between.
        if (s->file && !s->writing) std::setvbuf(s->file, nullptr, _IONBF, 0);
    }
    if (!s->file) {
        ReleaseStream(s, nullptr);
        return nullptr;
    }
    if (s->writing) {
        uint8_t header[kZqlHeaderSize];
        std::memcpy(header + ZQLHEAD_MAGIC, kZqlMagic, kZqlMagicSize);
        StoreU32(header, ZQLHEAD_LENGTH, kZqlHeaderSize);
        StoreU8(header, ZQLHEAD_VERSION, kZqlVersion);
        WriteOut(s, header, sizeof header);
    } else if (!ZqlCheckHeader(s, versionOut)) {
        ReleaseStream(s, nullptr);
        return nullptr;
    }
    return s;
}

T_ZQLSTREAM* ZqlOpen(const char* path, int32_t* versionOut, int32_t mode) {
    if (versionOut) *versionOut = 0;
    if (!path) return nullptr;
    return OpenStream(path, nullptr, versionOut, mode);
}

int32_t ZqlRead(T_ZQLSTREAM* s, uint8_t* buffer, int32_t count) {
    if (!s || s->writing) return -1;
    if (s->status == ZQL_STREAM_END) return 0;
    if (s->status != 0) return -1;
    if (count <= 0) return 0;
    s->zs.next_out = buffer;
    s->zs.avail_out = static_cast<uInt>(count);
    uint8_t* crcFrom = buffer;  // bytes from here on are not yet in the CRC
    while (s->zs.avail_out != 0) {
        if (s->zs.avail_in == 0 && !s->atEof) {
            FillInput(s);
            if (s->status != 0) break;
        }
        int zr = inflate(&s->zs, Z_NO_FLUSH);
        if (zr == Z_STREAM_END) {
            s->crc = crc32(s->crc, crcFrom, static_cast<uInt>(s->zs.next_out - crcFrom));
            crcFrom = s->zs.next_out;
            uint32_t storedCrc = ZqlGetLong(s);
            uint32_t storedLength = ZqlGetLong(s);
            if (s->status == 0) {
                uint32_t produced = static_cast<uint32_t>(s->zs.total_out & 0xFFFFFFFFu);
                s->status = (storedCrc != s->crc || storedLength != produced) ? ZQL_CORRUPT
                                                                               : ZQL_STREAM_END;
            }
            break;
        }
        if (zr == Z_DATA_ERROR) {
            s->status = ZQL_CORRUPT;
            break;
        }
        if (zr == Z_BUF_ERROR) {
            // No progress was possible: input exhausted. At the end of the file
            // the deflate data stopped before its end marker.
            if (s->atEof) {
                s->status = ZQL_CORRUPT;
                break;
            }
            continue;
        }
        if (zr != Z_OK) {
            s->status = zr;
            break;
        }
    }
    int32_t produced = count - static_cast<int32_t>(s->zs.avail_out);
    s->crc = crc32(s->crc, crcFrom, static_cast<uInt>(s->zs.next_out - crcFrom));
    return produced;
}

int32_t ZqlWrite(T_ZQLSTREAM* s, const uint8_t* data, int32_t count) {
    if (!s || !s->writing || count <= 0 || s->status != 0) return 0;
    s->zs.next_in = const_cast<Bytef*>(data);
    s->zs.avail_in = static_cast<uInt>(count);
    while (s->zs.avail_in != 0) {
        if (s->zs.avail_out == 0) {
            if (!WriteOut(s, s->buffer, kZqlBufferSize)) break;
            s->zs.next_out = s->buffer;
            s->zs.avail_out = kZqlBufferSize;
        }
        int zr = deflate(&s->zs, Z_NO_FLUSH);
        if (zr != Z_OK) {
            s->status = zr;
            break;
        }
    }
    int32_t consumed = count - static_cast<int32_t>(s->zs.avail_in);
    s->crc = crc32(s->crc, data, static_cast<uInt>(consumed));
    s->zs.next_in = nullptr;
    s->zs.avail_in = 0;
    return consumed;
}

int32_t ZqlFlush(T_ZQLSTREAM* s, int32_t flushMode) {
    if (!s || !s->writing) return ZQL_FILE_ERROR;
    if (s->status < 0) return s->status;
    s->zs.avail_in = 0;
    bool done = false;
    for (;;) {
        size_t pending = kZqlBufferSize - s->zs.avail_out;
        if (pending != 0) {
            if (!WriteOut(s, s->buffer, pending)) return s->status;
            s->zs.next_out = s->buffer;
            s->zs.avail_out = kZqlBufferSize;
        }
        if (done) break;
        int zr = deflate(&s->zs, flushMode);
        // Nothing more to give with output room to spare is "done" as well.
        if (zr == Z_BUF_ERROR) zr = Z_OK;
        if (zr != Z_OK && zr != Z_STREAM_END) {
            s->status = zr;
            return zr;
        }
        done = s->zs.avail_out != 0 || zr == Z_STREAM_END;
        if (zr == Z_STREAM_END) s->status = ZQL_STREAM_END;
    }
    if (std::fflush(s->file) != 0) {
        s->status = ZQL_FILE_ERROR;
        return s->status;
    }
    return 0;
}

int32_t ZqlFinish(T_ZQLSTREAM* s) {
    if (!s) return ZQL_FILE_ERROR;
    if (s->writing && ZqlFlush(s, Z_FINISH) == 0) {
        ZqlPutLong(s, s->crc);
        ZqlPutLong(s, static_cast<uint32_t>(s->zs.total_in & 0xFFFFFFFFu));
        if (s->status == 0 || s->status == ZQL_STREAM_END) {
            if (std::fflush(s->file) != 0) s->status = ZQL_FILE_ERROR;
        }
    }
    return ZqlClose(s);
}

int32_t ZqlClose(T_ZQLSTREAM* s) {
    if (!s) return ZQL_FILE_ERROR;
    int32_t status = s->status;
    int32_t zr = Z_OK;
    int32_t closeResult = ReleaseStream(s, &zr);
    if (status < 0) return status;
    if (closeResult != 0) return ZQL_FILE_ERROR;
    // A written stream ended before Z_FINISH reports Z_DATA_ERROR from
    // deflateEnd; that is a stream not finished, which callers see as failure.
    return zr;
}

// ---- whole files ------------------------------------------------------------

// The folder part of an engine path (up to and including the last separator);
// empty for a bare name, meaning the current folder.
static std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return ".";
    return path.substr(0, cut + 1);
}

int32_t ZqlCompressFile(const char* plainPath, const char* streamPath) {
    if (!plainPath || !streamPath) return 1;
    FILE* plain = HostOpenForReading(plainPath);
    if (!plain) return 1;
    std::string temp = MakeUniqueTempFile(ReplacementFolder(streamPath), "zql");
    if (temp.empty()) {
        std::fclose(plain);
        return 2;
    }
    int32_t version = 0;
    T_ZQLSTREAM* s = ZqlOpen(temp.c_str(), &version, 1);
    if (!s) {
        std::fclose(plain);
        HostRemove(temp);
        return 2;
    }
    auto* piece = static_cast<uint8_t*>(AllocMemory(kZqlBufferSize));
    int32_t result = 0;
    // Written in whole pieces: no second buffer in between.
    std::setvbuf(plain, nullptr, _IONBF, 0);
    if (!piece) {
        result = 5;
    } else {
        for (;;) {
            size_t n = std::fread(piece, 1, kZqlBufferSize, plain);
            if (n == 0) {
                // A read error is not the end of the data: the stream would be short.
                if (std::ferror(plain)) result = 1;
                break;
            }
            int32_t written = ZqlWrite(s, piece, static_cast<int32_t>(n));
            if (written != static_cast<int32_t>(n) || s->status != 0) {
                result = 3;
                break;
            }
        }
        FreeMemory(piece);
    }
    if (std::fclose(plain) != 0 && result == 0) result = 4;
    if (result == 0) {
        if (ZqlFinish(s) != 0) result = 5;
    } else {
        ZqlClose(s);
    }
    if (result == 0 && ReplaceFileWith(temp, streamPath, false) != 0) return 5;
    if (result != 0) HostRemove(temp);
    return result;
}

// Expands the open stream into `plain`, a file open for writing, and closes
// both: 0, or ZqlDecompressFile's failure codes.
static int32_t ExpandInto(T_ZQLSTREAM* s, FILE* plain) {
    auto* piece = static_cast<uint8_t*>(AllocMemory(kZqlBufferSize));
    int32_t result = 0;
    // Written in whole pieces: no second buffer in between.
    std::setvbuf(plain, nullptr, _IONBF, 0);
    if (!piece) {
        result = 3;
    } else {
        for (;;) {
            int32_t n = ZqlRead(s, piece, kZqlBufferSize);
            if (n <= 0) break;
            if (std::fwrite(piece, 1, static_cast<size_t>(n), plain) != static_cast<size_t>(n)) {
                result = 3;
                break;
            }
        }
        FreeMemory(piece);
    }
    if (std::fclose(plain) != 0 && result == 0) result = 4;
    int32_t closeResult = ZqlClose(s);
    if (result == 0) result = closeResult;
    return result;
}

int32_t ZqlDecompressFile(const char* streamPath, const char* plainPath) {
    if (!streamPath || !plainPath) return 1;
    int32_t version = 0;
    T_ZQLSTREAM* s = ZqlOpen(streamPath, &version, 0);
    if (!s) return 1;
    std::string temp;
    FILE* plain = OpenUniqueTempFile(FolderOf(plainPath), "unzql", ".tmp", &temp);
    if (!plain) {
        ZqlClose(s);
        return 2;
    }
    int32_t result = ExpandInto(s, plain);
    if (result == 0 && HostRename(temp, plainPath) != 0) result = 2;
    if (result != 0) HostRemove(temp);
    return result;
}

static int32_t ExpandToNewFile(T_ZQLSTREAM* s, const std::string& folder, const char* kind, const char* extension,
                               std::string* made) {
    if (!s) return 1;
    FILE* plain = OpenUniqueTempFile(folder, kind, extension, made);
    if (!plain) {
        ZqlClose(s);
        return 2;
    }
    int32_t result = ExpandInto(s, plain);
    if (result != 0) {
        HostRemove(*made);
        made->clear();
    }
    return result;
}

int32_t ZqlDecompressToNewFile(const char* streamPath, const std::string& folder, const char* kind,
                               const char* extension, std::string* made) {
    made->clear();
    if (!streamPath) return 1;
    int32_t version = 0;
    return ExpandToNewFile(ZqlOpen(streamPath, &version, 0), folder, kind, extension, made);
}

int32_t ZqlDecompressToNewFile(FILE* stream, const std::string& folder, const char* kind, const char* extension,
                               std::string* made) {
    made->clear();
    if (!stream) return 1;
    int32_t version = 0;
    return ExpandToNewFile(OpenStream(nullptr, stream, &version, 0), folder, kind, extension, made);
}
