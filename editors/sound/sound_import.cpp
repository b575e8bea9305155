#include "editors/sound/sound_import.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editors/sound/sound_data.h"
#include "editors/sound/sound_mode_state.h"
#include "editors/sound/sound_view.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/undo.h"
#include "engine/dialogue/manager.h"
#include "engine/run/beholder.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/whole_file.h"

uint8_t* gSoundImportBlock;
int32_t gSoundImportUsed;
std::string gSoundImportFolder;
std::string gSoundImportPattern;

namespace {

constexpr int32_t kStemLength = 29;     // the stem's characters in an entry's name
constexpr int32_t kEntryTextSize = kSoundNameSize;
constexpr int32_t kImportDeviceWord = 3;
constexpr int32_t kExportSpareBytes = 2048;
constexpr uint32_t kLoadTypes = 0x70009000;    // Load: every sound file
constexpr uint32_t kImportTypes = 0x40400000;  // Import Sound: WAVE files
constexpr uint32_t kExportTypes = 0x70009000;
constexpr int32_t kPathSize = 260;
constexpr const char kRawMark[] = "GOLD SAMPLE";
constexpr int32_t kSampleRate11025 = 11025, kSampleRate22050 = 22050, kSampleRate44100 = 44100;
constexpr uint8_t kSignFlip = 0x80;
constexpr int32_t kPathEndsInContainerBytes = 5;  // ".KMX\" and ".YVJ\"
constexpr int32_t kMostRecords = 0x7FFF;

void FreeImportBlock() {
    FreeMemory(gSoundImportBlock);
    gSoundImportBlock = nullptr;
    gSoundImportUsed = 0;
}

std::string Stem(const char* path) {
    std::string name = path;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    for (size_t i = 0; i < name.size(); ++i)
        name[i] = char(i == 0 ? std::toupper(uint8_t(name[i])) : std::tolower(uint8_t(name[i])));
    return name.substr(0, kStemLength);
}

std::string BaseName(const char* path) {
    std::string name = path;
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool Refuse(const char* path, const char* why, bool quiet) {
    if (!quiet)
        AlertBox(FormatChecked(Msg(MSG_FMT_SOUND_FILE_UNREADABLE), {BaseName(path).c_str(), why}).c_str(), ALERT_ERROR,
                 ALERT_BUTTONS_OK);
    return false;
}

uint8_t RateCode(uint32_t rate) {
    if (rate == kSampleRate22050) return SOUNDRATE_22050;
    if (rate == kSampleRate44100) return SOUNDRATE_44100;
    (void)kSampleRate11025;
    return SOUNDRATE_11025;
}

// Allocates the import block for `bytes` of records and the list end; the
// records are written by the caller from +256.
uint8_t* NewImportBlock(int64_t bytes) {
    FreeImportBlock();
    const int64_t size = kSoundRecordsAt + bytes + kSoundListEndSize;
    if (size > 0x7FFFFEFF) return nullptr;
    gSoundImportBlock = static_cast<uint8_t*>(AllocMemory(int32_t(size)));
    if (!gSoundImportBlock) return nullptr;
    std::memset(gSoundImportBlock, 0, size_t(kSoundRecordsAt));
    gSoundImportUsed = int32_t(size);
    return gSoundImportBlock;
}

void WriteRecordHead(uint8_t* rec, int16_t format, int32_t sampleBytes, uint8_t code) {
    StoreI16(rec, SOUNDREC_FORMAT, format);
    StoreI32(rec, SOUNDREC_LENGTH, kSoundRecordHead + sampleBytes);
    rec[SOUNDREC_RATE] = code;
    rec[SOUNDREC_SPARE] = 0;
    StoreI32(rec, SOUNDREC_DEVICE, kImportDeviceWord);
}

// WAVE: the records of one file; false after the alert.
bool ReadWave(const std::vector<uint8_t>& f, const char* path, bool quiet, int32_t* channelRecords) {
    const uint8_t* h = f.data();
    const uint32_t rate = LoadU32(h, WAVE_SAMPLE_RATE);
    const int32_t align = LoadU16(h, WAVE_BLOCK_ALIGN);
    const int32_t bits = LoadU16(h, WAVE_BITS);
    // The chunks from byte 12: every one but "data" skipped by its size.
    size_t at = kWaveFirstChunk;
    int64_t dataSize = -1;
    while (at + kWaveChunkHead <= f.size()) {
        const uint32_t size = LoadU32(h, at + 4);
        if (std::memcmp(h + at, "data", 4) == 0) {
            dataSize = size;
            at += kWaveChunkHead;
            break;
        }
        at += kWaveChunkHead + size_t(size);
    }
    if (dataSize < 0) return Refuse(path, "it has no sound data", quiet);
    dataSize = std::min<int64_t>(dataSize, int64_t(f.size() - at));  // bounded by the file
    const uint8_t* frames = h + at;
    int32_t channels = 1;
    int64_t frameCount;  // frames read
    int64_t recordBytes;
    int16_t format = SOUNDFMT_8BIT;
    if (bits == 8) {
        if (align > 1) channels = align;
        const int32_t step = std::max(align, 1);
        frameCount = dataSize / step;
        recordBytes = frameCount;
    } else if (bits == 16) {
        if (align < 2 || align % 2 != 0) return Refuse(path, "its block align does not fit 16-bit samples", quiet);
        channels = align / 2;
        frameCount = dataSize / align;
        recordBytes = frameCount * 2;
        format = SOUNDFMT_16BIT;
    } else {
        frameCount = 0;
        recordBytes = dataSize;  // silent
    }
    const int32_t records = channels > 1 ? channels + 1 : 1;
    if (records > kMostRecords) return Refuse(path, "it has too many channels", quiet);
    const int64_t total = (recordBytes + kSoundRecordHead) * records;
    uint8_t* block = NewImportBlock(total);
    if (!block) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    const uint8_t code = RateCode(rate);
    uint8_t* rec = block + kSoundRecordsAt;
    for (int32_t r = 0; r < records; ++r) {
        WriteRecordHead(rec, format, int32_t(recordBytes), code);
        uint8_t* out = rec + SOUNDREC_SAMPLES;
        if (bits == 8) {
            const int32_t step = std::max(align, 1);
            for (int64_t k = 0; k < frameCount; ++k) {
                const uint8_t* fr = frames + k * step;
                uint8_t v;
                if (r == 0 && channels > 1) {
                    int32_t sum = 0;
                    for (int32_t c = 0; c < step; ++c) sum += fr[c];
                    v = uint8_t(sum / step);
                } else {
                    v = fr[r == 0 ? 0 : r - 1];
                }
                out[k] = uint8_t(v ^ kSignFlip);
            }
        } else if (bits == 16) {
            for (int64_t k = 0; k < frameCount; ++k) {
                const uint8_t* fr = frames + k * align;
                int32_t v;
                if (r == 0 && channels > 1) {
                    int32_t sum = 0;
                    for (int32_t c = 0; c < channels; ++c) sum += LoadI16(fr, size_t(c) * 2);
                    v = sum / channels;
                } else {
                    v = LoadI16(fr, size_t(r == 0 ? 0 : r - 1) * 2);
                }
                StoreI16(out, size_t(k) * 2, int16_t(v));
            }
        } else {
            std::memset(out, 0, size_t(recordBytes));
        }
        rec += kSoundRecordHead + recordBytes;
    }
    StoreI16(rec, 0, kSoundListEnd);
    *channelRecords = records;
    return true;
}

bool ReadRaw(const std::vector<uint8_t>& f, const char* path, bool quiet) {
    if (f.size() < size_t(kRawHeaderSize)) return Refuse(path, "it is shorter than its header", quiet);
    const int64_t samples = int64_t(f.size()) - kRawHeaderSize;
    uint8_t* block = NewImportBlock(kSoundRecordHead + samples);
    if (!block) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    uint8_t* rec = block + kSoundRecordsAt;
    WriteRecordHead(rec, SOUNDFMT_8BIT, int32_t(samples), SOUNDRATE_11025);
    std::memcpy(rec + SOUNDREC_SAMPLES, f.data() + kRawHeaderSize, size_t(samples));
    StoreI16(rec, kSoundRecordHead + size_t(samples), kSoundListEnd);
    return true;
}

bool ReadChunk(const char* path, bool quiet) {
    const int32_t size = GetChunkFileSize(path, "SOUN", 0);
    if (size <= 0) return Refuse(path, "it is not a sound file", quiet);
    FreeImportBlock();
    gSoundImportBlock = static_cast<uint8_t*>(AllocMemory(size));
    if (!gSoundImportBlock) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    const int32_t got = LoadChunkFile(path, gSoundImportBlock, size, "SOUN", 0);
    if (got <= 0) {
        FreeImportBlock();
        return Refuse(path, "it cannot be read", quiet);
    }
    gSoundImportUsed = got;
    std::string why;
    if (CheckSoundChunk(gSoundImportBlock, got, &why) < 0) {
        FreeImportBlock();
        return Refuse(path, why.c_str(), quiet);
    }
    return true;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    bool ok = size >= 0 && size < 0x7FFFFEFF;
    if (ok) {
        out->resize(size_t(size));
        ok = std::fread(out->data(), 1, size_t(size), f) == size_t(size);
    }
    std::fclose(f);
    return ok;
}

// The import block's record n, its name record (or null).
uint8_t* ImportRecord(int32_t n) {
    int32_t at = kSoundRecordsAt;
    for (int32_t i = 0; i < n; ++i) at += LoadI32(gSoundImportBlock, at + SOUNDREC_LENGTH);
    return gSoundImportBlock + at;
}
uint8_t* ImportNameRecord(int32_t n) {
    const int32_t table = LoadI32(gSoundImportBlock, CHUNK_TABLE_OFFSET);
    if (table <= 0) return nullptr;
    return NameTableFind(gSoundImportBlock + table, gSoundImportBlock + gSoundImportUsed, uint16_t(n), NAME_KIND_SOUND);
}

std::string NameOf(const uint8_t* rec) {
    const char* t = reinterpret_cast<const char*>(rec + SNDNAME_TEXT);
    return std::string(t, strnlen(t, kSoundNameSize - 1));
}

// The world slot of a record identical to `rec`, or -1.
int32_t IdenticalWorldSlot(const uint8_t* rec) {
    const int32_t length = LoadI32(rec, SOUNDREC_LENGTH);
    for (int32_t n = 0, count = CountSounds(); n < count; ++n) {
        const uint8_t* w = SoundRecord(n);
        if (LoadI32(w, SOUNDREC_LENGTH) == length && std::memcmp(w, rec, size_t(length)) == 0) return n;
    }
    return -1;
}

// The name with "[slot + 1]" appended, its tail overwritten when both do not fit 31 characters.
std::string Numbered(const std::string& name, int32_t slot) {
    const std::string suffix = "[" + std::to_string(slot + 1) + "]";
    const size_t room = kSoundNameSize - 1;
    if (name.size() + suffix.size() <= room) return name + suffix;
    return name.substr(0, room - suffix.size()) + suffix;
}

// Folder and pattern for the selectors: remembered, else from the sound
// file's or the configuration's folder; a folder inside a container is cut
// at the container.
void PrepareFolder() {
    if (gSoundImportFolder.empty()) {
        gSoundImportFolder = !gComponentSaveDir[COMP_SOUNDS].empty() ? gComponentSaveDir[COMP_SOUNDS] : gLayoutSaveDir;
        gSoundImportPattern = Msg(MSG_SOUND_FILE_PATTERN);
    }
    for (const char* container : {".KMX\\", ".YVJ\\"}) {
        const size_t at = gSoundImportFolder.find(container);
        if (at == std::string::npos) continue;
        std::string folder, name;
        const std::string cut = gSoundImportFolder.substr(0, at + kPathEndsInContainerBytes - 1);
        SplitPath(cut.c_str(), &folder, &name);
        gSoundImportFolder = folder;
    }
}

void Remember(const char* path) {
    std::string folder, name;
    SplitPath(path, &folder, &name);
    gSoundImportFolder = folder;
    MakeWildcardFromExtension(name.c_str(), &gSoundImportPattern);
}

}  // namespace

// ---- reading ------------------------------------------------------------------------------------------

T_PICKENTRY* ReadSoundFile(const char* path, int32_t ask, bool quiet) {
    if (!path) return nullptr;
    const std::string stem = Stem(path);
    PauseTimingForFileAccess(0);
    struct Resume {
        ~Resume() { ResumeTimingAfterFileAccess(0); }
    } resume;
    std::vector<uint8_t> f;
    const std::string p = path;
    const bool inContainer = p.find(".KMX\\") != std::string::npos || p.find(".YVJ\\") != std::string::npos;
    int32_t channelRecords = 1;
    bool ok;
    if (!inContainer && ReadWholeFile(path, &f) && f.size() >= size_t(kWaveHeaderSize) &&
        std::memcmp(f.data(), "RIFF", 4) == 0 && std::memcmp(f.data() + WAVE_FORMAT_TAG, "WAVEfmt ", 8) == 0) {
        ok = ReadWave(f, path, quiet, &channelRecords);
    } else if (!inContainer && f.size() >= size_t(kRawMarkLength) && std::memcmp(f.data(), kRawMark, kRawMarkLength) == 0) {
        ok = ReadRaw(f, path, quiet);
    } else {
        ok = ReadChunk(path, quiet);
    }
    if (!ok) {
        FreeImportBlock();
        return nullptr;
    }
    // The list: one entry per record not named "__EMPTY".
    int32_t count = 0;
    for (int32_t at = kSoundRecordsAt; LoadI16(gSoundImportBlock, at) != kSoundListEnd;
         at += LoadI32(gSoundImportBlock, at + SOUNDREC_LENGTH))
        ++count;
    const int32_t bytes = (count + 1) * int32_t(sizeof(T_PICKENTRY)) + count * kEntryTextSize;
    auto* list = static_cast<T_PICKENTRY*>(AllocMemory(bytes));
    if (!list) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        FreeImportBlock();
        return nullptr;
    }
    char* texts = reinterpret_cast<char*>(list + count + 1);
    int32_t k = 0;
    for (int32_t n = 0; n < count; ++n) {
        std::string name;
        if (const uint8_t* rec = ImportNameRecord(n)) name = NameOf(rec);
        else if (n < channelRecords) {
            name = stem;
            if (n == 1) name += " L";
            else if (n == 2) name += " R";
            else if (n >= 3) name += std::string(" ") + char('0' + n);
        } else {
            name = DefaultSoundName(n);
        }
        if (name == gEmptySlotName) continue;
        char* text = texts + k * kEntryTextSize;
        StoreNameField(reinterpret_cast<uint8_t*>(text), name.c_str());
        list[k++] = {text, n, 0};
    }
    list[k] = {nullptr, 0, 0};
    if (k == 0) {
        FreeMemory(list);
        FreeImportBlock();
        return nullptr;
    }
    if (ask == 0) return list;
    T_PICKENTRY* chosen = k == 1 ? PickFromListWithDefault(Msg(MSG_IMPORT_SOUNDS), list, PICKFLAG_PRESELECT, 0, nullptr)
                                 : PickFromList(Msg(MSG_IMPORT_SOUNDS), list, 0, nullptr);
    if (!chosen || !chosen[0].text) {
        FreeMemory(list);
        FreeImportBlock();
        return nullptr;
    }
    return chosen;
}

