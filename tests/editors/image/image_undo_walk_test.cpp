// Random walks of image-editor actions from a seed, on a chunk of five images
// (one with a hot spot, one with its own palette, one wider than the canvas,
// one of a single pixel, one tall) behind a free slot: the paint tools
// dragged and clicked on the canvas and the magnifier with either button and
// Shift (Draw, Spray Can, Rectangle, Line, Circle, Fill, Set Colors, Cut
// Brush and stamping the brush, rescale and crop by dragging), the Image
// menu's transforms, Clear, Toggle Save Flag, Hotspot..., Rescale..., Crop to
// Size... and Copy from... with odd values typed, the brush's transforms,
// the colour, pen and spray dialogs, the magnifier and scrolling, the slot
// commands (Next, Previous, Select, Create, Duplicate, Delete, Rename),
// Remap and Remap All Images, Import Picture, Discard Changes, leaving and
// entering again, saving and opening the image file, the palette dialog
// (a colour given a value, at times spread; OK or Cancel), Undo and Redo.
//
// After every action the image block passes the editor's check and the
// editor's picture of the current image (its size, the part shown) agrees
// with the block. After about half of the actions that changed the editor's
// bytes (the image block in its stored form, the current image's number and
// the world's palette), Undo gives back the bytes before and Redo the bytes
// after; the commands that empty the journal leave nothing for Undo, and the
// others change no bytes. At every depth of the journal, from time to time
// and at the end of a walk, Undo pressed down to the oldest step the journal
// keeps gives back each state before in turn, and Redo as often each state
// after; a step that changed nothing is passed over. Saved, opened and saved again, the image file holds the
// block as it was. Seeds divisible by 4 walk with the program's default
// journal of 4000 bytes, the others with one that holds every step.
//
// Twenty seeds of 1,000 actions run in the suite, four to each of
// ImageUndoWalkA to ImageUndoWalkE. Longer walks run through scripts/undo-walk,
// which sets FW_UNDO_WALK_SEED and FW_UNDO_WALK_ACTIONS for
// ImageUndoWalk.FromTheEnvironment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/image_codec.h"
#include "editors/image/image_canvas.h"
#include "editors/image/image_codes.h"
#include "editors/image/image_data.h"
#include "editors/image/image_draw.h"
#include "editors/image/image_mode_state.h"
#include "editors/image/image_paint.h"
#include "editors/image/image_slots.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/manager.h"
#include "engine/media_editor_services.h"
#include "engine/run/beholder.h"
#include "engine/shape/name_table.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/file_commands.h"
#include "host/headless/headless_host.h"
#include "shell/core/image_tool_dialogs.h"
#include "shell/core/image_value_dialogs.h"
#include "shell/core/palette_dialogs.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/shape_name_dialog.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"
#include "tests/support/undo_depth.h"
#include "tests/support/undo_walk.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- the walk's images --------------------------------------------------------------------------------

void Put16(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

struct WalkImage {
    int width, height;
    bool hotSpot, ownPalette;
    std::string name;  // empty: no name record
};

// The pixels of image n: a pattern of small colours with transparent 0s.
Bytes Pattern(int n, int w, int h) {
    Bytes p(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y * w + x)] = uint8_t((x / 3 + y * 2 + n * 5) % 24);
    return p;
}

// A palette unlike the world's, so that remapping changes pixels.
Bytes OwnPalette() {
    Bytes p(kImagePaletteBytes);
    for (int i = 0; i < 256; ++i) {
        p[size_t(3 * i)] = uint8_t(255 - i);
        p[size_t(3 * i + 1)] = uint8_t(i * 7);
        p[size_t(3 * i + 2)] = uint8_t(i / 2);
    }
    return p;
}

// The chunk: slot 0 with the world's palette shared, then the images (a
// free slot among them), then the name list.
Bytes WalkChunk() {
    const std::vector<WalkImage> images = {
        {24, 16, true, false, "Brick"}, {7, 5, false, true, ""}, {0, 0, false, false, ""},
        {700, 6, false, false, "Wide"},  {1, 1, false, false, "Dot"}, {5, 40, true, false, "Tall"}};
    const uint32_t slots = uint32_t(images.size() + 1);
    Bytes slotTable, data;
    uint32_t at = 258 + 8 * slots + kImagePaletteBytes;
    Put16(slotTable, 0), Put16(slotTable, kImagePaletteFlag), Put32(slotTable, 0);
    for (size_t i = 0; i < images.size(); ++i) {
        const WalkImage& m = images[i];
        if (m.width == 0) {
            Put16(slotTable, 0), Put16(slotTable, 0), Put32(slotTable, 0);
            continue;
        }
        const Bytes pixels = Pattern(int(i), m.width, m.height);
        Put16(slotTable, m.width | (m.hotSpot ? kImageHotSpotFlag : 0));
        Put16(slotTable, m.height | (m.ownPalette ? kImagePaletteFlag : 0));
        Put32(slotTable, at);
        Bytes piece = pixels;
        if (m.hotSpot) Put16(piece, m.width / 2), Put16(piece, 1);
        if (m.ownPalette) {
            const Bytes own = OwnPalette();
            piece.insert(piece.end(), own.begin(), own.end());
        }
        data.insert(data.end(), piece.begin(), piece.end());
        at += uint32_t(piece.size());
    }
    Bytes c(kChunkHeaderSize, 0);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    StoreU32(c.data(), CHUNK_TABLE_OFFSET, at);
    std::memcpy(&c[CHUNK_TAG], "SPRT", 4);
    c[CHUNK_VERSION_MAJOR] = 5, c[CHUNK_VERSION_MINOR] = 10;
    Put16(c, int(slots));
    c.insert(c.end(), slotTable.begin(), slotTable.end());
    c.insert(c.end(), gPaletteRgb, gPaletteRgb + kImagePaletteBytes);
    c.insert(c.end(), data.begin(), data.end());
    Put16(c, 0xFFFF);
    for (size_t i = 0; i < images.size(); ++i) {
        if (images[i].name.empty()) continue;
        Put16(c, NAME_KIND_IMAGE), Put16(c, kImageNameRecordLength), Put16(c, int(i + 1));
        Bytes field(kImageNameSize, 0);
        std::memcpy(field.data(), images[i].name.data(), images[i].name.size());
        c.insert(c.end(), field.begin(), field.end());
        Put16(c, 0xFFFF);
    }
    Put16(c, 0xFFFF);
    return c;
}

