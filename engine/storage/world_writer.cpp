#include "engine/storage/world_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_open.h"
#include "engine/storage/world_stamp.h"
#include "engine/storage/zql_stream.h"
#include "platform/paths.h"

const char* const gChunkExtTable[10] = {"CFG", "WLD", "SHP", "PAL", "MSG", "SND", "RSC", "SPR", "BIN", "DEV"};

namespace {

enum Ext { EXT_CFG, EXT_WLD, EXT_SHP, EXT_PAL, EXT_MSG, EXT_SND, EXT_RSC, EXT_SPR, EXT_BIN, EXT_DEV };

constexpr int32_t kNameRecord = 84;     // {int16 type, int16 84, 80-byte name}
constexpr int32_t kEnvRecord = 102;     // {int16 36, int16 102, 98-byte environment}
constexpr int32_t kMaxCollected = 50;
constexpr int32_t kSlotsStored = 30;    // data slots 0 to 29 go into a container

// One member of the container being written.
struct Member {
    std::string name;
    const char* id;         // chunk id for the header update; null for raw bytes
    uint8_t* data;          // null for the configuration (built at write time)
    int32_t length;
};

std::string MemberName(const std::string& base, const char* ext) { return base + "." + ext; }

// A data slot's member name: its file name with the extension replaced by BIN.
std::string SlotMemberName(int32_t slot) {
    std::string n = gDataSlotName[slot];
    size_t dot = n.rfind('.');
    if (dot != std::string::npos) n.resize(dot);
    if (n.size() > 9) n.resize(9);
    return MemberName(n, gChunkExtTable[EXT_BIN]);
}

bool SlotHasData(int32_t slot) { return gDataSlots[slot] != nullptr && gDataSlotLength[slot] > 0; }

// Offset of the terminating record of a configuration chunk; -1 when damaged.
int32_t ConfigEnd(const uint8_t* block, int32_t used) {
    if (CheckConfigEntries(block, used) < 0) return -1;
    int32_t at = kConfigEntriesStart;
    while (LoadI16(block, at) >= 0) at += LoadI16(block, at + 2);
    return at;
}

void PutNameRecord(uint8_t* at, int16_t type) {
    std::memset(at, 0, kNameRecord);
    StoreI16(at, 0, type);
    StoreI16(at, 2, kNameRecord);
}

void WriteName(uint8_t* record, const std::string& name) {
    int32_t field = LoadI16(record, 2) - kConfigEntryHead;
    if (field <= 0) return;
    std::memset(record + kConfigEntryHead, 0, static_cast<size_t>(field));
    std::memcpy(record + kConfigEntryHead, name.data(), std::min<size_t>(name.size(), static_cast<size_t>(field)));
}

bool WritePieces(FILE* f, const uint8_t* data, int32_t length) {
    for (int32_t done = 0; done < length;) {
        size_t piece = static_cast<size_t>(std::min(kFilePiece, length - done));
        errno = 0;
        if (std::fwrite(data + done, 1, piece, f) != piece) return false;
        done += static_cast<int32_t>(piece);
    }
    return true;
}

// Length of the clip-art buffer's typed records after its header, up to and
// with the end mark, plus the header: the thumbnail chunk.
int32_t ThumbnailLength() {
    if (gVcaBuffer == nullptr) return 0;
    int32_t at = kChunkHeaderSize;
    for (int32_t guard = 0; guard < 100000; ++guard) {
        if (LoadI16(gVcaBuffer, at) == -1) return at + 2;
        int32_t len = LoadU16(gVcaBuffer, at + 2);
        if (len < 4) return 0;
        at += len;
    }
    return 0;
}

}  // namespace

std::vector<int32_t> ImageRefsToOffsets(uint8_t* block, int32_t used) {
    std::vector<int32_t> converted;
    if (block == nullptr || used < 258) return converted;
    int32_t count = LoadI16(block, 256);
    for (int32_t m = 0; m < count && 258 + 8 * (m + 1) <= used; ++m) {
        uint8_t* rec = block + 258 + 8 * m;
        uint32_t ref = LoadU32(rec, 4);
        uint8_t* p = ref ? static_cast<uint8_t*>(PtrOf(ref)) : nullptr;
        if (p == nullptr || p < block || p >= block + used) continue;
        StoreU32(rec, 4, static_cast<uint32_t>(p - block));
        converted.push_back(m);
    }
    return converted;
}

