/*
 * Lets the user decide which thumbnail goes into a file about to be saved. Two pictures are in
 * play: the view picture in gViewImage and gViewImageMask, rendered anew by ShowPictures, and the
 * thumbnail in gVcaBuffer, which is shared with the saver. SetupViewImageHeaders must run before
 * the first render is shown, because it supplies the palette. While the dialog is open the
 * thumbnail is kept expanded so that it can be drawn; closing the dialog packs it again. Snapshot
 * copies the first picture into the second.
 */
#include "shell/core/thumbnail_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/builtin_devices.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/whole_file.h"
#include "shell/core/dialog_bases.h"

// SetupViewImageHeaders writes the head and palette, RenderViewImage only the pixels. Both arrays
// are copied whole into the record by ThumbnailFromViewImage, so their layout has to match the
// record's.
uint8_t gViewImage[kThumbPictureLength];
uint8_t gViewImageMask[kThumbMaskLength];

namespace thumbnail_dialog {

constexpr int32_t kThumbRecordBytes = kThumbExpandedLength;
constexpr int32_t kThumbBufferLength = kVcaBufferMinimum;  // header, record and end word
constexpr int32_t kThumbViewPalette = BMHEAD_BYTES;                 // in gViewImage
// The pixels follow the 40-byte head and 256 colours of 4 bytes: 40 + 1024 = 1064.
constexpr int32_t kThumbViewPixels = BMHEAD_BYTES + 256 * 4;        // in gViewImage
constexpr int32_t kThumbMaskColours = BMHEAD_BYTES;                 // in gViewImageMask
// The mask bits follow the 40-byte head and two colours of 4 bytes, at 48.
constexpr int32_t kThumbMaskBits = BMHEAD_BYTES + 8;                // in gViewImageMask
// The two background colours of a see-through render and its background mode.
constexpr uint8_t kThumbFirstBackground = 1, kThumbSecondBackground = 16, kThumbPlainBackgroundMode = 2;
// The world option bits kept for the renders.
constexpr uint32_t kThumbRenderOptionMask = 0xF57F87EF;
constexpr const char* kThumbTitlePrefix = "Save Thumbnail - ";
constexpr const char* kThumbLoadTitle = "Load Thumbnail";

// Writes a bitmap head at `head`; fields not named here stay zero from the memset.
void ThumbStoreHead(uint8_t* head, int32_t w, int32_t h, uint16_t bits, uint32_t imageSize) {
    std::memset(head, 0, BMHEAD_BYTES);
    StoreU32(head, BMHEAD_SIZE, BMHEAD_BYTES);
    StoreI32(head, BMHEAD_WIDTH, w);
    StoreI32(head, BMHEAD_HEIGHT, h);
    StoreU16(head, BMHEAD_PLANES, 1);
    StoreU16(head, BMHEAD_BITS, bits);
    StoreU32(head, BMHEAD_IMAGE_SIZE, imageSize);
}

// The current view of the drawing surface sampled to 48 x 48, rows bottom
// first; false when there is no surface.
bool ThumbSampleView(uint8_t out[kThumbPixelBytes]) {
    // Takes the nearest lower pixel for each of the 48 x 48 points. Without a surface `out` is not
    // touched, so the caller has to clear it beforehand.
    const T_DISPLAYSURFACE s = DisplayDeviceSurface();
    if (!s.pixels || s.width <= 0 || s.height <= 0) return false;
    int32_t left = LoadU16(gCurrentView, VIEWREC_LEFT), right = LoadU16(gCurrentView, VIEWREC_RIGHT);
    int32_t top = LoadU16(gCurrentView, VIEWREC_TOP), bottom = LoadU16(gCurrentView, VIEWREC_BOTTOM);
    // The view's edges are inclusive, so the last usable ones are width - 1 and height - 1.
    // Clipping keeps the reads below inside the surface when the view reaches past it.
    right = std::min(right, s.width - 1);
    bottom = std::min(bottom, s.height - 1);
    // A view with nothing left after clipping is replaced by the whole surface, which also keeps w
    // and h at 1 or more.
    if (right < left || bottom < top) left = 0, top = 0, right = s.width - 1, bottom = s.height - 1;
    const int32_t w = right - left + 1, h = bottom - top + 1;
    for (int32_t row = 0; row < kThumbSide; ++row) {
        const int32_t y = top + row * h / kThumbSide;
        for (int32_t col = 0; col < kThumbSide; ++col) {
            const int32_t x = left + col * w / kThumbSide;
            // The surface has its top row first and the picture its bottom row first, so row 0
            // goes to stored row 47.
            out[(kThumbSide - 1 - row) * kThumbSide + col] = s.pixels[size_t(y) * size_t(s.width) + size_t(x)];
        }
    }
    return true;
}

// Draws the world view into the surface without presenting it.
void ThumbRenderOnce() {
    // The flag is put back to what it was, not to 0, so that a caller already drawing without
    // presenting stays in that state.
    const uint8_t kept = gRedrawNoPresent;
    gRedrawNoPresent = 1;
    RedrawWorldView();
    gRedrawNoPresent = kept;
}

// Turns the view picture into a list picture: colours go from {B, G, R, 0} to RGB, rows from
// bottom first to top first, and each mask bit becomes a byte of 0 or 1.
T_LISTPICTURE ThumbViewPicture() {
    T_LISTPICTURE p;
    p.kind = T_LISTPICTURE::IMAGE;
    p.side = kThumbSide;
    p.pixels.assign(kThumbPixelBytes, 0);
    p.transparent.assign(kThumbPixelBytes, 0);
    for (int32_t c = 0; c < 256; ++c) {
        p.rgb[3 * c + 0] = gViewImage[kThumbViewPalette + 4 * c + 2];
        p.rgb[3 * c + 1] = gViewImage[kThumbViewPalette + 4 * c + 1];
        p.rgb[3 * c + 2] = gViewImage[kThumbViewPalette + 4 * c + 0];
    }
    for (int32_t stored = 0; stored < kThumbSide; ++stored) {
        const int32_t row = kThumbSide - 1 - stored;
        for (int32_t col = 0; col < kThumbSide; ++col) {
            p.pixels[row * kThumbSide + col] = gViewImage[kThumbViewPixels + stored * kThumbSide + col];
            const uint8_t bits = gViewImageMask[kThumbMaskBits + stored * kThumbMaskRow + col / 8];
            // Bit 7 is the leftmost pixel of its byte: column 10 is in byte 1 at bit 5.
            p.transparent[row * kThumbSide + col] = (bits >> (7 - col % 8)) & 1;
        }
    }
    return p;
}

}  // namespace thumbnail_dialog