// An 8-bit BMP of w x h pixels in the given palette (rows bottom first, padded to 4).
Bytes BmpFile(int w, int h, const Bytes& pixels, const Bytes& palette) {
    const int row = (w + 3) & ~3, offset = 14 + 40 + 1024;
    Bytes b = {'B', 'M'};
    Put32(b, uint32_t(offset + row * h)), Put32(b, 0), Put32(b, offset);
    Put32(b, 40), Put32(b, uint32_t(w)), Put32(b, uint32_t(h)), Put16(b, 1), Put16(b, 8), Put32(b, 0);
    Put32(b, uint32_t(row * h)), Put32(b, 2835), Put32(b, 2835), Put32(b, 256), Put32(b, 0);
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {palette[size_t(3 * i + 2)], palette[size_t(3 * i + 1)], palette[size_t(3 * i)], 0});
    for (int y = h - 1; y >= 0; --y) {
        b.insert(b.end(), pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
        b.insert(b.end(), size_t(row - w), 0);
    }
    return b;
}

// ---- what the walk compares ---------------------------------------------------------------------------

// The editor's bytes: the image block in its stored form and the current
// image; and the world's palette the editor's Palette... changes (its
// colours, colour information and shade ranges, and the palette chunk).
struct State {
    Bytes block;
    int16_t current = 0;
    Bytes palette;
    bool operator==(const State&) const = default;
};

Bytes PaletteNow() {
    Bytes p;
    if (gPaletteRgb) p.insert(p.end(), gPaletteRgb, gPaletteRgb + kPaletteRgbBytes);
    if (gPaletteColourInfo) p.insert(p.end(), gPaletteColourInfo, gPaletteColourInfo + kPaletteColourInfoBytes);
    if (gPaletteShadeRanges) p.insert(p.end(), gPaletteShadeRanges, gPaletteShadeRanges + kPaletteShadeRangeBytes);
    if (gPaletteBlock) p.insert(p.end(), gPaletteBlock, gPaletteBlock + gPaletteBlockUsed);
    return p;
}

State Now() { return {StoredImageBlock(), gCurrentImage, PaletteNow()}; }

uint64_t Print(const State& s) {
    return undodepth::FoldValue(s.current, undodepth::Fold(s.palette, undodepth::Fold(s.block)));
}

std::string Differences(const State& a, const State& b) {
    std::string out;
    if (a.block != b.block) {
        size_t at = 0;
        while (at < a.block.size() && at < b.block.size() && a.block[at] == b.block[at]) ++at;
        out += " block (" + std::to_string(a.block.size()) + " / " + std::to_string(b.block.size()) +
               " bytes, first difference at " + std::to_string(at) + ")";
    }
    if (a.current != b.current) out += " image " + std::to_string(a.current) + " / " + std::to_string(b.current);
    if (a.palette != b.palette) {
        size_t at = 0;
        while (at < a.palette.size() && at < b.palette.size() && a.palette[at] == b.palette[at]) ++at;
        out += " palette (first difference at " + std::to_string(at) + " of the colours, information, shades and chunk)";
    }
    return out;
}

// ---- the walk ---------------------------------------------------------------------------------------------

// What the check after an action expects of it.
enum class Kind {
    Recorded,    // one step that Undo and Redo give back
    Unrecorded,  // changes none of the editor's bytes
    Reset,       // empties the journal: Undo changes nothing after it
};

// The journal of the walks that keep every step, and the program's default.
constexpr int32_t kLargeJournal = 1 << 22;
constexpr int32_t kDefaultJournal = 4000;
// Past this many bytes of image data the walk makes no image larger.
constexpr int32_t kWalkBlockLimit = 200000;

struct Walk : undowalk::WalkLog {
    const ShippedEngine& engine;
    bool largeJournal;
    int32_t names = 0, files = 0;
    // The states of the steps the journal keeps.
    undodepth::History history;
    bool nothingFound = false;  // the last Undo or Redo found nothing to do

    Walk(uint32_t seed, bool large, const ShippedEngine& e) : WalkLog(seed), engine(e), largeJournal(large) {
        history.journalMayDrop = !large;
    }

    // ---- checks ----
    void Verify(const std::string& when) {
        std::string why;
        if (CheckImageBlockQuietly(&why) != 0) return Fail(when + ": the image block is refused: " + why);
        if (gImageCount != ImageSlotCount())
            return Fail(when + ": the image count " + std::to_string(gImageCount) + " is not the block's " +
                        std::to_string(ImageSlotCount()));
        if (!gImageEditorRunning) return;
        const uint8_t* rec = ImageSlotRecord(gCurrentImage);
        if (CurrentImagePixels() && rec) {
            const int32_t w = LoadU16(rec, SPRTREC_WIDTH) & kImageSizeMask, h = LoadU16(rec, SPRTREC_HEIGHT) & kImageSizeMask;
            if (w != gImageWorkWidth || h != gImageWorkHeight)
                return Fail(when + ": the editor works on " + std::to_string(gImageWorkWidth) + " x " +
                            std::to_string(gImageWorkHeight) + ", image " + std::to_string(gCurrentImage) + " is " +
                            std::to_string(w) + " x " + std::to_string(h));
            const T_IMAGEPLACE& p = gImagePlace;
            if (p.originX < 0 || p.originY < 0 || p.originX + p.visibleWidth > w || p.originY + p.visibleHeight > h)
                return Fail(when + ": the part shown runs past the image");
        }
        for (const HeadlessAlert& a : HeadlessAlerts())
            if (a.text == Msg(MSG_UNDO_DAMAGED)) return Fail(when + ": " + a.text);
    }

