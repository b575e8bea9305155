// Chunk files and containers: the bytes are a file, measured and loaded as
// a chunk of the kind its header names and as plain bytes; when it is a
// container, each member it lists is measured, loaded, copied out, and a new
// member is saved into it.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/bytes.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "fuzz/fuzz_engine.h"

namespace {

// The chunk id a member name's extension stands for (null: plain bytes).
const char* IdOfName(const std::string& name) {
    static const struct {
        const char* ext;
        const char* id;
    } kExt[] = {{".CFG", "CNFG"}, {".WLD", "WRLD"}, {".SHP", "SHAP"}, {".PAL", "PALT"},
                {".MSG", "MESS"}, {".SND", "SOUN"}, {".SPR", "SPRT"}, {".RSC", "RESC"}};
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return nullptr;
    for (const auto& k : kExt)
        if (name.compare(dot, std::string::npos, k.ext) == 0) return k.id;
    return nullptr;
}

// Measures and loads a chunk into a block of its size, then into one too small.
void Load(const std::string& path, const char* id, int32_t flags) {
    int32_t size = GetChunkFileSize(path.c_str(), id, flags);
    if (size < 0 || size > (16 << 20)) return;
    auto* block = static_cast<uint8_t*>(AllocMemory(size + 16));
    if (block == nullptr) return;
    if (LoadChunkFile(path.c_str(), block, size + 16, id, flags) > 0) FuzzReached();
    LoadChunkFile(path.c_str(), block, size / 2, id, flags);
    FreeMemory(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    const int32_t flags = (size & 1) ? 2 : 0;  // odd sizes report through alerts
    std::string path = FuzzWriteFile("FUZZ.KMX", data, size);
    char tag[5] = {};
    if (size >= size_t(kChunkHeaderSize)) std::memcpy(tag, data + CHUNK_TAG, 4);
    Load(path, nullptr, flags);
    if (size >= size_t(kChunkHeaderSize)) Load(path, tag, flags);

    if (size >= size_t(kContainerDirOffset) && std::memcmp(tag, ".KMX", 4) == 0) {
        int32_t count = LoadI16(data, kContainerCountOffset);
        for (int32_t i = 0; i < count && i < kContainerMaxMembers + 2; ++i) {
            size_t at = size_t(kContainerDirOffset + kContainerEntrySize * i);
            if (at + kMemberNameSize > size) break;
            std::string name(reinterpret_cast<const char*>(data + at), strnlen(reinterpret_cast<const char*>(data + at), kMemberNameSize));
            if (name.empty()) continue;
            std::string member = path + "\\" + name;
            Load(member, IdOfName(name), flags);
            std::string copy;
            ExtractMemberToTempFile(member.c_str(), &copy, flags);
        }
        uint8_t note[300] = {};
        std::memcpy(note, "fuzz", 4);
        SaveChunkFile((path + "\\NOTE.BIN").c_str(), note, sizeof note, nullptr, flags);
    }
    FuzzEndRun();
    return 0;
}
