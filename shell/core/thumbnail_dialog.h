// The Save Thumbnail dialog (dialog 527, class CSaveThumbnailDlg): before a
// clip-art file or a world container with a thumbnail is written, the saver
// loads the target's old thumbnail into the thumbnail buffer (gVcaBuffer,
// thumbnail_pictures.h) and asks here. The dialog shows the current view at
// thumbnail size beside the thumbnail that will be saved; Snapshot makes the
// view the thumbnail, Clear empties it, Load takes one from another file, and
// "Background" keeps the view's background (else it is see-through). OK
// packs the thumbnail and lets the saver go on; Cancel stops it.
//
// The view picture (gViewImage, gViewImageMask) follows the layout of the
// expanded thumbnail record's two parts (engine/storage/thumbnail_record.h):
// a 40-byte 8-bit picture head, 256 colours {B, G, R, 0} and 2304 pixels,
// bottom row first; a 40-byte one-bit head, the colours black and white and
// 384 mask bytes (8 a row, bit 7 the row's first pixel; 1 = see-through).
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/dialogue_bridge.h"
#include "shell/core/thumbnail_pictures.h"
#include "engine/storage/thumbnail_record.h"

constexpr int32_t IDD_SAVE_THUMBNAIL = 527;
enum : int32_t {
    IDC_THUMB_BACKGROUND = 2739,
    IDC_THUMB_VIEW_GROUP = 2745,
    IDC_THUMB_THUMB_GROUP = 2746,
    IDC_THUMB_SNAPSHOT = 2748,
    IDC_THUMB_CLEAR = 2749,
    IDC_THUMB_LOAD = 2750,
    // The two pictures, each a one-row picture list inside its group box.
    IDC_THUMB_VIEW_PICTURE = 2751,
    IDC_THUMB_THUMB_PICTURE = 2752,
};
constexpr uint32_t kThumbnailLoadTypes = 0x22000000;

extern uint8_t gViewImage[kThumbPictureLength];
extern uint8_t gViewImageMask[kThumbMaskLength];

// The heads of the two view pictures (w x h; the palette from the engine's
// current palette).
void SetupViewImageHeaders(int32_t width, int32_t height);
// Renders the current view and samples it into the view picture; with
// `transparent` the view is rendered a second time on another background
// colour and every pixel that differs becomes see-through (colour 0, mask
// bit 1). The normal view is drawn again afterwards.
void RenderViewImage(int32_t width, int32_t height, bool transparent);
// Snapshot: the view picture becomes the thumbnail buffer's one record
// (expanded). False, the buffer as it was, after the out-of-memory alert.
bool ThumbnailFromViewImage();
// Runs the dialog for the target `path`: true when ended with OK.
bool ThumbnailDialog(const char* path);

class CSaveThumbnailDlg : public BridgeDialog {
public:
    explicit CSaveThumbnailDlg(std::string path) : path_(std::move(path)) {}
    const char* ClassName() const override { return "CSaveThumbnailDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override;
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override;

    int16_t width = kThumbSide, height = kThumbSide;
    int32_t background = 1;  // keep the view's background

private:
    void ShowPictures(DialogControls& c);
    std::string path_;
};
extern const T_DLGTEMPLATE kSaveThumbnailTemplate;
void RegisterSaveThumbnailDialog();