void SetupViewImageHeaders(int32_t width, int32_t height) {
    using namespace thumbnail_dialog;
    // The image sizes are those of the fixed 48 x 48 buffers, whatever width and height are
    // passed.
    ThumbStoreHead(gViewImage, width, height, 8, kThumbPixelBytes);
    for (int32_t c = 0; c < 256; ++c) {
        uint8_t* e = gViewImage + kThumbViewPalette + 4 * c;
        // The engine's palette is R, G, B, the bitmap's B, G, R, 0. Without a palette all colours
        // are black.
        e[0] = gPaletteRgb ? gPaletteRgb[3 * c + 2] : 0;
        e[1] = gPaletteRgb ? gPaletteRgb[3 * c + 1] : 0;
        e[2] = gPaletteRgb ? gPaletteRgb[3 * c + 0] : 0;
        e[3] = 0;
    }
    ThumbStoreHead(gViewImageMask, width, height, 1, kThumbMaskBytes);
    const uint8_t colours[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(gViewImageMask + kThumbMaskColours, colours, sizeof colours);
}

void RenderViewImage(int32_t, int32_t, bool transparent) {
    using namespace thumbnail_dialog;
    // Engine-wide drawing settings are changed for the renders and must be put back before the
    // final redraw, or the user's view would keep them.
    const uint8_t mode = gBackgroundMode, colour = gBackgroundColour;
    const uint32_t options = gWorldConfigFlags;
    gWorldConfigFlags &= kThumbRenderOptionMask;
    if (transparent) {
        gBackgroundMode = kThumbPlainBackgroundMode;
        gBackgroundColour = kThumbFirstBackground;
    }
    // Starting both at zero matters when there is no surface: the samples then stay equal, and the
    // picture comes out as colour 0 with nothing see-through.
    uint8_t first[kThumbPixelBytes] = {}, second[kThumbPixelBytes] = {};
    ThumbRenderOnce();
    ThumbSampleView(first);
    // Where the background shows, the first render has colour 1 and the second 16; a pixel covered
    // by an object has the same colour in both. Comparing the two therefore finds the background
    // even where an object itself uses colour 1.
    if (transparent) {
        gBackgroundColour = kThumbSecondBackground;
        ThumbRenderOnce();
        ThumbSampleView(second);
        gBackgroundMode = mode;
        gBackgroundColour = colour;
    }
    // The loop only sets bits, so those of the previous render have to be cleared first.
    std::memset(gViewImageMask + kThumbMaskBits, 0, kThumbMaskBytes);
    for (int32_t i = 0; i < kThumbPixelBytes; ++i) {
        const bool see = transparent && first[i] != second[i];
        gViewImage[kThumbViewPixels + i] = see ? 0 : first[i];
        // Since 48 is a multiple of 8, i % 8 is also the column's place in its byte. For i = 58,
        // row 1 and column 10, this sets 0x20 in byte 8 + 1 = 9.
        if (see) gViewImageMask[kThumbMaskBits + (i / kThumbSide) * kThumbMaskRow + (i % kThumbSide) / 8] |= uint8_t(0x80 >> (i % 8));
    }
    gWorldConfigFlags = options;
    // Drawn with the user's own settings again, so that the surface does not keep the last
    // thumbnail render.
    RedrawWorldView();
}

// Builds a complete chunk in memory: header, expanded record, end word. It copies the view picture
// as last rendered and does not render anew, so the thumbnail is what the dialog was showing.
bool ThumbnailFromViewImage() {
    using namespace thumbnail_dialog;
    if (!GrowVcaBuffer(kThumbBufferLength)) return false;
    std::memset(gVcaBuffer, 0, size_t(kThumbBufferLength));
    std::memcpy(gVcaBuffer, kChunkBanner, kChunkBannerSize);
    // The tag field takes at most 4 characters; a shorter tag is followed by the zeros of the
    // memset.
    std::memcpy(gVcaBuffer + CHUNK_TAG, Msg(MSG_THUMBNAIL_TAG), std::min<size_t>(4, std::strlen(Msg(MSG_THUMBNAIL_TAG))));
    gVcaBuffer[CHUNK_VERSION_MAJOR] = uint8_t(kChunkVersion >> 8);
    gVcaBuffer[CHUNK_VERSION_MINOR] = uint8_t(kChunkVersion & 0xFF);
    uint8_t* record = gVcaBuffer + kChunkHeaderSize;
    StoreI16(record, THUMB_KIND, kThumbKind);
    StoreU16(record, THUMB_LENGTH, kThumbRecordBytes);
    StoreU16(record, THUMB_PICTURE_LENGTH, kThumbPictureLength);
    StoreU16(record, THUMB_MASK_LENGTH, kThumbMaskLength);
    // The record is whole and expanded at once: plain pixels and mask.
    StoreI16(record, THUMB_PIXEL_MARKER, -1);
    StoreI16(record, THUMB_MASK_MARKER, -1);
    StoreU16(record, THUMB_EXPANDED_LENGTH, kThumbExpandedLength);
    std::memcpy(record + THUMB_PICTURE_HEAD, gViewImage, kThumbPictureLength);
    std::memcpy(record + THUMB_MASK_HEAD, gViewImageMask, kThumbMaskLength);
    StoreI16(record, THUMB_END, -1);
    gVcaBufferUsed = kChunkHeaderSize + kThumbRecordSpace;
    return true;
}

// ---- the dialog ------------------------------------------------------------------------------------

const T_DLGTEMPLATE kSaveThumbnailTemplate = {
    IDD_SAVE_THUMBNAIL,
    "SaveThumbnail",
    172,
    78,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::GroupBox, IDC_THUMB_VIEW_GROUP, "Current View", 5, 5, 52, 52},
        {T_CONTROLKIND::ListBox, IDC_THUMB_VIEW_PICTURE, "", 9, 14, 44, 40},
        {T_CONTROLKIND::GroupBox, IDC_THUMB_THUMB_GROUP, "Thumbnail", 60, 5, 52, 52},
        {T_CONTROLKIND::ListBox, IDC_THUMB_THUMB_PICTURE, "", 64, 14, 44, 40},
        {T_CONTROLKIND::CheckBox, IDC_THUMB_BACKGROUND, "&Background", 5, 62, 60, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 117, 5, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 117, 21, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_THUMB_SNAPSHOT, "&Snapshot", 117, 37, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_THUMB_CLEAR, "&Clear", 117, 53, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_THUMB_LOAD, "&Load", 60, 60, 52, 14},
    },
};

