/*
 * Decides which cursor and help text go with what is under the pointer, and passes them to the
 * current ViewFrame. WorldEditorPointerHelp picks at the pointer and looks up a fixed help entry;
 * AnchorPointerHelp takes an object already picked and shows its link. SetViewCursor and
 * ShowStatusHelp compare with globals that hold what was last sent, and leave the frame alone when
 * nothing changed. CursorFromSprite replaces the default cursor that both routes fall back to. The
 * anchor fields filled by AnchorPointerHelp stay behind for LinkPopupCommand, which acts on them
 * later.
 */
#include "shell/core/pointer_help.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editors/world/pointer_tools.h"
#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "shell/core/command_tables.h"
#include "shell/core/link_streams.h"
#include "shell/core/view_step.h"

int32_t gCurrentCursor = CURSORID_ARROW;
int32_t gDefaultCursor = CURSORID_ARROW;
int32_t gBuiltCursorExists;
int32_t gViewPointerHidden;
char gStatusHelpText[kHelpTextSize];
char gToolTipText[kHelpTextSize];
char gAnchorAddress[kAnchorFieldSize];
char gAnchorDescription[kAnchorFieldSize];
char gAnchorTarget[kAnchorFieldSize];

namespace {

// The three ranges adjoin from 1 to 42, so HandleHelp answers null just for 0, negative numbers
// and 43 upwards.
constexpr int32_t kFirstRotateHandle = 1, kLastRotateHandle = 12;
constexpr int32_t kFirstScaleHandle = 13, kLastScaleHandle = 36;
constexpr int32_t kFirstMoveHandle = 37, kLastMoveHandle = 42;
constexpr const char* kNewWindowTarget = "_blank";

// TextureToolHelp indexes this with tool - 1, so the rows must stay in tool order: tool 4 reads
// row 3, the horizontal flip with cursor 579.
const T_POINTERHELP kTextureTools[9] = {
    {553, "Move", "Click-and-drag moves the texture."},
    {557, "Scale", "Click-and-drag scales the texture."},
    {555, "Rotate", "Click-and-drag rotates the texture."},
    {579, "Flip Horiz.", "Click flips the texture horizontally."},
    {580, "Flip Vert.", "Click flips the texture vertically."},
    {576, "Move", "Click moves the texture in steps."},
    {578, "Scale", "Click scales the texture in steps."},
    {577, "Rotate", "Click rotates the texture in steps."},
    {581, "Delete", "Click deletes the texture."},
};
const T_POINTERHELP kRotateHandle = {CURSORID_ROTATE, "Rotate", "Click-and-drag rotates the object."};
const T_POINTERHELP kScaleHandle = {CURSORID_SCALE, "Scale", "Click-and-drag scales the object."};
const T_POINTERHELP kMoveHandle = {CURSORID_MOVE, "Move", "Click-and-drag moves the object."};

// Engine texts compared the way the frame's message line compares them:
// ASCII letters in either case are equal.
bool SameIgnoringCase(const char* a, const char* b) {
    // Both texts must end in a zero byte. A shorter text differs at its terminator, so "Move" and
    // "MOVE" match but "Move" and "Mov" do not; bytes above 127 must be identical.
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = uint8_t(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = uint8_t(y - 'A' + 'a');
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// Copies at most size - 1 bytes and ends the copy.
void CopyField(char* field, size_t size, const std::string& text) {
    // size must be at least 1, or size - 1 wraps to a huge value. A 300-byte text in a 256-byte
    // field keeps 255 bytes and the terminator.
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

void SendMessageLine(const char* text) {
    if (ViewFrame* f = CurrentViewFrame()) f->SetMessageLine(text);
}

void UpdateToolTip() {
    if (ViewFrame* f = CurrentViewFrame()) f->UpdateToolTip(gToolTipText);
}

// The plain state: the default cursor, the idle message, no help texts.
void ShowPlainState() {
    SetViewCursor(gDefaultCursor);
    SendMessageLine("");
    // The tool tip is renewed just when one of the texts was held, so repeated calls in the plain
    // state do not keep updating it.
    if (gStatusHelpText[0] || gToolTipText[0]) {
        gStatusHelpText[0] = 0;
        gToolTipText[0] = 0;
        UpdateToolTip();
    }
}

// The link cursor and the anchor's description (or its address) in the
// message line and the tool tip.
void ShowLinkHelp() {
    SetViewCursor(CURSORID_LINK);
    const char* text = gAnchorDescription[0] ? gAnchorDescription : gAnchorAddress;
    // Both stored texts are compared because ShowStatusHelp changes the message line's text alone,
    // which can leave the tool tip with a different one.
    if (!SameIgnoringCase(text, gStatusHelpText) || !SameIgnoringCase(text, gToolTipText)) {
        SendMessageLine(text);
        std::snprintf(gStatusHelpText, sizeof gStatusHelpText, "%s", text);
        std::snprintf(gToolTipText, sizeof gToolTipText, "%s", text);
        UpdateToolTip();
    }
}

// A negative number gives null without asking the engine. Both helpers below test for null, so
// clearing does nothing and a bit reads as not set.
uint8_t* RuntimeWordOwner(int32_t object) { return object >= 0 ? GetObjectHeader(uint32_t(object)) : nullptr; }

void ClearRuntimeBits(int32_t object, uint16_t bits) {
    if (uint8_t* h = RuntimeWordOwner(object)) StoreU16(h, OBJ_RUNTIME_WORD, uint16_t(LoadU16(h, OBJ_RUNTIME_WORD) & ~bits));
}

bool RuntimeBitSet(int32_t object, uint16_t bit) {
    const uint8_t* h = RuntimeWordOwner(object);
    return h && (LoadU16(h, OBJ_RUNTIME_WORD) & bit);
}

// Leaves gDefaultCursor as it is, so the caller must choose a new default afterwards. A second
// call returns at the flag.
void DropBuiltCursor() {
    if (!gBuiltCursorExists) return;
    gBuiltCursorExists = 0;
    if (ViewFrame* f = CurrentViewFrame()) f->SetBuiltCursor(nullptr);
}

}  // namespace

bool CursorPictureOf(const uint8_t* rec, const uint8_t* rgb, T_CURSORPICTURE* out) {
    if (!rec) return false;
    const int32_t w = LoadI16(rec, IMAGEREC_WIDTH), h = LoadI16(rec, IMAGEREC_HEIGHT);
    const Ref32 ref = LoadU32(rec, IMAGEREC_PIXELS);
    if (w <= 0 || h <= 0 || ref == 0) return false;
    const auto* pixels = static_cast<const uint8_t*>(PtrOf(ref));
    T_CURSORPICTURE p;
    p.width = std::min(w, kCursorSize);
    p.height = std::min(h, kCursorSize);
    p.hotX = LoadI16(rec, IMAGEREC_HOT_X);
    p.hotY = LoadI16(rec, IMAGEREC_HOT_Y);
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            // Source rows are w apart and target rows p.width apart, because the picture may be
            // cut. For an image 40 wide, pixel (0, 1) is read at index 40 and written at index 32.
            const uint8_t c = pixels[size_t(y) * size_t(w) + size_t(x)];
            const uint8_t* colour = rgb + 3 * size_t(c);
            uint8_t& px = p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
            // Index 0 is tested before the palette colour, so it stays clear even where palette
            // entry 0 is black.
            if (c == 0)
                px = CURSORPIXEL_CLEAR;
            else if (colour[0] == 0 && colour[1] == 0 && colour[2] == 0)
                px = CURSORPIXEL_BLACK;
            else
                px = CURSORPIXEL_WHITE;
        }
    *out = std::move(p);
    return true;
}

// Resets the stored state without calling the frame.
void ResetPointerHelp() {
    gCurrentCursor = gDefaultCursor = CURSORID_ARROW;
    gBuiltCursorExists = 0;
    gViewPointerHidden = 0;
    gStatusHelpText[0] = gToolTipText[0] = 0;
    gAnchorAddress[0] = gAnchorDescription[0] = gAnchorTarget[0] = 0;
}

int32_t PlainCursor() { return gViewPointerHidden ? int32_t(CURSORID_HIDDEN) : gDefaultCursor; }

void HideViewPointer(int32_t hidden) {
    gViewPointerHidden = hidden ? 1 : 0;
    // A link cursor on show is left standing; the flag is stored all the same and counts at the
    // next call of PlainCursor.
    if (gCurrentCursor != CURSORID_LINK) SetViewCursor(PlainCursor());
}

void SetViewCursor(int32_t id) {
    if (id == gCurrentCursor) return;
    gCurrentCursor = id;
    if (ViewFrame* f = CurrentViewFrame()) f->SetViewCursor(id);
}

void ShowStatusHelp(const char*, const char* text) {
    if (!text) text = "";
    if (SameIgnoringCase(text, gStatusHelpText)) return;
    std::snprintf(gStatusHelpText, sizeof gStatusHelpText, "%s", text);
    SendMessageLine(text);
}

const T_POINTERHELP* TextureToolHelp(int32_t tool) { return tool >= 1 && tool <= 9 ? &kTextureTools[tool - 1] : nullptr; }

const T_POINTERHELP* HandleHelp(int32_t handle) {
    if (handle >= kFirstRotateHandle && handle <= kLastRotateHandle) return &kRotateHandle;
    if (handle >= kFirstScaleHandle && handle <= kLastScaleHandle) return &kScaleHandle;
    if (handle >= kFirstMoveHandle && handle <= kLastMoveHandle) return &kMoveHandle;
    return nullptr;
}

const T_POINTERHELP* WorldEditorHelpFor(const T_PICKRESULT& pick) {
    // The handle code is the low 16 bits of the facet number, so 0x1F003 would be read as 0xF003.
    const uint16_t code = uint16_t(pick.facet);
    // A code that belongs to no handle family falls through to the texture test.
    if ((gWorldEditorFlags & WEFLAG_OBJECT_DRAGGING) && pick.object == GetDragObject() && code >= kHandlePickCode)
        if (const T_POINTERHELP* help = HandleHelp(MapDragHandle(code))) return help;
    if ((gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION) && pick.object > 0 &&
        FacetHasAppliedTexture(pick.object, pick.facet) && GetObjectAttr(uint32_t(pick.object), ATTR_TEXTURE_MAPPING))
        return TextureToolHelp(gTextureManipTool);
    return nullptr;
}

void WorldEditorPointerHelp() {
    // When the pick is skipped, object 0 and facet 0 remain. They satisfy neither test in
    // WorldEditorHelpFor, so the default cursor and an empty text follow.
    T_PICKRESULT pick{0, 0};
    const bool rightDown = gMouseState && (gMouseState->buttons & POINTER_BUTTON_SECOND);
    if (!(gEngineStateFlags & kNoPickStateFlags) && !rightDown) {
        // The editor's frames do not renew the engine's cached pick: the help
        // picks at the pointer itself and leaves that cache as it was.
        if (gMouseState) PickAtPoint(gMouseState->x, gMouseState->y, &pick, kPickSkipNone);
    }
    const T_POINTERHELP* help = WorldEditorHelpFor(pick);
    SetViewCursor(help ? help->cursor : gDefaultCursor);
    ShowStatusHelp(help ? help->title : "", help ? help->text : "");
}

void AnchorPointerHelp(int32_t object) {
    T_ANCHOR anchor;
    const bool found = object > 0 && FindAnchor(object, &anchor);
    // The fields are copied whether or not an anchor was found, because the description branch
    // further down reads them without one.
    CopyField(gAnchorAddress, sizeof gAnchorAddress, anchor.address);
    CopyField(gAnchorDescription, sizeof gAnchorDescription, anchor.description);
    CopyField(gAnchorTarget, sizeof gAnchorTarget, anchor.target);
    const bool linkShownClear = !RuntimeBitSet(object, kRuntimeLinkShown);
    if (found) {
        // While gIconPointerButton is set, the link is shown just when the object's
        // kRuntimeLinkShown bit is set. Showing it clears the bit, so the next call with the
        // button still set leaves the cursor and texts alone.
        if (!(gIconPointerButton && linkShownClear)) {
            ShowLinkHelp();
            ClearRuntimeBits(object, kRuntimeLinkShown);
        }
        // Returning here skips the last line, so kRuntimeLinkPressed stays as it is on an object
        // whose anchor was found.
        return;
    }
    if (gIconPointerButton && linkShownClear) {
        ShowPlainState();
    } else if (gAnchorDescription[0]) {
        ShowLinkHelp();
        ClearRuntimeBits(object, kRuntimeLinkShown);
    } else {
        // The plain tool cursor is left in place, together with the message that goes with it.
        if (gCurrentCursor != gDefaultCursor && gCurrentCursor != CURSORID_TOOL) ShowPlainState();
        ClearRuntimeBits(object, kRuntimeLinkShown);
    }
    ClearRuntimeBits(object, kRuntimeLinkPressed);
}

bool LinkPopupCommand(uint32_t id) {
    switch (id) {
        case ID_LINK_OPEN:
            // Without an address nothing opens, but the result is still true because the command
            // was recognised.
            if (gAnchorAddress[0]) LinkOpenUrl(gAnchorAddress, gAnchorTarget);
            return true;
        case ID_LINK_OPEN_NEW_WINDOW:
            if (gAnchorAddress[0]) LinkOpenUrl(gAnchorAddress, kNewWindowTarget);
            return true;
        case ID_LINK_COPY_LOCATION:
            if (ViewFrame* f = CurrentViewFrame()) f->CopyText(gAnchorAddress);
            return true;
        default:
            return false;
    }
}

void CursorFromSprite(void* record, int32_t image) {
    if (image == kArrowPointerImage || image == kHourglassPointerImage) {
        DropBuiltCursor();
        gDefaultCursor = image == kHourglassPointerImage ? CURSORID_WAIT : CURSORID_ARROW;
    } else {
        T_CURSORPICTURE picture;
        // The picture is built before the old cursor is dropped, so that a failure can return with
        // the old one still in use.
        if (!CursorPictureOf(static_cast<const uint8_t*>(record), gWorkingPalette, &picture)) return;
        DropBuiltCursor();
        if (ViewFrame* f = CurrentViewFrame()) f->SetBuiltCursor(&picture);
        gDefaultCursor = CURSORID_BUILT;
        gBuiltCursorExists = 1;
        // A new picture is set on the view even where the last one was built too.
        if (gCurrentCursor == CURSORID_BUILT) gCurrentCursor = 0;
    }
    if (gCurrentCursor != CURSORID_LINK) SetViewCursor(PlainCursor());
}
