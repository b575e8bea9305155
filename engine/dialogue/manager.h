// The dialogue manager: the table of open dialogues (at most six, record 0 the
// built-in background), opening a dialogue from its resource with its item
// index and layout, closing it alone, by name, with its chain or all together,
// saving and reopening the open dialogues around a resource reload, and
// closing those on a block that is about to be freed, replaced or moved.
//
// A dialogue's number is its index in gOpenDialogues; numbers change when a
// lower dialogue closes (the ones above move down) and when one is raised.
// A dialogue may be chained to another (a sub-dialogue or cascade): it is the
// parent's child; chains close from the far end.
#pragma once

#include <cstdint>

#include "engine/dialogue/input.h"

// Run-time record of one item of an open dialogue (indexed by item number).
struct T_ITEMSTATE {
    uint8_t* item;           // the item record, or null for a number without an item
    int16_t parent;          // the item whose box it was laid out in (-1 for the root)
    int16_t x0, y0, x1, y1;  // screen rectangle, inclusive; (0, 0, -1, -1) until laid out
    int16_t firstRegion;     // first region in the dialogue's list (-1 none)
    int16_t regionCount;     // its regions, contiguous
    uint32_t stateBits;      // run-time state, the item type's
    uint32_t rowOffset;      // added to the offsets of its Buffer and BufPtr slots
    void* buffer;            // private zeroed buffer of the item type; freed at closing
};

// An open dialogue.
struct T_OPENDIAL {
    uint8_t* root;            // root item of its resource block
    T_ITEMSTATE* items;       // item index, indexSize entries
    T_DIALREGION* regions;    // region list
    void* background;         // saved screen under it (null: none)
    void* data;               // its data block
    int32_t dataBefore;       // the data block's reach (see resources.h)
    int32_t dataAfter;
    int16_t indexSize;        // highest item number + 1
    int16_t regionsUsed;
    int16_t regionsCapacity;  // 3 x indexSize at opening
    int16_t child;            // the dialogue chained to this one (-1 none)
    int16_t parent;           // the dialogue it is chained to (0 top-level)
    int16_t returnItem;       // where focus comes back to (see the manager)
    uint32_t flags;           // DIALFLAG_ bits
};

constexpr int32_t kMaxOpenDialogues = 6;
extern T_OPENDIAL gOpenDialogues[kMaxOpenDialogues + 1];
extern int16_t gOpenDialogueCount;

// Dialogue flags: the low 12 bits are root slot 12.
enum : uint32_t {
    DIALFLAG_NONBLOCKING = 0x1,     // a run returns after each pass
    DIALFLAG_NOBACKGROUND = 0x2,    // no saved background
    DIALFLAG_FLOATING = 0x4,        // redrawn at the start of every run
    DIALFLAG_RAISE = 0x8,           // raised to the top on input
    DIALFLAG_REFRESH = 0x10,        // background refreshed before redrawing
    DIALFLAG_SUBDIALOGUE = 0x20,    // opens chained to the focused dialogue
    DIALFLAG_SLOT_MASK = 0xFFF,
    DIALFLAG_OWNER_MASK = 0xF000,   // owner tag << 12
    DIALFLAG_REQUEST_MASK = 0xFF0000,  // run-time requests, cleared before each event
    DIALFLAG_CLOSE_REQUEST = 0x20000,
    DIALFLAG_CHOOSE_REQUEST = 0x400000,
    DIALFLAG_BACKGROUND_ENDS = 0x1000000,  // a press outside every dialogue ends the run
    DIALFLAG_EDITING = 0x2000000,          // an editable item is being edited
    DIALFLAG_NO_FOREIGN_HOTKEYS = 0x4000000,
};
constexpr int32_t kOwnerTagShift = 12;

// The built-in background's rectangle and region.
constexpr int16_t kBackgroundRight = 1280;
constexpr int16_t kBackgroundBottom = 1024;
constexpr uint16_t kBackgroundKinds = 0xFFFE;
// Layout descends at most this many steps.
constexpr int32_t kMaxLayoutDepth = 250;

