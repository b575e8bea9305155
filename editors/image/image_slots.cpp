/*
 * Adds, switches, names, deletes and reverts images, which all lie in one shared block
 * (gImageBlock) and are addressed by slot number. A command that makes another image current
 * changes gCurrentImage, clears gStampStepOpen, resets the undo journal and then calls
 * LoadCurrentImage. Names are records in a list inside the same block, so code that adds or
 * resizes bytes there looks its records up again or keeps offsets instead of pointers. A rename is
 * one undo step even when the name record had to be made first. Discarding goes back to
 * gImageDiscard, or deletes an image that has no earlier state.
 */
#include "editors/image/image_slots.h"

#include <cstring>
#include <string>
#include <vector>

#include "editors/image/image_canvas.h"
#include "editors/image/image_data.h"
#include "editors/image/image_editor.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/media_editor_services.h"
#include "engine/shape/name_table.h"
#include "engine/shell_services.h"
#include "engine/storage/file_commands.h"

namespace {

constexpr int32_t kDefaultImageSize = 32;
constexpr int32_t kPickTextSize = 33;   // a name and its NUL
constexpr int32_t kNameBufferSize = 40;  // the name dialogue's zeroed block
constexpr int32_t kRenameStepCode = 0;
// EDIT_P_SIZE2's block: int16 width, int16 height.
enum : int32_t { SIZEDLG_WIDTH = 0, SIZEDLG_HEIGHT = 2, kSizeDialogueBytes = 4 };

// Whether another image than n has exactly this name.
bool NameOfAnotherImage(int32_t n, const char* name) {
    // The list is addressed by its offset in gImageBlock. When there is none to be had (a negative
    // result), no name counts as taken.
    const int32_t list = EnsureImageNameList();
    if (list < 0) return false;
    bool taken = false;
    NameTableForEach(gImageBlock + list, gImageBlock + gImageBlockUsed, NAME_KIND_IMAGE, [&](uint8_t* rec) {
        // The image's own record is skipped, so accepting a name unchanged is not a clash. The
        // comparison is case-sensitive.
        if (LoadU16(rec, IMGNAME_NUMBER) != uint16_t(n) &&
            std::strncmp(reinterpret_cast<const char*>(rec + IMGNAME_TEXT), name, kImageNameSize) == 0)
            taken = true;
    });
    return taken;
}

// The current image gets a name record (message 2225 with its number) when
// it has none, in a name list made when there is none; with `journal` the
// bytes they add go into the open undo step.
uint8_t* EnsureCurrentNameRecord(bool journal) {
    // A record that exists is returned as it is, with nothing added to the journal.
    if (uint8_t* rec = FindImageNameRecord(gCurrentImage)) return rec;
    if (EnsureImageNameList(journal) < 0) return nullptr;
    char text[kImageNameSize * 2];
    std::snprintf(text, sizeof text, Msg(MSG_FMT_NEW_IMAGE_NAME), int(gCurrentImage));
    if (SetImageNameRecord(gCurrentImage, text, journal) < 0) return nullptr;
    // Only the sign of SetImageNameRecord's result matters here; the record's address comes from a
    // new lookup.
    return FindImageNameRecord(gCurrentImage);
}

// A rename's start: the current image's name record, made when it has none.
// Making it opens the rename's undo step (*stepOpen), so that Undo takes the
// record away with the name; a rename that ends without a name takes the
// step back (EndRenameWithoutName). Null when there is no record to name.
uint8_t* RecordToRename(bool* stepOpen) {
    *stepOpen = false;
    if (!ImageSlotUsed(gCurrentImage)) return nullptr;
    if (uint8_t* rec = FindImageNameRecord(gCurrentImage)) return rec;
    BeginUndoStep();
    *stepOpen = true;
    uint8_t* rec = EnsureCurrentNameRecord(true);
    if (!rec) {
        // Making the record can fail after the list was already added. The roll-back takes such
        // bytes away and ends the step, so callers need no clean-up for a null result.
        RollBackUndoStep(UNDO_GROUP_IMAGE);
        *stepOpen = false;
    }
    return rec;
}

void EndRenameWithoutName(bool stepOpen) {
    // Without an open step the record was there before the rename and has to stay.
    if (stepOpen) RollBackUndoStep(UNDO_GROUP_IMAGE);
}

// The name accepted: one undo step of the name's bytes (in the step the
// record's making opened, when it did), the name written, the images
// registered again, the image modified.
void StoreNewName(const char* name, bool stepOpen) {
    uint8_t* rec = FindImageNameRecord(gCurrentImage);
    if (!rec) {
        EndRenameWithoutName(stepOpen);
        return;
    }
    // The length counts the NUL: "Tree" gives 5, and the longest name gives kImageNameSize. Only
    // that many bytes are journalled and written, so anything behind the NUL in the record keeps
    // its old value.
    const int32_t length = int32_t(strnlen(name, kImageNameSize - 1)) + 1;
    if (!stepOpen) BeginUndoStep();
    // The old bytes must be saved before the copy below overwrites them. Both lengths are equal
    // because the record keeps its size.
    SaveUndoBytes(UNDO_GROUP_IMAGE, UNDO_KIND_IMAGES, length, length, rec + IMGNAME_TEXT);
    rec = FindImageNameRecord(gCurrentImage);
    std::memcpy(rec + IMGNAME_TEXT, name, size_t(length - 1));
    rec[IMGNAME_TEXT + length - 1] = 0;
    RecordUndoStepHeader(kRenameStepCode);
    // The flags are put back so that registering the images again leaves no trace in them;
    // gImageModified marks the change instead.
    const uint32_t dirty = gDirtyFlags;
    RebuildDeviceImages();
    gDirtyFlags = dirty;
    gImageModified = 1;
}

void AfterRename() {
    // While AddImage names a new image this draws nothing: that image is loaded only after the
    // dialogue has closed, and AddImage then draws the view itself.
    if (!gImageNamingStep) DrawImageEditorView();
}

// Moves gCurrentImage forward or back to the next used slot (wrapping past
// slot 0), then loads it.
void StepImage(bool forward) {
    const int32_t n = ImageSlotCount();
    // A count of 1 means that there is only slot 0, which holds no image.
    if (n < 2) return;
    StoreCurrentImage();
    const int32_t start = gCurrentImage;
    int32_t m = start;
    for (int32_t guard = 0; guard < n; ++guard) {
        // With four slots, forward runs 1, 2, 3, 1 and back runs 1, 3, 2, 1. The guard ends the
        // walk even when it started at slot 0, which it can never come back to.
        m = forward ? (m + 1 >= n ? 1 : m + 1) : (m - 1 < 1 ? n - 1 : m - 1);
        if (ImageSlotUsed(m) || m == start) break;
    }
    gCurrentImage = int16_t(m);
    gStampStepOpen = 0;
    ResetUndoJournal();
    LoadCurrentImage(true);
}

}  // namespace

