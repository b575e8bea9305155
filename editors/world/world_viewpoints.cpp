/*
 * Edits the viewpoints that the root object keeps in one attribute record, through two dialogues
 * that share a single data block. The viewpoint dialogue picks an entry, loads its fields into the
 * block and stores the current camera back into it; the path dialogue works on the key frames of
 * that entry. Both loops turn dialogue results into command codes for ViewpointCommand, which can
 * itself open the path dialogue. Entries of the record are resized by writing the whole record
 * anew, so a pointer into it has to be fetched again afterwards. Each dialogue takes a copy at its
 * start, which Cancel uses to put things back.
 */
#include "editors/world/world_viewpoints.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editors/common/editor_frame.h"
#include "editors/world/palette_dialogue_block.h"
#include "editors/world/world_facet_colours.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/run/dynamics.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"

// Viewpoint number and frame count from 1 in this block, while record indices and key frames count
// from 0; hence the -1 and +1 wherever the two meet. Number 0 means that no viewpoint is shown.
uint8_t gViewpointBlock[kViewpointBlockSize];

namespace {

using Bytes = std::vector<uint8_t>;

// Length fields are 16 bits wide, so neither the record nor the root's run may grow past this.
constexpr int32_t kMaxRecordLength = 0xFFFF;
constexpr uint8_t kModifierMask = 0x3;       // gLastInputModifiers: the pointer buttons
constexpr uint8_t kLockBits = 0x07;          // VPENT_LOCKS bits 0-2
constexpr int32_t kPresetShift = 5;          // VPENT_LOCKS bits 5-7: plan or elevation view + 1
constexpr int32_t kPlanKindShift = 12;       // VPENT_KEYS bits 12-15
// The low 12 bits of VPENT_KEYS count the position keys, 4,095 at most; the plan kind sits in the
// four bits above.
constexpr uint16_t kKeyCountMask = 0x0FFF;
constexpr uint8_t kPositionKindMove = 1;
constexpr uint16_t kViewFlagFollows = 0x40;  // a view record that takes over a stored camera
// Bounds the wait in UntilPointerPressed, so that a preview or a playback ends by itself when no
// press comes.
constexpr int32_t kPressWaitRounds = 1000000;
constexpr uint32_t kDialogueNameSize = 32;

// The choices by name pending for the block's three object fields, and
// whether a store keeps an empty viewpoint empty.
bool sPendingAttached, sPendingControlled, sPendingTarget;
// Set just around the StoreCamera call that OK makes: confirming the dialogue on an empty
// viewpoint must not fill it, while the store command does.
bool sKeepEmptyEmpty;
// Tells ShownFrame whether the block's frame field counts; outside the path dialogue the frame is
// taken as 0 whatever the field holds.
bool sInPathDialogue;
// The dialogue whose loop is running, so that Preview can close whichever of the two called it.
char sRunningDialogue[kDialogueNameSize];

uint8_t* Block() { return gViewpointBlock; }

// ---- the record and its entries -------------------------------------------------------------

uint8_t* Record() { return GetObjectAttr(0, ATTR_VIEWPOINTS); }

// A record too short for its own head counts as having no entries, and the stored count is
// clamped, so a negative or oversized value cannot lead the callers astray.
int32_t Count(const uint8_t* rec) {
    if (!rec || LoadU16(rec, ATTRHEAD_LENGTH) < ATTRREC_ENTRIES) return 0;
    return std::clamp<int32_t>(LoadI16(rec, ATTRREC_COUNT), 0, kMaxViewpoints);
}

// Entry `index` of the record, walking the lengths inside the record; null
// when it does not lie whole inside it.
uint8_t* EntryAt(uint8_t* rec, int32_t index) {
    if (!rec || index < 0 || index >= Count(rec)) return nullptr;
    uint8_t* end = rec + LoadU16(rec, ATTRHEAD_LENGTH);
    uint8_t* e = rec + ATTRREC_ENTRIES;
    for (int32_t i = 0;; ++i) {
        // The room for a smallest entry is tested before the length is read, and the length before
        // it is used. A length of 0 would otherwise leave the walk standing on one entry, and a
        // large one would carry it out of the record.
        if (end - e < kEmptyViewpointEntry) return nullptr;
        const int32_t length = LoadU16(e, VPENT_LENGTH);
        if (length < kEmptyViewpointEntry || length > end - e) return nullptr;
        if (i == index) return e;
        e += length;
    }
}

int32_t Length(const uint8_t* e) { return LoadU16(e, VPENT_LENGTH); }

// Null is accepted, so ShownEntry() can be passed straight in. An entry of full length whose
// object is -1 is still unused.
bool Used(const uint8_t* e) {
    return e && Length(e) >= kViewpointEntryBase && LoadI16(e, VPENT_OBJECT) != -1;
}

// Number 0 gives index -1, which EntryAt refuses; commands that fetch the shown entry then find
// null and do nothing.
int32_t ShownIndex() { return int32_t(Block()[VPBLK_NUMBER]) - 1; }
uint8_t* ShownEntry() { return EntryAt(Record(), ShownIndex()); }

// The keys of an entry, parsed with what lies inside it.
struct Keys {
    // Raw key bytes in stored order, VPENT_KEY_SIZE for each position key and kVpTurnSize for each
    // rotation key.
    std::vector<Bytes> position, rotation;
    // The top four bits of VPENT_KEYS, left in their place so that ComposeEntry can join them to a
    // new count without shifting.
    uint16_t planBits = 0;
};

Keys ParseKeys(const uint8_t* e) {
    Keys k;
    if (!e || Length(e) < VPENT_FIRST_KEY) return k;
    const int32_t length = Length(e);
    const uint16_t word = LoadU16(e, VPENT_KEYS);
    k.planBits = uint16_t(word & ~kKeyCountMask);
    int32_t at = VPENT_FIRST_KEY;
    // Both the count and the entry's length limit the loop: with a count of 3 and room for two
    // keys it stops after two.
    for (int32_t i = 0; i < (word & kKeyCountMask) && at + VPENT_KEY_SIZE <= length; ++i, at += VPENT_KEY_SIZE)
        k.position.emplace_back(e + at, e + at + VPENT_KEY_SIZE);
    // VPENT_ANGLE_SWITCH holds the number of rotation keys. They have no offset of their own but
    // start where the position keys stopped, so `at` runs on from the loop above.
    for (int32_t i = 0; i < LoadU16(e, VPENT_ANGLE_SWITCH) && at + kVpTurnSize <= length; ++i, at += kVpTurnSize)
        k.rotation.emplace_back(e + at, e + at + kVpTurnSize);
    return k;
}

// The entry's first VPENT_FIRST_KEY bytes followed by the keys.
Bytes ComposeEntry(const uint8_t* head, const Keys& k) {
    Bytes out(head, head + VPENT_FIRST_KEY);
    for (const Bytes& key : k.position) out.insert(out.end(), key.begin(), key.end());
    for (const Bytes& key : k.rotation) out.insert(out.end(), key.begin(), key.end());
    // The copied head still carries the length and the counts of the old keys, so all three are
    // set again from what was really appended.
    StoreU16(out.data(), VPENT_LENGTH, uint16_t(out.size()));
    StoreU16(out.data(), VPENT_KEYS, uint16_t(k.planBits | (uint16_t(k.position.size()) & kKeyCountMask)));
    StoreU16(out.data(), VPENT_ANGLE_SWITCH, uint16_t(k.rotation.size()));
    return out;
}

// Replaces entry `index` by `bytes` (its length may change): the whole
// record is written anew, its length following, as one range recorded for
// undo; the root may not pass 65,535 bytes. The tables are rebuilt. False,
// with the record as it was, when it cannot be done.
bool WriteEntry(int32_t index, const Bytes& bytes) {
    uint8_t* rec = Record();
    uint8_t* e = EntryAt(rec, index);
    uint8_t* root = GetObjectHeader(0);
    // An entry shorter than the empty one would make EntryAt give up there and hide the entries
    // behind it.
    if (!e || !root || bytes.size() < size_t(kEmptyViewpointEntry)) return false;
    const int32_t recordLength = LoadU16(rec, ATTRHEAD_LENGTH);
    const int32_t change = int32_t(bytes.size()) - Length(e);
    // Tested before anything is touched, in 64 bits. A root of 65,500 bytes whose entry grows by
    // 40 would reach 65,540, so the write is refused.
    if (int64_t(LoadU16(root, OBJ_RUN_LENGTH)) + change > kMaxRecordLength || int64_t(recordLength) + change > kMaxRecordLength)
        return false;
    const size_t before = size_t(e - rec);
    // The new record is put together in a buffer of its own from the bytes before the entry, the
    // new entry and the bytes after it. rec and e point into the live record, so everything is
    // read from them before PutAttributeRecord replaces it.
    Bytes whole(rec, rec + before);
    whole.insert(whole.end(), bytes.begin(), bytes.end());
    whole.insert(whole.end(), e + Length(e), rec + recordLength);
    StoreU16(whole.data(), ATTRHEAD_LENGTH, uint16_t(whole.size()));
    PutAttributeRecord(rec, recordLength, whole.data(), int32_t(whole.size()), UNDO_KIND_WORLD_VIEWPOINTS);
    // Built from a freshly fetched record, since rec was taken before the write. Callers must
    // likewise fetch their entry pointers again.
    BuildViewpointTables(Record());
    return !gOutOfMemoryFlag;
}

// ---- the camera ------------------------------------------------------------------------------

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

struct Camera {
    int32_t position[3];  // in the object's frame
    ANGLE16 angles[3];
    uint16_t zoom;
};

// The current camera relative to `object`: the eye less the object's world
// position, turned into the object's frame (a plan or elevation view keeps
// world axes, as going to such a viewpoint reads them); the angles are the
// camera's less the object's plus the view's rotation offsets, and in a plan
// or elevation view the third is the plan-view value.
Camera CameraFor(int32_t object) {
    Camera c{};
    const uint8_t locks = gCurrentView[VIEWREC_LOCKS] & kLockBits;
    int32_t origin[3] = {0, 0, 0};
    ANGLE16 objectAngles[3] = {0, 0, 0};
    LocalToWorldPosition(&origin[0], &origin[1], &origin[2], uint32_t(object), locks, objectAngles);
    // The difference of two 32-bit positions may not fit 32 bits: 2,000,000,000 less
    // -2,000,000,000 is 4,000,000,000, which is clamped to 2,147,483,647 instead of wrapping to
    // the other side.
    for (int i = 0; i < 3; ++i)
        c.position[i] = Clamp32(int64_t(LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i))) - origin[i]);
    if (!gPlanView) {
        T_MATRIX3 m;
        const int16_t code = Mat3FromAnglesZXY(objectAngles[0], objectAngles[1], objectAngles[2], &m);
        RotateVector32(c.position, &m, code);
    }
    // Angles wrap, so the cast to 16 bits is intended: a view at 0x1000 on an object turned by
    // 0x2000, with no offset, gives 0xF000.
    for (int i = 0; i < 3; ++i)
        c.angles[i] = ANGLE16(LoadU16(gCurrentView, size_t(VIEWREC_ROTATION + 2 * i)) - objectAngles[i] +
                              LoadU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * i)));
    if (gPlanView) c.angles[2] = ANGLE16(gPlanView);
    c.zoom = LoadU16(gCurrentView, VIEWREC_SCALE);
    return c;
}

