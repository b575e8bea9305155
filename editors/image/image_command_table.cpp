// The image editor's command table: 79 rows in the editor's order.
#include <array>

#include "editors/common/editor_frame.h"
#include "editors/image/image_canvas.h"
#include "editors/image/image_commands.h"
#include "editors/image/image_draw.h"
#include "editors/image/image_exchange.h"
#include "editors/image/image_editor.h"
#include "editors/image/image_paint.h"
#include "editors/image/image_remap.h"
#include "editors/image/image_slots.h"
#include "editors/image/image_transforms.h"
#include "engine/run/beholder.h"

namespace {

// Ties each command code of the image editor to its handler, flags and label, and answers whether
// a command can be used at the moment. The rows are written once in kRows, and kTable is derived
// from them during compilation. Look-ups of entries and the final availability check go through
// kTable, while names are read from kRows. Both tables are constant and private to this file, so
// other code reaches them through the three functions at the end. Availability depends on live
// editor state (current image, carried brush, magnifier), so its answer holds just for the moment
// of the call. W keeps the flag column narrow.
constexpr uint16_t W = CMDF_WAIT_RELEASE;

// A new command needs a row here and kImageCommandCount raised with it: a row too many does not
// compile, but a row too few compiles and leaves a zeroed row at the end. The code identifies a
// command, the label does not, since "Rotate" and the other transform labels stand once for the
// image and once for the brush. The four scroll codes share one handler, so the handler must tell
// the direction by something other than its address. The mode switches are instances of one
// template, each with its target mode fixed as a template argument.
constexpr T_COMMANDROW kRows[kImageCommandCount] = {
    {COMMONCMD_LOAD_WORLD_CHUNK, OpenImageFileCommand, 0, "open image file"},
    {COMMONCMD_SAVE_WORLD_CHUNK_AS, SaveImageFileCommand, 0, "save image file with a new name"},
    {COMMONCMD_NEW_WORLD_CHUNK, NewImageFileCommand, W, "new image file"},
    {COMMONCMD_LOAD_CLIP_ART, LoadImageSelection, 0, "Load Selection"},
    {COMMONCMD_SAVE_CLIP_ART, SaveImageSelection, 0, "Save Selection"},
    {COMMONCMD_UNDO, UndoImageStep, W, "Undo"},
    {COMMONCMD_EDIT_WORLD_SCRIPT, DoNothingInImageEditor, 0, "edit as script file"},
    {COMMONCMD_BEHOLDER, ExitToMode<gNextImageEditorMode, MODE_BEHOLDER>, 0, "switch to the viewer"},
    {COMMONCMD_WORLD_EDITOR, ExitToMode<gNextImageEditorMode, MODE_WORLD_EDITOR>, 0, "World Editor"},
    {COMMONCMD_SHAPE_EDITOR, ExitToMode<gNextImageEditorMode, MODE_SHAPE_EDITOR>, 0, "Shape Editor"},
    {COMMONCMD_SOUND_EDITOR, ExitToMode<gNextImageEditorMode, MODE_SOUND_EDITOR>, 0, "Sound Editor"},
    {COMMONCMD_BROWSER_VIEW, ExitToMode<gNextImageEditorMode, MODE_BROWSER>, 0, "browser-style viewing"},
    {COMMONCMD_EXIT, ExitToMode<gNextImageEditorMode, MODE_QUIT>, 0, "Exit"},
    {COMMONCMD_ABOUT, FunctionCommand<FUNC_ABOUT>, 0, "About"},
    {COMMONCMD_OPEN, OpenWorldFromImageEditor, 0, "Open..."},
    {COMMONCMD_SAVE_WORLD, SaveWorldFromImageEditor, 0, "Save..."},
    {COMMONCMD_SAVE_AS, SaveWorldAsFromImageEditor, 0, "Save As..."},
    {COMMONCMD_NEW, NewWorldFromImageEditor, 0, "New"},
    {COMMONCMD_DISCARD_CHANGES, DiscardImageChanges, W, "Discard Changes"},
    {COMMONCMD_PALETTE, EditPaletteFromImageEditor, 0, "Palette..."},
    {COMMONCMD_FUNCTION_108, FunctionCommand<FUNC_DO_NOTHING>, 0, "Do Nothing"},
    {COMMONCMD_PRINT_SETUP, FunctionCommand<FUNC_PRINT_SETUP>, 0, "Print Setup..."},
    {COMMONCMD_PRINT, FunctionCommand<FUNC_PRINT>, 0, "Print"},
    {COMMONCMD_FILE_OPERATIONS, FunctionCommand<FUNC_FILE_OPERATIONS>, 0, "File Operations"},
    {COMMONCMD_SET_PASSWORD, FunctionCommand<FUNC_SET_PASSWORD>, 0, "Set Password..."},
    {COMMONCMD_SYSTEM_COLOURS, ImageCmd_SystemColours, 0, "System Colors..."},
    {IMAGECMD_MAGNIFY_WINDOW, MagnifyWindowCommand, W, "Magnify Window"},
    {IMAGECMD_TOGGLE_MAGNIFIER, ToggleMagnifier, W, "toggle magnifier"},
    {IMAGECMD_CHANGE_MAGNIFICATION, CycleMagnification, W, "Change Magnification"},
    {IMAGECMD_VIEW_WHOLE_IMAGE, ViewWholeImage, W, "View Whole Image"},
    {IMAGECMD_SET_COLOURS, SelectColourPickTool, W, "Set Colors"},
    {IMAGECMD_NEXT, NextImage, W, "Next"},
    {IMAGECMD_PREVIOUS, PreviousImage, W, "Previous"},
    {IMAGECMD_CLEAR, ClearImage, W, "Clear"},
    {IMAGECMD_CREATE, CreateImage, W, "Create..."},
    {IMAGECMD_CUT_BRUSH, SelectCutBrushTool, W, "Cut Brush"},
    {IMAGECMD_RETURN_CURSOR, CancelTool, W, "Return Cursor"},
    {IMAGECMD_IMAGE_LEFT_TO_RIGHT, ConvertLeftToRightCommand, W, "Convert Left to Right Color"},
    {IMAGECMD_IMAGE_EXCHANGE_COLOURS, ExchangeColoursCommand, W, "Exchange Left and Right Colors"},
    {IMAGECMD_IMAGE_FLIP_HORIZONTAL, FlipHorizontalCommand, W, "Flip Horizontal"},
    {IMAGECMD_IMAGE_FLIP_VERTICAL, FlipVerticalCommand, W, "Flip Vertical"},
    {IMAGECMD_IMAGE_ROTATE, RotateImageCommand, W, "Rotate"},
    {IMAGECMD_BRUSH_LEFT_TO_RIGHT, BrushLeftToRightCommand, W, "Convert Left to Right Color"},
    {IMAGECMD_BRUSH_EXCHANGE_COLOURS, BrushExchangeColoursCommand, W, "Exchange Left and Right Colors"},
    {IMAGECMD_BRUSH_FLIP_HORIZONTAL, BrushFlipHorizontalCommand, W, "Flip Horizontal"},
    {IMAGECMD_BRUSH_FLIP_VERTICAL, BrushFlipVerticalCommand, W, "Flip Vertical"},
    {IMAGECMD_BRUSH_ROTATE, BrushRotateCommand, W, "Rotate"},
    {IMAGECMD_FILL, SelectFillTool, W, "Fill"},
    {IMAGECMD_SPRAY_CAN, SelectSprayTool, W, "Spray Can"},
    {IMAGECMD_SPRAY_SETTINGS, EditSprayCanSettings, W, "Spray Can Settings..."},
    {IMAGECMD_SWAP_COLOURS, SwapColours, W, "swap colours"},
    {IMAGECMD_RECTANGLE, SelectRectangleTool, W, "Rectangle"},
    {IMAGECMD_LINE, SelectLineTool, W, "Line"},
    {IMAGECMD_CIRCLE, SelectCircleTool, W, "Circle"},
    {IMAGECMD_RESCALE_TOOL, SelectRescaleTool, W, "Rescale Image"},
    {IMAGECMD_RESCALE, RescaleImageCommand, W, "Rescale..."},
    {IMAGECMD_CROP_TOOL, SelectCropTool, W, "Crop to Size"},
    {IMAGECMD_CROP, CropImageCommand, W, "Crop to Size..."},
    {IMAGECMD_DUPLICATE, DuplicateImage, W, "Duplicate..."},
    {IMAGECMD_EXIT_PROGRAM, ExitFromImageEditor, 0, "exit program"},
    {IMAGECMD_CANVAS_BUTTON, HandleCanvasButton, CMDF_NO_BUTTON_LIGHT, "canvas button"},
    {IMAGECMD_SCROLL_UP, ScrollImageCommand, 0, "scroll up"},
    {IMAGECMD_SCROLL_DOWN, ScrollImageCommand, 0, "scroll down"},
    {IMAGECMD_SCROLL_RIGHT, ScrollImageCommand, 0, "scroll right"},
    {IMAGECMD_SCROLL_LEFT, ScrollImageCommand, 0, "scroll left"},
    {IMAGECMD_DELETE, DeleteImageCommand, W, "Delete"},
    {IMAGECMD_SELECT, SelectImageByName, W, "Select..."},
    {IMAGECMD_COPY_FROM, CopyFromImageCommand, 0, "Copy from..."},
    {IMAGECMD_IMPORT_PICTURE, ImportImageFile, 0, "Import Picture..."},
    {IMAGECMD_EXPORT_PICTURE, ExportImageFile, 0, "Export Picture..."},
    {IMAGECMD_SET_LEFT_COLOUR, ChooseLeftColour, 0, "Set Left Color"},
    {IMAGECMD_SET_RIGHT_COLOUR, ChooseRightColour, 0, "Set Right Color"},
    {IMAGECMD_TOGGLE_SAVE_FLAG, ToggleSaveFlag, W, "Toggle Save Flag"},
    {IMAGECMD_RENAME, RenameImageCommand, W, "Rename..."},
    {IMAGECMD_DRAW, SelectDrawTool, W, "Draw"},
    {IMAGECMD_LINE_WIDTH, EditLineWidth, W, "Line Width..."},
    {IMAGECMD_HOT_SPOT, EditHotSpot, 0, "Hotspot..."},
    {IMAGECMD_REMAP, RemapCurrentImageToPalette, W, "Remap"},
    {IMAGECMD_REMAP_ALL, RemapAllImagesCommand, W, "Remap All Images"},
};

// Being constexpr, this is filled before any code runs, so look-ups do not depend on the order in
// which static objects are initialised. It takes its length from the same constant as kRows, and
// changes belong in kRows.
constexpr std::array<T_COMMANDENTRY, kImageCommandCount> kTable = CommandEntries(kRows);

}  // namespace

