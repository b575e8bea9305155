// The image editor's status bar: its fields from the editor's menu area (the
// data block the engine hands the bar with MENU_P_STATUS, laid out in
// editors/image/image_mode_state.h).
//
// Fields: "Image: n", the image's name, "Width: n", "Height: n"; while the
// pointer is over the image "X: n" and "Y: n" (its pixel); while a rectangle
// is dragged "W: n" and "H: n" (its size). Without a current image the bar
// shows "No Images" over empty fields.
#pragma once

#include <string>
#include <vector>

class CEditorStatusBar;

// Installs the image bar's refresh (SetEditorStatusRefresh).
void InstallImageStatusRefresh();
void RefreshImageStatusBar(CEditorStatusBar& bar);
// The eight field texts of a menu area (empty for a field left blank) and
// the message (empty for none).
std::vector<std::string> ImageStatusTexts(const unsigned char* block);
std::string ImageStatusMessage(const unsigned char* block);