// The object the block names for the viewpoint: a field that names no object
// stands for the root.
int16_t AttachedObject() {
    const int16_t n = LoadI16(Block(), VPBLK_ATTACHED);
    // The result always names an object, so StoreCamera never stores -1 as the object of an entry
    // it fills; a field of -1 gives 0.
    return n >= 0 && GetObjectHeader(uint32_t(n)) ? n : 0;
}

// Builds the entry's lock byte. The view type is stored plus 1 so that 0 in the top bits can mean
// no plan or elevation view. With locks 3 and gViewType 1 in a plan view, 2 << 5 is 0x40 and the
// byte becomes 0x43.
uint8_t LockByte() {
    uint8_t b = Block()[VPBLK_LOCKS] & kLockBits;
    if (gPlanView) b = uint8_t(b | ((gViewType + 1) << kPresetShift));
    return b;
}

// The position has to be in the frame of the entry's object, as CameraFor gives it. The key starts
// zeroed, so bytes no field covers are stored as 0.
Bytes PositionKey(uint16_t frame, uint8_t kind, const Camera& c) {
    Bytes k(VPENT_KEY_SIZE, 0);
    StoreU16(k.data(), VPKEY_FRAME, frame);
    k[VPKEY_KIND] = kind;
    for (int i = 0; i < 3; ++i) StoreI32(k.data(), size_t(VPKEY_POSITION + 4 * i), c.position[i]);
    return k;
}

// The mode field holds one of the VPMODE values or the number of an object to look at, and the
// three values follow it: camera angles for a free key, half the object's sizes for a target.
Bytes RotationKey(uint16_t frame, uint16_t mode, int16_t a, int16_t b, int16_t cc, uint16_t zoom) {
    Bytes k(kVpTurnSize, 0);
    StoreU16(k.data(), VPTURN_FRAME, frame);
    StoreU16(k.data(), VPTURN_TARGET, mode);
    StoreI16(k.data(), VPTURN_ANGLES, a);
    StoreI16(k.data(), VPTURN_ANGLES + 2, b);
    StoreI16(k.data(), VPTURN_ANGLES + 4, cc);
    StoreU16(k.data(), VPTURN_SCALE, zoom);
    return k;
}

// A new entry from the camera: one position key of kind 1 and one rotation
// key of free angles, both at frame 0.
Bytes NewEntry(int16_t object) {
    const Camera c = CameraFor(object);
    // The lock byte and the view type stay 0 here; StoreCamera sets them once the entry is in the
    // record.
    Bytes e(VPENT_FIRST_KEY, 0);
    StoreU16(e.data(), VPENT_LENGTH, kViewpointEntryBase);
    StoreI16(e.data(), VPENT_OBJECT, object);
    StoreI16(e.data(), VPENT_CONTROLLED, -1);
    StoreI16(e.data(), VPENT_PROJECTILE, -1);
    StoreI16(e.data(), VPENT_GUN, -1);
    StoreI16(e.data(), VPENT_FRAMES, 1);
    Keys k;
    // The plan kind goes into the key word above the count: kind 2 gives 0x2000, and with one
    // position key the word becomes 0x2001.
    if (gPlanView) k.planBits = uint16_t(gPlanViewKind << kPlanKindShift);
    k.position.push_back(PositionKey(0, kPositionKindMove, c));
    k.rotation.push_back(RotationKey(0, VPMODE_FREE, int16_t(c.angles[0]), int16_t(c.angles[1]), int16_t(c.angles[2]), c.zoom));
    return ComposeEntry(e.data(), k);
}