void CSaveThumbnailDlg::ShowPictures(DialogControls& c) {
    using namespace thumbnail_dialog;
    // Rendered each time, as a click on "Background" changes the result. The box unchecked (0)
    // means a see-through background.
    RenderViewImage(width, height, background == 0);
    // Each picture is the one row of its list: the row first, then its picture.
    c.SetText(IDC_THUMB_VIEW_PICTURE, " ");
    c.SetListPictures(IDC_THUMB_VIEW_PICTURE, PictureList{ThumbViewPicture()});
    // Without a thumbnail its frame stays empty.
    uint8_t* record = gVcaBuffer ? gVcaBuffer + kChunkHeaderSize : nullptr;
    // The size is tested before the record is looked at, so a buffer too short for an expanded
    // record is never read as one.
    if (record && gVcaBufferSize >= kChunkHeaderSize + kThumbRecordSpace && ThumbnailIsExpanded(record)) {
        c.SetText(IDC_THUMB_THUMB_PICTURE, " ");
        c.SetListPictures(IDC_THUMB_THUMB_PICTURE, PictureList{ThumbnailRecordPicture(record)});
    } else {
        c.SetText(IDC_THUMB_THUMB_PICTURE, "");
    }
}

void CSaveThumbnailDlg::OnInit(DialogControls& c) {
    using namespace thumbnail_dialog;
    c.SetCheck(IDC_THUMB_BACKGROUND, background != 0);
    char found[1024] = {};
    // Prefers the name LocateFile found and falls back to the path as given when it finds none.
    const std::string shown = LocateFile(path_.c_str(), found) && found[0] ? found : path_;
    const size_t cut = shown.find_last_of("/\\");
    // Only the part after the last slash of either kind is shown: "art/tree" gives "tree".
    c.SetTitle(kThumbTitlePrefix + (cut == std::string::npos ? shown : shown.substr(cut + 1)));
    SetupViewImageHeaders(width, height);
    // The target's old thumbnail is shown expanded; a damaged one is dropped.
    if (gVcaBuffer) {
        // The bytes of the record actually loaded. Growing the buffer changes its size but not
        // gVcaBufferUsed, so this still tells ExpandThumbnail how much is real data.
        const int32_t available = gVcaBufferUsed - kChunkHeaderSize;
        // Room must be made before expanding, as the record grows in place. The buffer may move
        // here, which is why its address is taken afresh afterwards.
        if (!GrowVcaBuffer(kChunkHeaderSize + kThumbRecordSpace) ||
            !ExpandThumbnail(gVcaBuffer + kChunkHeaderSize, available, gVcaBufferSize - kChunkHeaderSize))
            FreeVcaClipboard();
    }
    ShowPictures(c);
}