void ImageOffsetsToRefs(uint8_t* block, const std::vector<int32_t>& converted) {
    for (int32_t m : converted) {
        uint8_t* rec = block + 258 + 8 * m;
        StoreU32(rec, 4, RefOf(block + LoadU32(rec, 4)));
    }
}

int32_t SaveWorldContainer(const char* target, uint32_t selection, int32_t interactive) {
    // 1.
    StopAllSounds();
    gFileOpIsLoad = 0;
    if (target == nullptr || selection == 0) return -1;
    const int32_t flags = interactive ? 1 : 0;
    static const struct {
        uint32_t bit;
        int32_t kind;
    } kGuarded[] = {{CHUNKBIT_CONFIG, 1},    {CHUNKBIT_WORLD, 2},     {CHUNKBIT_SHAPES, 3},
                    {CHUNKBIT_PALETTE, 4},   {CHUNKBIT_MESSAGES, 10}, {CHUNKBIT_SOUNDS, 12},
                    {CHUNKBIT_RESOURCES, 9}, {CHUNKBIT_IMAGES, 8}};
    for (const auto& g : kGuarded) {
        if ((selection & g.bit) && (gChunkAccessFlags[g.kind] & 0x02)) {
            errno = 0;
            ReportFileError(target, ".KMX", FILEERR_ACCESS_DENIED, flags);
            return -1;
        }
    }

    // 2.
    std::string folder, name83;
    SplitPath83(target, &folder, &name83);
    bool existed = false;
    if (interactive && HostExists(target) && GetFileLength(target) >= 1) {
        if (IsFileWriteProtected(target)) {
            errno = EACCES;
            ReportFileError(target, ".KMX", FILEERR_READ_ONLY, flags);
            return -1;
        }
        if (!gSavingInPlace) {
            std::string text = FormatChecked(Msg(2546), {name83.c_str()});
            if (AlertBox(text.c_str(), 2, 3) == RESULT_CANCEL) return -1;
        }
        existed = true;
    }

    // 3. The thumbnail.
    if (selection & CHUNKBIT_THUMBNAIL) {
        int32_t size = GetChunkFileSize(target, Msg(394), 0);
        if (size > 0) LoadVcaClipboard(target, size);
        else FreeVcaClipboard();
        int16_t pointer = gPointerImage;
        SetPointerImage(-1);
        SetDialogueSavedPointer(pointer);
        int32_t answer = LoadSaveVcaThumbnail(target);
        SetPointerImage(pointer);
        if (answer == 0) return 0;
    }

    // 4. The temporary container is made in the temporary folder when the
    // writing starts (step 7).
    std::string temp;
    std::string base = name83.substr(0, name83.find('.'));
    if (base.size() > 8) base.resize(8);

    // 5. The configuration member's size.
    const bool withConfig = (selection & CHUNKBIT_CONFIG) && gLayoutBlock != nullptr;
    int32_t layoutEnd = 0, configSize = 0;
    int32_t typeCount[40] = {};
    std::vector<const uint8_t*> collected;
    int32_t collectedBytes = 0;
    const struct {
        int16_t type;
        uint32_t bit;
        int32_t used;
        Ext ext;
    } kNamedParts[] = {{CFG_WORLD_MESSAGES, CHUNKBIT_MESSAGES, gWorldMessageBlockUsed, EXT_MSG},
                       {CFG_WORLD_RESOURCES, CHUNKBIT_RESOURCES, gWorldResourceBlockUsed, EXT_RSC},
                       {CFG_WORLD_IMAGES, CHUNKBIT_IMAGES, gImageBlockUsed, EXT_SPR},
                       {CFG_SOUNDS, CHUNKBIT_SOUNDS, gSoundBlockUsed, EXT_SND}};
    int32_t slotsNeeded = 0;
    for (int32_t s = 0; s < kSlotsStored; ++s)
        if (SlotHasData(s)) slotsNeeded = s + 1;
    int32_t missingSlots = 0;
    if (withConfig) {
        layoutEnd = ConfigEnd(gLayoutBlock, gLayoutBlockUsed);
        if (layoutEnd < 0) {
            AlertBox(gMessageText, 3, 1);
            return -1;
        }
        for (uint8_t* e = ConfigFirstEntry(gLayoutBlock, gLayoutBlockUsed); e;
             e = ConfigNextEntry(gLayoutBlock, gLayoutBlockUsed, e)) {
            int16_t t = ConfigEntryType(e);
            if (t >= 0 && t < 40) ++typeCount[t];
        }
        int32_t seen15 = 0, seen10 = 0;
        for (uint8_t* e = ConfigFirstEntry(gConfigBlock, gConfigBlockUsed);
             e && static_cast<int32_t>(collected.size()) < kMaxCollected;
             e = ConfigNextEntry(gConfigBlock, gConfigBlockUsed, e)) {
            int16_t t = ConfigEntryType(e);
            bool take = (t == CFG_VIEW_TYPE && seen15++ >= typeCount[CFG_VIEW_TYPE]) ||
                        (t == 10 && seen10++ >= typeCount[10]);
            if (!take) continue;
            collected.push_back(e);
            collectedBytes += ConfigEntryLength(e);
        }
        configSize = layoutEnd + 2 + collectedBytes;
        for (const auto& p : kNamedParts)
            if (typeCount[p.type] == 0 && (selection & p.bit) && p.used > 0) configSize += kNameRecord;
        if (selection & CHUNKBIT_DATA_SLOTS) missingSlots = std::max(0, slotsNeeded - typeCount[CFG_DATA_SLOT]);
        configSize += kNameRecord * missingSlots;
        if (typeCount[CFG_ENVIRONMENT] == 0) configSize += kEnvRecord;
    }

    // 6. The directory. Device libraries are never carried inside a world
    // (their code only runs from the program's own device folder), so the
    // device-library part adds no members.
    std::vector<Member> members;
    if (withConfig) members.push_back({MemberName(base, gChunkExtTable[EXT_CFG]), "CNFG", nullptr, configSize});
    const struct {
        uint32_t bit;
        uint8_t* block;
        int32_t used;
        const char* id;
        const char* ext;
    } kChunks[] = {{CHUNKBIT_WORLD, gWorldBlock, gWorldBlockUsed, "WRLD", gChunkExtTable[EXT_WLD]},
                   {CHUNKBIT_SHAPES, gShapeBlock, gShapeBlockUsed, "SHAP", gChunkExtTable[EXT_SHP]},
                   {CHUNKBIT_PALETTE, gPaletteBlock, gPaletteBlockUsed, "PALT", gChunkExtTable[EXT_PAL]},
                   {CHUNKBIT_MESSAGES, gWorldMessageBlock, gWorldMessageBlockUsed, "MESS", gChunkExtTable[EXT_MSG]},
                   {CHUNKBIT_SOUNDS, gSoundBlock, gSoundBlockUsed, "SOUN", gChunkExtTable[EXT_SND]},
                   {CHUNKBIT_THUMBNAIL, gVcaBuffer, ThumbnailLength(), Msg(394), "THM"},
                   {CHUNKBIT_RESOURCES, gWorldResourceBlock, gWorldResourceBlockUsed, "RESC", gChunkExtTable[EXT_RSC]},
                   {CHUNKBIT_IMAGES, gImageBlock, gImageBlockUsed, "SPRT", gChunkExtTable[EXT_SPR]}};
    for (const auto& c : kChunks)
        if ((selection & c.bit) && c.block != nullptr && c.used > 0)
            members.push_back({MemberName(base, c.ext), c.id, c.block, c.used});
    if (selection & CHUNKBIT_DATA_SLOTS)
        for (int32_t s = 0; s < kSlotsStored; ++s)
            if (SlotHasData(s)) members.push_back({SlotMemberName(s), nullptr, gDataSlots[s], gDataSlotLength[s]});
    if (members.empty()) return -1;
    if (static_cast<int32_t>(members.size()) > kContainerMaxMembers) {
        errno = 0;
        ReportFileError(target, ".KMX", FILEERR_DIR_FULL, flags);
        return -1;
    }
    const int32_t count = static_cast<int32_t>(members.size());
    int64_t total = kContainerDirOffset + int64_t{kContainerEntrySize} * count;
    uint32_t counter = 0;
    for (const Member& m : members) {
        total += m.length;
        const uint8_t* chunk = m.data ? m.data : (m.id ? gLayoutBlock : nullptr);
        if (m.id && chunk && m.length >= kChunkHeaderSize) counter = std::max(counter, LoadU32(chunk, CHUNK_COUNTER));
    }
    counter += 1;
    if (total > INT32_MAX) {
        errno = 0;
        ReportFileError(target, ".KMX", FILEERR_TOO_LARGE, flags);
        return -1;
    }

    // 7. Header, count and directory.
    std::vector<uint8_t> head(static_cast<size_t>(kContainerDirOffset + kContainerEntrySize * count), 0);
    std::memcpy(head.data(), kChunkBanner, kChunkBannerSize);
    std::memcpy(head.data() + CHUNK_TAG, ".KMX", 4);
    StoreU32(head.data(), CHUNK_COUNTER, counter);
    head[CHUNK_VERSION_MAJOR] = 5;
    head[CHUNK_VERSION_MINOR] = 10;
    {
        std::string text = FormatChecked(Msg(220), {Msg(69), name83.c_str(), static_cast<int>(counter), 5, 10});
        std::memcpy(head.data() + CHUNK_TEXT, text.data(), std::min<size_t>(text.size(), 200 - CHUNK_TEXT - 1));
    }
    StoreI16(head.data(), kContainerCountOffset, static_cast<int16_t>(count));
    int32_t offset = kContainerDirOffset + kContainerEntrySize * count;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* e = head.data() + kContainerDirOffset + kContainerEntrySize * i;
        std::memcpy(e, members[i].name.data(), std::min<size_t>(members[i].name.size(), kMemberNameSize - 1));
        StoreI32(e, kMemberNameSize, offset);
        StoreI32(e, kMemberNameSize + 4, members[i].length);
        offset += members[i].length;
    }
    PauseTimingForFileAccess(0);
    auto fail = [&](FILE* f) {
        int e = errno;
        if (f) std::fclose(f);
        if (!temp.empty()) HostRemove(temp);
        ResumeTimingAfterFileAccess(0);
        errno = e;
        ReportFileError(target, ".KMX", FILEERR_IO, flags);
        return -1;
    };
    errno = 0;
    temp = MakeUniqueTempFile(WorkFileFolder(), "world", ".KMX");
    FILE* out = temp.empty() ? nullptr : HostOpen(temp, "wb");
    if (out == nullptr) return fail(nullptr);
    if (!WritePieces(out, head.data(), static_cast<int32_t>(head.size()))) return fail(out);

    // 8. The configuration member.
    if (withConfig) {
        PrepareChunkHeader(kChunkBanner, gLayoutBlock, members[0].name.c_str(), "CNFG");
        uint8_t* cfg = static_cast<uint8_t*>(AllocMemory(configSize));
        if (cfg == nullptr) {
            std::fclose(out);
            HostRemove(temp);
            ResumeTimingAfterFileAccess(0);
            AlertBox(Msg(2551), 3, 1);
            return -1;
        }
        std::memset(cfg, 0, static_cast<size_t>(configSize));
        std::memcpy(cfg, gLayoutBlock, static_cast<size_t>(layoutEnd));
        int32_t at = layoutEnd;
        for (const auto& p : kNamedParts) {
            if (typeCount[p.type] == 0 && (selection & p.bit) && p.used > 0) {
                PutNameRecord(cfg + at, p.type);
                at += kNameRecord;
            }
        }
        for (int32_t k = 0; k < missingSlots; ++k, at += kNameRecord) PutNameRecord(cfg + at, CFG_DATA_SLOT);
        if (typeCount[CFG_ENVIRONMENT] == 0) {
            StoreI16(cfg, at, CFG_ENVIRONMENT);
            StoreI16(cfg, at + 2, kEnvRecord);
            std::memcpy(cfg + at + 4, gEnvironment ? gEnvironment : kDefaultEnvironmentRecord, kEnvironmentSize);
            at += kEnvRecord;
        }
        for (const uint8_t* e : collected) {
            std::memcpy(cfg + at, e, static_cast<size_t>(ConfigEntryLength(e)));
            at += ConfigEntryLength(e);
        }
        StoreU16(cfg, at, 0xFFFF);

        // Name the members the records refer to; drop the records of parts
        // that are not stored.
        int32_t slot = 0;
        int32_t pos = kConfigEntriesStart;
        while (configSize - pos >= 4 && LoadI16(cfg, pos) >= 0) {
            int16_t t = LoadI16(cfg, pos);
            int32_t len = LoadI16(cfg, pos + 2);
            bool drop = false;
            auto stored = [&](uint32_t bit, uint8_t* block, int32_t used) {
                return (selection & bit) && block != nullptr && used > 0;
            };
            switch (t) {
                case CFG_PALETTE:
                    if (stored(CHUNKBIT_PALETTE, gPaletteBlock, gPaletteBlockUsed))
                        WriteName(cfg + pos, MemberName(base, gChunkExtTable[EXT_PAL]));
                    break;
                case CFG_SHAPES:
                    if (stored(CHUNKBIT_SHAPES, gShapeBlock, gShapeBlockUsed))
                        WriteName(cfg + pos, MemberName(base, gChunkExtTable[EXT_SHP]));
                    break;
                case CFG_WORLD:
                    if (stored(CHUNKBIT_WORLD, gWorldBlock, gWorldBlockUsed))
                        WriteName(cfg + pos, MemberName(base, gChunkExtTable[EXT_WLD]));
                    break;
                case CFG_WORLD_MESSAGES: case CFG_WORLD_RESOURCES: case CFG_WORLD_IMAGES: case CFG_SOUNDS:
                    for (const auto& p : kNamedParts) {
                        if (p.type != t) continue;
                        if ((selection & p.bit) && p.used > 0) WriteName(cfg + pos, MemberName(base, gChunkExtTable[p.ext]));
                        else drop = true;
                    }
                    break;
                case CFG_DATA_SLOT:
                    if ((selection & CHUNKBIT_DATA_SLOTS) && slot < kDataSlotCount) WriteName(cfg + pos, SlotMemberName(slot));
                    ++slot;
                    break;
                case CFG_WORLD_DEVICE: case CFG_DEVICE_SLOT: case CFG_WORLD_DEVICE_8:
                    // No library is stored in the container (step 6), so these
                    // records name no member: they keep their type and name
                    // and the saved world still asks for its devices, which
                    // load only from the program's own libraries.
                    break;
                default:
                    break;
            }
            if (drop) {
                std::memmove(cfg + pos, cfg + pos + len, static_cast<size_t>(configSize - pos - len));
                std::memset(cfg + configSize - len, 0, static_cast<size_t>(len));
                continue;
            }
            pos += len;
        }
        bool ok = WritePieces(out, cfg, configSize);
        FreeMemory(cfg);
        if (!ok) return fail(out);
    }

    // 9. The other members.
    for (const Member& m : members) {
        if (m.data == nullptr) continue;
        if (m.id) PrepareChunkHeader(kChunkBanner, m.data, m.name.c_str(), m.id);
        bool images = m.data == gImageBlock;
        std::vector<int32_t> converted;
        if (images) converted = ImageRefsToOffsets(gImageBlock, gImageBlockUsed);
        bool ok = WritePieces(out, m.data, m.length);
        if (images) ImageOffsetsToRefs(gImageBlock, converted);
        if (!ok) return fail(out);
    }

    // 10.
    errno = 0;
    if (std::fflush(out) != 0 || ::ftello(out) != total) return fail(out);
    if (std::fclose(out) != 0) return fail(nullptr);
    if (gOpenWorldHasStamp) {
        if (WriteWorldStamp(temp.c_str(), gOpenWorldStamp, flags) < 0) {
            HostRemove(temp);
            ResumeTimingAfterFileAccess(0);
            return -1;
        }
        ReadWorldStamp(nullptr, gOpenWorldStamp, flags);
        HostRemove(BackupName(temp, '1'));
        total += kWorldStampSize;
    }
    // Every world file is stored compressed. The stream is made beside the
    // target and takes the target's name only once complete: the previous
    // file stays under its name until then, and after it as the '1' backup.
    std::string stream = MakeUniqueTempFile(folder, "zql");
    if (stream.empty()) return fail(nullptr);
    if (ZqlCompressFile(temp.c_str(), stream.c_str()) != 0) {
        int e = errno;
        std::remove(stream.c_str());
        errno = e ? e : EIO;
        return fail(nullptr);
    }
    char located[260] = {};
    std::string name = existed && LocateFile(target, located) ? std::string(located) : std::string(target);
    if (ReplaceFileWith(stream, name, existed) != 0) return fail(nullptr);
    HostRemove(temp);
    ResumeTimingAfterFileAccess(0);
    return static_cast<int32_t>(total);
}