// ---- merging --------------------------------------------------------------------------------------------

int32_t AddSoundsToWorld(T_PICKENTRY* list) {
    StopAllSounds();
    gSoundVoice = -1;
    if (!list || !gSoundImportBlock) {
        FreeImportBlock();
        return -1;
    }
    if (!EnsureSoundBlock()) {
        FreeImportBlock();
        return -1;
    }
    for (T_PICKENTRY* e = list; e->text; ++e) {
        const uint8_t* rec = ImportRecord(e->value);
        const int32_t same = IdenticalWorldSlot(rec);
        if (same >= 0) {
            gSoundCurrentSlot = int16_t(same);
            e->value = same;
            continue;
        }
        const int32_t slot = CountSounds();
        const int32_t length = LoadI32(rec, SOUNDREC_LENGTH);
        InsertSoundBlockBytes(gSoundBlock + SoundRecordOffset(slot), length, 0, rec);
        if (gOutOfMemoryFlag) {
            FreeImportBlock();
            return -1;
        }
        gDirtyFlags |= CHUNKBIT_SOUNDS;
        if (EnsureSoundNameTable() < 0) {
            FreeImportBlock();
            return -1;
        }
        std::string name;
        const uint8_t* nameRec = ImportNameRecord(e->value);
        if (nameRec) {
            name = NameOf(nameRec);
            if (!CheckSoundName(name.c_str(), -1)) name = Numbered(name, slot);
        } else {
            name = e->text;
        }
        if (SetSoundNameRecord(slot, name.c_str()) < 0) {
            FreeImportBlock();
            return -1;
        }
        // The rest of the import's name group (records of other kinds) goes along.
        if (nameRec) {
            uint8_t* groupEnd = NameTableGroupEnd(const_cast<uint8_t*>(nameRec), gSoundImportBlock + gSoundImportUsed);
            const int32_t extra = groupEnd ? int32_t(groupEnd - (nameRec + kSoundNameRecordLength)) : 0;
            if (extra > 0) {
                uint8_t* worldRec = FindSoundNameRecord(slot);
                const std::vector<uint8_t> rest(nameRec + kSoundNameRecordLength, static_cast<const uint8_t*>(groupEnd));
                InsertSoundBlockBytes(worldRec + kSoundNameRecordLength, extra, 0, rest.data());
                if (gOutOfMemoryFlag) {
                    FreeImportBlock();
                    return -1;
                }
            }
        }
        e->value = slot;
        gSoundCurrentSlot = int16_t(slot);
    }
    FreeImportBlock();
    HandSoundsToDevices();
    return 0;
}

