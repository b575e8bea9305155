// Loading a sound file of many sounds into the world, headless, with the
// sound editor's Load (every sound of the file taken, as without the pick
// list): sound chunks of 1,000 to 32,767 distinct named sounds of two
// samples each (the argument). Three merges: into a world without sounds;
// the same file again (every sound is found already there and nothing is
// added); and a file of other samples under the same names (every sound is
// added under its name numbered with its slot). Each iteration times one
// Load on freshly made sounds; the cost should follow the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/common/common_commands.h"
#include "editors/sound/sound_data.h"
#include "editors/sound/sound_editor.h"
#include "editors/sound/sound_mode_state.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/shape/name_table.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/sound_chunk.h"
#include "engine/storage/world_open.h"
#include "host/headless/headless_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kSamples = 2;
constexpr int32_t kRecordLength = kSoundRecordHead + kSamples;
constexpr int32_t kDeviceWord = 3;
constexpr int32_t kNameTableLead = 2;  // the leading records' end, -1
constexpr uint8_t kOtherSamples = 0x80;  // a second sample no sound of the first file has (counts stay below 32,768)

// The bench's folder (its settings and sound files), removed at the end.
struct Folder {
    std::string path;
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
} gFolderKept;
std::string& gFolder = gFolderKept.path;

void StartOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    gFolder = (std::filesystem::temp_directory_path() / "fw-sound-import-bench-XXXXXX").string();
    if (!mkdtemp(gFolder.data())) std::abort();
    HeadlessStart(gFolder + "/settings");
    gSoundScriptMode = 1;  // Load takes every sound of the file
    if (InitEngine(nullptr) != 0 || EnterSoundEditor() != 0) {
        std::fprintf(stderr, "the sound editor could not be entered\n");
        std::abort();
    }
}

// A sound chunk of `count` 8-bit sounds of two samples, sound n holding
// {n, (n >> 8) | mark} and named "Sound n".
Bytes SoundChunk(int32_t count, uint8_t mark) {
    Bytes c(size_t(kChunkHeaderSize), 0);
    std::copy(kChunkBanner, kChunkBanner + kChunkBannerSize, c.begin());
    std::copy_n("SOUN", 4, c.begin() + CHUNK_TAG);
    c[CHUNK_VERSION_MAJOR] = uint8_t(kChunkVersion >> 8);
    c[CHUNK_VERSION_MINOR] = uint8_t(kChunkVersion & 0xFF);
    c.resize(size_t(kSoundRecordsAt) + size_t(count) * kRecordLength + kSoundListEndSize);
    for (int32_t n = 0; n < count; ++n) {
        uint8_t* r = c.data() + kSoundRecordsAt + size_t(n) * kRecordLength;
        StoreI16(r, SOUNDREC_FORMAT, SOUNDFMT_8BIT);
        StoreI32(r, SOUNDREC_LENGTH, kRecordLength);
        r[SOUNDREC_RATE] = SOUNDRATE_11025;
        StoreI32(r, SOUNDREC_DEVICE, kDeviceWord);
        r[SOUNDREC_SAMPLES] = uint8_t(n);
        r[SOUNDREC_SAMPLES + 1] = uint8_t((n >> 8) | mark);
    }
    StoreI16(c.data(), c.size() - kSoundListEndSize, kSoundListEnd);
    const size_t table = c.size();
    StoreI32(c.data(), CHUNK_TABLE_OFFSET, int32_t(table));
    c.resize(table + kNameTableLead + size_t(count) * kSoundNameGroupLength + kSoundListEndSize);
    StoreI16(c.data(), table, kNameLeadEnd);
    for (int32_t n = 0; n < count; ++n) {
        uint8_t* g = c.data() + table + kNameTableLead + size_t(n) * kSoundNameGroupLength;
        StoreU16(g, T_NAMERECORD::kKind, NAME_KIND_SOUND);
        StoreU16(g, T_NAMERECORD::kLength, kSoundNameRecordLength);
        StoreU16(g, SNDNAME_SLOT, uint16_t(n));
        StoreNameField(g + SNDNAME_TEXT, ("Sound " + std::to_string(n)).c_str());
        StoreU16(g, kSoundNameRecordLength, kNameGroupEnd);
    }
    StoreU16(c.data(), c.size() - kSoundListEndSize, kNameGroupEnd);
    return c;
}

// The chunk written as a file, once for each count and mark.
std::string SoundFile(int32_t count, uint8_t mark) {
    const std::string path = gFolder + "/S" + std::to_string(count) + "_" + std::to_string(mark) + ".SND";
    if (!std::filesystem::exists(path)) {
        const Bytes c = SoundChunk(count, mark);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(c.data(), 1, c.size(), f) != c.size() || std::fclose(f) != 0) std::abort();
    }
    return path;
}

// The world without sounds, the editor on none.
void NoSounds() {
    StopAllSounds();
    HandSoundBlockToDevices(nullptr);
    FreeMemory(gSoundBlock);
    gSoundBlock = nullptr;
    gSoundBlockCapacity = gSoundBlockUsed = 0;
    ResetUndoJournal();
    SelectSound(0);
    HeadlessClearAlerts();
}

void Load(const std::string& path) {
    HeadlessQueueFileChoice(path);
    gTimingDeviceStatus->milliseconds += 1000;  // past the repeat guard
    DispatchSoundCommand(COMMONCMD_LOAD_CLIP_ART);
    HeadlessClearFileChoices();
}

void Expect(int32_t count) {
    if (CountSounds() != count || !HeadlessAlerts().empty()) {
        std::fprintf(stderr, "the Load gave %d sounds, not %d\n", CountSounds(), count);
        for (const HeadlessAlert& a : HeadlessAlerts()) std::fprintf(stderr, "  alert: %s\n", a.text.c_str());
        std::abort();
    }
}

void Report(benchmark::State& state) { state.counters["sounds"] = double(state.range(0)); }

// Times loading `timed` into a world with no sounds, or with `before`
// loaded first (untimed) when one is named.
void TimeLoad(benchmark::State& state, const std::string& before, const std::string& timed, int32_t expected) {
    for (auto _ : state) {
        state.PauseTiming();
        NoSounds();
        if (!before.empty()) Load(before);
        state.ResumeTiming();
        Load(timed);
        Expect(expected);
    }
    Report(state);
}

void BM_LoadIntoNoSounds(benchmark::State& state) {
    StartOnce();
    const int32_t count = int32_t(state.range(0));
    TimeLoad(state, {}, SoundFile(count, 0), count);
}

void BM_LoadTheSameAgain(benchmark::State& state) {
    StartOnce();
    const int32_t count = int32_t(state.range(0));
    const std::string file = SoundFile(count, 0);
    TimeLoad(state, file, file, count);
}

void BM_LoadOtherSamplesUnderTheSameNames(benchmark::State& state) {
    StartOnce();
    const int32_t count = int32_t(state.range(0));
    TimeLoad(state, SoundFile(count, 0), SoundFile(count, kOtherSamples), 2 * count);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : {1000, 4000, 32767}) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_LoadIntoNoSounds)->Apply(Sizes);
BENCHMARK(BM_LoadTheSameAgain)->Apply(Sizes);
BENCHMARK(BM_LoadOtherSamplesUnderTheSameNames)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