// The current view's camera and view state, kept while the path dialogue runs.
struct ViewState {
    // The view record is kept whole, together with the globals that describe the view outside it.
    // A field added here needs a line in both KeepViewState and RestoreViewState. Preview uses it
    // as well.
    uint8_t view[kViewRecordSize];
    int16_t planView, planViewKind, viewType;
    int32_t savedX, savedY, savedZ;
    int16_t savedAngleX, savedAngleY, savedAngleZ;
    int16_t userViewpoint, currentViewpoint;
    int32_t orbitStale;
};

ViewState KeepViewState() {
    ViewState s{};
    std::memcpy(s.view, gCurrentView, sizeof s.view);
    s.planView = gPlanView;
    s.planViewKind = gPlanViewKind;
    s.viewType = gViewType;
    s.savedX = gSavedPerspectiveX, s.savedY = gSavedPerspectiveY, s.savedZ = gSavedPerspectiveZ;
    s.savedAngleX = gSavedPerspectiveAngleX, s.savedAngleY = gSavedPerspectiveAngleY;
    s.savedAngleZ = gSavedPerspectiveAngleZ;
    // Without a valid user slot -1 is kept; RestoreViewState tests the slot again before it writes
    // the table.
    s.userViewpoint = gCurrentUser >= 0 && gCurrentUser < kViewSlots ? gViewViewpoints[gCurrentUser] : int16_t(-1);
    s.currentViewpoint = gCurrentViewpoint;
    s.orbitStale = gCameraOrbitStale;
    return s;
}

// Writes into whatever view and user are current now, so these must still be the ones that were
// current when the state was kept.
void RestoreViewState(const ViewState& s) {
    std::memcpy(gCurrentView, s.view, sizeof s.view);
    gPlanView = s.planView;
    gPlanViewKind = s.planViewKind;
    gViewType = s.viewType;
    gSavedPerspectiveX = s.savedX, gSavedPerspectiveY = s.savedY, gSavedPerspectiveZ = s.savedZ;
    gSavedPerspectiveAngleX = s.savedAngleX, gSavedPerspectiveAngleY = s.savedAngleY;
    gSavedPerspectiveAngleZ = s.savedAngleZ;
    if (gCurrentUser >= 0 && gCurrentUser < kViewSlots) gViewViewpoints[gCurrentUser] = s.userViewpoint;
    gCurrentViewpoint = s.currentViewpoint;
    gCameraOrbitStale = s.orbitStale;
}

// Cancel undoes this by setting gDirtyFlags back to the value it had when the dialogue opened.
void MarkChanged() { gDirtyFlags |= CHUNKBIT_WORLD; }

// ---- the view types ---------------------------------------------------------------------------

// The name field of view type n (the configuration's view-type entries,
// counted over the preferences and then the world's configuration); null
// when there is no such entry.
const char* ViewTypeName(int32_t n) {
    if (n < 0) return nullptr;
    int32_t count = 0;
    struct Source {
        uint8_t* block;
        int32_t used;
    };
    // Numbering runs on from the first block into the second, so the order matters: with three
    // view types in the preferences, the first one of the world's configuration is number 3.
    for (const Source& s : {Source{gConfigBlock, gConfigBlockUsed}, Source{gLayoutBlock, gLayoutBlockUsed}}) {
        if (!s.block) continue;
        for (uint8_t* e = ConfigFirstEntry(s.block, s.used); e; e = ConfigNextEntry(s.block, s.used, e)) {
            const int16_t type = ConfigEntryType(e);
            if (type != CFG_VIEW_TYPE && type != CFG_VIEW_TYPE_PATCH) continue;
            // Compared before counting up, so n = 0 matches the first entry; entries of both kinds
            // take a number.
            if (count++ != n) continue;
            // An entry too short for a whole name field gives null, and ViewTypeCount ends its
            // count there too.
            if (ConfigEntryLength(e) - kConfigEntryHead < kViewTypeNameSize) return nullptr;
            return reinterpret_cast<const char*>(e + kConfigEntryHead + VIEWTYPE_NAME);
        }
    }
    return nullptr;
}

// Counts by asking for names until one is missing. The limit of 256 matches the single byte in
// which the block and the entries keep the type, so a number below the count fits it.
int32_t ViewTypeCount() {
    int32_t n = 0;
    while (n < 256 && ViewTypeName(n)) ++n;
    return n;
}

// The number is stored even when no view type has it; just the name shown then changes to the
// message text.
void SetViewTypeField(uint8_t type) {
    Block()[VPBLK_VIEW_TYPE] = type;
    const char* name = ViewTypeName(type);
    if (!name) name = Msg(MSG_NO_VIEW_TYPE);
    // The block keeps an arena reference, not a pointer, so a text outside the arena cannot be
    // named and gives 0.
    StoreU32(Block(), VPBLK_VIEW_TYPE_NAME, name && ArenaContains(name) ? RefOf(name) : 0);
}

// The pick list of view types; the choice goes into the block.
void ChooseViewType() {
    const int32_t n = ViewTypeCount();
    if (n == 0) return;
    std::vector<std::string> names;
    std::vector<T_PICKENTRY> entries;
    // All the names are made before any entry takes a c_str() pointer: a vector still growing
    // could move its strings and leave the earlier pointers dangling. strnlen covers a name that
    // fills its field without a closing zero.
    for (int32_t i = 0; i < n; ++i) names.emplace_back(ViewTypeName(i), strnlen(ViewTypeName(i), kViewTypeNameSize));
    for (int32_t i = 0; i < n; ++i) entries.push_back({names[size_t(i)].c_str(), i, 0});
    entries.push_back({nullptr, 0, 0});
    const T_PICKENTRY* chosen = PickFromListWithDefault(Msg(MSG_CHOOSE_VIEW_TYPE), entries.data(), PICKFLAG_PRESELECT,
                                                        Block()[VPBLK_VIEW_TYPE], nullptr);
    // The end entry has null text and is refused here, as is a value outside the list; what passes
    // is below 256 and survives the cast.
    if (chosen && chosen[0].text && chosen[0].value >= 0 && chosen[0].value < n) SetViewTypeField(uint8_t(chosen[0].value));
}

// ---- the commands -------------------------------------------------------------------------------

