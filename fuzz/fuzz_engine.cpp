/*
 * Starts the headless engine once per process in a throwaway folder tree, builds a small sample
 * world there, and gives the fuzz drivers what they need to alter that world, open it, run it and
 * clear up. FuzzStartEngine has to come first, since it sets the folder paths and the sample bytes
 * that the other functions read. A typical run swaps one member of the sample container, writes
 * the result to the work folder, opens it, runs frames and ends with FuzzEndRun. That last call
 * puts the default world back, empties the work and temporary folders and compares the engine
 * memory still held with the amount after the first run, so a leak stops the process at the input
 * that showed it.
 */
#include "fuzz/fuzz_engine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "editors/world/world_clip_art.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/caret.h"
#include "engine/dialogue/items.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/clipboard_file.h"
#include "engine/storage/world_open.h"
#include "engine/storage/zql_stream.h"
#include "host/headless/frame_runner.h"
#include "host/headless/headless_host.h"
#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {

// Set once by FuzzStartEngine; an empty gRoot tells RemoveRoot that there is no folder to delete.
std::string gRoot, gHome, gWork, gTemp;
bool gStarted = false;
size_t gBaselineBytes = 0;  // arena bytes in use after the first run
bool gHaveBaseline = false;
bool gWorldTouched = false;  // a run opened a world: the default world goes back
// The sample world as a plain container and as the compressed stream it was expanded from, both
// filled by BuildSampleWorld.
FuzzBytes gSampleKmx, gSampleZql;

// Ends by abort, which a fuzzer reports as a crash on the current input. Exit handlers do not run
// on abort, so the work folder stays on disk. Being noreturn, it can also close a function that
// returns a reference, as in FuzzSampleMember.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "fuzz harness: %s\n", what.c_str());
    if (gMessageText && *gMessageText) std::fprintf(stderr, "  engine: %s\n", gMessageText);
    for (const HeadlessAlert& a : HeadlessAlerts()) std::fprintf(stderr, "  alert: %s\n", a.text.c_str());
    std::abort();
}