    // The answer to the next alert or question: OK, or Cancel.
    static void QueueAnswer(bool ok) { HeadlessQueueAlertAnswer(ok ? RESULT_OK : RESULT_CANCEL); }
    // Alerts the action's own answers do not cover are answered OK, so that
    // none plays a script meant for a dialog.
    static constexpr int32_t kSpareAnswers = 8;
    static void QueueSpareAnswers() {
        for (int32_t i = 0; i < kSpareAnswers; ++i) HeadlessQueueAlertAnswer(RESULT_OK);
    }

    static void Run(uint32_t code) {
        QueueSpareAnswers();
        gTimingDeviceStatus->milliseconds += 1000;  // past the repeat guard of the command before
        DispatchImageCommand(code);
    }
    // Redo has no command of its own in this editor: the journal's redo,
    // then what the editor does after its Undo.
    static void Redo() {
        RedoLastStep(UNDO_GROUP_IMAGE);
        ImageJournalReplayed();
    }

    void CheckUndoRedo(const State& before, const State& after) {
        Run(COMMONCMD_UNDO);
        Verify("after the check's Undo");
        if (Now() != before) return Fail("Undo did not give back the bytes before the action:" + Differences(before, Now()));
        Redo();
        Verify("after the check's Redo");
        if (Now() != after) return Fail("Redo did not give back the bytes after the action:" + Differences(after, Now()));
    }

    // Runs `action` (named `name`) and checks it as `kind` says.
    void Act(const std::string& name, Kind kind, const std::function<void()>& action) {
        Note(name);
        const State before = Now();
        HeadlessClearAlertAnswers();
        action();
        HeadlessClearPerPump();
        HeadlessDialogs().ClearQueue();
        HeadlessClearAlertAnswers();
        HeadlessClearFileChoices();
        gMouseState->buttons = 0;
        gKeyboardState->modifiers = 0;
        NoteAlerts();
        Verify(name);
        HeadlessClearAlerts();
        if (failed) return;
        const State after = Now();
        Note("  image " + std::to_string(gCurrentImage) + ", " + std::to_string(gImageWorkWidth) + " x " +
             std::to_string(gImageWorkHeight) + ", block " + std::to_string(after.block.size()) + " bytes");
        Track(name, kind, after);
        if (kind == Kind::Unrecorded) {
            if (after != before) Fail("the action changed the bytes:" + Differences(before, after));
            return;
        }
        if (kind == Kind::Reset) {
            // A command cancelled at its question keeps the journal.
            if (after != before && Chance(50)) {
                Run(COMMONCMD_UNDO);
                HeadlessClearAlerts();
                Verify("Undo after the journal was emptied");
                if (Now() != after) Fail("Undo after the journal was emptied changed the bytes:" + Differences(after, Now()));
            }
            return;
        }
        if (after == before) return;
        if (!UndoHistoryHeld()) {
            // The step was too large for the journal: nothing of it is kept.
            if (largeJournal) return Fail("the action changed the bytes and left no step:" + Differences(before, after));
            Run(COMMONCMD_UNDO);
            HeadlessClearAlerts();
            if (Now() != after) Fail("Undo after a lost step changed the bytes:" + Differences(after, Now()));
            return;
        }
        if (Chance(50)) CheckUndoRedo(before, after);
    }

    // ---- the journal's depth ----
    void PressUndo() {
        HeadlessClearAlerts();
        Run(COMMONCMD_UNDO);
        nothingFound = false;
        for (const HeadlessAlert& a : HeadlessAlerts())
            if (a.text == Msg(MSG_NOTHING_TO_UNDO)) nothingFound = true;
        Note("  Undo: " + (HeadlessAlerts().empty() ? std::string("done") : HeadlessAlerts()[0].text));
        HeadlessClearAlertAnswers();
        NoteAlerts();
        HeadlessClearAlerts();
        Verify("Undo");
    }
    void PressRedo() {
        const std::string text = RedoLastStep(UNDO_GROUP_IMAGE);
        nothingFound = text == Msg(MSG_NOTHING_TO_REDO);
        Note("  Redo: " + text);
        ImageJournalReplayed();
        NoteAlerts();
        HeadlessClearAlerts();
        Verify("Redo");
    }
    undodepth::Presses Presses() {
        return {[this] { PressUndo(); }, [this] { PressRedo(); }, [] { return Print(Now()); },
                [this](const std::string& what) { Fail(what); }, [this] { return nothingFound; }};
    }
    // What an action left, told to the history: a step, the journal started
    // afresh, or nothing (the check after it keeps the history as it finds it).
    void Track(const std::string& name, Kind kind, const State& after) {
        const uint64_t print = Print(after);
        if (kind == Kind::Reset) {
            // A command cancelled at its question keeps the journal.
            if (!UndoHistoryHeld()) history.Restart(print, name, true);
            else if (print != history.marks.back().print) history.Restart(print, name, false);
            return;
        }
        if (kind == Kind::Unrecorded) return;
        if (print != history.marks.back().print && !UndoHistoryHeld()) return history.Restart(print, name + " (lost)", true);
        history.Stepped(print, name);
    }
    // Undo down `depth` steps (all: SIZE_MAX), each checked, and Redo back.
    void DeepCheck(size_t depth) {
        Note("Undo " + (depth == SIZE_MAX ? std::string("every step") : std::to_string(depth) + " steps") + " of " +
             std::to_string(history.Depth()) + ", then Redo as often");
        history.CheckDepth(Presses(), depth);
    }