void Load() {
    // Takes the shown entry into the block, over whatever was changed there and not stored. The
    // frame and the key fields are left alone, since LoadKeys fills those, and the locks come from
    // the view in the dialogue loop.
    uint8_t* b = Block();
    const uint8_t* e = ShownEntry();
    if (Used(e)) {
        StoreI16(b, VPBLK_ATTACHED, LoadI16(e, VPENT_OBJECT));
        StoreI16(b, VPBLK_CONTROLLED, LoadI16(e, VPENT_CONTROLLED));
        StoreI16(b, VPBLK_FRAMES, LoadI16(e, VPENT_FRAMES));
        StoreI16(b, VPBLK_EMPTY, 0);
        SetViewTypeField(e[VPENT_VIEW_TYPE]);
    } else {
        StoreI16(b, VPBLK_ATTACHED, -1);
        StoreI16(b, VPBLK_CONTROLLED, -1);
        StoreI16(b, VPBLK_FRAMES, 1);
        StoreI16(b, VPBLK_EMPTY, 1);
        // A negative view type number has to become 0 before the cast, which would turn -1 into
        // 255.
        SetViewTypeField(uint8_t(std::max<int16_t>(gViewTypeNumber, 0)));
    }
}

void Step(int32_t by) {
    const int32_t n = Count(Record());
    if (n == 0) return;
    // Added up as int32_t so that it can leave the range and wrap. With 100 viewpoints, next from
    // 100 gives 101 and so 1, and previous from 1 gives 0 and so 100; from number 0, previous
    // gives -1 and so 100.
    int32_t number = Block()[VPBLK_NUMBER] + by;
    if (number > n) number = 1;
    if (number < 1) number = n;
    Block()[VPBLK_NUMBER] = uint8_t(number);
    Load();
}

// The object under the pointer (-1 when none).
int16_t ObjectAtPointer() {
    if (!gMouseState) return -1;
    T_PICKRESULT hit{0, 0};
    PickAtPoint(gMouseState->x, gMouseState->y, &hit, kPickSkipNone);
    // The root is object 0 and so comes out as -1 here, just like no hit; it cannot be chosen by
    // pointing.
    return hit.object > 0 ? hit.object : int16_t(-1);
}

// Puts the user's view on viewpoint 100, a private entry on the same two
// objects with one frame, so that the camera stays where it is.
void MoveUserToPrivateViewpoint(const uint8_t* e) {
    uint8_t* own = ViewpointRecord(kDefaultViewpoint);
    if (!own) return;
    // The length has to reach past the two key counts set below, because ParseKeys ignores an
    // entry that is shorter.
    if (LoadU16(own, VPENT_LENGTH) < VPENT_FIRST_KEY) StoreU16(own, VPENT_LENGTH, VPENT_FIRST_KEY);
    StoreI16(own, VPENT_OBJECT, LoadI16(e, VPENT_OBJECT));
    StoreI16(own, VPENT_CONTROLLED, LoadI16(e, VPENT_CONTROLLED));
    StoreU16(own, VPENT_FRAME, 0);
    StoreU16(own, VPENT_FRAMES, 1);
    StoreU16(own, VPENT_KEYS, 0);
    StoreU16(own, VPENT_ANGLE_SWITCH, 0);
    // Relies on the caller having checked that gCurrentUser lies inside the slot table, as Clear
    // does.
    gViewViewpoints[gCurrentUser] = int16_t(kDefaultViewpoint);
    StoreI16(gCurrentView, VIEWREC_VIEWPOINT, int16_t(kDefaultViewpoint));
}

void Clear() {
    const int32_t index = ShownIndex();
    const uint8_t* e = ShownEntry();
    if (!e) return;
    // Already empty: leaving here avoids a needless undo range and keeps the world from being
    // marked as changed.
    if (Length(e) == kEmptyViewpointEntry && LoadI16(e, VPENT_OBJECT) == -1) return;
    // Has to come before WriteEntry, while e still holds the two objects that the private entry
    // takes over.
    if (Used(e) && gCurrentUser >= 0 && gCurrentUser < kViewSlots && gViewViewpoints[gCurrentUser] == index)
        MoveUserToPrivateViewpoint(e);
    Bytes empty(kEmptyViewpointEntry, 0);
    StoreU16(empty.data(), VPENT_LENGTH, kEmptyViewpointEntry);
    StoreI16(empty.data(), VPENT_OBJECT, -1);
    if (!WriteEntry(index, empty)) return;
    Load();
    MarkChanged();
}

// The frame one before `shown` (from 0), the last one when negative.
uint16_t FrameBefore(int32_t shown, int32_t frames) {
    // Callers store the result in VPENT_FRAME and then call StepViewPath, which is to bring the
    // path onto the wanted frame. With 10 frames, frame 4 gives 3 and frame 0 gives 9; with no
    // frames the result is 0.
    const int32_t f = shown - 1;
    return uint16_t(f < 0 ? std::max(frames - 1, 0) : f);
}

// The path frame the dialogue shows, from 0.
int32_t ShownFrame() { return sInPathDialogue ? LoadI16(Block(), VPBLK_FRAME) - 1 : 0; }

void GoToShown() {
    const int32_t index = ShownIndex();
    uint8_t* e = ShownEntry();
    if (!Used(e)) return;
    GoToViewpoint(index);
    // Fetched again rather than carried across GoToViewpoint, because the frame is written through
    // this pointer.
    e = ShownEntry();
    const int32_t frames = LoadI16(e, VPENT_FRAMES);
    // A viewpoint of a single frame has no path to step along, so going to it is enough.
    if (frames >= 2) {
        StoreU16(e, VPENT_FRAME, FrameBefore(ShownFrame(), frames));
        StepViewPath();
    }
}

void Copy() {
    const int32_t index = ShownIndex();
    // The source is the viewpoint last gone to, and the target is the one the dialogue shows. An
    // empty source is copied too; GoToShown then finds an unused entry and leaves the camera
    // alone.
    const uint8_t* from = EntryAt(Record(), gCurrentViewpoint);
    if (!from || !ShownEntry() || gCurrentViewpoint == index) return;
    const Bytes bytes(from, from + Length(from));
    if (!WriteEntry(index, bytes)) return;
    GoToShown();
    Load();
    MarkChanged();
}

// Every view record that shows viewpoint `index` and follows stored cameras
// takes the current view's camera.
void ShareCamera(int32_t index) {
    for (int32_t n = 0; n < kMaxViews; ++n) {
        uint8_t* v = ViewRecord(n);
        // The flag decides: a view on the same viewpoint without it keeps its own camera.
        if (!v || LoadI16(v, VIEWREC_VIEWPOINT) != index || !(LoadU16(v, VIEWREC_FLAGS) & kViewFlagFollows)) continue;
        std::memcpy(v + VIEWREC_OFFSETS, gCurrentView + VIEWREC_OFFSETS, 12);
        std::memcpy(v + VIEWREC_ROT_OFFSETS, gCurrentView + VIEWREC_ROT_OFFSETS, 6);
        v[VIEWREC_LOCKS] = gCurrentView[VIEWREC_LOCKS];
        StoreU16(v, VIEWREC_SCALE, LoadU16(gCurrentView, VIEWREC_SCALE));
    }
}