int32_t ImportSoundFileToWorld(const char* path) {
    T_PICKENTRY* list = ReadSoundFile(path, 0);
    if (!list) return -1;
    if (!list[0].text) {
        FreeMemory(list);
        return -1;
    }
    list[1].text = nullptr;  // the first entry only: a WAVE file's mix, a chunk's first sound
    int32_t slot = -1;
    if (AddSoundsToWorld(list) == 0 && gSoundBlock) slot = list[0].value;
    FreeMemory(list);
    return slot;
}

int16_t PreviewSoundFile(const char* path) {
    const int16_t pointer = gPointerImage;
    {
        BusyPointer busy;
        StopAllSounds();
        // The file's sounds go into a block of their own for the while.
        uint8_t* const block = gSoundBlock;
        const int32_t capacity = gSoundBlockCapacity, used = gSoundBlockUsed;
        const uint32_t dirty = gDirtyFlags & CHUNKBIT_SOUNDS;
        gSoundBlock = nullptr;
        gSoundBlockCapacity = gSoundBlockUsed = 0;
        PlaySoundUntilInput(ImportSoundFileToWorld(path) + 1);
        StopAllSounds();
        FreeMemory(gSoundBlock);
        gSoundBlock = block;
        gSoundBlockCapacity = capacity;
        gSoundBlockUsed = used;
        gDirtyFlags = (gDirtyFlags & ~uint32_t(CHUNKBIT_SOUNDS)) | dirty;
        HandSoundsToDevices();
    }
    return SetDialogueSavedPointer(pointer);
}