// Carries out a button and, unless the dialog ends, draws both pictures again. An id it does not
// handle returns at once and saves the costly renders.
bool CSaveThumbnailDlg::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    using namespace thumbnail_dialog;
    switch (id) {
        case IDC_THUMB_BACKGROUND:
            // Alters only the view picture; the thumbnail to be saved follows at the next
            // Snapshot.
            background = c.Checked(IDC_THUMB_BACKGROUND) ? 1 : 0;
            break;
        case IDC_THUMB_SNAPSHOT:
            ThumbnailFromViewImage();
            break;
        case IDC_THUMB_CLEAR:
            // With the buffer gone, ShowPictures leaves the thumbnail's frame empty.
            FreeVcaClipboard();
            break;
        case IDC_THUMB_LOAD: {
            std::string folder, name;
            SplitPathUpper(path_.c_str(), &folder, &name);
            const char* chosen = SelectFile(folder.c_str(), path_.c_str(), kThumbLoadTitle, kThumbnailLoadTypes);
            // Leaving the file selector without a choice keeps the present thumbnail and path.
            if (!chosen || !*chosen) break;
            char shortPath[260] = {};
            if (!LocateFileShort(chosen, shortPath, sizeof shortPath)) std::snprintf(shortPath, sizeof shortPath, "%s", chosen);
            const int32_t size = GetChunkFileSize(shortPath, Msg(MSG_THUMBNAIL_TAG), 0);
            // A file without a thumbnail clears the present one, so the frame shows what the
            // chosen file has: nothing.
            if (size <= 0) {
                FreeVcaClipboard();
            } else {
                LoadVcaClipboard(shortPath, size);
                if (gVcaBuffer && !ExpandThumbnail(gVcaBuffer + kChunkHeaderSize, gVcaBufferUsed - kChunkHeaderSize,
                                                   gVcaBufferSize - kChunkHeaderSize))
                    FreeVcaClipboard();
            }
            // The next Load starts from this file. The title set in OnInit and the path held by
            // the saver do not change.
            path_ = shortPath;
            break;
        }
        case IDOK:
        case IDCANCEL: {
            // The window's place is remembered on Cancel as well as on OK.
            const T_RECT32 r = c.WindowRect();
            gPersistentDialogX = r.left;
            gPersistentDialogY = r.top;
            // Packing also happens on Cancel. With no thumbnail, or one not expanded, the buffer
            // is left alone.
            if (gVcaBuffer && ThumbnailIsExpanded(gVcaBuffer + kChunkHeaderSize)) {
                PackThumbnail(gVcaBuffer + kChunkHeaderSize);
                // The record's length is read after packing; the 2 added bytes are the end word.
                gVcaBufferUsed = kChunkHeaderSize + LoadU16(gVcaBuffer + kChunkHeaderSize, THUMB_LENGTH) + 2;
            }
            *endCode = id;
            return true;
        }
        default:
            return false;
    }
    ShowPictures(c);
    return false;
}