void StoreCamera() {
    const int32_t index = ShownIndex();
    uint8_t* e = ShownEntry();
    if (!e) return;
    // Just for OK on a viewpoint with no object; nothing is written and the world is not marked.
    if (LoadI16(Block(), VPBLK_ATTACHED) == -1 && sKeepEmptyEmpty) return;
    const int16_t object = AttachedObject();
    StoreI16(Block(), VPBLK_ATTACHED, object);
    // An entry without a path is replaced by a new one whose single keys hold the camera. An entry
    // of two or more frames keeps its keys and has just the fields below set, so storing does not
    // throw a path away; its keys are changed by StoreKeys.
    if (Length(e) < kViewpointEntryBase || LoadI16(e, VPENT_FRAMES) < 2) {
        if (!WriteEntry(index, NewEntry(object))) return;
        e = ShownEntry();
    }
    // These writes go straight into the record. They change no length, and the branch above has
    // made sure that the entry is long enough for them.
    StoreI16(e, VPENT_OBJECT, object);
    StoreI16(e, VPENT_CONTROLLED, LoadI16(Block(), VPBLK_CONTROLLED));
    e[VPENT_LOCKS] = LockByte();
    e[VPENT_VIEW_TYPE] = Block()[VPBLK_VIEW_TYPE];
    // The fields set in place since WriteEntry built the tables need them built once more.
    BuildViewpointTables(Record());
    // Going there first gives the current view the stored camera, which ShareCamera then hands to
    // the other views.
    GoToShown();
    ShareCamera(index);
    Load();
    RefreshEditorView();
    MarkChanged();
}

// Waits for a pointer press, running `frame` on each round (input polled
// and messages pumped); then for the release.
template <typename Frame>
void UntilPointerPressed(Frame frame) {
    for (int32_t round = 0; round < kPressWaitRounds; ++round) {
        if (PumpMessages() == 0) break;
        PollInput();
        // Tested before the frame runs, so a button that is already down ends the wait without
        // drawing anything.
        if (PointerButtonsDown()) break;
        frame();
    }
    // Waiting for the release keeps the press that ended the run from reaching the dialogue that
    // opens next.
    WaitForPointerRelease();
}

void Preview() {
    if (!Used(ShownEntry())) return;
    // Closed so that the view can be seen whole; the loop that called the command runs the
    // dialogue again on its next round.
    CloseDialogueByName(sRunningDialogue);
    // Must be taken before GoToShown, which moves the camera that is to come back.
    const ViewState kept = KeepViewState();
    GoToShown();
    UntilPointerPressed([] { RedrawWorldView(); });
    RestoreViewState(kept);
    RefreshEditorView();
}

void Play() {
    uint8_t* e = ShownEntry();
    if (!Used(e)) return;
    // Unlike Preview, nothing is put back afterwards: the view stays where the playback stopped.
    GoToShown();
    const int32_t index = ShownIndex();
    UntilPointerPressed([index] {
        StepViewPath();
        // The entry is looked up in every round instead of holding a pointer across the steps. The
        // block's frame follows the path, so the path dialogue goes on at the frame reached and
        // loads the keys for it.
        if (const uint8_t* now = EntryAt(Record(), index))
            StoreI16(Block(), VPBLK_FRAME, int16_t(LoadU16(now, VPENT_FRAME) + 1));
        RedrawWorldView();
    });
}

// ---- the keys of the path ---------------------------------------------------------------------

int32_t FindKey(const std::vector<Bytes>& keys, int32_t frame) {
    // Serves both key lists, so it relies on rotation keys having their frame at the same offset
    // as position keys.
    for (size_t i = 0; i < keys.size(); ++i)
        if (LoadU16(keys[i].data(), VPKEY_FRAME) == frame) return int32_t(i);
    return -1;
}

// Keeps a list in rising frame order with one key per frame. Into keys at 0, 10 and 20, frame 15
// goes before 20, frame 25 goes to the end, and frame 10 replaces the key there.
void PutKey(std::vector<Bytes>& keys, int32_t frame, const Bytes& key) {
    const int32_t at = FindKey(keys, frame);
    if (at >= 0) {
        keys[size_t(at)] = key;
        return;
    }
    auto later = std::find_if(keys.begin(), keys.end(), [frame](const Bytes& k) { return LoadU16(k.data(), VPKEY_FRAME) > frame; });
    keys.insert(later, key);
}

void DropKey(std::vector<Bytes>& keys, int32_t frame) {
    const int32_t at = FindKey(keys, frame);
    if (at >= 0) keys.erase(keys.begin() + at);
}

void LoadKeys() {
    uint8_t* b = Block();
    // Just a key exactly on this frame is reported; a frame between two keys shows as having none.
    const int32_t f = LoadI16(b, VPBLK_FRAME) - 1;
    const Keys k = ParseKeys(ShownEntry());
    const int32_t p = FindKey(k.position, f);
    // 0 stands for no key, 1 for a key of kind 1 and 2 for a key of another kind.
    b[VPBLK_POSITION_KIND] = p < 0 ? 0 : k.position[size_t(p)][VPKEY_KIND] == kPositionKindMove ? 1 : 2;
    const int32_t r = FindKey(k.rotation, f);
    // Set before the search result is used, so that leaving early without a key does not keep the
    // values of the frame shown before.
    b[VPBLK_ROTATION_KIND] = VPROT_NONE;
    StoreI16(b, VPBLK_TARGET, -1);
    if (r < 0) return;
    const uint16_t mode = LoadU16(k.rotation[size_t(r)].data(), VPTURN_TARGET);
    if (mode == VPMODE_FREE) b[VPBLK_ROTATION_KIND] = VPROT_FREE;
    else if (mode == VPMODE_FIXED) b[VPBLK_ROTATION_KIND] = VPROT_FIXED;
    else if (mode == VPMODE_NONE) b[VPBLK_ROTATION_KIND] = VPROT_NONE;
    else {
        b[VPBLK_ROTATION_KIND] = VPROT_TARGET;
        // A mode word that is none of the VPMODE values is the number of the object looked at.
        StoreI16(b, VPBLK_TARGET, int16_t(mode));
    }
}