// ---- packing ---------------------------------------------------------------------------------------------

uint8_t* BuildSoundBlockForExport(T_PICKENTRY* list, int32_t* size) {
    StopAllSounds();
    gSoundVoice = -1;
    if (!gSoundBlock || !list) return nullptr;
    int64_t bytes = kSoundRecordsAt + kSoundListEndSize + kEmptySoundNameTableLength + kExportSpareBytes;
    int32_t entries = 0;
    for (const T_PICKENTRY* e = list; e->text; ++e, ++entries) {
        const uint8_t* rec = SoundRecord(e->value);
        if (!rec) return nullptr;
        bytes += LoadI32(rec, SOUNDREC_LENGTH) + kSoundNameGroupLength;
        if (const uint8_t* name = FindSoundNameRecord(e->value)) {
            const uint8_t* end = NameTableGroupEnd(const_cast<uint8_t*>(name), gSoundBlock + gSoundBlockUsed);
            if (end) bytes += end - name;
        }
    }
    if (bytes > 0x7FFFFEFF) return nullptr;
    auto* block = static_cast<uint8_t*>(AllocMemory(int32_t(bytes)));
    if (!block) return nullptr;
    std::memcpy(block, gSoundBlock, size_t(kSoundRecordsAt));
    StoreI32(block, CHUNK_STAMP_OFFSET, 0);
    int32_t at = kSoundRecordsAt;
    for (const T_PICKENTRY* e = list; e->text; ++e) {
        const uint8_t* rec = SoundRecord(e->value);
        const int32_t length = LoadI32(rec, SOUNDREC_LENGTH);
        std::memcpy(block + at, rec, size_t(length));
        at += length;
    }
    StoreI16(block, at, kSoundListEnd);
    at += kSoundListEndSize;
    StoreI32(block, CHUNK_TABLE_OFFSET, at);
    StoreI16(block, at, kNameLeadEnd);
    at += 2;
    int32_t slot = 0;
    for (T_PICKENTRY* e = list; e->text; ++e, ++slot) {
        const uint8_t* name = FindSoundNameRecord(e->value);
        const uint8_t* end = name ? NameTableGroupEnd(const_cast<uint8_t*>(name), gSoundBlock + gSoundBlockUsed) : nullptr;
        if (name && end) {
            std::memcpy(block + at, name, size_t(end - name));
            StoreU16(block + at, SNDNAME_SLOT, uint16_t(slot));
            at += int32_t(end - name);
        } else {
            // A sound without a name record goes with its default name.
            StoreU16(block + at, T_NAMERECORD::kKind, NAME_KIND_SOUND);
            StoreU16(block + at, T_NAMERECORD::kLength, kSoundNameRecordLength);
            StoreU16(block + at, SNDNAME_SLOT, uint16_t(slot));
            StoreNameField(block + at + SNDNAME_TEXT, DefaultSoundName(e->value).c_str());
            at += kSoundNameRecordLength;
        }
        StoreU16(block, at, kNameGroupEnd);
        at += 2;
        e->value = slot;
    }
    StoreU16(block, at, kNameGroupEnd);
    at += 2;
    *size = at;
    (void)entries;
    return block;
}