int32_t AddImage(uint16_t widthWord, uint16_t heightWord, const uint8_t* source, int32_t mode) {
    // The source may be the current image's data: it is found again by its offset.
    const bool inBlock = source && gImageBlock && source >= gImageBlock && source < gImageBlock + gImageBlockUsed;
    const int32_t sourceAt = inBlock ? int32_t(source - gImageBlock) : 0;
    StoreCurrentImage();
    if (inBlock) source = gImageBlock + sourceAt;
    const int16_t previous = gCurrentImage;
    const int32_t added = AddImageData(widthWord, heightWord, source, mode);
    if (added < 0) return -1;
    const uint32_t dirty = gDirtyFlags;
    RebuildDeviceImages();
    gDirtyFlags = dirty;
    // Quiet mode stops here: naming, loading the image and resetting the journal are left to the
    // caller.
    if (mode == ADDIMAGE_QUIET) return added;
    gImageNamingStep = 1;
    const uint32_t named = Launch_EDIT_P_NAME();
    LoadCurrentImage(true);
    gImageNamingStep = 0;
    gImageModified = 1;
    // This replaces the discard copy that loading has just taken. A cleared record tells
    // DiscardImageChanges that the image has no earlier state, so discarding deletes it; the flags
    // kept are those from before the images were registered.
    gImageDiscard = T_IMAGEDISCARD{};
    gImageDiscard.dirtyFlags = dirty;
    if (named != RESULT_OK) {
        // The deletion works on gCurrentImage, which is still the new image, so the previous
        // number may only be put back afterwards.
        DeleteCurrentImage();
        gCurrentImage = previous;
        gImageModified = 0;
        LoadCurrentImage(true);
    } else {
        DrawImageEditorView();
    }
    // Both outcomes drop the journal, so neither the adding nor the naming can be undone step by
    // step.
    gStampStepOpen = 0;
    ResetUndoJournal();
    return named == RESULT_OK ? added : -1;
}

