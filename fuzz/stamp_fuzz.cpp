// The world stamp: the bytes are a file carrying a stamp, read as a plain
// chunk, as a container and its members, and in the script forms; a stamp
// that reads is written back, and one without a file is checked in memory.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/bytes.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_stamp.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    const int32_t flags = (size & 1) ? 2 : 0;
    uint8_t stamp[kWorldStampSize];
    std::string plain = FuzzWriteFile("FUZZ.KMX", data, size);
    std::string script = FuzzWriteFile("FUZZ.YVJ", data, size);
    for (const std::string& path : {plain, script}) {
        if (ReadWorldStamp(path.c_str(), stamp, flags) > 0) {
            FuzzReached();
            WriteWorldStamp(path.c_str(), stamp, flags);
        }
    }
    if (size >= size_t(kContainerDirOffset + kContainerEntrySize)) {
        std::string name(reinterpret_cast<const char*>(data + kContainerDirOffset),
                         strnlen(reinterpret_cast<const char*>(data + kContainerDirOffset), kMemberNameSize));
        for (const std::string& file : {plain, script})
            if (!name.empty()) ReadWorldStamp((file + "\\" + name).c_str(), stamp, flags);
    }
    WriteWorldStamp(plain.c_str(), nullptr, flags);
    if (size >= size_t(kWorldStampSize)) {
        std::memcpy(stamp, data + size - kWorldStampSize, kWorldStampSize);
        ReadWorldStamp(nullptr, stamp, flags);
    }
    FuzzEndRun();
    return 0;
}
