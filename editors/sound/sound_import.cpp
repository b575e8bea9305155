#include "editors/sound/sound_import.h"

#include <strings.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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
#include "platform/paths.h"

uint8_t* gSoundImportBlock;
int32_t gSoundImportUsed;
std::string gSoundImportName;
bool gSoundImportQuiet;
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
constexpr int64_t kReadPieceBytes = 1 << 16;  // sample data is read in pieces of about this size
constexpr int32_t kNameGroupEndSize = 2;     // the 0xFFFF that ends a name group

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

// A sound file opened for reading, closed with the object.
class SoundFile {
public:
    explicit SoundFile(const char* path) : f_(HostOpenForReading(path)) {
        if (f_ && fseeko(f_, 0, SEEK_END) == 0) size_ = ftello(f_);
        if (size_ < 0) size_ = 0;
    }
    ~SoundFile() {
        if (f_) std::fclose(f_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    bool open() const { return f_ != nullptr; }
    int64_t size() const { return size_; }
    // `n` bytes from `at`; false when the file has not that many there.
    bool Read(int64_t at, void* out, size_t n) {
        return f_ && at >= 0 && at <= size_ && int64_t(n) <= size_ - at && fseeko(f_, off_t(at), SEEK_SET) == 0 &&
               std::fread(out, 1, n, f_) == n;
    }

private:
    FILE* f_;
    int64_t size_ = 0;
};

// The name of a WAVE format code this program does not read, for the refusal.
std::string FormatName(int32_t code) {
    switch (code) {
        case WAVEFMT_ADPCM: return "ADPCM";
        case WAVEFMT_FLOAT: return "floating-point";
        case WAVEFMT_ALAW: return "A-law";
        case WAVEFMT_ULAW: return "u-law";
        case WAVEFMT_IMA_ADPCM: return "IMA ADPCM";
        case WAVEFMT_MPEG_LAYER3: return "MPEG layer 3";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "coded (format 0x%04X)", unsigned(code));
            return text;
        }
    }
}

// How the sample data of a WAVE file is laid out: the bytes a sample takes
// in the file and the records it gives.
struct WaveLayout {
    int32_t align = 0;        // bytes per frame
    int32_t channels = 1;
    int32_t fileSampleBytes = 1;  // 1, 2, 3 or 4 (the last two reduced to 16 bits)
    int16_t format = SOUNDFMT_8BIT;
    int64_t frames = 0;
    int32_t records = 1;
    int64_t recordBytes = 0;
};

// The 16-bit value of sample `c` of a frame (8-bit samples: the unsigned
// byte); 24- and 32-bit samples keep their top 16 bits.
int32_t FrameValue(const uint8_t* frame, const WaveLayout& w, int32_t c) {
    const uint8_t* s = frame + size_t(c) * size_t(w.fileSampleBytes);
    if (w.fileSampleBytes == 1) return s[0];
    return LoadI16(s, size_t(w.fileSampleBytes - 2));
}

