// What the fuzz drivers share: the engine started once on a private copy of
// the shipped files, a sample world built by the engine itself, containers
// with one member swapped for the fuzzer's bytes, the open followed by a few
// frames, and the end of a run that puts the engine back where it started.
//
// A driver is fuzz/<name>_fuzz.cpp defining LLVMFuzzerTestOneInput. Built with
// clang and -fsanitize=fuzzer it runs under libFuzzer; in the normal build
// every driver is linked into fw-fuzz-replay (fuzz/replay_main.cpp), which
// replays files through the driver named on its command line.
//
// Every run ends with FuzzEndRun: the default world is put back, the alerts,
// extracted copies and work files are dropped, and the engine arena must hold
// no more than it held after the first run (an engine block kept by a run is
// reported and aborts, as LeakSanitizer does for the C++ heap).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using FuzzBytes = std::vector<uint8_t>;

// ---- the engine ----------------------------------------------------------------------------
// Starts the engine on the shipped files (once; later calls return at once).
// The home folder, the settings, "Tempdir" and the work folder are fresh
// folders of this process, removed at exit.
// The fuzzer's bytes as a resource chunk: taken whole when they begin with the
// chunk banner, else put behind an empty 256-byte chunk header.
FuzzBytes FuzzResourceChunk(const uint8_t* bytes, size_t size);

void FuzzStartEngine();
// Shows and hides each of the dialogue system's caret images once, so that
// the caret's save area, which grows to the largest caret shown and is kept
// for the program's life, is made in the run that calls this first.
void FuzzShowEveryCaret();
// Host paths of the home folder (the shipped files), the work folder (the
// drivers' files) and the "Tempdir" folder.
const std::string& FuzzHomeDir();
const std::string& FuzzWorkDir();
const std::string& FuzzTempDir();

// Writes the bytes as a file of the work folder; its host path.
std::string FuzzWriteFile(const std::string& name, const uint8_t* data, size_t size);
std::string FuzzWriteFile(const std::string& name, const FuzzBytes& bytes);
FuzzBytes FuzzReadFile(const std::string& path);

// ---- containers ------------------------------------------------------------------------------
struct FuzzMember {
    std::string name;
    FuzzBytes bytes;
};
// The members of well-formed container bytes (as the engine writes them).
std::vector<FuzzMember> FuzzContainerMembers(const FuzzBytes& kmx);
// Container bytes holding the members in order, with the header of `like`.
FuzzBytes FuzzBuildContainer(const FuzzBytes& like, const std::vector<FuzzMember>& members);

// The sample world: the default world with world messages, images, sounds
// and a data slot added, saved by SaveWorldFile and expanded back into its
// plain container (members SAMPLE.CFG, .WLD, .SHP, .PAL, .MSG, .SND, .SPR and
// a .BIN slot). Built once.
const FuzzBytes& FuzzSampleContainer();
// The sample world as SaveWorldFile wrote it (compressed).
const FuzzBytes& FuzzSampleStream();
// The member of the sample world whose name ends in `ext` (".WLD", ...).
const FuzzBytes& FuzzSampleMember(const char* ext);
// The sample world with the member ending in `ext` replaced by the bytes.
FuzzBytes FuzzSampleWith(const char* ext, const uint8_t* data, size_t size);

// ---- the clipboard's objects ----------------------------------------------------------------
// A paste as clip art hands it over: a 32-bit length, the "WRLD" chunk of
// that length (two objects side by side of shape 0, and their empty name
// table) and the "SHAP" chunk (shape -1, a cube of six coloured facets as
// shape 0, named "BOX").
FuzzBytes FuzzPasteSample();
// A clip-art file as Save Clip Art writes it: the first box of the paste
// sample, merged into the default world and saved. Built once.
const FuzzBytes& FuzzClipArtSample();

// ---- running -------------------------------------------------------------------------------
// OpenWorldFile on a host path: true when the world opened. With the
// environment variable FW_FUZZ_VERBOSE set, the result and the alerts are
// printed.
bool FuzzOpenWorld(const std::string& path);
// Writes FuzzSampleWith(ext, ...) as a container file and opens it.
bool FuzzOpenSampleWith(const char* ext, const uint8_t* data, size_t size);
// The first view, the world reset for running and up to `frames` Beholder
// frames (stepped and presented), as the shell runs a world once it is open.
void FuzzRunFrames(int32_t frames);
// The run changed the open world in place (a merge, an edit): FuzzEndRun
// puts the default world back, as after a world was opened.
void FuzzWorldChanged();
// Back to the state before the run (see the top of this file).
void FuzzEndRun();
// A whole run of a driver whose target makes things once for the program's
// life (tables, the undo journal's room) the first time it takes an input:
// the engine is started, `run` takes the sample (the first call only), then
// the fuzzer's bytes, and the run ends. The first run's arena use, the
// baseline of the later runs, then holds what the target keeps (libFuzzer's
// first input is empty, which such targets refuse before making anything).
void FuzzWarmRun(void (*run)(const uint8_t* data, size_t size), FuzzBytes (*sample)(), const uint8_t* data, size_t size);

// ---- reaching the target ------------------------------------------------------------------
// A driver calls this once its input has reached what the driver is there
// to test: the reader took the bytes, the editor entered on them, the parser
// went past its first refusals. The replay of a driver's seeds counts these
// and fails when no seed reached it, so a driver that tests nothing is seen.
void FuzzReached();
// Runs that reached their target so far.
uint64_t FuzzReachedCount();

// ---- a byte source for generating drivers -----------------------------------------------
// Hands out the fuzzer's bytes as choices; zeros once they run out.
class FuzzSource {
public:
    FuzzSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    // 0 .. n-1 (n >= 1).
    int Pick(int n) { return n <= 256 ? int(Byte() % unsigned(n)) : int(U32() % unsigned(n)); }
    // The bytes not handed out yet.
    FuzzBytes Rest() {
        FuzzBytes r(data_ + at_, data_ + size_);
        at_ = size_;
        return r;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