// The table has static storage, so an entry found in it stays valid for the whole run and is not
// the caller's to free.
const T_COMMANDENTRY* FindImageCommand(uint32_t code) { return FindCommandEntry(kTable, code); }

// Reads kRows, where the labels are written. A label cannot be turned back into a code: "Flip
// Vertical" belongs to both IMAGECMD_IMAGE_FLIP_VERTICAL and IMAGECMD_BRUSH_FLIP_VERTICAL.
const char* ImageCommandName(uint32_t code) { return CommandRowName(kRows, code); }

// Works by refusal: each test can only return false, and a code that passes them all still has to
// satisfy the shared check at the end. With no current image, IMAGECMD_CROP is found in the first
// list and refused, while IMAGECMD_CREATE is in neither list and goes on to that check. A new
// command that works on the current image or the brush must be added to the matching list as well
// as to kRows.
bool ImageCommandAvailable(uint32_t code) {
    // The commands on the current image need one.
    constexpr uint32_t kOnTheImage[] = {IMAGECMD_DUPLICATE,       IMAGECMD_DELETE,
                                        IMAGECMD_RENAME,          IMAGECMD_TOGGLE_MAGNIFIER,
                                        IMAGECMD_MAGNIFY_WINDOW,  IMAGECMD_CLEAR,
                                        IMAGECMD_IMAGE_LEFT_TO_RIGHT, IMAGECMD_IMAGE_EXCHANGE_COLOURS,
                                        IMAGECMD_IMAGE_FLIP_HORIZONTAL, IMAGECMD_IMAGE_FLIP_VERTICAL,
                                        IMAGECMD_IMAGE_ROTATE,    IMAGECMD_RESCALE,
                                        IMAGECMD_CROP,            IMAGECMD_COPY_FROM,
                                        IMAGECMD_TOGGLE_SAVE_FLAG, IMAGECMD_HOT_SPOT,
                                        IMAGECMD_FILL,            IMAGECMD_SET_COLOURS,
                                        IMAGECMD_REMAP,           IMAGECMD_VIEW_WHOLE_IMAGE,
                                        IMAGECMD_CUT_BRUSH,       IMAGECMD_SPRAY_CAN,
                                        IMAGECMD_RECTANGLE,       IMAGECMD_LINE,
                                        IMAGECMD_CIRCLE,          IMAGECMD_DRAW,
                                        IMAGECMD_RESCALE_TOOL,    IMAGECMD_CROP_TOOL,
                                        IMAGECMD_EXPORT_PICTURE,  COMMONCMD_SAVE_CLIP_ART};
    // The brush's transforms need the brush carried.
    constexpr uint32_t kOnTheBrush[] = {IMAGECMD_BRUSH_LEFT_TO_RIGHT, IMAGECMD_BRUSH_EXCHANGE_COLOURS,
                                        IMAGECMD_BRUSH_FLIP_HORIZONTAL, IMAGECMD_BRUSH_FLIP_VERTICAL,
                                        IMAGECMD_BRUSH_ROTATE};
    // All three conditions must hold together. A brush that exists while the pointer is in another
    // state is refused, and so is one with the pointer in IMGPTR_BRUSH but gImageToolCode not 0.
    // The brush codes are not in the image list, so these tests do not ask for a current image.
    for (uint32_t c : kOnTheBrush)
        if (c == code && !(gBrush.exists && gImagePointerState == IMGPTR_BRUSH && gImageToolCode == 0)) return false;
    bool needsImage = false;
    // The order of the list has no effect, and a code in it twice would do no harm.
    for (uint32_t c : kOnTheImage) needsImage = needsImage || c == code;
    // The pixels are asked for only once the code is known to need them.
    if (needsImage && !CurrentImagePixels()) return false;
    // Kept out of the list because it has a second condition, the magnifier being on.
    // IMAGECMD_TOGGLE_MAGNIFIER is in the list and needs just the image, so the magnifier can be
    // switched on first.
    if (code == IMAGECMD_CHANGE_MAGNIFICATION && (!CurrentImagePixels() || !gMagnifierOn)) return false;
    // The row stays in kRows, so the code still has its label and a handler although it is refused
    // here.
    if (code == COMMONCMD_EDIT_WORLD_SCRIPT) return false;  // does nothing in this editor
    // Codes without a condition above, such as IMAGECMD_NEXT or IMAGECMD_LINE_WIDTH, are decided
    // here alone, and so is a code that has no row.
    return CommandAvailable(kTable, code, ImageCmd_NotAvailable);
}