T_PICKENTRY* Launch_EDIT_PICKSPR(const char* prompt, int32_t flags, int32_t preselected) {
    const int32_t n = ImageSlotCount();
    // Slot 0 is never listed, so at most n - 1 images, the no-image entry and the end entry are
    // needed: n + 1 of the n + 2 places.
    const int32_t slots = n + 2;  // the no-image entry and the end
    auto* list = static_cast<T_PICKENTRY*>(AllocMemory(int32_t(sizeof(T_PICKENTRY)) * slots + kPickTextSize * slots));
    if (!list) return nullptr;
    // The texts lie behind the entries in the same allocation, so freeing the list frees them too.
    char* texts = reinterpret_cast<char*>(list + slots);
    int32_t k = 0;
    auto Add = [&](const std::string& text, int32_t value) {
        char* t = texts + kPickTextSize * k;
        // Zeroing the whole field and copying at most kPickTextSize - 1 characters leaves a NUL
        // behind every text, even a cut one.
        std::memset(t, 0, kPickTextSize);
        std::memcpy(t, text.data(), std::min<size_t>(text.size(), kPickTextSize - 1));
        list[k++] = {t, value, 0};
    };
    if (gEditorKind == EDITOR_WORLD || gEditorKind == EDITOR_LAYOUT) Add(Msg(MSG_NO_IMAGE), 0);
    for (int32_t m = 1; m < n; ++m) {
        if (!ImageSlotUsed(m)) continue;
        Add(ListedImageName(m), m);
    }
    list[k] = {nullptr, 0, 0};
    if (flags < 0) return list;
    T_PICKENTRY* chosen =
        RunPickListDialogue(prompt, list, flags, "EDIT_PICKSPR", uint32_t(preselected), nullptr, nullptr, nullptr);
    if (!chosen) {
        FreeMemory(list);
        return nullptr;
    }
    return chosen;
}

uint32_t RenameCurrentImage(const char* name) {
    bool stepOpen = false;
    if (!RecordToRename(&stepOpen)) return RESULT_CANCEL;
    char text[kImageNameSize] = {};
    // The buffer starts zeroed and its last byte is not copied to, so an overlong name is cut and
    // still ends with a NUL.
    std::strncpy(text, name, kImageNameSize - 1);
    if (NameOfAnotherImage(gCurrentImage, text)) {
        EndRenameWithoutName(stepOpen);
        if (!gImageScriptMode) AlertBox(Msg(MSG_IMAGE_NAME_TAKEN), ALERT_ERROR, ALERT_BUTTONS_OK);
        return RESULT_CANCEL;
    }
    StoreNewName(text, stepOpen);
    AfterRename();
    return RESULT_OK;
}

uint32_t Launch_EDIT_P_NAME() {
    bool stepOpen = false;
    const uint8_t* rec = RecordToRename(&stepOpen);
    if (!rec) return RESULT_CANCEL;
    char text[kNameBufferSize] = {};
    // The dialogue edits a copy, so cancelling leaves the record's bytes untouched.
    std::memcpy(text, rec + IMGNAME_TEXT, kImageNameSize - 1);
    uint32_t result = RESULT_CANCEL;
    {
        DialogueDataScope scope(text, 0, kNameBufferSize);
        // A name that is taken brings the dialogue back with the typed text still in it. The loop
        // ends with a free name or with any answer other than OK.
        for (;;) {
            result = uint32_t(RunDialogue("EDIT_P_NAME"));
            if (result != RESULT_OK) break;
            text[kImageNameSize - 1] = 0;
            if (!NameOfAnotherImage(gCurrentImage, text)) break;
            AlertBox(Msg(MSG_IMAGE_NAME_TAKEN), ALERT_ERROR, ALERT_BUTTONS_OK);
        }
    }
    if (result == RESULT_OK) StoreNewName(text, stepOpen);
    else EndRenameWithoutName(stepOpen);
    AfterRename();
    return result;
}