    // ---- the pointer ----
    // A canvas position: mostly on the image shown, sometimes in the
    // magnifier or anywhere on the screen.
    struct Point {
        int32_t x, y;
    };
    // Whether the point lies on one of the open in-world dialogues (record 0,
    // the background, aside): the headless host shows the editor's menus and
    // bars there, and a press there is theirs, not the canvas's.
    static bool OnADialogue(const Point& q) {
        for (int32_t d = 1; d <= gOpenDialogueCount && d <= kMaxOpenDialogues; ++d) {
            const T_OPENDIAL& o = gOpenDialogues[d];
            if (!o.items || o.indexSize < 1) continue;
            const T_ITEMSTATE& r = o.items[0];
            if (q.x >= r.x0 && q.x <= r.x1 && q.y >= r.y0 && q.y <= r.y1) return true;
        }
        return false;
    }
    Point SomePoint() {
        for (int32_t tries = 0; tries < 20; ++tries) {
            const Point q = AnyPoint();
            if (!OnADialogue(q)) return q;
        }
        return {gImagePlace.left, gImagePlace.top};
    }
    Point AnyPoint() {
        const T_IMAGEPLACE& p = gImagePlace;
        const int32_t r = Pick(100);
        if (r < 70 && p.right >= p.left && p.bottom >= p.top) return {p.left + Pick(p.right - p.left + 1), p.top + Pick(p.bottom - p.top + 1)};
        if (r < 85 && gMagnifierOn && gImagePanes.mw > 0 && gImagePanes.mh > 0)
            return {gImagePanes.mx + Pick(gImagePanes.mw), gImagePanes.my + Pick(gImagePanes.mh)};
        // Near the image or anywhere.
        if (r < 93) return {p.left - 3 + Pick(std::max(p.right - p.left + 7, 1)), p.top - 3 + Pick(std::max(p.bottom - p.top + 7, 1))};
        return {Pick(CurrentScreenWidth()), Pick(CurrentScreenHeight())};
    }
    static std::string Text(const Point& q) { return "(" + std::to_string(q.x) + ", " + std::to_string(q.y) + ")"; }

    // A press of `buttons` at the first point, moves through the others while
    // held, the release at the last, through the canvas command.
    static void Press(const std::vector<Point>& path, uint16_t buttons) {
        gMouseState->x = int16_t(path[0].x);
        gMouseState->y = int16_t(path[0].y);
        gMouseState->buttons = buttons;
        for (size_t i = 1; i < path.size(); ++i) {
            const Point q = path[i];
            HeadlessPostPerPump([q] {
                gMouseState->x = int16_t(q.x);
                gMouseState->y = int16_t(q.y);
            });
        }
        HeadlessPostPerPump([] { gMouseState->buttons = 0; });
        Run(IMAGECMD_CANVAS_BUTTON);
        HeadlessClearPerPump();
        gMouseState->buttons = 0;
    }

    // ---- the actions ----
    bool Large() const { return gImageBlockUsed > kWalkBlockLimit; }

    // A tool chosen, then pressed, dragged and let go on the canvas.
    void Paint() {
        struct Tool {
            uint32_t code;
            Kind kind;
        };
        static constexpr Tool kTools[] = {
            {IMAGECMD_DRAW, Kind::Recorded},        {IMAGECMD_SPRAY_CAN, Kind::Recorded},
            {IMAGECMD_RECTANGLE, Kind::Recorded},   {IMAGECMD_LINE, Kind::Recorded},
            {IMAGECMD_CIRCLE, Kind::Recorded},      {IMAGECMD_FILL, Kind::Recorded},
            {IMAGECMD_SET_COLOURS, Kind::Unrecorded}, {IMAGECMD_CUT_BRUSH, Kind::Unrecorded},
            {IMAGECMD_RESCALE_TOOL, Kind::Recorded}, {IMAGECMD_CROP_TOOL, Kind::Recorded},
            {0, Kind::Recorded},  // the brush stamped, when it is carried
        };
        const Tool& tool = kTools[Pick(int32_t(std::size(kTools)))];
        if (tool.code == IMAGECMD_RESCALE_TOOL && Large()) return;
        if (tool.code != 0) Act(std::string("tool ") + ImageCommandName(tool.code), Kind::Unrecorded, [&] { Run(tool.code); });
        else if (!(gBrush.exists && gImagePointerState == IMGPTR_BRUSH && gImageToolCode == 0)) return;
        std::vector<Point> path = {SomePoint()};
        for (int32_t k = Pick(5); k > 0; --k) {
            // Mostly a short step from the last point, sometimes a jump.
            const Point last = path.back();
            const Point next = Chance(70) ? Point{last.x + Pick(9) - 4, last.y + Pick(9) - 4} : SomePoint();
            if (!OnADialogue(next)) path.push_back(next);
        }
        static constexpr uint16_t kButtons[] = {POINTER_BUTTON_MAIN, POINTER_BUTTON_SECOND,
                                                POINTER_BUTTON_MAIN | POINTER_BUTTON_SECOND};
        const uint16_t buttons = kButtons[Pick(10) < 6 ? 0 : Pick(10) < 8 ? 1 : 2];
        const bool shift = Chance(20);
        std::string name = (tool.code ? std::string("press") : std::string("stamp")) + " buttons " + std::to_string(buttons) +
                           (shift ? " with Shift" : "") + " at";
        for (const Point& q : path) name += " " + Text(q);
        Act(name, tool.code == 0 ? Kind::Recorded : tool.kind, [&] {
            gKeyboardState->modifiers = shift ? KBMOD_SHIFT : 0;
            // A fill too large for the journal asks whether to go on.
            QueueAnswer(Chance(50));
            Press(path, buttons);
        });
    }

