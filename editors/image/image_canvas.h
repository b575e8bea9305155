// The image editor's screen: the canvas that shows the current image at full
// size, the magnifier pane beside it, loading an image into the editor,
// centring and scrolling it, the magnifier's commands, the pointer's pane
// and image position, and the status fields of the menu area.
//
// Screen geometry (W x H the current screen): the canvas from (0, 0), cw =
// W - 1 by ch = H - 2; with the magnifier on it is mw = W / 2 - 1 wide at mx
// = W - mw - 1, and the canvas narrows to W - mw - 4. Colour 8 frames each
// pane and the image one pixel outside; colour 1 lines stand at x = -2,
// y = -2, y = ch + 1 and (magnifier on) x = cw + 1. A pixel of colour 0 is
// transparent: the canvas shows the display colour (settings byte 29, 1 when
// 0) there, the magnifier the display colour with a colour-15 cross.
#pragma once

#include <cstdint>

// ---- geometry --------------------------------------------------------------------------------------
struct T_IMAGEPANES {
    int32_t cw = 0, ch = 0;                  // the canvas (from 0, 0)
    int32_t mx = 0, my = 0, mw = 0, mh = 0;  // the magnifier; all 0 while it is off
};
// Where the image stands: its top-left corner (x, y, left of or above the
// canvas while it is scrolled), the inclusive rectangle it shows and its
// visible size, and the image pixel shown at (left, top).
struct T_IMAGEPLACE {
    int32_t x = 0, y = 0;
    int32_t left = 1, top = 1, right = -1, bottom = -1;
    int32_t visibleWidth = 0, visibleHeight = 0;
    int32_t originX = 0, originY = 0;
};
// The magnifier's view in visible coordinates (from the origin pixel).
struct T_MAGNIFIER {
    int32_t zoom = 4;
    int32_t centreColumn = 0, centreRow = 0;
    int32_t firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
};
enum : int32_t {
    kSmallestZoom = 4,
    kLargestZoom = 16,
    kScrollStep = 25,
    kFrameColour = 8,
    kOuterLineColour = 1,
    kCrossColour = 15,
    kDefaultDisplayColour = 1,
    kFeedbackColour = 5,  // the cross hair and the outline of the region Magnify Window places
    kFeedbackSaves = 8,   // screen areas saved under what the pointer draws
};
enum : int32_t { PANE_NONE = 0, PANE_CANVAS = 1, PANE_MAGNIFIER = 2 };

extern T_IMAGEPANES gImagePanes;
extern T_IMAGEPLACE gImagePlace;
extern T_MAGNIFIER gMagnifier;
extern uint8_t gMagnifierOn;  // kept across leaving and entering the editor
extern int32_t gImageWorkWidth, gImageWorkHeight;  // the current image's size, 0 without one
// Set when the pointer must be drawn again at the next tracking even where it did not move.
extern uint8_t gForceImagePointerUpdate;

// ---- the panes and the view ----------------------------------------------------------------------------
// Recomputes the panes for the current screen, switching the magnifier when
// `toggle` is set.
void LayoutImageEditorPanes(bool toggle);
// Draws the whole editor screen and presents it.
void DrawImageEditorView();
// Draws the magnifier's contents.
void DrawMagnifierPane();
// Makes gCurrentImage the work image; with keepCopy takes the discard copy.
void LoadCurrentImage(bool keepCopy);
void CentreImageInView();
// Recomputes the magnified columns and rows from the centre.
void ComputeMagnifierOrigin();
// The current image's pixels (null without one).
uint8_t* CurrentImagePixels();

// ---- commands --------------------------------------------------------------------------------------------
void ToggleMagnifier();
void MagnifyWindowCommand();
void PlaceMagnifier();
void CycleMagnification();
void ScrollImageCommand();

// ---- pointer and status ----------------------------------------------------------------------------------
// The pane under screen position (x, y) and the canvas position it stands for.
int32_t ImagePaneAt(int32_t x, int32_t y, int32_t* canvasX, int32_t* canvasY);
// Follows the pointer (once it moved, or a redraw asked for it): the pane,
// the pointer's image position in the status fields, and what stands for the
// pointer: over either pane an armed tool's cross hair (the view's pointer
// hidden), the outline of the region Magnify Window places, or the tool's
// own pointer picture (a negative pointer state), the carried brush drawn
// under it on the canvas and in the magnifier; outside them the default
// pointer. What it draws is put back from saved screen areas.
void TrackImagePointer();
// Puts back the screen under what the pointer drew.
void RestoreFeedbackBackground();
// Forgets what the pointer drew (the screen was drawn anew) and asks for it again.
void ForgetFeedback();
// The feedback put back, the default pointer picture, the pointer shown (the editor leaves).
void RestoreDefaultPointer();
// Writes the pointer's image position (canvas coordinates); -1 outside the image.
int32_t UpdatePointerStatus(int32_t x, int32_t y);
// Writes the current image's number, size, name and flag letters.
void UpdateImageStatus();
// The text of the current image's flag letters (for the status field).
const char* CurrentImageFlagLetters();
const char* CurrentImageStatusName();
// Allocates and frees the status texts the menu area points at.
bool AllocateImageStatusTexts();
void FreeImageStatusTexts();