// ---- commands --------------------------------------------------------------------------------------------
void CreateImage() {
    uint8_t size[kSizeDialogueBytes] = {};
    StoreI16(size, SIZEDLG_WIDTH, kDefaultImageSize);
    StoreI16(size, SIZEDLG_HEIGHT, kDefaultImageSize);
    // The dialogue's answer is not asked: the size in the block stands.
    {
        DialogueDataScope scope(size, 0, kSizeDialogueBytes);
        (void)RunDialogue("EDIT_P_SIZE2");
    }
    int32_t w = LoadI16(size, SIZEDLG_WIDTH), h = LoadI16(size, SIZEDLG_HEIGHT);
    // Sizes the slot cannot hold are brought into its 14 bits.
    w = std::max(1, std::min(w, int32_t(kImageSizeMask)));
    // The lower bound keeps the image from having no pixels: a height of 0 becomes 1, and 20000
    // becomes 16383.
    h = std::max(1, std::min(h, int32_t(kImageSizeMask)));
    gImportPalette = nullptr;
    AddImage(uint16_t(w | kImageNoSaveFlag), uint16_t(h), nullptr, ADDIMAGE_CREATE);
}

void DuplicateImage() {
    const uint8_t* rec = ImageSlotRecord(gCurrentImage);
    const uint8_t* data = CurrentImagePixels();
    if (!rec || !data || gImageWorkWidth == 0 || gImageWorkHeight == 0) return;
    gImportPalette = nullptr;
    // The size words are handed over whole, so the flags above the size bits go along with the
    // pixels and whatever data lies behind them. The pointer leads into gImageBlock, which
    // AddImage allows for.
    AddImage(LoadU16(rec, SPRTREC_WIDTH), LoadU16(rec, SPRTREC_HEIGHT), data, ADDIMAGE_CREATE);
}