// ---- the commands ---------------------------------------------------------------------------------------------

namespace {

void ImportSoundFileCommand(uint32_t types, int32_t patternMessage, bool ask) {
    if (!CheckUndoRoom(-1)) return;
    if (gSoundEditModified) StoreEditedSound();
    gSoundEditModified = 0;
    PrepareFolder();
    const std::string pattern = Msg(patternMessage);
    const std::string folder = gSoundImportFolder + pattern;
    const std::string defName = std::string(Msg(MSG_SOUND_IMPORT_NAME)) + pattern.substr(std::min<size_t>(1, pattern.size()));
    const char* chosen = SelectFile(folder.c_str(), defName.c_str(), Msg(MSG_IMPORT_SOUNDS), types);
    if (chosen) {
        char shortPath[kPathSize] = {};
        const std::string picked = chosen;
        if (!LocateFileShort(picked.c_str(), shortPath, kPathSize)) std::snprintf(shortPath, sizeof shortPath, "%s", picked.c_str());
        Remember(shortPath);
        T_PICKENTRY* list;
        {
            BusyPointer busy;
            list = ReadSoundFile(shortPath, ask ? 1 : 0);
        }
        if (list) {
            AddSoundsToWorld(list);
            FreeMemory(list);
        }
    }
    if (!AllocSoundEditBuffer()) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    if (SoundEditingRefused()) {
        gSoundStepResult = MODE_SOUND_EDITOR;
        return;
    }
    const int16_t slot = gSoundCurrentSlot;
    gSoundCurrentSlot = -1;  // the work area is new: the slot is loaded again
    DisableUndoRecording(1);
    SelectSound(slot < 0 ? 0 : slot);
    DisableUndoRecording(0);
    DrawWaveform(1);
}

}  // namespace