    void Transform() {
        static constexpr uint32_t kCodes[] = {IMAGECMD_IMAGE_LEFT_TO_RIGHT, IMAGECMD_IMAGE_EXCHANGE_COLOURS,
                                              IMAGECMD_IMAGE_FLIP_HORIZONTAL, IMAGECMD_IMAGE_FLIP_VERTICAL,
                                              IMAGECMD_IMAGE_ROTATE,        IMAGECMD_CLEAR,
                                              IMAGECMD_TOGGLE_SAVE_FLAG};
        const uint32_t code = kCodes[Pick(int32_t(std::size(kCodes)))];
        Act(ImageCommandName(code), Kind::Recorded, [&] {
            QueueAnswer(Chance(50));
            Run(code);
        });
    }

    // A number for a dialog's field: mostly small, sometimes odd.
    std::string OddNumber(int32_t small) {
        static const char* kOdd[] = {"0", "-1", "-32768", "32767", "16383", "16384", "99999", "", "x", "1"};
        if (Chance(75)) return std::to_string(1 + Pick(small));
        return kOdd[Pick(int32_t(std::size(kOdd)))];
    }

    void ValueDialog() {
        const bool cancel = Chance(15);
        switch (Pick(4)) {
            case 0: {
                const std::string x = Chance(30) ? "0" : OddNumber(30), y = Chance(30) ? "0" : OddNumber(30);
                Act("Hotspot " + x + ", " + y + (cancel ? " (cancelled)" : ""), Kind::Recorded, [&] {
                    HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_HOTSPOT_X, x), DialogSetText(IDC_IMAGE_HOTSPOT_Y, y),
                                             cancel ? DialogEscape() : DialogPress(IDOK)});
                    Run(IMAGECMD_HOT_SPOT);
                });
                break;
            }
            case 1: {
                if (Large()) return;
                // One side odd at most: the other stays small.
                std::string w = OddNumber(60), h = std::to_string(1 + Pick(40));
                if (Chance(50)) std::swap(w, h);
                Act("Rescale " + w + " x " + h + (cancel ? " (cancelled)" : ""), Kind::Recorded, [&] {
                    HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_RESCALE_WIDTH, w), DialogSetText(IDC_IMAGE_RESCALE_HEIGHT, h),
                                             cancel ? DialogEscape() : DialogPress(IDOK)});
                    QueueAnswer(Chance(50));
                    Run(IMAGECMD_RESCALE);
                });
                break;
            }
            case 2: {
                const std::string x = OddNumber(30), y = OddNumber(30), w = OddNumber(40), h = OddNumber(40);
                Act("Crop from " + x + ", " + y + ", " + w + " x " + h + (cancel ? " (cancelled)" : ""), Kind::Recorded, [&] {
                    HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_CROP_X, x), DialogSetText(IDC_IMAGE_CROP_Y, y),
                                             DialogSetText(IDC_IMAGE_CROP_WIDTH, w), DialogSetText(IDC_IMAGE_CROP_HEIGHT, h),
                                             cancel ? DialogEscape() : DialogPress(IDOK)});
                    QueueAnswer(Chance(50));
                    Run(IMAGECMD_CROP);
                });
                break;
            }
            default: {
                const int32_t row = cancel ? -1 : Pick(ImageSlotCount());
                Act("Copy from " + (row < 0 ? std::string("cancelled") : "row " + std::to_string(row)), Kind::Recorded, [&] {
                    if (row < 0) HeadlessDialogs().Queue({DialogEscape()});
                    else HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, row), DialogPress(IDOK)});
                    QueueAnswer(Chance(50));
                    Run(IMAGECMD_COPY_FROM);
                });
            }
        }
    }

    void BrushTransform() {
        static constexpr uint32_t kCodes[] = {IMAGECMD_BRUSH_LEFT_TO_RIGHT, IMAGECMD_BRUSH_EXCHANGE_COLOURS,
                                              IMAGECMD_BRUSH_FLIP_HORIZONTAL, IMAGECMD_BRUSH_FLIP_VERTICAL,
                                              IMAGECMD_BRUSH_ROTATE};
        const uint32_t code = kCodes[Pick(int32_t(std::size(kCodes)))];
        Act(std::string("brush ") + ImageCommandName(code), Kind::Unrecorded, [&] { Run(code); });
    }

    void Settings() {
        switch (Pick(5)) {
            case 0:
            case 1: {
                const bool left = Pick(2) == 0;
                const int32_t colour = Chance(10) ? (left ? gImageLeftColour : gImageRightColour) : Pick(256);
                Act(std::string(left ? "Left" : "Right") + " Color " + std::to_string(colour), Kind::Unrecorded, [&] {
                    const int32_t window = left ? IDD_IMAGE_LEFT_COLOUR : IDD_IMAGE_RIGHT_COLOUR;
                    const int32_t grid = left ? IDC_LEFT_COLOUR_GRID : IDC_RIGHT_COLOUR_GRID;
                    HeadlessPostPerPump([=] {
                        if (ScriptedModelessWindow* w = HeadlessDialogs().Modeless(window)) w->Act(DialogPickColour(grid, colour));
                    });
                    // The colour the button had keeps the window open: Close.
                    HeadlessPostPerPump([=] {
                        if (ScriptedModelessWindow* w = HeadlessDialogs().Modeless(window)) w->Act(DialogPress(IDOK));
                    });
                    Run(left ? IMAGECMD_SET_LEFT_COLOUR : IMAGECMD_SET_RIGHT_COLOUR);
                });
                break;
            }
            case 2: Act("swap colours", Kind::Unrecorded, [] { Run(IMAGECMD_SWAP_COLOURS); }); break;
            case 3: {
                const int32_t width = Pick(12);
                Act("Line Width " + std::to_string(width), Kind::Unrecorded, [&] {
                    HeadlessDialogs().Queue({DialogScroll(IDC_LINE_WIDTH_TRACK, width), DialogPress(Chance(80) ? IDOK : IDCANCEL)});
                    Run(IMAGECMD_LINE_WIDTH);
                });
                break;
            }
            default: {
                const std::string radius = OddNumber(20), flow = OddNumber(60);
                Act("Spray Can Settings " + radius + ", " + flow, Kind::Unrecorded, [&] {
                    HeadlessDialogs().Queue({DialogSetText(IDC_SPRAY_RADIUS_EDIT, radius), DialogSetText(IDC_SPRAY_FLOW_EDIT, flow),
                                             DialogPress(Chance(80) ? IDOK : IDCANCEL)});
                    Run(IMAGECMD_SPRAY_SETTINGS);
                });
            }
        }
    }

    void View() {
        switch (Pick(6)) {
            case 0: Act("toggle magnifier", Kind::Unrecorded, [] { Run(IMAGECMD_TOGGLE_MAGNIFIER); }); break;
            case 1: Act("Change Magnification", Kind::Unrecorded, [] { Run(IMAGECMD_CHANGE_MAGNIFICATION); }); break;
            case 2: {
                const Point q = SomePoint();
                Act("Magnify Window, placed at " + Text(q), Kind::Unrecorded, [&] {
                    Run(IMAGECMD_MAGNIFY_WINDOW);
                    if (gImagePointerState == IMGPTR_PLACING_MAGNIFIER) Press({q}, POINTER_BUTTON_MAIN);
                });
                break;
            }
            case 3:
            case 4: {
                static constexpr uint32_t kScrolls[] = {IMAGECMD_SCROLL_UP, IMAGECMD_SCROLL_DOWN, IMAGECMD_SCROLL_RIGHT,
                                                        IMAGECMD_SCROLL_LEFT};
                const uint32_t code = kScrolls[Pick(4)];
                Act(ImageCommandName(code), Kind::Unrecorded, [code] { Run(code); });
                break;
            }
            default:
                Act("View Whole Image", Kind::Unrecorded, [] {
                    HeadlessPostPerPump([] { gMouseState->buttons = POINTER_BUTTON_MAIN; });
                    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
                    Run(IMAGECMD_VIEW_WHOLE_IMAGE);
                });
        }
    }

    std::string NewName() { return "I" + std::to_string(++names); }
    // A name for the name dialog: new, taken, empty or too long.
    std::string OddName() {
        const int32_t r = Pick(10);
        if (r == 0) return "";
        if (r == 1) return "Brick";
        if (r == 2) return std::string(40, 'L');
        return NewName();
    }
    // The name dialog's script: the name, OK or Cancel; a name refused is
    // asked for again, and the user gives up.
    void QueueName(const std::string& name, bool cancel) {
        HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_NAME, name), cancel ? DialogEscape() : DialogPress(IDOK)});
        HeadlessDialogs().Queue({DialogEscape()});
    }

    void SlotCommand() {
        const bool cancel = Chance(20);
        switch (Pick(7)) {
            case 0: Act("Next", Kind::Reset, [] { Run(IMAGECMD_NEXT); }); break;
            case 1: Act("Previous", Kind::Reset, [] { Run(IMAGECMD_PREVIOUS); }); break;
            case 2: {
                const int32_t row = cancel ? -1 : Pick(ImageSlotCount());
                Act("Select " + (row < 0 ? std::string("cancelled") : "row " + std::to_string(row)), row < 0 ? Kind::Unrecorded : Kind::Reset, [&] {
                    if (row < 0) HeadlessDialogs().Queue({DialogEscape()});
                    else HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, row), DialogPress(IDOK)});
                    Run(IMAGECMD_SELECT);
                });
                break;
            }
            case 3: {
                if (Large() || ImageSlotCount() > 40) return;
                std::string w = OddNumber(50), h = std::to_string(1 + Pick(30));
                if (Chance(50)) std::swap(w, h);
                const std::string name = OddName();
                Act("Create " + w + " x " + h + " named \"" + name + "\"" + (cancel ? " (cancelled)" : ""), Kind::Reset, [&] {
                    HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_CREATE_WIDTH, w), DialogSetText(IDC_IMAGE_CREATE_HEIGHT, h),
                                             DialogPress(IDOK)});
                    QueueName(name, cancel);
                    Run(IMAGECMD_CREATE);
                });
                break;
            }
            case 4: {
                if (Large() || ImageSlotCount() > 40) return;
                const std::string name = OddName();
                Act("Duplicate named \"" + name + "\"" + (cancel ? " (cancelled)" : ""), Kind::Reset, [&] {
                    QueueName(name, cancel);
                    Run(IMAGECMD_DUPLICATE);
                });
                break;
            }
            case 5:
                Act(std::string("Delete") + (cancel ? " (cancelled)" : ""), cancel ? Kind::Unrecorded : Kind::Reset, [&] {
                    QueueAnswer(!cancel);
                    Run(IMAGECMD_DELETE);
                });
                break;
            default: {
                const std::string name = OddName();
                Act("Rename to \"" + name + "\"" + (cancel ? " (cancelled)" : ""), Kind::Recorded, [&] {
                    QueueName(name, cancel);
                    Run(IMAGECMD_RENAME);
                });
            }
        }
    }

    // Remap, Remap All Images, Import Picture, Discard Changes, leaving and
    // entering again: each empties the journal.
    void ImageCommand() {
        switch (Pick(5)) {
            case 0: Act("Remap", Kind::Reset, [] { Run(IMAGECMD_REMAP); }); break;
            case 1: Act("Remap All Images", Kind::Reset, [] { Run(IMAGECMD_REMAP_ALL); }); break;
            case 2: {
                if (Large() || ImageSlotCount() > 40) return;
                const int32_t w = 1 + Pick(20), h = 1 + Pick(20);
                const bool remap = Chance(50), own = Chance(50);
                const std::string name = OddName();
                const std::string path = engine.file("PIC" + std::to_string(++files) + ".BMP");
                Bytes pixels(size_t(w * h));
                for (uint8_t& p : pixels) p = uint8_t(Pick(256));
                const Bytes world(gPaletteRgb, gPaletteRgb + kImagePaletteBytes);
                WriteBytes(path, BmpFile(w, h, pixels, own ? OwnPalette() : world));
                Act("Import Picture " + std::to_string(w) + " x " + std::to_string(h) + (own ? ", its own colours" : "") +
                        (remap ? ", remapped" : ", kept") + ", named \"" + name + "\"",
                    Kind::Reset, [&] {
                        HeadlessQueueFileChoice(path);
                        // The remap question, unless the picture is in the palette the images show in.
                        const uint8_t* shown = SharedImagePalette() ? SharedImagePalette() : gPaletteRgb;
                        if (own || std::memcmp(world.data(), shown, kImagePaletteBytes) != 0)
                            HeadlessQueueAlertAnswer(remap ? RESULT_OK : RESULT_THIRD);
                        QueueName(name, false);
                        Run(IMAGECMD_IMPORT_PICTURE);
                    });
                break;
            }
            case 3: Act("Discard Changes", Kind::Reset, [] { Run(COMMONCMD_DISCARD_CHANGES); }); break;
            default:
                Act("Leave and enter again", Kind::Reset, [this] {
                    gNextImageEditorMode = MODE_IMAGE_EDITOR;
                    ExitImageEditor();
                    Verify("the images left behind");
                    if (EnterImageEditor() != 0) Fail("the image editor did not start again");
                    UseJournal();
                });
        }
    }

    // Saved, opened and saved again: the block as it was, and the second
    // file as the first. The journal is emptied.
    void SaveAndOpen() {
        Act("Save, open, save and open", Kind::Reset, [this] {
            const auto body = [](const Bytes& b) {
                return b.size() < size_t(kChunkHeaderSize) ? Bytes{} : Bytes(b.begin() + kChunkHeaderSize, b.end());
            };
            const Bytes before = StoredImageBlock();
            Bytes saved[2];
            for (Bytes& file : saved) {
                const std::string path = engine.file("W" + std::to_string(++files) + ".SPR");
                HeadlessQueueFileChoice(path);
                Run(COMMONCMD_SAVE_WORLD_CHUNK_AS);
                HeadlessClearFileChoices();
                HeadlessQueueFileChoice(path);
                Run(COMMONCMD_LOAD_WORLD_CHUNK);
                HeadlessClearFileChoices();
                NoteAlerts();
                Verify("the image file opened");
                HeadlessClearAlerts();
                if (failed) return;
                file = ReadBytes(path);
            }
            // The save writes its own header; the images and the name list's offset are the block's.
            const Bytes now = StoredImageBlock();
            if (body(now) != body(before) || LoadU32(now.data(), CHUNK_TABLE_OFFSET) != LoadU32(before.data(), CHUNK_TABLE_OFFSET))
                return Fail("the image file opened holds other images than were saved (" + std::to_string(before.size()) + " / " +
                            std::to_string(now.size()) + " bytes)");
            if (body(saved[0]) != body(saved[1])) Fail("the image file saved again differs from the first");
        });
    }

    // Undo or Redo as the user gives them, each checked against the states
    // the journal keeps; an Undo taken back at once by Redo at times.
    void UndoOrRedo() {
        const bool undo = Chance(60);
        Note(undo ? "Undo" : "Redo");
        const uint64_t before = Print(Now());
        const undodepth::Presses p = Presses();
        if (undo) history.Undo(p, "Undo");
        else history.Redo(p, "Redo");
        if (!failed && undo && Print(Now()) != before && Chance(50)) history.Redo(p, "Redo after Undo");
    }

    // View > Palette...: a colour picked, its first component typed, at
    // times a Spread from the colour picked before; OK or Cancel. The
    // world's palette changes at once; the step is this editor's to undo.
    void Palette() {
        const int32_t from = Pick(256), colour = Pick(256), value = Pick(256);
        const bool spread = Chance(30), ok = Chance(75);
        Act("Palette: colour " + std::to_string(colour) + " given " + std::to_string(value) +
                (spread ? ", spread from " + std::to_string(from) : std::string()) + (ok ? ", OK" : ", Cancel"),
            Kind::Recorded, [&] {
                const auto act = [](const T_DIALOGACTION& a) {
                    return [a] {
                        if (ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_PALETTE_EDITOR)) w->Act(a);
                    };
                };
                if (spread) HeadlessPostPerPump(act(DialogPickColour(IDC_PAL_GRID, from)));
                HeadlessPostPerPump(act(DialogPickColour(IDC_PAL_GRID, colour)));
                HeadlessPostPerPump(act(DialogSetText(IDC_PAL_EDIT1, std::to_string(value))));
                if (spread) HeadlessPostPerPump(act(DialogPress(IDC_PAL_SPREAD)));
                HeadlessPostPerPump(act(DialogPress(ok ? IDOK : IDCANCEL)));
                Run(COMMONCMD_PALETTE);
                if (HeadlessPerPumpLeft() != 0) Fail("the palette window did not take its script");
            });
    }

    void UseJournal() { undowalk::UseJournalOfSize(largeJournal ? kLargeJournal : kDefaultJournal); }

    void Step() {
        if (Chance(2)) return DeepCheck(SIZE_MAX);
        if (Chance(5)) return DeepCheck(size_t(1 + Pick(int32_t(std::max<size_t>(history.Depth(), 1)))));
        const int32_t r = Pick(100);
        if (r < 34) Paint();
        else if (r < 44) Transform();
        else if (r < 53) ValueDialog();
        else if (r < 56) BrushTransform();
        else if (r < 61) Settings();
        else if (r < 66) View();
        else if (r < 75) SlotCommand();
        else if (r < 79) ImageCommand();
        else if (r < 81) SaveAndOpen();
        else if (r < 85) Palette();
        else UndoOrRedo();
    }
};