// WAVE: the records of one file, read from its header, the walk of its
// chunk heads and its sample data in pieces; false after the alert.
bool ReadWave(SoundFile& file, const uint8_t* h, const char* path, bool quiet, int32_t* channelRecords) {
    const uint32_t rate = LoadU32(h, WAVE_SAMPLE_RATE);
    const int32_t align = LoadU16(h, WAVE_BLOCK_ALIGN);
    const int32_t bits = LoadU16(h, WAVE_BITS);
    const uint32_t fmtSize = LoadU32(h, WAVE_FMT_SIZE);
    if (fmtSize < kWaveFmtLeast) return Refuse(path, "its format header is damaged", quiet);
    int32_t code = LoadU16(h, WAVE_FORMAT_CODE);
    if (code == WAVEFMT_EXTENSIBLE) code = fmtSize >= kWaveExtensibleFmt ? LoadU16(h, WAVE_SUBFORMAT) : -1;
    if (code != WAVEFMT_PCM) {
        const std::string why = "its sound is " + FormatName(code) + ", which this program does not read";
        return Refuse(path, why.c_str(), quiet);
    }
    // The chunks from byte 12: every one but "data" skipped by its size and,
    // for an odd size, the pad byte that follows it.
    int64_t at = kWaveFirstChunk, dataSize = -1;
    uint8_t head[kWaveChunkHead];
    while (file.Read(at, head, sizeof head)) {
        const uint32_t size = LoadU32(head, WAVECHUNK_SIZE);
        at += kWaveChunkHead;
        if (std::memcmp(head, "data", 4) == 0) {
            dataSize = size;
            break;
        }
        at += int64_t(size) + (size & 1);
    }
    if (dataSize < 0) return Refuse(path, "it has no sound data", quiet);
    dataSize = std::min<int64_t>(dataSize, file.size() - at);  // bounded by the file
    WaveLayout w;
    w.align = align;
    if (bits == 8) {
        if (align > 1) w.channels = align;
        w.align = std::max(align, 1);
        w.frames = dataSize / w.align;
        w.recordBytes = w.frames;
    } else if (bits == 16 || bits == 24 || bits == 32) {
        w.fileSampleBytes = bits / 8;
        if (align < w.fileSampleBytes || align % w.fileSampleBytes != 0) {
            const std::string why = "its block align does not fit " + std::to_string(bits) + "-bit samples";
            return Refuse(path, why.c_str(), quiet);
        }
        w.channels = align / w.fileSampleBytes;
        w.frames = dataSize / align;
        w.recordBytes = w.frames * 2;
        w.format = SOUNDFMT_16BIT;
    } else {
        const std::string why = "its samples are " + std::to_string(bits) + " bits wide, which this program does not read";
        return Refuse(path, why.c_str(), quiet);
    }
    w.records = w.channels > 1 ? w.channels + 1 : 1;
    if (w.records > kMostRecords) return Refuse(path, "it has too many channels", quiet);
    const int64_t total = (w.recordBytes + kSoundRecordHead) * w.records;
    uint8_t* block = NewImportBlock(total);
    if (!block) {
        const std::string why = "there is not enough memory for its " + std::to_string(dataSize) + " bytes of sound";
        return Refuse(path, why.c_str(), quiet);
    }
    const uint8_t code8 = RateCode(rate);
    std::vector<uint8_t*> out(size_t(w.records));
    uint8_t* rec = block + kSoundRecordsAt;
    for (int32_t r = 0; r < w.records; ++r) {
        WriteRecordHead(rec, w.format, int32_t(w.recordBytes), code8);
        out[size_t(r)] = rec + SOUNDREC_SAMPLES;
        rec += kSoundRecordHead + w.recordBytes;
    }
    StoreI16(rec, 0, kSoundListEnd);
    // The frames in pieces: record 0 takes each frame's mean when there is
    // more than one channel (8 bits: of the unsigned bytes), record r >= 1
    // channel r - 1; 8-bit values are made signed by flipping bit 7.
    const int64_t piece = std::max<int64_t>(1, kReadPieceBytes / w.align);
    std::vector<uint8_t> buffer(size_t(piece * w.align));
    for (int64_t done = 0; done < w.frames;) {
        const int64_t n = std::min(piece, w.frames - done);
        if (!file.Read(at + done * w.align, buffer.data(), size_t(n * w.align))) {
            FreeImportBlock();
            return Refuse(path, "it cannot be read", quiet);
        }
        for (int64_t k = 0; k < n; ++k) {
            const uint8_t* frame = buffer.data() + k * w.align;
            for (int32_t r = 0; r < w.records; ++r) {
                int32_t v;
                if (r == 0 && w.channels > 1) {
                    int32_t sum = 0;
                    for (int32_t c = 0; c < w.channels; ++c) sum += FrameValue(frame, w, c);
                    v = sum / w.channels;
                } else {
                    v = FrameValue(frame, w, r == 0 ? 0 : r - 1);
                }
                if (w.format == SOUNDFMT_8BIT) out[size_t(r)][done + k] = uint8_t(v ^ kSignFlip);
                else StoreI16(out[size_t(r)], size_t(done + k) * 2, int16_t(v));
            }
        }
        done += n;
    }
    *channelRecords = w.records;
    return true;
}