void LoadSoundsCommand() { ImportSoundFileCommand(kLoadTypes, MSG_SOUND_WILDCARD, !gSoundScriptMode); }

void ImportSoundCommand() { ImportSoundFileCommand(kImportTypes, MSG_WAVE_WILDCARD, !gSoundScriptMode); }

// The Import/Export Sounds dialog's Import: the sounds to take are chosen
// in the pick list, as in the editor.
void ImportSoundsForDialog() { ImportSoundFileCommand(kImportTypes, MSG_WAVE_WILDCARD, !gSoundScriptMode); }

void ExportSoundsCommand() {
    if (!gSoundEditRecord) return;
    if (gSoundEditModified) StoreEditedSound();
    if (EnsureSoundNameTable() < 0) return;
    const int32_t count = CountSounds();
    for (int32_t n = 0; n < count; ++n)
        if (!FindSoundNameRecord(n) && SetSoundNameRecord(n, DefaultSoundName(n).c_str()) < 0) return;
    // The list, from the last slot to the first.
    const int32_t bytes = (count + 1) * int32_t(sizeof(T_PICKENTRY)) + count * kEntryTextSize;
    auto* list = static_cast<T_PICKENTRY*>(AllocMemory(bytes));
    if (!list) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    char* texts = reinterpret_cast<char*>(list + count + 1);
    int32_t k = 0;
    for (int32_t n = count - 1; n >= 0; --n) {
        if (SoundSlotFree(n)) continue;
        char* text = texts + k * kEntryTextSize;
        GetSoundName(text, n);
        list[k++] = {text, n, 0};
    }
    list[k] = {nullptr, 0, 0};
    T_PICKENTRY* chosen = gSoundScriptMode ? list : PickFromList(Msg(MSG_EXPORT_SOUNDS), list, 0, nullptr);
    if (chosen && chosen[0].text) {
        int32_t size = 0;
        uint8_t* block = BuildSoundBlockForExport(chosen, &size);
        if (!block) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        } else {
            PrepareFolder();
            const std::string folder = gSoundImportFolder + gSoundImportPattern;
            const char* path = SelectFile(folder.c_str(), Msg(MSG_SOUND_EXPORT_NAME), Msg(MSG_EXPORT_SOUNDS), kExportTypes);
            if (path) {
                char shortPath[kPathSize] = {};
                const std::string picked = path;
                if (!LocateFileCreate(picked.c_str(), shortPath, kPathSize))
                    std::snprintf(shortPath, sizeof shortPath, "%s", picked.c_str());
                Remember(shortPath);
                SaveChunkFile(shortPath, block, size, "SOUN", 1);
            }
            FreeMemory(block);
        }
    }
    FreeMemory(list);
    DrawWaveform(1);
}