extern uint8_t gDialogueScreenDirty;  // the screen changed since it was last presented
extern uint8_t gDialogueOwnerTag;     // owner tag of dialogues opened now
extern int16_t gNextDialogueX;        // screen position of the next dialogue (-1: its own)
extern int16_t gNextDialogueY;
extern char gLastDialogueName[20];    // name of the dialogue opened last, cut to 19 characters

// Puts the table in its starting state: no dialogue open, the background as
// record 0, focus on the background. Called once before the first open and by
// tests; dialogues still open are forgotten, not closed.
void ResetDialogueManager();

// Opens the dialogue of `root` (chained to `parent` when not 0) on `data`, with
// the data block's reach taken from gDialogueDataBefore / After when they were
// given for this block (none otherwise). The new number (1..6) or -1 with
// nothing changed: six open, a null or unnamed root, a root of a type other
// than 1..3 or without the root bit, a parent out of range, a second root or a
// repeated or negative item number, a bad link, an empty root rectangle, no
// memory. The dialogue is not drawn yet.
int16_t OpenDialogue(uint8_t* root, int16_t parent, void* data);
// 1 closed, 0 for a bad number or when focus could not leave it.
int32_t CloseDialogue(int16_t dialogue, int32_t present);
// Closes the dialogue and every one chained below it, farthest first; 1, or 0
// when one refused. A bad number is an internal error.
int32_t CloseDialogueChain(int16_t dialogue);
// Closes the first open dialogue of that name, after asking the shell to
// close a framework dialog serving it ("~" + name); its result, 0 when none is open.
int32_t CloseDialogueByName(const char* name);
// Closes all, top first, without presenting (then presents when gDialogueRedraw
// is set): the number that were open, or -1 when one refused.
int32_t CloseAllDialogues();
// The open top-level dialogues with names under 20 characters, as an engine
// block {int16 count; per entry 20-character name, uint32 data-block
// reference}, then every dialogue closed. Null when memory runs out or a
// dialogue refuses to close (the list is then freed).
void* SaveOpenDialogues();
// Reopens each saved dialogue on its data block, draws it, and frees the
// list; 1 when all reopened, 0 for a null list or when one is gone or fails
// to open.
int32_t ReopenDialogues(void* list);
// Every path that frees, replaces or moves an engine block calls one of these
// first, so that no open dialogue keeps a pointer into it. Each closes the
// open dialogues whose root item or data block (with its reach) lies in the
// live engine block `block`, each with the dialogues chained below it, without
// presenting; a focused item that refuses to give up the focus is overruled
// (focus and caret go to the background); a script's dialogue selection in
// the block is forgotten. A pointer that is not the start of a live engine
// block closes nothing.
// The number of dialogues closed.
int32_t CloseDialoguesOnBlock(const void* block);
// For a resource block about to be replaced: also lists the closed top-level
// dialogues whose root lay in the block (and whose data block does not) by
// name, for ReopenDialogues to find them in the new block. The list, or null
// when there is none (or memory ran out; they are closed either way).
void* SaveDialoguesOnBlock(const void* block);
// Exchanges the background region's pointer image; the old one.
int16_t SetDialogueSavedPointer(int16_t image);
void PlaceNextDialogue(int16_t x, int16_t y);
// Sets the owner tag of dialogues opened from now on; the old tag.
uint8_t SetScriptDialogueMode(uint8_t tag);
// 1 for a number outside 1..count, else whether its owner tag is the current one.
int32_t DialogueOwnedByCurrentMode(int32_t dialogue);

// The trace sink of the dialogue manager: keeps nothing.
void DialogueTrace(const char* text);
// Internal inconsistencies: the message text, then the program ends with -1.
[[noreturn]] void DialogueInternalError(const char* text);