struct ImageUndoWalk : ::testing::Test {
    ShippedEngine e;
    void SetUp() override {
        gDirtyFlags = 0;
        gImageScriptMode = 0;
        gImageLeftColour = 15;
        gImageRightColour = 1;
        gPenIndex = 0;
        gSprayRadius = kSprayRadiusStart;
        gSprayFlow = kSprayFlowStart;
        HeadlessClearAlerts();
        HeadlessClearPerPump();
        HeadlessDialogs().ClearQueue();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        HeadlessClearPerPump();
        HeadlessDialogs().ClearQueue();
        if (gImageEditorRunning) ExitImageEditor();
        gMagnifierOn = 0;
        gImageLeftColour = 15;
        gImageRightColour = 1;
        gPenIndex = 0;
        gSprayRadius = kSprayRadiusStart;
        gSprayFlow = kSprayFlowStart;
    }
    // A walk has this much processor time per action (a sanitizer build) and
    // the floor besides.
    static constexpr unsigned kSecondsPerAction = 1;
    static constexpr unsigned kWalkSecondsFloor = 60;
    void Walk(uint32_t seed, int32_t actions) {
        WatchTestProcessorTime(unsigned(actions) * kSecondsPerAction + kWalkSecondsFloor);
        const std::string path = e.file("IMAGES.SPR");
        WriteBytes(path, WalkChunk());
        ASSERT_EQ(LoadSpritesFile(path.c_str()), 0);
        gCurrentImage = 1;
        ASSERT_EQ(EnterImageEditor(), 0);
        ::Walk w(seed, seed % 4 != 0, e);
        w.UseJournal();
        w.history.Restart(Print(Now()), "the start", true);
        HeadlessClearAlerts();
        w.Verify("the images at the start");
        for (int32_t i = 0; i < actions && !w.failed; ++i) {
            w.Step();
            HeadlessClearAlerts();
        }
        if (!w.failed) w.DeepCheck(SIZE_MAX);
        EXPECT_FALSE(w.failed) << "seed " << seed;
    }
};