bool ReadRaw(SoundFile& file, const char* path, bool quiet) {
    if (file.size() < kRawHeaderSize) return Refuse(path, "it is shorter than its header", quiet);
    const int64_t samples = file.size() - kRawHeaderSize;
    uint8_t* block = NewImportBlock(kSoundRecordHead + samples);
    if (!block) {
        const std::string why = "there is not enough memory for its " + std::to_string(samples) + " bytes of sound";
        return Refuse(path, why.c_str(), quiet);
    }
    uint8_t* rec = block + kSoundRecordsAt;
    WriteRecordHead(rec, SOUNDFMT_8BIT, int32_t(samples), SOUNDRATE_11025);
    if (!file.Read(kRawHeaderSize, rec + SOUNDREC_SAMPLES, size_t(samples))) {
        FreeImportBlock();
        return Refuse(path, "it cannot be read", quiet);
    }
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

// The import block's records and the name record of each of its slots,
// each found in one walk.
struct ImportIndex {
    std::vector<int32_t> records;
    std::unordered_map<uint16_t, uint8_t*> names;
    const uint8_t* NameRecord(int32_t n) const {
        const auto it = names.find(uint16_t(n));
        return it == names.end() ? nullptr : it->second;
    }
};
ImportIndex IndexImportBlock() {
    ImportIndex index;
    index.records = SoundRecordOffsets(gSoundImportBlock, gSoundImportUsed);
    const int32_t table = LoadI32(gSoundImportBlock, CHUNK_TABLE_OFFSET);
    if (table > 0 && table < gSoundImportUsed)
        index.names = SoundNameRecordsBySlot(gSoundImportBlock + table, gSoundImportBlock + gSoundImportUsed);
    return index;
}

std::string NameOf(const uint8_t* rec) {
    const char* t = reinterpret_cast<const char*>(rec + SNDNAME_TEXT);
    return std::string(t, strnlen(t, kSoundNameSize - 1));
}

// The names CheckSoundName(name, -1) finds in use, kept up to date as slots
// are named: those of the slots 0, 1, 2 ... up to the first slot without a
// name record.
class NamesInUse {
public:
    explicit NamesInUse(const std::unordered_map<uint16_t, uint8_t*>& records) {
        for (const auto& [slot, rec] : records) bySlot_[slot] = NameOf(rec);
        Advance();
    }
    // Whether CheckSoundName refuses the name ("__EMPTY", with its alert, or
    // a name in use).
    bool Refuses(const std::string& name) {
        if (name == gEmptySlotName) return CheckSoundName(name.c_str(), -1) == 0;
        const auto it = inUse_.find(name);
        return it != inUse_.end() && it->second > 0;
    }
    // Slot `slot` is named `name` by a group in front of the table's others.
    void Name(int32_t slot, const std::string& name) {
        const auto it = bySlot_.find(slot);
        if (slot < scanned_ && it != bySlot_.end()) {
            --inUse_[it->second];
            ++inUse_[name];
            it->second = name;
            return;
        }
        bySlot_[slot] = name;
        Advance();
    }

private:
    void Advance() {
        for (auto it = bySlot_.find(scanned_); it != bySlot_.end(); it = bySlot_.find(++scanned_)) ++inUse_[it->second];
    }
    std::unordered_map<int32_t, std::string> bySlot_;
    std::unordered_map<std::string, int32_t> inUse_;
    int32_t scanned_ = 0;  // the slots before this one all have a name record
};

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
        // The first choice starts beside the world, not where its sound file
        // went (a compressed world's parts lie in the temporary folder).
        gSoundImportFolder = !gWorldFolder.empty()                       ? gWorldFolder
                             : !gComponentSaveDir[COMP_SOUNDS].empty() ? gComponentSaveDir[COMP_SOUNDS]
                                                                       : gLayoutSaveDir;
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
    gSoundImportName = BaseName(path);
    gSoundImportQuiet = quiet;
    PauseTimingForFileAccess(0);
    struct Resume {
        ~Resume() { ResumeTimingAfterFileAccess(0); }
    } resume;
    const std::string p = path;
    const bool inContainer = p.find(".KMX\\") != std::string::npos || p.find(".YVJ\\") != std::string::npos;
    int32_t channelRecords = 1;
    bool ok;
    // The kind of file by its first bytes; only a WAVE file's header is read
    // whole before its sizes are known.
    uint8_t head[kWaveReadHead] = {};
    std::unique_ptr<SoundFile> file;
    int64_t got = 0;
    if (!inContainer) {
        file = std::make_unique<SoundFile>(path);
        got = std::min<int64_t>(file->size(), kWaveReadHead);
        if (!file->open() || !file->Read(0, head, size_t(got))) got = 0;
    }
    if (got >= kWaveHeaderSize && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + WAVE_FORMAT_TAG, "WAVEfmt ", 8) == 0) {
        ok = ReadWave(*file, head, path, quiet, &channelRecords);
    } else if (got >= kRawMarkLength && std::memcmp(head, kRawMark, kRawMarkLength) == 0) {
        ok = ReadRaw(*file, path, quiet);
    } else {
        file.reset();
        ok = ReadChunk(path, quiet);
    }
    if (!ok) {
        FreeImportBlock();
        return nullptr;
    }
    // The list: one entry per record not named "__EMPTY".
    const ImportIndex index = IndexImportBlock();
    const int32_t count = int32_t(index.records.size());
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
        if (const uint8_t* rec = index.NameRecord(n)) name = NameOf(rec);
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
    const bool hadBlock = gSoundBlock != nullptr;
    if (!EnsureSoundBlock()) {
        FreeImportBlock();
        return -1;
    }
    // Nothing changes until every entry's slot and name are worked out and
    // the block has room for all of them: an import comes in whole or not at all.
    auto refuse = [hadBlock](const char* why) {
        if (!hadBlock) {
            FreeMemory(gSoundBlock);
            gSoundBlock = nullptr;
            gSoundBlockCapacity = gSoundBlockUsed = 0;
        }
        gOutOfMemoryFlag = 1;
        Refuse(gSoundImportName.c_str(), why, gSoundImportQuiet);
        FreeImportBlock();
        return -1;
    };
    const ImportIndex import = IndexImportBlock();
    const uint8_t* const importEnd = gSoundImportBlock + gSoundImportUsed;
    int32_t listEnd = -1;
    const std::vector<int32_t> world = SoundRecordOffsets(gSoundBlock, gSoundBlockUsed, &listEnd);
    uint8_t* const table = SoundNameTableStart();
    if (listEnd < 0 || (table && !NameTableGroups(table, gSoundBlock + gSoundBlockUsed)))
        return refuse("the world's sounds are damaged");

    // The world's records by their bytes (a record identical to one of them
    // takes the lowest such slot), and the names in use.
    const auto bytesOf = [](const uint8_t* rec) {
        return std::string_view(reinterpret_cast<const char*>(rec), size_t(LoadI32(rec, SOUNDREC_LENGTH)));
    };
    std::unordered_map<std::string_view, int32_t> slotOf;
    for (size_t n = 0; n < world.size(); ++n) slotOf.emplace(bytesOf(gSoundBlock + world[n]), int32_t(n));
    NamesInUse names(table ? SoundNameRecordsBySlot(table, gSoundBlock + gSoundBlockUsed)
                           : std::unordered_map<uint16_t, uint8_t*>{});

    // Each new record and its name group; records already in the world take their slot.
    struct Added {
        const uint8_t* record;
        const uint8_t* nameRecord;  // the import's, or null
        const uint8_t* groupEnd;    // the end of its group in the import block
        std::string name;
    };
    std::vector<Added> added;
    std::vector<int32_t> slots;
    int64_t recordBytes = 0, nameBytes = 0;
    for (const T_PICKENTRY* e = list; e->text; ++e) {
        assert(e->value >= 0 && e->value < int32_t(import.records.size()));
        if (e->value < 0 || e->value >= int32_t(import.records.size())) return refuse("its list of sounds is damaged");
        const uint8_t* rec = gSoundImportBlock + import.records[size_t(e->value)];
        const int32_t slot = int32_t(world.size() + added.size());
        const auto [at, isNew] = slotOf.emplace(bytesOf(rec), slot);
        slots.push_back(at->second);
        if (!isNew) continue;
        Added a{rec, import.NameRecord(e->value), nullptr, {}};
        if (a.nameRecord) {
            a.name = NameOf(a.nameRecord);
            if (names.Refuses(a.name)) a.name = Numbered(a.name, slot);
            assert(LoadU16(a.nameRecord, T_NAMERECORD::kLength) == kSoundNameRecordLength);  // the chunk check's
            a.groupEnd = NameTableGroupEnd(const_cast<uint8_t*>(a.nameRecord), importEnd);
            nameBytes += kSoundNameRecordLength + kNameGroupEndSize;
            // The other records of its group go along, save those that number
            // a group (they would name other slots of the world).
            for (const uint8_t* r = a.nameRecord + kSoundNameRecordLength; a.groupEnd && r < a.groupEnd;
                 r += LoadU16(r, T_NAMERECORD::kLength))
                if (!NumbersItsGroup(LoadU16(r, T_NAMERECORD::kKind))) nameBytes += LoadU16(r, T_NAMERECORD::kLength);
        } else {
            a.name = std::string(e->text, strnlen(e->text, kSoundNameSize - 1));
            nameBytes += kSoundNameGroupLength;
        }
        names.Name(slot, a.name);
        recordBytes += LoadI32(rec, SOUNDREC_LENGTH);
        added.push_back(std::move(a));
    }
    const int64_t tableBytes = table ? 0 : kEmptySoundNameTableLength;
    if (!added.empty() && !ReserveSoundBlockBytes(recordBytes + nameBytes + tableBytes))
        return refuse("there is not enough memory for its sounds");

    if (!added.empty()) {
        // The room is there: none of the changes below can fail.
        const int32_t tableAt = EnsureSoundNameTable();
        assert(tableAt > 0);
        (void)tableAt;
        InsertSoundBlockBytes(gSoundBlock + listEnd, int32_t(recordBytes), 0, nullptr);
        assert(!gOutOfMemoryFlag);
        uint8_t* to = gSoundBlock + listEnd;
        for (const Added& a : added) {
            const int32_t length = LoadI32(a.record, SOUNDREC_LENGTH);
            std::memcpy(to, a.record, size_t(length));
            to += length;
        }
        // The groups go in front of the table's, each new one in front of the
        // one before (the last sound's first).
        std::vector<uint8_t> groups(static_cast<size_t>(nameBytes));
        uint8_t* g = groups.data() + groups.size();
        for (size_t i = added.size(); i-- > 0;) {
            const Added& a = added[i];
            std::vector<uint8_t> group(kSoundNameRecordLength);
            StoreU16(group.data(), T_NAMERECORD::kKind, NAME_KIND_SOUND);
            StoreU16(group.data(), T_NAMERECORD::kLength, kSoundNameRecordLength);
            StoreU16(group.data(), SNDNAME_SLOT, uint16_t(world.size() + i));
            StoreNameField(group.data() + SNDNAME_TEXT, a.name.c_str());
            if (a.nameRecord)
                for (const uint8_t* r = a.nameRecord + kSoundNameRecordLength; a.groupEnd && r < a.groupEnd;
                     r += LoadU16(r, T_NAMERECORD::kLength))
                    if (!NumbersItsGroup(LoadU16(r, T_NAMERECORD::kKind)))
                        group.insert(group.end(), r, r + LoadU16(r, T_NAMERECORD::kLength));
            group.resize(group.size() + kNameGroupEndSize);
            StoreU16(group.data(), group.size() - kNameGroupEndSize, kNameGroupEnd);
            g -= group.size();
            assert(g >= groups.data());
            std::memcpy(g, group.data(), group.size());
        }
        assert(g == groups.data());
        uint8_t* front = NameTableGroups(SoundNameTableStart(), gSoundBlock + gSoundBlockUsed);
        assert(front);
        InsertSoundBlockBytes(front, int32_t(nameBytes), 0, groups.data());
        assert(!gOutOfMemoryFlag);
        gDirtyFlags |= CHUNKBIT_SOUNDS;
    }
    size_t k = 0;
    for (T_PICKENTRY* e = list; e->text; ++e, ++k) {
        e->value = slots[k];
        gSoundCurrentSlot = int16_t(slots[k]);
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

// The sounds are written as a sound chunk: a name chosen with another
// extension (a WAVE file's, say) would say the file is what it is not. The
// user is asked, and the name takes the sound file extension; false when
// the user cancels.
bool SoundFileName(std::string* path) {
    const std::string ext = std::string(Msg(MSG_SOUND_WILDCARD)).substr(1);  // ".SND"
    std::string folder, name;
    SplitPath(path->c_str(), &folder, &name);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        *path += ext;
        return true;
    }
    if (strcasecmp(name.c_str() + dot, ext.c_str()) == 0) return true;
    const std::string own = name.substr(0, dot) + ext;
    const std::string question = FormatChecked(Msg(MSG_FMT_SAVED_UNDER_OWN_EXTENSION), {name.c_str(), ext.c_str(), own.c_str()});
    if (AlertBox(question.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != RESULT_OK) return false;
    *path = path->substr(0, path->size() - name.size()) + own;
    return true;
}

void ImportSoundFileCommand(uint32_t types, int32_t patternMessage, bool ask) {
    if (!CheckUndoRoom(-1)) return;
    if (gSoundEditModified) StoreEditedSound();
    gSoundEditModified = 0;
    PrepareFolder();
    const std::string pattern = Msg(patternMessage);
    const std::string folder = gSoundImportFolder + pattern;
    // No name is offered, only the pattern's extension (which picks the filter).
    const std::string defName = pattern.substr(std::min<size_t>(1, pattern.size()));
    const char* chosen = SelectFile(folder.c_str(), defName.c_str(), Msg(MSG_IMPORT_SOUNDS), types);
    bool merged = false;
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
        merged = list && AddSoundsToWorld(list) == 0;
        FreeMemory(list);
    }
    // Nothing read, or nothing merged (the refusal named the file): the
    // world's sounds, the journal and the current sound are as they were.
    if (!merged) {
        DrawWaveform(1);
        return;
    }
    // The merge moved the name table behind the records without a step: the
    // steps before it would put bytes back in the wrong place.
    ResetUndoJournal();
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
    // The world's sounds stay as they are: the packer gives a sound without
    // a name record its default name.
    const std::vector<std::string> names = SoundNames();
    const int32_t count = int32_t(names.size());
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
        if (names[size_t(n)] == gEmptySlotName) continue;
        char* text = texts + k * kEntryTextSize;
        StoreNameField(reinterpret_cast<uint8_t*>(text), names[size_t(n)].c_str());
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
            std::string picked = path ? path : "";
            if (path && SoundFileName(&picked)) {
                char shortPath[kPathSize] = {};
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