// Blocks until the dialog ends. Without a dialog runner or a path it returns false, which the
// caller cannot tell from Cancel.
bool ThumbnailDialog(const char* path) {
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner || !path) return false;
    static int32_t keptBackground = 1;  // the background choice lasts for the run of the program
    CSaveThumbnailDlg dialog(path);
    dialog.background = keptBackground;
    const int32_t end = runner->RunModal(kSaveThumbnailTemplate, dialog);
    // Kept after Cancel too, so the next dialog opens with the box as the user left it.
    keptBackground = dialog.background;
    return end == IDOK;
}

int32_t LoadSaveVcaThumbnail(const char* path) { return ThumbnailDialog(path) ? 1 : 0; }

namespace thumbnail_dialog {
// Serves creation by class name, where no target is known, hence the empty path; ThumbnailDialog
// builds its own object with the real one.
std::unique_ptr<BridgeDialog> ThumbMakeSaveThumbnail(const char*) { return std::make_unique<CSaveThumbnailDlg>(""); }
}  // namespace thumbnail_dialog

void RegisterSaveThumbnailDialog() {
    RegisterBridgeDialog({"CSaveThumbnailDlg", &kSaveThumbnailTemplate, thumbnail_dialog::ThumbMakeSaveThumbnail, nullptr});
}
