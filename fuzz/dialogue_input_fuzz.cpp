// Fuzz driver for dialogues on the screen and their input: the input is a
// "RESC" chunk (or the bytes after its header) that the engine's check
// accepts. Every dialogue is opened twice: with items that paint themselves
// with the drawing primitives (frame, label text or image, edit field, field
// text, input region), then with the item types' own handlers; each time it is
// drawn, raised, hidden and refreshed, swept by the pointer
// with presses, releases and repeats, sent TAB, Shift+TAB, Enter and the hot
// keys, and closed again. (Items may draw outside their dialogue, an edit
// field's frame in a box lower than the font for one, so the screen is not
// compared; the pixel tests check what closing restores.)
//
// Then the block is reloaded under open dialogues, as File > Load and New
// resources and a program's loadrsc do: dialogues of the block are opened
// (one on a lent engine block, one chained), the resources are loaded from a
// file and again from a larger one (the block moves), the lent block is
// freed, the resources are emptied; the pointer sweeps what is open after
// each step, and every open dialogue must stand on live blocks throughout.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/stacking.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/file_commands.h"
#include "fuzz/fuzz_engine.h"
#include "host/headless/headless_host.h"

namespace {

int32_t Painter(T_DIALMSG* m) {
    switch (m->msg) {
        case DIALMSG_DRAW: {
            const uint32_t style = uint32_t(GetDialValue(m->item, SLOT_STYLE));
            if (style & ITEMFLAG_HIDDEN) return 0;
            T_ITEMBOX box = ItemBoxOf(m);
            DrawItemFrame(&box);
            DrawItemLabel(&box, m->item, SLOT_LABEL);
            const int16_t font = int16_t(GetDialValue(m->item, SLOT_FONT));
            if (const auto* text = static_cast<const char*>(GetDialPointer(m->item, SLOT_LABEL))) {
                T_ITEMBOX field = box;
                if (PlaceEditField(&field, text, font, 1)) DrawFieldText(&field, text, font);
            }
            AddItemRegion(m, TextPointerImageForFont(font), 0xFFFE);
            return 0;
        }
        case DIALMSG_INPUT:
            if (m->event->kind == DIALINPUT_KEY) ReturnKeyToSystem();
            return 0;
        case DIALMSG_EXTERNAL:
            SetDialogueFocus(m->targetDialogue, m->targetItem);
            return 0;
        default:
            return 0;
    }
}

uint32_t gClock;

void Pass(int16_t x, int16_t y, uint16_t buttons) {
    gClock += 97;
    if (gTimingDeviceStatus) gTimingDeviceStatus->milliseconds = int32_t(gClock);
    PointerDeviceSet(x, y, buttons);
    // A press that starts a drag ends at once.
    if (buttons) HeadlessPost([x, y] { PointerDeviceSet(int16_t(x + 3), int16_t(y + 2), 0); });
    T_DIALINPUT e{};
    ForgetDialogueKey();
    gDialogueRedispatch = 0;
    PollDialogueInput(&e);
    if (RouteInputEvent(&e)) DeliverInputEvent(&e);
    else if (e.kind == DIALINPUT_KEY) ReturnKeyToSystem();
    if (e.kind == DIALINPUT_KEY && gDialogueKeyForSystem) HandleDialogueKey(&e);
    if (gDialogueRedispatch && RouteInputEvent(&e)) DeliverInputEvent(&e);
    PumpMessages();
}

void Key(uint8_t code, uint8_t ch, uint8_t mods) {
    KeyboardDeviceKey(code, true, ch, mods);
    Pass(int16_t(gPointerPrevious.x), int16_t(gPointerPrevious.y), 0);
    KeyboardDeviceKey(code, false, ch, mods);
}

void Exercise(uint8_t* block, bool painted) {
    uint8_t data[64] = {};
    std::vector<uint8_t*> roots;
    for (int32_t pos = DIALRES_FIRST_BLOCK; LoadI16(block, size_t(pos)) != kDialEndMark;) {
        roots.push_back(block + pos);
        pos += GetDialValue(block + pos, SLOT_ROOT_LENGTH);
    }
    for (uint8_t* root : roots) {
        SetDialogueData(data + 16, 16, 48);
        const int16_t n = OpenDialogue(root, 0, data + 16);
        if (n < 1) continue;
        DrawDialogue(n, 1);
        // A second copy over it, raised and redrawn.
        SetDialogueData(data + 16, 16, 48);
        if (OpenDialogue(root, n, data + 16) > 0) {
            DrawDialogue(gOpenDialogueCount, 0);
            RaiseDialogue(1);
        }
        const T_ITEMSTATE r = gOpenDialogues[gOpenDialogueCount].items[0];
        const int32_t stepX = std::max(1, (r.x1 - r.x0 + 1) / 6), stepY = std::max(1, (r.y1 - r.y0 + 1) / 6);
        for (int32_t y = r.y0; y <= r.y1 + 1; y += stepY)
            for (int32_t x = r.x0; x <= r.x1 + 1; x += stepX) {
                Pass(int16_t(x), int16_t(y), 0);
                Pass(int16_t(x), int16_t(y), 1);
                Pass(int16_t(x), int16_t(y), 1);
                Pass(int16_t(x), int16_t(y), 0);
            }
        if (gOpenDialogueCount < 1) continue;
        SetDialogueFocus(gOpenDialogueCount, NextTabItem(gOpenDialogueCount, 0, 1));
        Key(kTabKeyCode, 9, 0);
        Key(kTabKeyCode, 9, KEYMOD_SHIFT);
        Key(0x1C, 13, 0);
        for (uint8_t letter = 'a'; letter <= 'z'; letter += 5) {
            Key(0x1E, letter, 0);
            Key(0x1E, 0, KEYMOD_ALT);
        }
        HideFloatingDialogues(1);
        RefreshFloatingDialogues(1);
        // The painted items never refuse to close; the item types' own may.
        if (CloseAllDialogues() < 0 && painted) std::abort();
    }
}

// Every open dialogue's root and every data block in the arena lie in live
// engine blocks.
void CheckLiveBlocks() {
    for (int16_t n = 1; n <= gOpenDialogueCount; ++n) {
        const T_OPENDIAL& d = gOpenDialogues[n];
        if (ArenaBytesFrom(d.root) == 0) std::abort();
        if (d.data && ArenaContains(d.data) && ArenaBytesFrom(d.data) == 0) std::abort();
    }
}

// The pointer over each open dialogue, pressing and releasing.
void Sweep() {
    CheckLiveBlocks();
    for (int16_t n = gOpenDialogueCount; n >= 1; --n) {
        if (n > gOpenDialogueCount) continue;
        const T_ITEMSTATE r = gOpenDialogues[n].items[0];
        for (uint16_t buttons : {0, 1, 0}) Pass(int16_t((r.x0 + r.x1) / 2), int16_t((r.y0 + r.y1) / 2), buttons);
    }
    RefreshFloatingDialogues(1);
    CheckLiveBlocks();
}

// Opens the first, second (chained to the first, on the first's lent block)
// and last dialogue of the world's resources.
void OpenSome(uint8_t* lent) {
    std::vector<uint8_t*> roots;
    for (int32_t pos = DIALRES_FIRST_BLOCK; LoadI16(gWorldResourceBlock, size_t(pos)) != kDialEndMark;) {
        roots.push_back(gWorldResourceBlock + pos);
        pos += GetDialValue(gWorldResourceBlock + pos, SLOT_ROOT_LENGTH);
    }
    if (roots.empty()) return;
    SetDialogueData(lent + 16, 16, 48);
    const int16_t first = OpenDialogue(roots.front(), 0, lent + 16);
    if (first > 0) DrawDialogue(first, 0);
    if (first > 0 && roots.size() > 1) {
        SetDialogueData(lent + 16, 16, 48);
        if (OpenDialogue(roots[1], first, lent + 16) > 0) DrawDialogue(gOpenDialogueCount, 0);
    }
    SetDialogueData(nullptr, 0, 0);
    if (OpenDialogue(roots.back(), 0, nullptr) > 0) DrawDialogue(gOpenDialogueCount, 0);
}

// Small engine blocks taken until one lies right after `block` (or a few
// dozen were taken), so that the block cannot grow where it stands.
std::vector<void*> PinSpaceAfter(const uint8_t* block) {
    constexpr int32_t kMostPins = 64;
    std::vector<void*> pins;
    const uint8_t* after = block + ArenaBlockSize(block) + kArenaGuard;
    while (int32_t(pins.size()) < kMostPins) {
        void* pin = AllocMemory(1);
        if (!pin) break;
        pins.push_back(pin);
        if (pin == after) break;
    }
    return pins;
}

// The reloads (see the top). The world's resource block is empty after.
void Reloads(const FuzzBytes& chunk) {
    FuzzBytes copy = chunk, larger = chunk;
    larger.resize(chunk.size() + 4096, 0);  // zeros after the end word: the block grows
    const std::string file = FuzzWorkDir() + "/IN.RSC", big = FuzzWorkDir() + "/BIG.RSC";
    if (SaveChunkFile(file.c_str(), copy.data(), int32_t(copy.size()), "RESC", 0) <= 0 ||
        SaveChunkFile(big.c_str(), larger.data(), int32_t(larger.size()), "RESC", 0) <= 0)
        return;
    auto* lent = static_cast<uint8_t*>(AllocMemory(64));
    if (!lent) return;
    if (LoadResourcesFile(file.c_str()) == 0) {
        std::vector<void*> pins = PinSpaceAfter(gWorldResourceBlock);
        OpenSome(lent);
        Sweep();
        LoadResourcesFile(file.c_str());
        Sweep();
        LoadResourcesFile(big.c_str());
        Sweep();
        for (void* pin : pins) FreeMemory(pin);
        CloseDialoguesOnBlock(lent);
    }
    FreeMemory(lent);
    Sweep();
    FileCmd_NewResources();
    // What is left stands on the system resources (a cascade opened there).
    for (int16_t n = 1; n <= gOpenDialogueCount; ++n) {
        const uint8_t* root = gOpenDialogues[n].root;
        if (root < gResourceBlock || root >= gResourceBlock + gResourceBlockUsed) std::abort();
    }
    Sweep();
    CloseDialoguesOnBlock(gResourceBlock);
    if (gOpenDialogueCount != 0) std::abort();
}

void Run(const uint8_t* bytes, size_t size) {
    // Fields and pages show the caret.
    FuzzShowEveryCaret();
    if (size > (1u << 18)) return;
    FuzzBytes chunk = FuzzResourceChunk(bytes, size);
    const int32_t used = static_cast<int32_t>(chunk.size());
    if (VerifyResourceBlock(chunk.data(), used, nullptr) < 0) return;
    auto* block = static_cast<uint8_t*>(AllocMemory(used));
    if (!block) return;
    std::memcpy(block, chunk.data(), chunk.size());
    uint8_t* keptBlock = gWorldResourceBlock;
    const int32_t keptUsed = gWorldResourceBlockUsed;
    T_ITEMHANDLER keptHandlers[kDialItemTypes];
    std::memcpy(keptHandlers, gDialItemHandlers, sizeof keptHandlers);
    gWorldResourceBlock = block;
    gWorldResourceBlockUsed = used;
    FuzzReached();
    // Once with every item painting itself, once with the item types' own
    // handlers (buttons, menu entries, panes, roots).
    for (T_ITEMHANDLER& h : gDialItemHandlers) h = Painter;
    ResetDialogueManager();
    Exercise(block, true);
    std::memcpy(gDialItemHandlers, keptHandlers, sizeof keptHandlers);
    ResetDialogueManager();
    Exercise(block, false);
    ResetDialogueManager();
    // The reloads go through the resource part, which frees its block.
    const int32_t keptCapacity = gWorldResourceBlockCapacity;
    const int16_t keptCount = gResourceCount;
    gWorldResourceBlock = nullptr;
    gWorldResourceBlockCapacity = gWorldResourceBlockUsed = 0;
    gDirtyFlags &= ~CHUNKBIT_RESOURCES;
    Reloads(chunk);
    ResetDialogueManager();
    FreeMemory(gWorldResourceBlock);
    gWorldResourceBlock = keptBlock;
    gWorldResourceBlockUsed = keptUsed;
    gWorldResourceBlockCapacity = keptCapacity;
    gResourceCount = keptCount;
    std::memcpy(gDialItemHandlers, keptHandlers, sizeof keptHandlers);
    SetDialogueData(nullptr, 0, 0);
    FreeMemory(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzStartEngine();
    Run(bytes, size);
    FuzzEndRun();
    return 0;
}