void StoreKeys() {
    const int32_t index = ShownIndex();
    uint8_t* e = ShownEntry();
    if (!e || Length(e) < VPENT_FIRST_KEY) return;
    uint8_t* b = Block();
    const int32_t frames = std::max<int16_t>(LoadI16(b, VPBLK_FRAMES), 1);
    // A frame field of 0 gives -1 and is clamped to 0, since keys hold their frame unsigned.
    const int32_t f = std::clamp<int32_t>(LoadI16(b, VPBLK_FRAME) - 1, 0, 0xFFFF);
    Keys k = ParseKeys(e);
    const int16_t object = LoadI16(e, VPENT_OBJECT);
    // Measured against the object stored in the entry, not the one in the block: an attachment
    // chosen but not stored yet would put this key in another frame than the rest of the path.
    const Camera c = CameraFor(object >= 0 && GetObjectHeader(uint32_t(object)) ? object : 0);

    const uint8_t positionKind = b[VPBLK_POSITION_KIND];
    if (positionKind == 0) DropKey(k.position, f);
    else PutKey(k.position, f, PositionKey(uint16_t(f), positionKind, c));

    uint8_t rotationKind = b[VPBLK_ROTATION_KIND];
    // In a plan or elevation view a rotation key carries the plan-view value as its third angle,
    // which just the free form has room for, so a target or fixed choice is stored as free.
    if (gPlanView && rotationKind != VPROT_NONE) rotationKind = VPROT_FREE;
    const int16_t target = LoadI16(b, VPBLK_TARGET);
    const uint8_t* targetHeader = target >= 0 ? GetObjectHeader(uint32_t(target)) : nullptr;
    switch (rotationKind) {
        case VPROT_NONE: DropKey(k.rotation, f); break;
        case VPROT_TARGET:
            if (targetHeader) {
                int16_t half[3];
                // The three values are half the target's sizes, 150 for a size of 300. When the
                // target names no object this case does nothing, and a key already on the frame
                // stays.
                for (int i = 0; i < 3; ++i) half[i] = int16_t(LoadI32(targetHeader, size_t(OBJ_SIZE + 4 * i)) / 2);
                PutKey(k.rotation, f, RotationKey(uint16_t(f), uint16_t(target), half[0], half[1], half[2], c.zoom));
            }
            break;
        case VPROT_FREE:
            PutKey(k.rotation, f,
                   RotationKey(uint16_t(f), VPMODE_FREE, int16_t(c.angles[0]), int16_t(c.angles[1]), int16_t(c.angles[2]), c.zoom));
            break;
        case VPROT_FIXED: PutKey(k.rotation, f, RotationKey(uint16_t(f), VPMODE_FIXED, kFixedAhead, 0, 0, c.zoom)); break;
        default: break;
    }
    // The head is copied so that the new frame fields and the keys reach the record in a single
    // WriteEntry, as one undo range.
    Bytes head(e, e + VPENT_FIRST_KEY);
    StoreI16(head.data(), VPENT_FRAMES, int16_t(frames));
    StoreU16(head.data(), VPENT_FRAME, FrameBefore(f, frames));
    if (!WriteEntry(index, ComposeEntry(head.data(), k))) return;
    // A view on another viewpoint is left alone; one on this viewpoint steps onto the edited frame
    // and shows the result.
    if (LoadI16(gCurrentView, VIEWREC_VIEWPOINT) == index) StepViewPath();
    MarkChanged();
}

// The nearest key frame after (by > 0) or before the frame shown among both
// key lists, wrapping to the first or the last.
void StepKeyFrame(int32_t by) {
    const Keys k = ParseKeys(ShownEntry());
    std::vector<int32_t> frames;
    // Both lists go into one, so a frame with a key in each appears twice; the strict comparisons
    // below pass over the double.
    for (const auto* list : {&k.position, &k.rotation})
        for (const Bytes& key : *list) frames.push_back(LoadU16(key.data(), VPKEY_FRAME));
    if (frames.empty()) return;
    std::sort(frames.begin(), frames.end());
    const int32_t f = LoadI16(Block(), VPBLK_FRAME) - 1;
    // Starts as the wrapped answer, which stands when no key lies further on. With keys at 0, 10
    // and 20, next from 10 gives 20, next from 20 gives 0, and previous from 0 gives 20.
    int32_t to = by > 0 ? frames.front() : frames.back();
    if (by > 0) {
        for (int32_t x : frames)
            if (x > f) {
                to = x;
                break;
            }
    } else {
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if (*it < f) {
                to = *it;
                break;
            }
    }
    StoreI16(Block(), VPBLK_FRAME, int16_t(to + 1));
    LoadKeys();
}

// EDIT_VIEWFRAME on the same block: a frame inside the path is taken.
void SelectFrame() {
    uint8_t* b = Block();
    // Kept because the dialogue edits the field itself; Cancel or a frame outside the path puts it
    // back.
    const int16_t old = LoadI16(b, VPBLK_FRAME);
    uint32_t result;
    {
        DialogueDataScope scope(b, 0, kViewpointBlockSize);
        result = uint32_t(RunDialogue("EDIT_VIEWFRAME"));
    }
    const int16_t now = LoadI16(b, VPBLK_FRAME);
    if (result == RESULT_OK && now >= 1 && now <= std::max<int16_t>(LoadI16(b, VPBLK_FRAMES), 1)) {
        // The key fields belong to a frame, so they are loaded anew for the one just chosen.
        LoadKeys();
        return;
    }
    StoreI16(b, VPBLK_FRAME, old);
}

void WriteInitialViewpoint() {
    // Goes into view record 1, whichever view is current, as an index from 0; with no viewpoint
    // shown that is -1.
    if (uint8_t* view = ViewRecord(1)) StoreI16(view, VIEWREC_START_VIEWPOINT, int16_t(ShownIndex()));
}

// ---- the record at the start ---------------------------------------------------------------------

// A record of 100 empty entries after the root's last record; false when
// memory ran out.
bool CreateRecord() {
    uint8_t* root = GetObjectHeader(0);
    if (!root) return false;
    uint8_t* end = root;
    // Walks from the root's first record to the negative type that ends the list. The smallest
    // length of 4 makes each step move on, and the guard ends a walk that never meets the end.
    for (int32_t guard = 0; guard < kMaxRecordLength && LoadI16(end, ATTRHEAD_TYPE) >= 0; ++guard) {
        const int32_t length = LoadU16(end, ATTRHEAD_LENGTH);
        if (length < 4) return false;
        end += length;
    }
    // Checked before the record is built, so a root without room is left as it was.
    if (int64_t(LoadU16(root, OBJ_RUN_LENGTH)) + kNewViewpointsRecord > kMaxRecordLength) return false;
    Bytes rec(kNewViewpointsRecord, 0);
    StoreI16(rec.data(), ATTRHEAD_TYPE, ATTR_VIEWPOINTS);
    StoreU16(rec.data(), ATTRHEAD_LENGTH, kNewViewpointsRecord);
    StoreI16(rec.data(), ATTRREC_COUNT, kNewViewpointCount);
    for (int32_t i = 0; i < kNewViewpointCount; ++i) {
        uint8_t* e = rec.data() + ATTRREC_ENTRIES + kEmptyViewpointEntry * i;
        StoreU16(e, VPENT_LENGTH, kEmptyViewpointEntry);
        StoreI16(e, VPENT_OBJECT, -1);
    }
    // The old length of 0 makes this an insertion at the end mark, with nothing replaced.
    PutAttributeRecord(end, 0, rec.data(), kNewViewpointsRecord, UNDO_KIND_WORLD_VIEWPOINTS);
    if (gOutOfMemoryFlag) return false;
    BuildViewpointTables(Record());
    return true;
}

// Puts the record back as `copy` holds it.
bool PutRecordBack(const Bytes& copy) {
    uint8_t* rec = Record();
    if (!rec || copy.empty()) return false;
    // The present length is read from the record itself, because its entries may have grown or
    // shrunk since the copy was made.
    const int32_t length = LoadU16(rec, ATTRHEAD_LENGTH);
    ReplaceWorldBytes(rec, int32_t(copy.size()), length, gWorldBlock + gWorldBlockUsed, copy.data());
    if (gOutOfMemoryFlag) return false;
    BuildViewpointTables(Record());
    return true;
}

bool Refused() {
    // Tells the user itself, so a caller has nothing more to do than return on true.
    if (!ChunkEditingRefused("WRLD")) return false;
    AlertBox(Msg(MSG_WORLD_NOT_EDITABLE), ALERT_ERROR, ALERT_BUTTONS_OK);
    return true;
}

void SetRunning(const char* name) {
    std::memset(sRunningDialogue, 0, sizeof sRunningDialogue);
    std::strncpy(sRunningDialogue, name ? name : "", sizeof sRunningDialogue - 1);
}