// A fresh folder under /dev/shm when there is one (the drivers write a file
// or more per run), else under the temporary folder.
std::string MakeRoot() {
    std::error_code ec;
    fs::path parent = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                       : fs::temp_directory_path();
    std::string templ = (parent / "fwfuzzXXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable, zero-terminated
    // copy of the template. Each process gets a folder of its own, which lets several drivers run
    // side by side.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!::mkdtemp(buf.data())) Die("cannot make a work folder under " + parent.string());
    return buf.data();
}

void RemoveRoot() {
    // The engine's exit routines run while its home and temporary folders still exist; the tree is
    // deleted after them.
    RunExitRoutines();
    std::error_code ec;
    if (!gRoot.empty()) fs::remove_all(gRoot, ec);
}

// Empties a folder (its files and subfolders stay out of the next run).
void EmptyFolder(const std::string& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove_all(e.path(), ec);
}

// A chunk: the banner, the tag, version 5.10, then the data.
FuzzBytes Chunk(const char tag[4], const FuzzBytes& data) {
    // Header bytes not set below stay zero, and the data starts at kChunkHeaderSize. The tag is
    // four bytes with no terminator.
    FuzzBytes c(kChunkHeaderSize, 0);
    std::memcpy(c.data(), kChunkBanner, kChunkBannerSize);
    std::memcpy(c.data() + CHUNK_TAG, tag, 4);
    c[CHUNK_VERSION_MAJOR] = 5;
    c[CHUNK_VERSION_MINOR] = 10;
    c.insert(c.end(), data.begin(), data.end());
    return c;
}

// Low byte first, keeping the low 16 bits: -1 becomes FF FF, and a width of 4 with the 0x4000 flag
// becomes 04 40.
void Put16(FuzzBytes& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(FuzzBytes& b, int32_t v) {
    // The shift is done on the unsigned value, so negative numbers give their two's complement
    // bytes.
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// World messages {int16 number, int16 length, text and its terminator}.
FuzzBytes SampleMessages() {
    FuzzBytes d;
    for (auto [n, text] : {std::pair{0, "Welcome."}, std::pair{1, "The gate is locked."}, std::pair{7, ""},
                           std::pair{199, "Last message."}}) {
        Put16(d, n);
        // The length counts the 4-byte head and the terminator as well as the text: "Welcome."
        // gives 4 + 8 + 1 = 13, and the empty message 7 gives 5.
        Put16(d, int(4 + std::strlen(text) + 1));
        d.insert(d.end(), text, text + std::strlen(text) + 1);
    }
    // Number -1 with length 0 ends the list.
    Put16(d, -1);
    Put16(d, 0);
    return Chunk("MESS", d);
}

// Sounds {int16 format, int32 length, rate code, byte, int32 device word,
// samples}, ended by format -1: an 8-bit and a 16-bit sound.
FuzzBytes SampleSounds() {
    FuzzBytes d;
    Put16(d, 0);
    // The length includes the sound's own 12-byte head (2 + 4 + 1 + 1 + 4), so 64 one-byte samples
    // give 76. The 16-bit sound below counts two bytes a sample: 12 + 80 = 92.
    Put32(d, 12 + 64);
    d.push_back(64);
    d.push_back(0);
    Put32(d, 0);
    // A ramp that wraps to 0 after 32 samples, so the 64 samples hold two full ramps.
    for (int i = 0; i < 64; ++i) d.push_back(uint8_t((i * 8) & 0xFF));
    Put16(d, 1);
    Put32(d, 12 + 2 * 40);
    d.push_back(60);
    d.push_back(0);
    Put32(d, 0);
    // Signed samples from -20000 up to 19000, so both signs occur.
    for (int i = 0; i < 40; ++i) Put16(d, (i - 20) * 1000);
    Put16(d, -1);
    return Chunk("SOUN", d);
}

// Images: count, records {uint16 width (0x4000 hot spot follows the pixels,
// 0x8000 uncached), uint16 height, uint32 pixel offset}, then the pixels.
FuzzBytes SampleImages() {
    const int count = 3;
    FuzzBytes d;
    Put16(d, count);
    // Pixel offsets count from the start of the chunk, header included, so the first pixel lies
    // after the header, the 2-byte count and three 8-byte records. The count must match the
    // records written below, or the offsets shift.
    size_t pixelsAt = kChunkHeaderSize + 2 + 8 * count;
    FuzzBytes pixels;
    auto record = [&](int w, int h, bool hot) {
        Put16(d, w | (hot ? 0x4000 : 0));
        Put16(d, h);
        // Taken before this image's pixels are added, so it points at their first byte. Image 1
        // takes 16 pixel bytes plus 4 for its hot spot, which puts image 2 at pixelsAt + 20.
        Put32(d, int32_t(pixelsAt + pixels.size()));
        for (int i = 0; i < w * h; ++i) pixels.push_back(uint8_t(i * 7 + 1));
        if (hot) {
            Put16(pixels, w / 2);
            Put16(pixels, h / 2);
        }
    };
    Put16(d, 0);  // image 0 is not used
    Put16(d, 0);
    Put32(d, 0);
    record(4, 4, true);
    record(8, 2, false);
    d.insert(d.end(), pixels.begin(), pixels.end());
    return Chunk("SPRT", d);
}

// Copies the bytes into a block from AllocMemory, because the engine's world globals take these
// blocks over and the engine releases such blocks with FreeMemory; a vector's storage could not be
// handed to them.
uint8_t* Block(const FuzzBytes& bytes) {
    auto* b = static_cast<uint8_t*>(AllocMemory(int32_t(bytes.size())));
    if (b == nullptr) Die("no engine memory for the sample world");
    std::memcpy(b, bytes.data(), bytes.size());
    return b;
}

// Fills the default world with messages, sounds, images and one data slot, then lets the engine
// save it, so the sample has the layout the engine itself writes. The saved stream is expanded
// once to get the plain container, and both are kept in memory.
void BuildSampleWorld() {
    NewWorld();
    FuzzBytes messages = SampleMessages(), sounds = SampleSounds(), images = SampleImages();
    gWorldMessageBlock = Block(messages);
    // Used and capacity are equal because each block is allocated at exactly the size of its data.
    gWorldMessageBlockUsed = gWorldMessageBlockCapacity = int32_t(messages.size());
    gSoundBlock = Block(sounds);
    gSoundBlockUsed = gSoundBlockCapacity = int32_t(sounds.size());
    gImageBlock = Block(images);
    gImageBlockUsed = gImageBlockCapacity = int32_t(images.size());
    FuzzBytes slot = {'n', 'o', 't', 'e', 's', '\n'};
    gDataSlots[0] = Block(slot);
    gDataSlotLength[0] = gDataSlotCapacity[0] = int32_t(slot.size());
    gDataSlotName[0] = "NOTES.DAT";
    std::string target = gWork + "/SAMPLE.ZQL";
    if (SaveWorldFile(target.c_str()) != 0) Die("the sample world cannot be saved");
    std::string plain = gWork + "/SAMPLE.KMX";
    if (ZqlDecompressFile(target.c_str(), plain.c_str()) != 0) Die("the sample world cannot be expanded");
    gSampleZql = FuzzReadFile(target);
    gSampleKmx = FuzzReadFile(plain);
    // The default world returns before the first run, and the two sample files go now that their
    // bytes have been read.
    NewWorld();
    EmptyFolder(gWork);
}

}  // namespace

void FuzzStartEngine() {
    if (gStarted) return;
    // Set before the work starts, so a later call returns at once; a failure on the way ends the
    // process through Die and is not tried again.
    gStarted = true;
    gRoot = MakeRoot();
    gHome = gRoot + "/home";
    gWork = gRoot + "/work";
    gTemp = gRoot + "/tmp";
    for (const std::string& d : {gHome, gWork, gTemp, gRoot + "/settings"}) fs::create_directory(d);
    std::error_code ec;
    // The engine works on a copy of the shipped files, so whatever a run writes to its home folder
    // leaves the originals alone. Copy errors are ignored here.
    for (const auto& e : fs::directory_iterator(HeadlessDataDir(), ec))
        fs::copy_file(e.path(), gHome + "/" + e.path().filename().string(), ec);
    HeadlessStart(gRoot + "/settings");
    // The settings store is opened by HeadlessStart on the private settings folder, and the paths
    // are written before InitEngine so that they are in place when the engine starts.
    SettingsWrite("Preferences", "Path", gHome);
    SettingsWrite("Preferences", "Tempdir", gTemp);
    std::atexit(RemoveRoot);
    if (InitEngine(nullptr) != 0) Die("the engine does not start on the shipped files");
    BuildSampleWorld();
    // Alerts raised during the start and the sample build are dropped, so that those printed later
    // belong to a run.
    HeadlessClearAlerts();
}

const std::string& FuzzHomeDir() { return gHome; }
const std::string& FuzzWorkDir() { return gWork; }
const std::string& FuzzTempDir() { return gTemp; }

std::string FuzzWriteFile(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = gWork + "/" + name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // The size test lets an empty file be written with a null data pointer. A file of the same
    // name is replaced.
    if (size) f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!f) Die("cannot write " + path);
    return path;
}

std::string FuzzWriteFile(const std::string& name, const FuzzBytes& bytes) {
    return FuzzWriteFile(name, bytes.data(), bytes.size());
}

FuzzBytes FuzzReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty result, not an error.
    std::ifstream f(path, std::ios::binary);
    return FuzzBytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// ---- containers ----------------------------------------------------------------------------------

std::vector<FuzzMember> FuzzContainerMembers(const FuzzBytes& kmx) {
    // Reads the directory of a plain container and copies out each member. A file too short for
    // the directory, or a count of zero or less, gives an empty list; reading stops at the first
    // entry that does not fit, keeping the members before it.
    std::vector<FuzzMember> members;
    if (kmx.size() < size_t(kContainerDirOffset)) return members;
    int count = LoadI16(kmx.data(), kContainerCountOffset);
    for (int i = 0; i < count && i < kContainerMaxMembers; ++i) {
        size_t e = size_t(kContainerDirOffset + kContainerEntrySize * i);
        if (e + kContainerEntrySize > kmx.size()) break;
        // Held in 64 bits so that the sum of two large 32-bit values cannot overflow before it is
        // compared with the file's size.
        int64_t off = LoadI32(kmx.data(), e + kMemberNameSize), len = LoadI32(kmx.data(), e + kMemberNameSize + 4);
        if (off < 0 || len < 0 || size_t(off + len) > kmx.size()) break;
        // strnlen keeps a name that fills its whole field, with no terminator, from being read
        // past its end.
        members.push_back({std::string(reinterpret_cast<const char*>(kmx.data() + e), strnlen(reinterpret_cast<const char*>(kmx.data() + e), kMemberNameSize)),
                           FuzzBytes(kmx.begin() + off, kmx.begin() + off + len)});
    }
    return members;
}

// Packs members into a container that borrows its chunk header from another one, which must hold
// at least kChunkHeaderSize bytes. Members may have any new size, since the directory is rebuilt
// here.
FuzzBytes FuzzBuildContainer(const FuzzBytes& like, const std::vector<FuzzMember>& members) {
    const int count = int(members.size());
    FuzzBytes out(like.begin(), like.begin() + kChunkHeaderSize);
    out.resize(size_t(kContainerDirOffset + kContainerEntrySize * count), 0);
    StoreI16(out.data(), kContainerCountOffset, int16_t(count));
    // The first member starts right after the directory and the others follow without gaps. With
    // members of 10 and 20 bytes, the second starts at offset + 10 and the file ends at offset +
    // 30. The append loop below must keep the same order.
    size_t offset = out.size();
    for (int i = 0; i < count; ++i) {
        uint8_t* e = out.data() + kContainerDirOffset + kContainerEntrySize * i;
        // The name is cut one byte short of its field; the directory was filled with zeros, so a
        // terminator follows it.
        std::memcpy(e, members[size_t(i)].name.data(), std::min<size_t>(members[size_t(i)].name.size(), kMemberNameSize - 1));
        StoreI32(e, kMemberNameSize, int32_t(offset));
        StoreI32(e, kMemberNameSize + 4, int32_t(members[size_t(i)].bytes.size()));
        offset += members[size_t(i)].bytes.size();
    }
    for (const FuzzMember& m : members) out.insert(out.end(), m.bytes.begin(), m.bytes.end());
    return out;
}

const FuzzBytes& FuzzSampleContainer() {
    FuzzStartEngine();
    return gSampleKmx;
}

const FuzzBytes& FuzzSampleStream() {
    FuzzStartEngine();
    return gSampleZql;
}

static bool EndsWith(const std::string& s, const char* ext) {
    size_t n = std::strlen(ext);
    // The length is tested first, since the unsigned subtraction would wrap for a name shorter
    // than the ending. Case matters.
    return s.size() >= n && s.compare(s.size() - n, n, ext) == 0;
}

const FuzzBytes& FuzzSampleMember(const char* ext) {
    // Split once and kept for the life of the process, so the returned reference stays valid
    // across runs.
    static std::vector<FuzzMember> members = FuzzContainerMembers(FuzzSampleContainer());
    for (const FuzzMember& m : members)
        if (EndsWith(m.name, ext)) return m.bytes;
    Die(std::string("the sample world has no member ") + ext);
}

// Puts the given bytes in place of each member whose name has this ending and rebuilds the
// container. With no such member the sample's contents come back as they were.
FuzzBytes FuzzSampleWith(const char* ext, const uint8_t* data, size_t size) {
    std::vector<FuzzMember> members = FuzzContainerMembers(FuzzSampleContainer());
    for (FuzzMember& m : members)
        if (EndsWith(m.name, ext)) m.bytes.assign(data, data + size);
    return FuzzBuildContainer(FuzzSampleContainer(), members);
}

// ---- running -----------------------------------------------------------------------------------------

bool FuzzOpenWorld(const std::string& path) {
    // Set before the open is tried, so FuzzEndRun also restores the default world after a refused
    // file, which may have been partly loaded.
    gWorldTouched = true;
    bool opened = OpenWorldFile(path.c_str()) == 0;
    if (std::getenv("FW_FUZZ_VERBOSE")) {
        std::fprintf(stderr, "open: %s\n", opened ? "opened" : "refused");
        for (const HeadlessAlert& a : HeadlessAlerts()) std::fprintf(stderr, "  alert: %s\n", a.text.c_str());
    }
    return opened;
}

bool FuzzOpenSampleWith(const char* ext, const uint8_t* data, size_t size) {
    return FuzzOpenWorld(FuzzWriteFile("FUZZ.KMX", FuzzSampleWith(ext, data, size)));
}

// For a driver that changes the world by some way other than FuzzOpenWorld; without this call
// FuzzEndRun leaves the changed world in place.
void FuzzWorldChanged() { gWorldTouched = true; }

void FuzzRunFrames(int32_t frames) {
    SelectView(0);
    // The reset takes the data behind each chunk header, so it is skipped unless both the world
    // and the shape block exist.
    if (gWorldBlock && gShapeBlock) ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    // If the view cannot be entered, no frame is run and there is nothing to leave.
    if (EnterBeholder(gMainViewNumber) != 1) return;
    HeadlessRunFrames(frames);
    LeaveBeholder();
}

// Arena bytes in use, less the blocks that grow to fit the largest world seen
// and stay for the whole run (drawing-order records and marks, the attribute
// pointer pool, display save buffers, image caches, data slots).
static size_t BytesHeld() {
    size_t held = ArenaBytesInUse();
    // Without these subtractions, a larger world after the first run would look like a leak to
    // FuzzEndRun. The price is that growth in these blocks is not reported.
    auto less = [&](const void* block) { held -= ArenaBlockSize(block); };
    less(gSortRecords);
    less(gPlacedMarks);
    less(gAttrPointerPool);
    less(gKplMessageNodes);
    for (uint8_t* b : gWindowSaveBuffers) less(b);
    for (auto& kind : gImageCaches)
        for (uint8_t* b : kind) less(b);
    for (uint8_t* b : gDataSlots) less(b);
    return held;
}

void FuzzShowEveryCaret() {
    constexpr int16_t kCaretImages = 6;
    const T_CARET kept = gCaret;
    HideCaret();
    for (int16_t k = 0; k < kCaretImages; ++k) {
        gCaret.kind = CARET_IMAGE;
        // Gives the values -DIALIMAGE_CARET, then one higher each turn, up to 5 - DIALIMAGE_CARET.
        gCaret.value = int16_t(-(DIALIMAGE_CARET - k));
        ShowCaret();
        HideCaret();
    }
    gCaret = kept;
}

void FuzzEndRun() {
    // The world goes before memory is measured, so the blocks it owned are not counted as a leak.
    // Runs that left the world alone skip this step.
    if (gWorldTouched) NewWorld();
    gWorldTouched = false;
    HeadlessClearAlerts();
    // These are removed by name, as the engine recorded them, and the list and its count are then
    // cleared together.
    for (const std::string& name : gTempFileNames) std::remove(name.c_str());
    gTempFileNames.clear();
    gTempFileCount = 0;
    EmptyFolder(gWork);
    EmptyFolder(gTemp);
    size_t inUse = BytesHeld();
    if (!gHaveBaseline) {
        // The first run sets the mark, because blocks the engine allocates on first use and then
        // keeps are in place by then. It is never raised later, so slow growth over many runs
        // still adds up to a failure, while holding less is accepted.
        gBaselineBytes = inUse;
        gHaveBaseline = true;
    } else if (inUse > gBaselineBytes) {
        Die("engine arena holds " + std::to_string(inUse - gBaselineBytes) + " bytes more than after the first run");
    }
}

namespace {
uint64_t gReached = 0;
}  // namespace

void FuzzReached() { ++gReached; }
uint64_t FuzzReachedCount() { return gReached; }

// Runs a known sample before the first real input, then the input itself. No FuzzEndRun comes
// between the two, so when it has not been called before, the memory mark is taken after both,
// with the sample's lasting allocations included.
void FuzzWarmRun(void (*run)(const uint8_t* data, size_t size), FuzzBytes (*sample)(), const uint8_t* data, size_t size) {
    FuzzStartEngine();
    static bool warm = false;
    if (!warm) {
        warm = true;
        const FuzzBytes bytes = sample();
        run(bytes.data(), bytes.size());
    }
    run(data, size);
    FuzzEndRun();
}

FuzzBytes FuzzResourceChunk(const uint8_t* bytes, size_t size) {
    FuzzBytes chunk;
    // Input that already begins with the banner and is long enough for a header is used as it
    // stands, so its header is fuzzed too. Anything else gets 256 zero bytes in front, so the
    // result is never shorter than a header.
    if (size >= 256 && std::memcmp(bytes, kChunkBanner, 16) == 0) {
        chunk.assign(bytes, bytes + size);
    } else {
        chunk.assign(256, 0);
        chunk.insert(chunk.end(), bytes, bytes + size);
    }
    return chunk;
}

// Builds a paste as a 4-byte length of the object chunk, that chunk, then the shape chunk. It
// describes two boxes of side 1000 and one named cube shape, all written by hand.
FuzzBytes FuzzPasteSample() {
    constexpr int32_t kObjects = 2, kRun = OBJ_HEADER_SIZE + 2, kSide = 1000;
    constexpr int16_t kEnd = -1;
    constexpr int32_t kNameGroupSize = 40, kNameGroupNumber = 4, kNameGroupText = 6;
    auto word = [](FuzzBytes& b, int16_t v) {
        b.resize(b.size() + 2);
        StoreI16(b.data(), b.size() - 2, v);
    };
    FuzzBytes objects(size_t(kChunkHeaderSize), 0);
    for (int32_t k = 0; k < kObjects; ++k) {
        FuzzBytes run(size_t(kRun), 0);
        StoreU16(run.data(), ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
        StoreU16(run.data(), OBJ_RUN_LENGTH, uint16_t(kRun));
        StoreI16(run.data(), OBJ_NUMBER, int16_t(k + 1));
        StoreI16(run.data(), OBJ_SHAPE, 0);
        // The first coordinate is 0 for the first box and 2000 for the second, which leaves a gap
        // of 1000 between boxes of side 1000.
        StoreI32(run.data(), OBJ_POSITION, 2 * kSide * k);
        for (int i = 0; i < 3; ++i) StoreI32(run.data(), size_t(OBJ_SIZE + 4 * i), kSide);
        // The link is the byte distance from this run to the next; the last run keeps zero.
        if (k + 1 < kObjects) StoreI32(run.data(), OBJ_SIBLING, kRun);
        StoreI16(run.data(), OBJ_HEADER_SIZE, kEnd);
        objects.insert(objects.end(), run.begin(), run.end());
    }
    word(objects, kEnd);
    // Taken after the word that ends the objects, so it points at the two end words that follow.
    StoreI32(objects.data(), CHUNK_TABLE_OFFSET, int32_t(objects.size()));
    word(objects, kEnd);
    word(objects, kEnd);

    // A cube on the box's corners (corner c has x, y, z in bits 2, 1, 0):
    // its 12 edges, 6 facets of 4 and a colour each, and the box size.
    constexpr int32_t kPointsHead = 8, kSizeSection = 16, kFirstColour = 16;
    FuzzBytes cube(gNewShapeTemplate, gNewShapeTemplate + kPointsHead);
    std::vector<std::pair<int, int>> edges;
    for (int a = 0; a < 8; ++a)
        for (int bit : {1, 2, 4})
            if (!(a & bit)) edges.push_back({a, a | bit});
    auto section = [&](int16_t type, const FuzzBytes& data) {
        const size_t at = cube.size();
        cube.resize(at + 4);
        StoreI16(cube.data(), at, type);
        // A section's length includes its own 4-byte type and length head.
        StoreU16(cube.data(), at + 2, uint16_t(4 + data.size()));
        cube.insert(cube.end(), data.begin(), data.end());
    };
    FuzzBytes edgeData(2 + edges.size() * T_SHAPEEDGE::kSize);
    StoreU16(edgeData.data(), 0, uint16_t(edges.size()));
    for (size_t e = 0; e < edges.size(); ++e) {
        StoreU16(edgeData.data(), 2 + e * T_SHAPEEDGE::kSize + T_SHAPEEDGE::kPointA, uint16_t(edges[e].first));
        StoreU16(edgeData.data(), 2 + e * T_SHAPEEDGE::kSize + T_SHAPEEDGE::kPointB, uint16_t(edges[e].second));
    }
    section(SHAPE_SECTION_EDGES, edgeData);
    FuzzBytes facetData(2, 0), colourData;
    int facets = 0;
    for (int bit : {1, 2, 4})
        for (int side : {0, 1}) {
            // bit is the axis the facet is square to; u and v are the other two. For bit 1, side 0
            // the corners run 0, 2, 6, 4.
            const int u = bit == 1 ? 2 : 1, v = bit == 4 ? 2 : 4;
            const int base = side ? bit : 0;
            const int loop[4] = {base, base | u, base | u | v, base | v};
            FuzzBytes facet(size_t(T_SHAPEFACET::Size(4)), 0);
            facet[T_SHAPEFACET::kVertexCount] = 4;
            StoreU16(facet.data(), T_SHAPEFACET::kNumber, uint16_t(++facets));
            for (int k = 0; k < 4; ++k) {
                const int a = loop[k], b = loop[(k + 1) % 4];
                for (size_t e = 0; e < edges.size(); ++e) {
                    if (edges[e] == std::make_pair(a, b)) StoreU16(facet.data(), size_t(T_SHAPEFACET::kEdgeRefs + 2 * k), uint16_t(e));
                    // The facet walks this edge against its stored direction, so the reference
                    // carries the reversed flag. For corners 0, 2, 6, 4 the references are edges 1
                    // and 6 forwards, then 9 and 2 reversed.
                    if (edges[e] == std::make_pair(b, a))
                        StoreU16(facet.data(), size_t(T_SHAPEFACET::kEdgeRefs + 2 * k), uint16_t(e | kEdgeRefReversed));
                }
            }
            facetData.insert(facetData.end(), facet.begin(), facet.end());
            // Facets were numbered from 1 just above, so the colours run from 17 to 22.
            colourData.push_back(uint8_t(kFirstColour + facets));
        }
    // Fills in the count for which two bytes were kept at the front.
    StoreU16(facetData.data(), 0, uint16_t(facets));
    section(SHAPE_SECTION_FACETS, facetData);
    section(SHAPE_SECTION_COLOURS, colourData);
    FuzzBytes size(size_t(kSizeSection - 4), 0);
    for (int i = 0; i < 3; ++i) StoreI32(size.data(), size_t(4 * i), kSide);
    section(SHAPE_SECTION_SIZE, size);
    word(cube, kEnd);

    FuzzBytes shapes(size_t(kChunkHeaderSize), 0);
    shapes.insert(shapes.end(), gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize);
    shapes.insert(shapes.end(), cube.begin(), cube.end());
    word(shapes, kEnd);
    StoreI32(shapes.data(), CHUNK_TABLE_OFFSET, int32_t(shapes.size()));
    word(shapes, kEnd);
    FuzzBytes group(size_t(kNameGroupSize), 0);
    StoreI16(group.data(), 0, NAME_KIND_SHAPE);
    // The length, 38, leaves out the end word stored in the group's last two bytes.
    StoreI16(group.data(), 2, kNameGroupSize - 2);
    StoreI16(group.data(), kNameGroupNumber, 0);
    std::memcpy(group.data() + kNameGroupText, "BOX", 3);
    StoreI16(group.data(), kNameGroupSize - 2, kEnd);
    shapes.insert(shapes.end(), group.begin(), group.end());
    word(shapes, kEnd);

    FuzzBytes sample(4);
    StoreU32(sample.data(), 0, uint32_t(objects.size()));
    sample.insert(sample.end(), objects.begin(), objects.end());
    sample.insert(sample.end(), shapes.begin(), shapes.end());
    return sample;
}

// Makes the sample on first use and keeps it. If a step fails the result is empty, and the next
// call tries again. A call that builds it replaces the current world, so it belongs before a run
// opens its own.
const FuzzBytes& FuzzClipArtSample() {
    static FuzzBytes sample;
    if (!sample.empty()) return sample;
    FuzzStartEngine();
    // The paste sample merged into the default world, its first box saved as clip art.
    const FuzzBytes paste = FuzzPasteSample();
    const size_t worldLength = LoadU32(paste.data(), 0);
    FuzzBytes world(paste.begin() + 4, paste.begin() + 4 + ptrdiff_t(worldLength));
    FuzzBytes shapes(paste.begin() + 4 + ptrdiff_t(worldLength), paste.end());
    ClearClipboard();
    if (ClipboardPutChunk(world.data(), int32_t(world.size()), "WRLD") >= 0 &&
        ClipboardPutChunk(shapes.data(), int32_t(shapes.size()), "SHAP") >= 0) {
        const int32_t top = LoadClipArt(kClipboardFileName, CLIPLOAD_QUIET, nullptr);
        const std::string path = FuzzWorkDir() + "/SAMPLE.VCA";
        // The file is read back before it is removed, and a load that gives no object number above
        // zero is not saved.
        if (top > 0 && SaveClipArtFile(int16_t(top), path.c_str(), nullptr) == 0) sample = FuzzReadFile(path);
        std::remove(path.c_str());
    }
    // The clipboard and the world are put back whether or not the sample was made.
    ClearClipboard();
    NewWorld();
    return sample;
}