void DeleteImageCommand() {
    if (!CurrentImagePixels()) return;
    if (!gImageScriptMode && AlertBox(Msg(MSG_UNDO_WILL_BE_LOST), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != RESULT_OK)
        return;
    DeleteCurrentImage();
    // Cleared before NextImage stores and loads, because the change it marked belonged to the
    // deleted image.
    gImageModified = 0;
    bool remain = false;
    for (int32_t m = 1; m < ImageSlotCount(); ++m) remain = remain || ImageSlotUsed(m);
    if (remain) {
        NextImage();
        return;
    }
    // With no image left, slot 1 becomes current although it is unused; the code that works on the
    // current image tests for that.
    gCurrentImage = 1;
    gStampStepOpen = 0;
    ResetUndoJournal();
    LoadCurrentImage(true);
}

void NextImage() { StepImage(true); }
void PreviousImage() { StepImage(false); }

void SelectImageByName() {
    StoreCurrentImage();
    T_PICKENTRY* chosen = Launch_EDIT_PICKSPR(Msg(MSG_CHOOSE_IMAGE), PICKFLAG_PRESELECT, gCurrentImage);
    if (!chosen) return;
    // An entry without text is no choice: the current image stays, and only the list is freed.
    if (chosen[0].text) {
        gCurrentImage = int16_t(chosen[0].value);
        gStampStepOpen = 0;
        ResetUndoJournal();
        LoadCurrentImage(true);
    }
    FreeMemory(chosen);
}

void RenameImageCommand() { Launch_EDIT_P_NAME(); }

void NewImageFileCommand() {
    StoreCurrentImage();
    if ((gDirtyFlags & CHUNKBIT_IMAGES) && !gImageScriptMode) {
        const uint32_t answer = AlertBox(Msg(MSG_SAVE_CHANGES), ALERT_WARNING, ALERT_BUTTONS_SAVE_DISCARD_CANCEL);
        // Cancel leaves before anything is cleared. Discard falls through without saving, and
        // script mode never asks.
        if (answer == RESULT_CANCEL) return;
        if (answer == RESULT_OK) FileCmd_SaveSprites();
    }
    gDirtyFlags &= ~CHUNKBIT_IMAGES;
    if (gImageBlock && gImageBlockCapacity >= kEmptyImageChunkSize) {
        // The block keeps its capacity and shrinks to a header with the count 1 and one zeroed
        // record, that of slot 0. gImageCount has to agree with the count in the block.
        gImageBlockUsed = kEmptyImageChunkSize;
        StoreI32(gImageBlock, CHUNK_TABLE_OFFSET, 0);
        StoreI32(gImageBlock, CHUNK_STAMP_OFFSET, 0);
        StoreI16(gImageBlock, SPRT_COUNT, 1);
        std::memset(gImageBlock + SPRT_RECORDS, 0, SPRT_RECORD_SIZE);
        gImageCount = 1;
        RebuildDeviceImages();
        gDirtyFlags &= ~CHUNKBIT_IMAGES;
    }
    gImageToolCode = 0;
    gImagePointerState = IMGPTR_NO_TOOL;
    gCurrentImage = 1;
    gStampStepOpen = 0;
    ResetUndoJournal();
    LoadCurrentImage(true);
}

void UndoImageStep() {
    UndoLastStep(UNDO_GROUP_IMAGE);
    ImageJournalReplayed();
}

void ImageJournalReplayed() {
    gMoveEqualSlots = 0;
    const uint8_t* rec = ImageSlotRecord(gCurrentImage);
    // An equal size means that the view only needs drawing. Undoing the rotation of a 32 x 16
    // image changes the size, so that image is registered and loaded again.
    if (rec && (LoadU16(rec, SPRTREC_WIDTH) & kImageSizeMask) == gImageWorkWidth &&
        (LoadU16(rec, SPRTREC_HEIGHT) & kImageSizeMask) == gImageWorkHeight) {
        DrawImageEditorView();
        return;
    }
    const uint32_t dirty = gDirtyFlags;
    RebuildDeviceImages();
    gDirtyFlags = dirty;
    gImageModified = 1;
    // Passing false keeps the discard copy, so Discard Changes still reaches the state from before
    // the undone steps.
    LoadCurrentImage(false);
}

void DiscardImageChanges() {
    if (!CheckUndoRoom(-1)) return;
    if (gImageDiscard.held && ImageSlotUsed(gCurrentImage)) {
        uint8_t* rec = ImageSlotRecord(gCurrentImage);
        uint8_t* data = ImageSlotData(gCurrentImage);
        const int32_t present = ImageDataLength(LoadU16(rec, SPRTREC_WIDTH), LoadU16(rec, SPRTREC_HEIGHT));
        if (data) {
            // Kept as an offset: the slot's reference is written again from it after the resize,
            // whatever the resize did to references to this address.
            const int32_t at = int32_t(data - gImageBlock);
            gMoveEqualSlots = 1;
            const int16_t r = ResizeImageBlock(data, int32_t(gImageDiscard.data.size()), present,
                                               gImageBlock + gImageBlockCapacity, gImageDiscard.data.data());
            gMoveEqualSlots = 0;
            // The size words are written only when the data was replaced, so that words and data
            // keep agreeing.
            if (r == 0) {
                rec = ImageSlotRecord(gCurrentImage);
                StoreU32(rec, SPRTREC_PIXELS, RefOf(gImageBlock + at));
                StoreU16(rec, SPRTREC_WIDTH, gImageDiscard.widthWord);
                StoreU16(rec, SPRTREC_HEIGHT, gImageDiscard.heightWord);
            }
        }
        RebuildDeviceImages();
        if (uint8_t* name = FindImageNameRecord(gCurrentImage)) {
            // A name the image had when the copy was taken is put back; a record made since then
            // is removed from the block.
            if (gImageDiscard.named) {
                std::memcpy(name, gImageDiscard.nameRecord, kImageNameRecordLength);
            } else {
                const bool alone = LoadU16(name, kImageNameRecordLength) == kNameGroupEnd;
                ResizeImageBlock(name, 0, alone ? kImageNameGroupLength : kImageNameRecordLength,
                                 gImageBlock + gImageBlockCapacity, nullptr);
            }
        }
    } else if (!gImageDiscard.held) {
        DeleteCurrentImage();
    }
    gImageModified = 0;
    // Set after the resizing and registering above, so that flags raised by them do not outlast
    // the discard.
    gDirtyFlags = gImageDiscard.dirtyFlags;
    gStampStepOpen = 0;
    ResetUndoJournal();
    LoadCurrentImage(true);
}