// Twenty walks of 1,000 actions, four to a suite so that they run side by side.
constexpr int32_t kSuiteActions = 1000;
struct ImageUndoWalkA : ImageUndoWalk {};
struct ImageUndoWalkB : ImageUndoWalk {};
struct ImageUndoWalkC : ImageUndoWalk {};
struct ImageUndoWalkD : ImageUndoWalk {};
struct ImageUndoWalkE : ImageUndoWalk {};
TEST_F(ImageUndoWalkA, Seed1) { Walk(1, kSuiteActions); }
TEST_F(ImageUndoWalkA, Seed2) { Walk(2, kSuiteActions); }
TEST_F(ImageUndoWalkA, Seed3) { Walk(3, kSuiteActions); }
TEST_F(ImageUndoWalkA, Seed4) { Walk(4, kSuiteActions); }
TEST_F(ImageUndoWalkB, Seed5) { Walk(5, kSuiteActions); }
TEST_F(ImageUndoWalkB, Seed6) { Walk(6, kSuiteActions); }
TEST_F(ImageUndoWalkB, Seed7) { Walk(7, kSuiteActions); }
TEST_F(ImageUndoWalkB, Seed8) { Walk(8, kSuiteActions); }
TEST_F(ImageUndoWalkC, Seed9) { Walk(9, kSuiteActions); }
TEST_F(ImageUndoWalkC, Seed10) { Walk(10, kSuiteActions); }
TEST_F(ImageUndoWalkC, Seed11) { Walk(11, kSuiteActions); }
TEST_F(ImageUndoWalkC, Seed12) { Walk(12, kSuiteActions); }
TEST_F(ImageUndoWalkD, Seed13) { Walk(13, kSuiteActions); }
TEST_F(ImageUndoWalkD, Seed14) { Walk(14, kSuiteActions); }
TEST_F(ImageUndoWalkD, Seed15) { Walk(15, kSuiteActions); }
TEST_F(ImageUndoWalkD, Seed16) { Walk(16, kSuiteActions); }
TEST_F(ImageUndoWalkE, Seed17) { Walk(17, kSuiteActions); }
TEST_F(ImageUndoWalkE, Seed18) { Walk(18, kSuiteActions); }
TEST_F(ImageUndoWalkE, Seed19) { Walk(19, kSuiteActions); }
TEST_F(ImageUndoWalkE, Seed20) { Walk(20, kSuiteActions); }

// The walk scripts/undo-walk asks for; skipped when the variables are not set.
TEST_F(ImageUndoWalk, FromTheEnvironment) {
    uint32_t seed = 0;
    int32_t actions = 0;
    if (!undowalk::WalkFromEnvironment(&seed, &actions))
        GTEST_SKIP() << "FW_UNDO_WALK_SEED and FW_UNDO_WALK_ACTIONS are not set";
    Walk(seed, actions);
}

}  // namespace