// One pass of a dialogue: the result, or RESULT_CANCEL when nothing serves
// the name or a drained event ends the run; 0 when nothing happened.
uint32_t Pass(const char* name) {
    uint32_t result;
    {
        DialogueDataScope scope(Block(), 0, kViewpointBlockSize);
        result = uint32_t(RunDialogue(name));
    }
    // Has to count as Cancel: the dialogue loops go round again on a result of 0 and would never
    // end for a name that shows nothing.
    if (gRunShowedNothing) {
        AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
        return RESULT_CANCEL;
    }
    return result;
}

// Nothing from the dialogue: the view's input runs through the palette
// dialogues' commands; a nonzero drain ends the run as Cancel.
bool DrainEnds(const char* name) {
    PollInput();
    if (DrainEvents(PaletteDialogueCommand) != 0) {
        CloseDialogueByName(name);
        return true;
    }
    // Redrawn on each idle round, so the view keeps following its own input while the dialogue
    // stays open.
    RefreshEditorView();
    return false;
}

void PendingChoice(bool& flag, int32_t offset) {
    // An object number is stored and ends the choice, and -1 ends it without storing. A result
    // below -1 leaves the flag set, so the choice stays open and a click in the view can still
    // settle it.
    const int16_t chosen = ChooseObjectByName(LoadI16(Block(), offset), 1);
    if (chosen >= 0) StoreI16(Block(), offset, chosen);
    if (chosen >= -1) flag = false;
    // Once the choice is over the marker must not stay behind where an object number is expected.
    if (!flag && LoadI16(Block(), offset) == kChoicePending) StoreI16(Block(), offset, -1);
}

void ClearPendingChoices() { sPendingAttached = sPendingControlled = sPendingTarget = false; }

}  // namespace

// ---- the command interpreter --------------------------------------------------------------------

int32_t ViewpointCommand(uint32_t code) {
    // While a message was waiting to be shown the command itself is dropped, though its code is
    // still returned.
    if (ShowPendingMessage() != 0) return int32_t(code);
    uint8_t* b = Block();
    // Starting another command gives up a choice by name that is still open. The pick commands
    // clear the flags here too, which is right, as the click has answered the choice.
    if (int32_t(code) > 0 && code != VPCMD_NAME_ATTACHED && code != VPCMD_NAME_CONTROLLED && code != VPCMD_NAME_TARGET)
        ClearPendingChoices();
    switch (code) {
        case VPCMD_PICK_ATTACHED: StoreI16(b, VPBLK_ATTACHED, ObjectAtPointer()); break;
        case VPCMD_PICK_CONTROLLED: StoreI16(b, VPBLK_CONTROLLED, ObjectAtPointer()); break;
        case VPCMD_PICK_TARGET: StoreI16(b, VPBLK_TARGET, ObjectAtPointer()); break;
        case VPCMD_NAME_ATTACHED: sPendingAttached = true; break;
        case VPCMD_NAME_CONTROLLED: sPendingControlled = true; break;
        case VPCMD_NAME_TARGET: sPendingTarget = true; break;
        case VPCMD_NEXT: Step(1); break;
        case VPCMD_PREVIOUS: Step(-1); break;
        case VPCMD_LOAD: Load(); break;
        case VPCMD_CLEAR: Clear(); break;
        case VPCMD_COPY: Copy(); break;
        case VPCMD_STORE: StoreCamera(); break;
        case VPCMD_GO:
            GoToShown();
            RefreshEditorView();
            break;
        case VPCMD_PREVIEW: Preview(); break;
        case VPCMD_PATH:
            // The two dialogues share the block, so this one is closed before the path dialogue
            // opens, and Load then brings back the fields of the entry as it was left.
            CloseDialogueByName("EDIT_VIEWPOINT");
            RunViewPathDialogue("EDIT_VIEWPATH");
            Load();
            break;
        case VPCMD_DELETE_KEYS:
            // Deleting is storing with both kinds set to none: StoreKeys then drops what lies on
            // the shown frame and leaves the other keys.
            b[VPBLK_POSITION_KIND] = 0;
            b[VPBLK_ROTATION_KIND] = VPROT_NONE;
            StoreKeys();
            break;
        case VPCMD_STORE_KEYS: StoreKeys(); break;
        case VPCMD_WAIT_RELEASE: WaitForPointerRelease(); break;
        case VPCMD_NEXT_KEY: StepKeyFrame(1); break;
        case VPCMD_PREVIOUS_KEY: StepKeyFrame(-1); break;
        case VPCMD_REFRESH: RefreshEditorView(); break;
        case VPCMD_LOAD_KEYS: LoadKeys(); break;
        case VPCMD_PLAY: Play(); break;
        case VPCMD_SELECT_FRAME: SelectFrame(); break;
        case VPCMD_INITIAL: WriteInitialViewpoint(); break;
        case VPCMD_VIEW_TYPE: ChooseViewType(); break;
        // A code that is not a viewpoint command goes on to the general dispatcher, so a dialogue
        // can use those functions as well.
        default: DispatchFunctionCode(code); break;
    }
    return int32_t(code);
}

void WorldCmd_Viewpoints() { RunViewpointDialogue("EDIT_VIEWPOINT"); }

// ---- the viewpoint dialogue -------------------------------------------------------------------------

