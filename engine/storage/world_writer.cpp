#include "engine/storage/world_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shape/shape_data.h"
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
    while (LoadI16(block, at + CFGENTRY_TYPE) >= 0) at += LoadI16(block, at + CFGENTRY_LENGTH);
    return at;
}

void PutNameRecord(uint8_t* at, int16_t type) {
    std::memset(at, 0, kNameRecord);
    StoreI16(at, CFGENTRY_TYPE, type);
    StoreI16(at, CFGENTRY_LENGTH, kNameRecord);
}

void WriteName(uint8_t* record, const std::string& name) {
    int32_t field = LoadI16(record, CFGENTRY_LENGTH) - kConfigEntryHead;
    if (field <= 0) return;
    std::memset(record + kConfigEntryHead, 0, static_cast<size_t>(field));
    std::memcpy(record + kConfigEntryHead, name.data(), std::min<size_t>(name.size(), static_cast<size_t>(field)));
}

bool WriteSlices(FILE* f, const uint8_t* data, int32_t length) {
    for (int32_t done = 0; done < length;) {
        size_t slice = static_cast<size_t>(std::min(kFileSlice, length - done));
        errno = 0;
        if (std::fwrite(data + done, 1, slice, f) != slice) return false;
        done += static_cast<int32_t>(slice);
    }
    return true;
}

}  // namespace

// The image table of a SPRT chunk holds references while loaded and offsets
// from the chunk start on disk. An image of no bytes may begin at the very end
// of the used part (the load accepts it there): its reference is turned too.
std::vector<int32_t> ImageRefsToOffsets(uint8_t* block, int32_t used) {
    std::vector<int32_t> converted;
    if (block == nullptr || used < SPRT_RECORDS) return converted;
    int32_t count = LoadI16(block, SPRT_COUNT);
    for (int32_t m = 0; m < count && SPRT_RECORDS + SPRT_RECORD_SIZE * (m + 1) <= used; ++m) {
        uint8_t* rec = block + SPRT_RECORDS + SPRT_RECORD_SIZE * m;
        uint32_t ref = LoadU32(rec, SPRTREC_PIXELS);
        uint8_t* p = ref ? static_cast<uint8_t*>(PtrOf(ref)) : nullptr;
        if (p == nullptr || p < block || p > block + used) continue;
        StoreU32(rec, SPRTREC_PIXELS, static_cast<uint32_t>(p - block));
        converted.push_back(m);
    }
    return converted;
}

void ImageOffsetsToRefs(uint8_t* block, const std::vector<int32_t>& converted) {
    for (int32_t m : converted) {
        uint8_t* rec = block + SPRT_RECORDS + SPRT_RECORD_SIZE * m;
        StoreU32(rec, SPRTREC_PIXELS, RefOf(block + LoadU32(rec, SPRTREC_PIXELS)));
    }
}

