/*
 * Carries attribute records between objects by way of one memory block that other editors use too.
 * Records leave the world as byte copies (T_REC), are gathered in vectors and written to the block
 * in one go, and a paste reads them back into vectors before it touches the object. Commands work
 * on gCurrentObject and look headers and records up again by number after steps that may move
 * world bytes. The chosen types stay in gPasteSelection, so a paste can be repeated without
 * asking. Cut and paste gather their changes in an undo step, which is closed only when every
 * change has succeeded.
 */
#include "editors/world/world_attr_clipboard.h"

#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_pick_filter.h"
#include "editors/world/world_program_attributes.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/shape/name_table.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

int32_t gPasteSelection[kPasteSelectionMost];
int32_t gPasteSelectionCount;

namespace attrclip {

constexpr int32_t kHeadSize = 4;
constexpr int32_t kMaxRunLength = 0xFFFF;  // the object's total-length word
constexpr int32_t kTypeNameSize = 64;
constexpr int32_t kFirstHighType = 30;
constexpr int32_t kFirstUnnamedType = 35;
constexpr int32_t kLastNamedType = 39;
constexpr int32_t kViewListFlags = PICKFLAG_PRESELECT;
constexpr int32_t kObjectListFlags = PICKFLAG_LEAVE_OUT_MARKED;
// The types the world root may carry.
constexpr int32_t kRootTypes[] = {ATTR_STANDARD, 1, 2, ATTR_PROGRAM, ATTR_LOCAL_TRIGGER_PROGRAM,
                                  ATTR_GLOBAL_TRIGGER_PROGRAM, ATTR_TEXT, ATTR_LIGHT_SOURCE, ATTR_VIEWPOINTS};
// Header fields a pasted header takes from the object it lands on: the
// total length, number, links and run-time words, and the position.
struct T_KEPTFIELD {
    int32_t at, length;
};
constexpr T_KEPTFIELD kKeptHeaderFields[] = {
    {OBJ_RUN_LENGTH, 2}, {OBJ_NUMBER, 2}, {OBJ_CHILD, 4},    {OBJ_SIBLING, 4},
    {OBJ_PARENT, 4},     {OBJ_ATTRS, 4},  {OBJ_TOP_TYPE, 2}, {OBJ_POSITION, 12},
};

// A record of the clipboard or of an object, as bytes.
struct T_REC {
    // Repeats the first word of bytes. For a name record this is the clipboard stamp, 0x8000 to
    // 0x8005, not the kind it has in the world.
    uint16_t type;
    std::vector<uint8_t> bytes;
};

// ---- the clipboard ------------------------------------------------------------------------------

uint8_t* Clip() { return static_cast<uint8_t*>(gEditorClipboard); }
// A block alone proves nothing, since another editor may have filled it; the kind tells whose
// contents they are.
bool HoldsAttributes() { return Clip() && gEditorClipboardKind == kClipboardKindAttributes; }

// The clipboard block, allocated on first use (a smaller block of another
// editor is replaced); null without memory.
uint8_t* EnsureClip() {
    if (gEditorClipboard && gEditorClipboardSize < kEditorClipboardBytes) {
        FreeMemory(gEditorClipboard);
        gEditorClipboard = nullptr;
        // The old contents went with the block, so the kind must not go on claiming them.
        gEditorClipboardKind = kClipboardKindNone;
    }
    if (!gEditorClipboard) {
        gEditorClipboard = AllocMemory(kEditorClipboardBytes);
        gEditorClipboardSize = gEditorClipboard ? kEditorClipboardBytes : 0;
        gEditorClipboardKind = kClipboardKindNone;
    }
    return Clip();
}

// The clipboard's records, as far as they lie whole inside the block.
std::vector<T_REC> ClipRecords() {
    std::vector<T_REC> out;
    const uint8_t* c = Clip();
    if (!c) return out;
    for (int32_t at = ATTRCLIP_RECORDS; at + kHeadSize <= kEditorClipboardBytes;) {
        const int16_t type = LoadI16(c, size_t(at));
        const int32_t length = LoadU16(c, size_t(at + ATTRHEAD_LENGTH));
        // Only the exact value -1 ends the list: stamped name records such as 0x8000 also read as
        // negative here and must pass. A length below the head size would keep the loop from
        // advancing, and one that reaches past the block would copy foreign bytes.
        if (type == kAttrClipEnd || length < kHeadSize || at + length > kEditorClipboardBytes) break;
        out.push_back({uint16_t(type), std::vector<uint8_t>(c + at, c + at + length)});
        at += length;
    }
    return out;
}
int32_t RecordsBytes(const std::vector<T_REC>& records) {
    int32_t n = 0;
    for (const T_REC& r : records) n += int32_t(r.bytes.size());
    return n;
}
// The records into the clipboard behind the flag byte; false (nothing
// written) when they do not fit.
bool WriteClip(const std::vector<T_REC>& records, uint8_t flag) {
    uint8_t* c = Clip();
    // The 2 is room for the end mark. With the flag byte in front, the records may take up to
    // 31997 of the 32000 bytes.
    if (!c || ATTRCLIP_RECORDS + RecordsBytes(records) + 2 > kEditorClipboardBytes) return false;
    c[ATTRCLIP_FLAG] = flag;
    int32_t at = ATTRCLIP_RECORDS;
    for (const T_REC& r : records) {
        std::memcpy(c + at, r.bytes.data(), r.bytes.size());
        at += int32_t(r.bytes.size());
    }
    StoreI16(c, size_t(at), kAttrClipEnd);
    // The kind is set last, when flag, records and end mark are all in place.
    gEditorClipboardKind = kClipboardKindAttributes;
    return true;
}

// ---- objects and their records -----------------------------------------------------------------

uint8_t* CurrentHeader() {
    return gCurrentObject >= 0 && gCurrentObject < kMaxObjects ? GetObjectHeader(uint32_t(gCurrentObject)) : nullptr;
}
// No current object: the message, and none is current.
void NoCurrentObject() {
    AlertBox(Msg(MSG_NO_CURRENT_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK);
    gCurrentObject = -1;
}

// The object's records, the header first.
std::vector<uint8_t*> ObjectRecords(uint8_t* h) {
    std::vector<uint8_t*> out;
    const int32_t run = LoadU16(h, OBJ_RUN_LENGTH);
    for (int32_t at = 0; at + kHeadSize <= run;) {
        uint8_t* r = h + at;
        const int32_t length = LoadU16(r, ATTRHEAD_LENGTH);
        // Unlike on the clipboard, any negative type ends the walk, as do a length too short to
        // advance and a record that reaches past the run.
        if (LoadI16(r, ATTRHEAD_TYPE) < 0 || length < kHeadSize || at + length > run) break;
        out.push_back(r);
        at += length;
    }
    return out;
}
// Finds the first record of the type by walking the run. For ATTR_STANDARD that is the header
// itself, which PasteRecord relies on and CutAttributes has to leave out.
uint8_t* ObjectRecord(int16_t object, int32_t type) {
    uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return nullptr;
    for (uint8_t* r : ObjectRecords(h))
        if (LoadI16(r, ATTRHEAD_TYPE) == type) return r;
    return nullptr;
}

// The two name-record kinds of a program type and the stamps they carry on
// the clipboard (symbols first, then names).
struct T_NAMESTAMPS {
    uint16_t kinds[2];
    uint16_t stamps[2];
};
bool NameStamps(int32_t type, T_NAMESTAMPS* s) {
    uint16_t names = 0, symbols = 0;
    if (!ProgramNameKinds(type, &names, &symbols)) return false;
    // Each program type owns two neighbouring stamps. A local trigger program has base 0x8002, so
    // its symbols become 0x8002 and its names 0x8003.
    const uint16_t base = uint16_t(kAttrClipNameBit + (type == ATTR_PROGRAM ? 0 : type == ATTR_LOCAL_TRIGGER_PROGRAM ? 2 : 4));
    *s = {{symbols, names}, {base, uint16_t(base + 1)}};
    return true;
}

// The record as clipboard bytes, with the program's name records stamped
// behind it.
void AppendWithNames(std::vector<T_REC>& out, int16_t object, const uint8_t* r) {
    const int32_t type = LoadI16(r, ATTRHEAD_TYPE);
    // The bytes are copied, so the clipboard record stays intact when Cut later removes the
    // original.
    out.push_back({uint16_t(type), std::vector<uint8_t>(r, r + LoadU16(r, ATTRHEAD_LENGTH))});
    T_NAMESTAMPS s;
    // Only program types have stamps; for other types the record alone is enough.
    if (!NameStamps(type, &s) || !gWorldRecordList) return;
    for (int i = 0; i < 2; ++i)
        if (const uint8_t* n = FindObjectRecord(uint16_t(object), s.kinds[i])) {
            const int32_t length = LoadU16(n, T_NAMERECORD::kLength);
            // A record shorter than its own head is left out, because the stamp below is written
            // into that head.
            if (length < T_NAMERECORD::kHeadSize) continue;
            T_REC stamped{s.stamps[i], std::vector<uint8_t>(n, n + length)};
            // The stamp goes into the copy; the record in the world keeps its kind.
            StoreU16(stamped.bytes.data(), T_NAMERECORD::kKind, s.stamps[i]);
            out.push_back(std::move(stamped));
        }
}
T_REC FlagsRecord(const uint8_t* h) {
    T_REC f{uint16_t(kAttrClipFlagsType), std::vector<uint8_t>(kAttrClipFlagsLength)};
    StoreI16(f.bytes.data(), ATTRHEAD_TYPE, kAttrClipFlagsType);
    StoreU16(f.bytes.data(), ATTRHEAD_LENGTH, uint16_t(kAttrClipFlagsLength));
    StoreU32(f.bytes.data(), ATTRCLIP_FLAGS_A, LoadU32(h, OBJ_FLAGS_A));
    StoreU32(f.bytes.data(), ATTRCLIP_FLAGS_B, LoadU32(h, OBJ_FLAGS_B));
    return f;
}

// ---- pick lists ---------------------------------------------------------------------------------

// The types the user chose from entries {name, type}; empty for none.
std::vector<int32_t> Pick(int32_t title, std::vector<T_PICKENTRY> entries, int32_t flags) {
    std::vector<int32_t> out;
    if (entries.empty()) return out;
    // The entry with null text ends the list for PickFromList. It goes into this function's own
    // copy, so the caller's entries stay as they were.
    entries.push_back({nullptr, 0, 0});
    T_PICKENTRY* chosen = PickFromList(Msg(title), entries.data(), flags, nullptr);
    for (T_PICKENTRY* e = chosen; e && e->text; ++e) out.push_back(e->value);
    return out;
}
T_PICKENTRY Entry(int32_t type) { return {Msg(AttributeNameMessage(type)), type, 0}; }

// The entries of Copy and Add: the flags record, then every record.
std::vector<T_PICKENTRY> CopyEntries(uint8_t* h) {
    std::vector<T_PICKENTRY> entries{Entry(kAttrClipFlagsType)};
    for (uint8_t* r : ObjectRecords(h)) entries.push_back(Entry(LoadI16(r, ATTRHEAD_TYPE)));
    return entries;
}
// The chosen records of the object as clipboard records.
std::vector<T_REC> ChosenRecords(int16_t object, const std::vector<int32_t>& types) {
    std::vector<T_REC> out;
    uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return out;
    for (int32_t type : types) {
        // The flags are no record of the object, so they are put together from the header instead
        // of being looked up.
        if (type == kAttrClipFlagsType) out.push_back(FlagsRecord(h));
        else if (const uint8_t* r = ObjectRecord(object, type)) AppendWithNames(out, object, r);
    }
    return out;
}

// Cut and Copy ask before they replace contents that were never pasted.
bool MayReplaceContents() {
    // The flag is 0 only after a paste. Both 1 and the 0xFF of a fresh Add lead to the question.
    if (!HoldsAttributes() || Clip()[ATTRCLIP_FLAG] == 0) return true;
    return AlertBox(Msg(MSG_CLIPBOARD_NOT_PASTED), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != RESULT_CANCEL;
}

std::string TypeName(int32_t type) {
    char name[kTypeNameSize] = {};
    GetBackslashField(type, name, kTypeNameSize - 1, Msg(MSG_ATTRIBUTE_TYPE_NAMES));
    return name;
}

bool RootMayCarry(int32_t type) {
    for (int32_t t : kRootTypes)
        if (t == type) return true;
    return false;
}

// Old and new length are the same: this is for changes in place, which shift no bytes.
void SaveUndo(const uint8_t* p, int32_t length) { SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length, length, p); }

// The clipboard record of the type and the name records behind it.
const T_REC* FindClipRecord(const std::vector<T_REC>& clip, int32_t type, size_t* index) {
    for (size_t i = 0; i < clip.size(); ++i)
        if (clip[i].type == uint16_t(type)) {
            *index = i;
            return &clip[i];
        }
    return nullptr;
}

// What a pasted record of the type would add to the object's records.
int32_t Growth(int16_t object, const T_REC& rec) {
    // Flags overwrite words the header already has, so they add nothing. The comparison also
    // covers the name stamps, which are larger numbers.
    if (rec.type >= uint16_t(kAttrClipFlagsType)) return 0;
    const uint8_t* r = ObjectRecord(object, rec.type);
    // A 40-byte record that replaces one of 28 adds 12; without a record to replace it adds all
    // 40. The result is negative when the new record is shorter.
    return int32_t(rec.bytes.size()) - (r ? LoadU16(r, ATTRHEAD_LENGTH) : 0);
}

// Writes one attribute record into the object; false when memory ran out
// (the step has been rolled back).
bool PasteRecord(int16_t object, const T_REC& rec) {
    uint8_t* h = GetObjectHeader(uint32_t(object));
    // A missing object counts as nothing to do. False is kept for running out of memory, on which
    // the caller drops the whole paste.
    if (!h) return true;
    std::vector<uint8_t> bytes = rec.bytes;
    uint8_t* target = ObjectRecord(object, rec.type);
    const int32_t oldLength = target ? LoadU16(target, ATTRHEAD_LENGTH) : 0;
    if (rec.type == ATTR_STANDARD) {
        // A header brings size, shape, layer and flags, never the object's
        // number, place in the tree or position.
        if (!target || int32_t(bytes.size()) != oldLength || oldLength != OBJ_HEADER_SIZE) return true;
        for (const T_KEPTFIELD& f : kKeptHeaderFields) std::memcpy(bytes.data() + f.at, h + f.at, size_t(f.length));
        // This flag says whether the object has a rotations record, so it follows the object that
        // receives the header, not the one the header was copied from.
        const uint32_t hasRotations = LoadU32(h, OBJ_FLAGS_A) & FLAGA_HAS_ROTATIONS;
        StoreU32(bytes.data(), OBJ_FLAGS_A, (LoadU32(bytes.data(), OBJ_FLAGS_A) & ~FLAGA_HAS_ROTATIONS) | hasRotations);
    }
    if (!target) {
        // With no record to replace, oldLength is 0 and the new one is inserted directly behind
        // the header.
        target = h + LoadU16(h, ATTRHEAD_LENGTH);
        // The header flag has to agree with the presence of the record. It is changed before the
        // insertion, while h is still known to point at the header.
        if (rec.type == ATTR_ROTATIONS) {
            SaveUndo(h + OBJ_FLAGS_A, 4);
            StoreU32(h, OBJ_FLAGS_A, LoadU32(h, OBJ_FLAGS_A) | FLAGA_HAS_ROTATIONS);
        }
    }
    const int32_t newLength = int32_t(bytes.size());
    PutAttributeRecord(target, oldLength, bytes.data(), newLength, UNDO_KIND_WORLD);
    return !gOutOfMemoryFlag;
}

// The name records that follow a program record on the clipboard into the
// object's name group; a kind the clipboard does not bring is removed.
bool PasteNames(int16_t object, int32_t type, const std::vector<T_REC>& clip, size_t programIndex) {
    T_NAMESTAMPS s;
    if (!NameStamps(type, &s)) return true;
    const T_REC* found[2] = {nullptr, nullptr};
    // The scan ends at the first record without the name bit, so it cannot run on into the next
    // program's names. If a stamp occurs twice, the first one counts.
    for (size_t i = programIndex + 1; i < clip.size() && (clip[i].type & kAttrClipNameBit); ++i)
        for (int k = 0; k < 2; ++k)
            if (clip[i].type == s.stamps[k] && !found[k]) found[k] = &clip[i];
    // found[0] the symbols (second kind), found[1] the names.
    const T_REC* names = found[1];
    const T_REC* symbols = found[0];
    return SetProgramNames(int16_t(type), object, names ? names->bytes.data() : nullptr,
                           names ? int32_t(names->bytes.size()) : 0, symbols ? symbols->bytes.data() : nullptr,
                           symbols ? int32_t(symbols->bytes.size()) : 0);
}

}  // namespace attrclip

using namespace attrclip;

int32_t AttributeNameMessage(int32_t type) {
    if (type == kAttrClipFlagsType) return MSG_ATTR_NAME_FLAGS;
    if (type >= 0 && type < kFirstHighType) return MSG_ATTR_NAME_FIRST + type;
    // Types from 30 on have a message range of their own: type 32 gives MSG_ATTR_NAME_HIGH_FIRST +
    // 2.
    if (type >= kFirstHighType && type < kFirstUnnamedType) return MSG_ATTR_NAME_HIGH_FIRST + (type - kFirstHighType);
    if (type >= kFirstUnnamedType && type <= kLastNamedType) return MSG_ATTR_NAME_OTHER;
    return MSG_ATTR_NAME_OTHER;
}

// Fills the clipboard first and changes the object only afterwards, so a selection that does not
// fit, or a cancelled list, leaves the object whole. The removal of all chosen records is a single
// undo step.
void CutAttributes() {
    uint8_t* h = CurrentHeader();
    if (!h) return NoCurrentObject();
    const int16_t object = gCurrentObject;
    std::vector<T_PICKENTRY> entries;
    for (uint8_t* r : ObjectRecords(h))
        if (r != h) entries.push_back(Entry(LoadI16(r, ATTRHEAD_TYPE)));
    if (entries.empty()) {
        AlertBox(Msg(MSG_HEADER_CANNOT_BE_CUT), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    if (!MayReplaceContents()) return;
    const std::vector<int32_t> types = Pick(MSG_TITLE_CUT_ATTRIBUTES, entries, 0);
    if (types.empty()) return;
    const std::vector<T_REC> records = ChosenRecords(object, types);
    if (!EnsureClip()) return;
    // The old contents are given up before the write. If the records do not fit, the clipboard
    // counts as empty rather than as holding the earlier ones.
    gEditorClipboardKind = kClipboardKindNone;
    if (!WriteClip(records, kAttrClipUnpasted)) return;
    BeginUndoStep();
    h = GetObjectHeader(uint32_t(object));
    // Removing records shortens the run, so its length word is saved before the first removal.
    SaveUndo(h + OBJ_RUN_LENGTH, 2);
    for (int32_t type : types) {
        uint8_t* r = ObjectRecord(object, type);
        if (!r || r == GetObjectHeader(uint32_t(object))) continue;
        // The program's names go first, while its record still exists. The record is then looked
        // up again, since that step may have moved it.
        if (IsProgramAttribute(type)) SetProgramNames(int16_t(type), object, nullptr, 0, nullptr, 0);
        r = ObjectRecord(object, type);
        if (!r) continue;
        const int32_t length = LoadU16(r, ATTRHEAD_LENGTH);
        if (type == ATTR_ROTATIONS) {
            uint8_t* hh = GetObjectHeader(uint32_t(object));
            SaveUndo(hh + OBJ_FLAGS_A, 4);
            // Without its rotations record the object must not keep the flag that announces one.
            StoreU32(hh, OBJ_FLAGS_A, LoadU32(hh, OBJ_FLAGS_A) & ~FLAGA_HAS_ROTATIONS);
            r = ObjectRecord(object, type);
        }
        // The bytes have to be saved before the next line closes the gap over them; the new length
        // 0 marks a removal.
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length, 0, r);
        ReplaceWorldBytes(r, 0, length, gWorldBlock + gWorldBlockUsed, nullptr);
    }
    RecordUndoStepHeader(kUndoStepCutAttributes);
    gDirtyFlags |= CHUNKBIT_WORLD;
}

void CopyAttributes() {
    uint8_t* h = CurrentHeader();
    if (!h) return NoCurrentObject();
    const int16_t object = gCurrentObject;
    if (!MayReplaceContents()) return;
    const std::vector<int32_t> types = Pick(MSG_TITLE_COPY_ATTRIBUTES, CopyEntries(h), 0);
    if (types.empty()) return;
    const std::vector<T_REC> records = ChosenRecords(object, types);
    if (!EnsureClip()) return;
    gEditorClipboardKind = kClipboardKindNone;
    // If the records do not fit, nothing is written and the clipboard stays marked as empty.
    WriteClip(records, kAttrClipUnpasted);
}

// Merges the chosen records into those already held: a record of a type that is present takes its
// place, any other goes to the end. The whole list is then written anew and marked as not pasted.
void AddAttributesToClipboard() {
    uint8_t* h = CurrentHeader();
    if (!h) return NoCurrentObject();
    const int16_t object = gCurrentObject;
    const std::vector<int32_t> types = Pick(MSG_TITLE_ADD_ATTRIBUTES, CopyEntries(h), 0);
    if (types.empty()) return;
    const bool held = HoldsAttributes();
    if (!EnsureClip()) return;
    if (!held) {
        // Another editor's contents, or none: an empty record list.
        std::memset(Clip(), kAttrClipFresh, kHeadSize);
        gEditorClipboardKind = kClipboardKindAttributes;
    }
    std::vector<T_REC> clip = held ? ClipRecords() : std::vector<T_REC>{};
    const std::vector<T_REC> added = ChosenRecords(object, types);
    // The sum also counts held records that are about to be replaced. 31000 bytes held and 968
    // added reach the limit of 31968 and are refused.
    if (RecordsBytes(clip) + RecordsBytes(added) >= kAttrClipAddLimit) return;
    size_t programAt = 0;
    for (const T_REC& rec : added) {
        const bool name = rec.type & kAttrClipNameBit;
        // Name records come right after their program in the added list, so their search starts at
        // the program's place. If the program was just appended, its names land directly behind
        // it, where PasteNames looks for them.
        size_t from = name ? programAt : 0;
        size_t i = from;
        while (i < clip.size() && clip[i].type != rec.type) ++i;
        if (i < clip.size()) {
            clip[i] = rec;
        } else {
            i = clip.size();
            clip.push_back(rec);
        }
        if (!name) programAt = i;
    }
    WriteClip(clip, kAttrClipUnpasted);
}

bool ChooseAttributesToPaste() {
    if (!HoldsAttributes()) {
        AlertBox(Msg(MSG_CLIPBOARD_EMPTY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    if (!CurrentHeader()) {
        NoCurrentObject();
        return false;
    }
    std::vector<T_PICKENTRY> entries;
    for (const T_REC& r : ClipRecords())
        if (!(r.type & kAttrClipNameBit)) entries.push_back(Entry(r.type));
    const std::vector<int32_t> types = Pick(MSG_TITLE_PASTE_ATTRIBUTES, entries, 0);
    // Cancelling returns before the count is cleared, so Paste Again still has the earlier choice.
    if (types.empty()) return false;
    gPasteSelectionCount = 0;
    for (int32_t t : types)
        if (gPasteSelectionCount < kPasteSelectionMost) gPasteSelection[gPasteSelectionCount++] = t;
    return true;
}

void PasteAttributes() {
    if (ChooseAttributesToPaste()) PasteAgain();
}

// Works in two passes: the first collects the records and adds up their growth without changing
// anything, the second writes them inside one undo step. The total is thus checked before the
// first byte moves.
void PasteAgain() {
    if (!HoldsAttributes() || gPasteSelectionCount <= 0) {
        AlertBox(Msg(MSG_CLIPBOARD_EMPTY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    uint8_t* h = CurrentHeader();
    if (!h) return NoCurrentObject();
    const int16_t object = gCurrentObject;
    const std::vector<T_REC> clip = ClipRecords();
    // The records to paste, in the selection's order; the root refuses the
    // types it may not carry.
    std::vector<size_t> chosen;
    int64_t growth = 0;
    for (int32_t k = 0; k < gPasteSelectionCount; ++k) {
        size_t index = 0;
        const T_REC* rec = FindClipRecord(clip, gPasteSelection[k], &index);
        // The selection can be older than the clipboard's contents; a type that is no longer there
        // is passed over.
        if (!rec) continue;
        // Object 0 is the world root. The flags record is exempt from the type check, and a
        // refused type does not stop the others.
        if (object == 0 && rec->type < uint16_t(kAttrClipFlagsType) && !RootMayCarry(rec->type)) {
            const std::string text = FormatChecked(Msg(MSG_FMT_NOT_ON_ROOT), {TypeName(rec->type).c_str()});
            AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
            continue;
        }
        chosen.push_back(index);
        growth += Growth(object, *rec);
    }
    // The object must have room for everything, or nothing is pasted.
    if (int64_t(LoadU16(h, OBJ_RUN_LENGTH)) + growth > kMaxRunLength) {
        AlertBox(Msg(MSG_ATTRIBUTE_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    BeginUndoStep();
    SaveUndo(h + OBJ_RUN_LENGTH, 2);
    for (size_t index : chosen) {
        const T_REC& rec = clip[index];
        if (rec.type == uint16_t(kAttrClipFlagsType)) {
            if (rec.bytes.size() < size_t(kAttrClipFlagsLength)) continue;
            // The header is fetched afresh, as records pasted earlier in this loop may have moved
            // world bytes.
            h = GetObjectHeader(uint32_t(object));
            // Eight bytes cover both flag words, which lie side by side.
            SaveUndo(h + OBJ_FLAGS_A, 8);
            StoreU32(h, OBJ_FLAGS_A, LoadU32(rec.bytes.data(), ATTRCLIP_FLAGS_A));
            StoreU32(h, OBJ_FLAGS_B, LoadU32(rec.bytes.data(), ATTRCLIP_FLAGS_B));
            continue;
        }
        // The step has already been rolled back, so it must not be recorded or rolled back again
        // here.
        if (!PasteRecord(object, rec)) return;
        if (IsProgramAttribute(rec.type) && !PasteNames(object, rec.type, clip, index)) {
            RollBackUndoStep(UNDO_GROUP_WORLD);
            return;
        }
    }
    RecordUndoStepHeader(kUndoStepPasteAttributes);
    // From now on Cut and Copy may replace the contents without asking.
    Clip()[ATTRCLIP_FLAG] = 0;
    gDirtyFlags |= CHUNKBIT_WORLD;
    RedrawWorldView();
}

void ViewAttributeClipboard() {
    if (!HoldsAttributes()) {
        AlertBox(Msg(MSG_CLIPBOARD_EMPTY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    std::vector<T_PICKENTRY> entries;
    for (const T_REC& r : ClipRecords())
        if (!(r.type & kAttrClipNameBit)) entries.push_back(Entry(r.type));
    if (!Pick(MSG_TITLE_VIEW_CLIPBOARD, entries, kViewListFlags).empty())
        AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_INFO, ALERT_BUTTONS_OK);
}

// Asks once for the types and once for the objects, then lets PasteAgain replay the selection on
// each. Every object has its own size check and undo step, so one that is refused does not hold up
// the rest.
void PasteToMultipleObjects() {
    if (!ChooseAttributesToPaste()) return;
    std::vector<T_PICKENTRY> list = BuildObjectNameList();
    // The name list ends with an entry of null text, so a null text in front means there are no
    // objects.
    if (list.empty() || !list.front().text) return;
    T_PICKENTRY* chosen = PickFromList(Msg(MSG_CHOOSE_OBJECTS_TITLE), list.data(), kObjectListFlags, FilterObjectPickList);
    std::vector<int16_t> objects;
    // The numbers are copied out before the first paste, so the loop does not depend on the pick
    // list.
    for (T_PICKENTRY* e = chosen; e && e->text; ++e) objects.push_back(int16_t(e->value));
    for (int16_t n : objects) {
        gCurrentObject = n;
        PasteAgain();
    }
    // The loop sets only the bare number; SetCurrentObject runs once at the end, for the object
    // the last paste left current.
    if (!objects.empty()) SetCurrentObject(gCurrentObject);
}