void RunViewpointDialogue(const char* name) {
    if (Refused()) return;
    char dialogue[kDialogueNameSize] = {};
    std::strncpy(dialogue, name ? name : "", sizeof dialogue - 1);
    const uint32_t dirtyAtStart = gDirtyFlags;
    BeginUndoStep();
    // Noted before CreateRecord runs, since Cancel has to know whether to restore the record or
    // remove it.
    const bool created = Record() == nullptr;
    if (uint8_t* rec = Record()) {
        // The whole record is saved in this step before anything changes, so that rolling back
        // covers each command given in the dialogue.
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD_VIEWPOINTS, LoadU16(rec, ATTRHEAD_LENGTH), LoadU16(rec, ATTRHEAD_LENGTH), rec);
    } else if (!CreateRecord()) {
        return;
    }
    Bytes copy;
    // Held apart from the undo data, because Cancel has to work when undo recorded nothing.
    if (const uint8_t* rec = Record()) copy.assign(rec, rec + LoadU16(rec, ATTRHEAD_LENGTH));

    uint8_t* b = Block();
    std::memset(b, 0, kViewpointBlockSize);
    ClearPendingChoices();
    sInPathDialogue = false;
    const int32_t count = Count(Record());
    // Opens on the viewpoint last gone to, index 4 as number 5. An index outside the record, such
    // as the private viewpoint, gives 0.
    b[VPBLK_NUMBER] = uint8_t(gCurrentViewpoint >= 0 && gCurrentViewpoint < count ? gCurrentViewpoint + 1 : 0);
    Load();
    uint32_t result = 0;
    for (;;) {
        // Set on each round because the path dialogue, run from inside this loop, leaves its own
        // name behind.
        SetRunning(dialogue);
        sInPathDialogue = false;
        b[VPBLK_LOCKS] = gCurrentView[VIEWREC_LOCKS] & kLockBits;
        if (sPendingAttached) StoreI16(b, VPBLK_ATTACHED, kChoicePending);
        if (sPendingControlled) StoreI16(b, VPBLK_CONTROLLED, kChoicePending);
        result = Pass(dialogue);
        // A click with a pointer button down answers an open choice, the attached object first.
        // Without one it stays a view click and is drained below as ordinary input to the view.
        if (result == DLGRESULT_VIEW_CLICK && (gLastInputModifiers & kModifierMask)) {
            if (sPendingAttached) result = VPCMD_PICK_ATTACHED;
            else if (sPendingControlled) result = VPCMD_PICK_CONTROLLED;
        }
        if (int32_t(result) <= 0 || result == DLGRESULT_VIEW_CLICK) {
            if (DrainEnds(dialogue)) {
                result = RESULT_CANCEL;
                break;
            }
            continue;
        }
        if (result == RESULT_OK || result == RESULT_CANCEL) break;
        // Handled here instead of in ViewpointCommand, which would give up a choice by name that
        // is still open.
        if (result == VPCMD_INITIAL) {
            WriteInitialViewpoint();
            continue;
        }
        ViewpointCommand(result);
        if (result == VPCMD_NAME_ATTACHED) PendingChoice(sPendingAttached, VPBLK_ATTACHED);
        if (result == VPCMD_NAME_CONTROLLED) PendingChoice(sPendingControlled, VPBLK_CONTROLLED);
    }
    ClearPendingChoices();
    if (result == RESULT_OK) {
        sKeepEmptyEmpty = true;
        StoreCamera();
        sKeepEmptyEmpty = false;
        // Saved a second time, now as the store has left it, before the header closes the step.
        if (const uint8_t* rec = Record())
            SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD_VIEWPOINTS, LoadU16(rec, ATTRHEAD_LENGTH), LoadU16(rec, ATTRHEAD_LENGTH), rec);
        RecordUndoStepHeader(kUndoStepViewpoints);
    } else {
        // Cancel takes the whole step back, the record it made included: a
        // record left behind would move the bytes under the older steps.
        RollBackUndoStep(UNDO_GROUP_WORLD);
        bool restored = true;
        if (uint8_t* rec = Record()) {
            const int32_t length = LoadU16(rec, ATTRHEAD_LENGTH);
            // A record that was made by this run and is still there after the roll-back has to be
            // taken out whole, not compared with the copy.
            if (created) {
                // Recording was off: the record made goes by hand.
                ReplaceWorldBytes(rec, 0, length, gWorldBlock + gWorldBlockUsed, nullptr);
                BuildViewpointTables(Record());
                restored = !gOutOfMemoryFlag;
            } else if (Bytes(rec, rec + length) != copy) {
                restored = PutRecordBack(copy);
            }
        }
        // The flags go back just when the record did; otherwise the world stays marked as changed.
        if (restored) gDirtyFlags = dirtyAtStart;
    }
    CloseDialogueByName(dialogue);
    RefreshEditorView();
}

// ---- the path dialogue ---------------------------------------------------------------------------------

void RunViewPathDialogue(const char* name) {
    if (Refused()) return;
    char dialogue[kDialogueNameSize] = {};
    std::strncpy(dialogue, name ? name : "", sizeof dialogue - 1);
    const uint32_t dirtyAtStart = gDirtyFlags;
    uint8_t* b = Block();
    const int32_t index = ShownIndex();
    uint8_t* e = ShownEntry();
    if (!e) return;
    // Taken before StoreCamera below may fill the entry, so that Cancel can make an empty
    // viewpoint empty again.
    const Bytes copy(e, e + Length(e));
    if (Length(e) < kViewpointEntryBase) {
        // A path needs an entry with keys to start from, so an empty viewpoint first stores the
        // current camera, on the root when no object is named.
        if (LoadI16(b, VPBLK_ATTACHED) == -1) StoreI16(b, VPBLK_ATTACHED, 0);
        sInPathDialogue = false;
        StoreCamera();
        e = ShownEntry();
        // Tested again because StoreCamera reports nothing when its write fails.
        if (!e || Length(e) < kViewpointEntryBase) return;
    }
    const ViewState kept = KeepViewState();
    const int16_t lastGoneTo = gCurrentViewpoint;

    // Set before ShownFrame is used below, which would answer 0 otherwise.
    sInPathDialogue = true;
    GoToViewpoint(index);
    e = ShownEntry();
    const Keys keys = ParseKeys(e);
    const int32_t frames = std::max<int16_t>(LoadI16(e, VPENT_FRAMES), 1);
    StoreI16(b, VPBLK_FRAMES, int16_t(frames));
    int32_t first = 0;
    if (!keys.position.empty()) first = LoadU16(keys.position.front().data(), VPKEY_FRAME);
    else if (!keys.rotation.empty()) first = LoadU16(keys.rotation.front().data(), VPTURN_FRAME);
    // Opens on the first position key, or else the first rotation key: a key at frame 5 shows as
    // 6, and a path without keys opens on 1.
    StoreI16(b, VPBLK_FRAME, int16_t(keys.position.empty() && keys.rotation.empty() ? 1 : first + 1));
    StoreU16(e, VPENT_FRAME, FrameBefore(ShownFrame(), frames));
    StepViewPath();

    ClearPendingChoices();
    // Deliberately different from the shown frame, so that the first round loads its keys.
    int16_t loadedFrame = int16_t(LoadI16(b, VPBLK_FRAME) + 1);
    uint32_t result = 0;
    for (;;) {
        SetRunning(dialogue);
        sInPathDialogue = true;
        // Loaded again just when the frame has changed. Doing it on each round would wipe out a
        // key kind or target that was chosen in the dialogue and not stored yet.
        if (LoadI16(b, VPBLK_FRAME) != loadedFrame) {
            LoadKeys();
            loadedFrame = LoadI16(b, VPBLK_FRAME);
        }
        if (sPendingTarget) StoreI16(b, VPBLK_TARGET, kChoicePending);
        result = Pass(dialogue);
        if (result == DLGRESULT_VIEW_CLICK && (gLastInputModifiers & kModifierMask) && sPendingTarget)
            result = VPCMD_PICK_TARGET;
        if (int32_t(result) <= 0 || result == DLGRESULT_VIEW_CLICK) {
            if (DrainEnds(dialogue)) {
                result = RESULT_CANCEL;
                break;
            }
            continue;
        }
        if (result == RESULT_OK || result == RESULT_CANCEL) break;
        ViewpointCommand(result);
        if (result == VPCMD_NAME_TARGET) PendingChoice(sPendingTarget, VPBLK_TARGET);
    }
    ClearPendingChoices();
    if (result == RESULT_OK) {
        // Stores the keys of the shown frame; those of other frames are in the entry already if
        // they were stored by command.
        StoreKeys();
    } else {
        // The entry goes back before the view state, and the flags come after both, so the marks
        // left by storing are dropped with the changes.
        WriteEntry(index, copy);
        RestoreViewState(kept);
        gCurrentViewpoint = lastGoneTo;
        gDirtyFlags = dirtyAtStart;
        BuildViewpointTables(Record());
        // Cleared before Load, which fills the block from the restored entry for the viewpoint
        // dialogue.
        sInPathDialogue = false;
        Load();
    }
    sInPathDialogue = false;
    CloseDialogueByName(dialogue);
    RefreshEditorView();
}