namespace {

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

// ---- the steps of SaveWorldContainer, in their order -------------------------------------------------

// One save as its steps see it.
struct ContainerSave {
    const char* target;
    uint32_t selection;
    int32_t flags;  // the report mode: 1 interactive, 0 quiet
    std::string folder = {}, name83 = {};
    std::string base = {};  // the member names' base: the target's name, at most 8 characters
    bool existed = false;
    // The configuration member: the layout block up to its end mark, the name
    // records of stored parts it lacks, an environment record when it has
    // none, the preferences' view-type and type-10 records beyond its own.
    bool withConfig = false;
    int32_t layoutEnd = 0;
    int32_t configSize = 0;
    int32_t typeCount[40] = {};
    std::vector<const uint8_t*> collected = {};
    int32_t missingSlots = 0;
    std::vector<Member> members = {};
    int64_t total = 0;  // bytes of the container
    uint32_t counter = 0;
    std::string temp = {};  // the container being written, in the temporary folder
};

// The configuration records that name a world part, the part's bit, its size
// and its member's extension.
struct NamedPart {
    int16_t type;
    uint32_t bit;
    int32_t used;
    Ext ext;
};
std::array<NamedPart, 4> NamedParts() {
    return {{{CFG_WORLD_MESSAGES, CHUNKBIT_MESSAGES, gWorldMessageBlockUsed, EXT_MSG},
             {CFG_WORLD_RESOURCES, CHUNKBIT_RESOURCES, gWorldResourceBlockUsed, EXT_RSC},
             {CFG_WORLD_IMAGES, CHUNKBIT_IMAGES, gImageBlockUsed, EXT_SPR},
             {CFG_SOUNDS, CHUNKBIT_SOUNDS, gSoundBlockUsed, EXT_SND}}};
}

// A selected part that was loaded without write access refuses the save.
bool RefuseGuardedParts(const ContainerSave& save) {
    static const struct {
        uint32_t bit;
        int32_t kind;
    } kGuarded[] = {{CHUNKBIT_CONFIG, 1},    {CHUNKBIT_WORLD, 2},     {CHUNKBIT_SHAPES, 3},
                    {CHUNKBIT_PALETTE, 4},   {CHUNKBIT_MESSAGES, 10}, {CHUNKBIT_SOUNDS, 12},
                    {CHUNKBIT_RESOURCES, 9}, {CHUNKBIT_IMAGES, 8}};
    for (const auto& g : kGuarded) {
        if ((save.selection & g.bit) && (gChunkAccessFlags[g.kind] & 0x02)) {
            errno = 0;
            ReportFileError(save.target, ".KMX", FILEERR_ACCESS_DENIED, save.flags);
            return true;
        }
    }
    return false;
}

// A world or shape chunk that an open would refuse is not written: the
// save stops with the fault named. True when the save stops here.
bool RefuseDamagedParts(const ContainerSave& save) {
    static const struct {
        uint32_t bit;
        uint8_t* const* block;
        const int32_t* used;
        int32_t (*check)(const uint8_t*, int32_t, std::string*);
        const char* kind;
    } kChecked[] = {{CHUNKBIT_WORLD, &gWorldBlock, &gWorldBlockUsed, CheckWorldChunk, "world"},
                    {CHUNKBIT_SHAPES, &gShapeBlock, &gShapeBlockUsed, CheckShapeChunk, "shape"}};
    for (const auto& c : kChecked) {
        if (!(save.selection & c.bit) || *c.block == nullptr || *c.used <= 0) continue;
        std::string why;
        if (c.check(*c.block, *c.used, &why) >= 0) continue;
        static std::string text;
        text = std::string("The world cannot be saved: its ") + c.kind + " data would not open again (" + why + ").";
        gMessageText = text.c_str();
        if (save.flags) AlertBox(gMessageText, ALERT_ERROR, ALERT_BUTTONS_OK);
        return true;
    }
    return false;
}

// In interactive mode an existing target must be writable, and the user
// agrees to replace it (unless the world is saved in place). False when the
// save stops here.
bool ConfirmReplacement(ContainerSave& save) {
    SplitPath83(save.target, &save.folder, &save.name83);
    save.base = save.name83.substr(0, save.name83.find('.'));
    if (save.base.size() > 8) save.base.resize(8);
    if (!save.flags || !HostExists(save.target) || GetFileLength(save.target) < 1) return true;
    if (IsFileWriteProtected(save.target)) {
        errno = EACCES;
        ReportFileError(save.target, ".KMX", FILEERR_READ_ONLY, save.flags);
        return false;
    }
    if (!gSavingInPlace) {
        std::string text = FormatChecked(Msg(MSG_FMT_REPLACE_FILE), {save.name83.c_str()});
        if (AlertBox(text.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) == RESULT_CANCEL) return false;
    }
    save.existed = true;
    return true;
}

// The thumbnail dialogue over the target's thumbnail, when one is selected;
// false when the user declined it.
bool ChooseThumbnail(const ContainerSave& save) {
    if (!(save.selection & CHUNKBIT_THUMBNAIL)) return true;
    int32_t size = GetChunkFileSize(save.target, Msg(MSG_THUMBNAIL_TAG), 0);
    if (size > 0) LoadVcaClipboard(save.target, size);
    else FreeVcaClipboard();
    int16_t pointer = gPointerImage;
    SetPointerImage(-1);
    SetDialogueSavedPointer(pointer);
    int32_t answer = LoadSaveVcaThumbnail(save.target);
    SetPointerImage(pointer);
    return answer != 0;
}

// The configuration member's size; false (after the alert) when the layout
// block is damaged.
bool MeasureConfiguration(ContainerSave& save) {
    save.withConfig = (save.selection & CHUNKBIT_CONFIG) && gLayoutBlock != nullptr;
    if (!save.withConfig) return true;
    int32_t slotsNeeded = 0;
    for (int32_t s = 0; s < kSlotsStored; ++s)
        if (SlotHasData(s)) slotsNeeded = s + 1;
    save.layoutEnd = ConfigEnd(gLayoutBlock, gLayoutBlockUsed);
    if (save.layoutEnd < 0) {
        AlertBox(gMessageText, ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    for (uint8_t* e = ConfigFirstEntry(gLayoutBlock, gLayoutBlockUsed); e;
         e = ConfigNextEntry(gLayoutBlock, gLayoutBlockUsed, e)) {
        int16_t t = ConfigEntryType(e);
        if (t >= 0 && t < 40) ++save.typeCount[t];
    }
    int32_t seen15 = 0, seen10 = 0, collectedBytes = 0;
    for (uint8_t* e = ConfigFirstEntry(gConfigBlock, gConfigBlockUsed);
         e && static_cast<int32_t>(save.collected.size()) < kMaxCollected;
         e = ConfigNextEntry(gConfigBlock, gConfigBlockUsed, e)) {
        int16_t t = ConfigEntryType(e);
        bool take = (t == CFG_VIEW_TYPE && seen15++ >= save.typeCount[CFG_VIEW_TYPE]) ||
                    (t == 10 && seen10++ >= save.typeCount[10]);
        if (!take) continue;
        save.collected.push_back(e);
        collectedBytes += ConfigEntryLength(e);
    }
    save.configSize = save.layoutEnd + 2 + collectedBytes;
    for (const NamedPart& p : NamedParts())
        if (save.typeCount[p.type] == 0 && (save.selection & p.bit) && p.used > 0) save.configSize += kNameRecord;
    if (save.selection & CHUNKBIT_DATA_SLOTS)
        save.missingSlots = std::max(0, slotsNeeded - save.typeCount[CFG_DATA_SLOT]);
    save.configSize += kNameRecord * save.missingSlots;
    if (save.typeCount[CFG_ENVIRONMENT] == 0) save.configSize += kEnvRecord;
    return true;
}

// The directory: the configuration, the selected chunks that hold data, and
// the data slots. Device libraries are never carried inside a world (their
// code only runs from the program's own device folder), so the device-library
// part adds no members. Also the container's size and its save counter, one
// above the highest of its chunks. False (reported) when there is nothing to
// store, too many members, or too many bytes.
bool ListMembers(ContainerSave& save) {
    std::vector<Member>& members = save.members;
    if (save.withConfig)
        members.push_back({MemberName(save.base, gChunkExtTable[EXT_CFG]), "CNFG", nullptr, save.configSize});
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
                   {CHUNKBIT_THUMBNAIL, gVcaBuffer, ThumbnailLength(), Msg(MSG_THUMBNAIL_TAG), "THM"},
                   {CHUNKBIT_RESOURCES, gWorldResourceBlock, gWorldResourceBlockUsed, "RESC", gChunkExtTable[EXT_RSC]},
                   {CHUNKBIT_IMAGES, gImageBlock, gImageBlockUsed, "SPRT", gChunkExtTable[EXT_SPR]}};
    for (const auto& c : kChunks)
        if ((save.selection & c.bit) && c.block != nullptr && c.used > 0)
            members.push_back({MemberName(save.base, c.ext), c.id, c.block, c.used});
    if (save.selection & CHUNKBIT_DATA_SLOTS)
        for (int32_t s = 0; s < kSlotsStored; ++s)
            if (SlotHasData(s)) members.push_back({SlotMemberName(s), nullptr, gDataSlots[s], gDataSlotLength[s]});
    if (members.empty()) return false;
    if (static_cast<int32_t>(members.size()) > kContainerMaxMembers) {
        errno = 0;
        ReportFileError(save.target, ".KMX", FILEERR_DIR_FULL, save.flags);
        return false;
    }
    save.total = kContainerDirOffset + int64_t{kContainerEntrySize} * static_cast<int64_t>(members.size());
    for (const Member& m : members) {
        save.total += m.length;
        const uint8_t* chunk = m.data ? m.data : (m.id ? gLayoutBlock : nullptr);
        if (m.id && chunk && m.length >= kChunkHeaderSize)
            save.counter = std::max(save.counter, LoadU32(chunk, CHUNK_COUNTER));
    }
    save.counter += 1;
    if (save.total > INT32_MAX) {
        errno = 0;
        ReportFileError(save.target, ".KMX", FILEERR_TOO_LARGE, save.flags);
        return false;
    }
    return true;
}

// A failed write: the file closed, the temporary container removed, timing
// resumed, and the error reported. Returns -1.
int32_t FailWrite(ContainerSave& save, FILE* f) {
    int e = errno;
    if (f) std::fclose(f);
    if (!save.temp.empty()) HostRemove(save.temp);
    ResumeTimingAfterFileAccess(0);
    errno = e;
    ReportFileError(save.target, ".KMX", FILEERR_IO, save.flags);
    return -1;
}

// The container's header, member count and directory, in a new temporary
// file in the temporary folder; timing pauses for the file access. The open
// file, or null after FailWrite.
FILE* WriteHeaderAndDirectory(ContainerSave& save) {
    const int32_t count = static_cast<int32_t>(save.members.size());
    std::vector<uint8_t> head(static_cast<size_t>(kContainerDirOffset + kContainerEntrySize * count), 0);
    std::memcpy(head.data(), kChunkBanner, kChunkBannerSize);
    std::memcpy(head.data() + CHUNK_TAG, ".KMX", 4);
    StoreU32(head.data(), CHUNK_COUNTER, save.counter);
    head[CHUNK_VERSION_MAJOR] = 5;
    head[CHUNK_VERSION_MINOR] = 10;
    std::string text = FormatChecked(Msg(MSG_CHUNK_HEADER_TEXT),
                                     {Msg(MSG_KIND_CONTAINER), save.name83.c_str(), static_cast<int>(save.counter), 5, 10});
    std::memcpy(head.data() + CHUNK_TEXT, text.data(), std::min<size_t>(text.size(), 200 - CHUNK_TEXT - 1));
    StoreI16(head.data(), kContainerCountOffset, static_cast<int16_t>(count));
    int32_t offset = kContainerDirOffset + kContainerEntrySize * count;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* e = head.data() + kContainerDirOffset + kContainerEntrySize * i;
        const Member& m = save.members[static_cast<size_t>(i)];
        std::memcpy(e, m.name.data(), std::min<size_t>(m.name.size(), kMemberNameSize - 1));
        StoreI32(e, CONTENTRY_OFFSET, offset);
        StoreI32(e, CONTENTRY_LENGTH, m.length);
        offset += m.length;
    }
    PauseTimingForFileAccess(0);
    errno = 0;
    save.temp = MakeUniqueTempFile(WorkFileFolder(), "world", ".KMX");
    FILE* out = save.temp.empty() ? nullptr : HostOpen(save.temp, "wb");
    if (out == nullptr) {
        FailWrite(save, nullptr);
        return nullptr;
    }
    if (!WriteSlices(out, head.data(), static_cast<int32_t>(head.size()))) {
        FailWrite(save, out);
        return nullptr;
    }
    return out;
}

// Names the members the configuration's records refer to and drops the
// records of parts that are not stored.
void NameStoredParts(const ContainerSave& save, uint8_t* cfg) {
    const uint32_t selection = save.selection;
    const std::string& base = save.base;
    const int32_t configSize = save.configSize;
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
                for (const NamedPart& p : NamedParts()) {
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
                // No library is stored in the container (ListMembers), so
                // these records name no member: they keep their type and name
                // and the saved world still asks for its devices, which load
                // only from the program's own libraries.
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
}

// The configuration member, built in a block of its measured size: the
// layout block, the name records of stored parts it lacks, the environment
// record, the collected preference records, the end mark; its records then
// name their members. 0, or -1 after the alert or FailWrite.
int32_t WriteConfigurationMember(ContainerSave& save, FILE* out) {
    if (!save.withConfig) return 0;
    PrepareChunkHeader(kChunkBanner, gLayoutBlock, save.members[0].name.c_str(), "CNFG");
    uint8_t* cfg = static_cast<uint8_t*>(AllocMemory(save.configSize));
    if (cfg == nullptr) {
        std::fclose(out);
        HostRemove(save.temp);
        ResumeTimingAfterFileAccess(0);
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return -1;
    }
    std::memset(cfg, 0, static_cast<size_t>(save.configSize));
    std::memcpy(cfg, gLayoutBlock, static_cast<size_t>(save.layoutEnd));
    int32_t at = save.layoutEnd;
    for (const NamedPart& p : NamedParts()) {
        if (save.typeCount[p.type] == 0 && (save.selection & p.bit) && p.used > 0) {
            PutNameRecord(cfg + at, p.type);
            at += kNameRecord;
        }
    }
    for (int32_t k = 0; k < save.missingSlots; ++k, at += kNameRecord) PutNameRecord(cfg + at, CFG_DATA_SLOT);
    if (save.typeCount[CFG_ENVIRONMENT] == 0) {
        StoreI16(cfg, at, CFG_ENVIRONMENT);
        StoreI16(cfg, at + 2, kEnvRecord);
        std::memcpy(cfg + at + 4, gEnvironment ? gEnvironment : kDefaultEnvironmentRecord, kEnvironmentSize);
        at += kEnvRecord;
    }
    for (const uint8_t* e : save.collected) {
        std::memcpy(cfg + at, e, static_cast<size_t>(ConfigEntryLength(e)));
        at += ConfigEntryLength(e);
    }
    StoreU16(cfg, at, 0xFFFF);
    NameStoredParts(save, cfg);
    bool ok = WriteSlices(out, cfg, save.configSize);
    FreeMemory(cfg);
    return ok ? 0 : FailWrite(save, out);
}

// The other members, each chunk's header named for its member; the image
// table is stored with offsets in place of its references.
int32_t WriteChunkMembers(ContainerSave& save, FILE* out) {
    for (const Member& m : save.members) {
        if (m.data == nullptr) continue;
        if (m.id) PrepareChunkHeader(kChunkBanner, m.data, m.name.c_str(), m.id);
        bool images = m.data == gImageBlock;
        std::vector<int32_t> converted;
        if (images) converted = ImageRefsToOffsets(gImageBlock, gImageBlockUsed);
        bool ok = WriteSlices(out, m.data, m.length);
        if (images) ImageOffsetsToRefs(gImageBlock, converted);
        if (!ok) return FailWrite(save, out);
    }
    return 0;
}

// The container completed and checked for its size, the open world's stamp
// added, then compressed into a stream beside the target, which takes the
// target's name only once complete: the previous file stays under its name
// until then, and after it as the '1' backup. The container's size, or -1.
int32_t CompressOverTarget(ContainerSave& save, FILE* out) {
    errno = 0;
    if (std::fflush(out) != 0 || ::ftello(out) != save.total) return FailWrite(save, out);
    if (std::fclose(out) != 0) return FailWrite(save, nullptr);
    if (gOpenWorldHasStamp) {
        if (WriteWorldStamp(save.temp.c_str(), gOpenWorldStamp, save.flags) < 0) {
            HostRemove(save.temp);
            ResumeTimingAfterFileAccess(0);
            return -1;
        }
        ReadWorldStamp(nullptr, gOpenWorldStamp, save.flags);
        HostRemove(BackupName(save.temp, '1'));
        save.total += kWorldStampSize;
    }
    char located[260] = {};
    std::string name = save.existed && LocateFile(save.target, located) ? std::string(located) : std::string(save.target);
    std::string stream = MakeUniqueTempFile(ReplacementFolder(name), "zql");
    if (stream.empty()) return FailWrite(save, nullptr);
    if (ZqlCompressFile(save.temp.c_str(), stream.c_str()) != 0) {
        int e = errno;
        std::remove(stream.c_str());
        errno = e ? e : EIO;
        return FailWrite(save, nullptr);
    }
    if (ReplaceFileWith(stream, name, save.existed) != 0) return FailWrite(save, nullptr);
    HostRemove(save.temp);
    ResumeTimingAfterFileAccess(0);
    return static_cast<int32_t>(save.total);
}

}  // namespace

int32_t SaveWorldContainer(const char* target, uint32_t selection, int32_t interactive) {
    StopAllSounds();
    gFileOpIsLoad = 0;
    if (target == nullptr || selection == 0) return -1;
    ContainerSave save{target, selection, interactive ? 1 : 0};
    if (RefuseGuardedParts(save) || RefuseDamagedParts(save) || !ConfirmReplacement(save)) return -1;
    if (!ChooseThumbnail(save)) return 0;
    if (!MeasureConfiguration(save) || !ListMembers(save)) return -1;
    FILE* out = WriteHeaderAndDirectory(save);
    if (out == nullptr) return -1;
    if (WriteConfigurationMember(save, out) < 0 || WriteChunkMembers(save, out) < 0) return -1;
    return CompressOverTarget(save, out);
}
