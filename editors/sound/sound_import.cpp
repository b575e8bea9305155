#include "editors/sound/sound_import.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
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
    // No name is offered, only the pattern's extension (which picks the filter).
    const std::string defName = pattern.substr(std::min<size_t>(1, pattern.size()));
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
            // The merge moved the name table behind the records without a
            // step: the steps before it would put bytes back in the wrong place.
            ResetUndoJournal();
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
    // The world's sounds stay as they are: the packer gives a sound without
    // a name record its default name.
    const int32_t count = CountSounds();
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
