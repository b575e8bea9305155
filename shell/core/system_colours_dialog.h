// The system colours dialog ("System Colors", dialog 183, class
// CEditCSysColsDlg) that serves EDIT_SYSCOLS for the world and the shape
// editors: the user picks, in a palette grid, the colours an editor draws its
// guide graphics in (bounding, collision and sorting cubes, the selected
// object and invisible objects).
//
// Data block (gDialogueData points at the i16):
//   -1  uint8  the calling editor's kind
//   +0  int16  the first colour index of the calling editor
//   +2  the copy of the settings record (kSysColsSettingsCopy bytes); the
//       dialog edits the colour bytes its rows name (SETTINGS_* offsets into
//       the copy) and nothing else
//
// The launcher runs the window to completion: it opens it (one dialog object
// for the life of the program), then pumps messages until the window ends.
// OK writes the colours into their bytes of the block and answers 0x58000001;
// Cancel and the close box answer 0x58000002 and write nothing. While another
// engine dialog window is open the launcher returns at once, leaving the
// result as it is.
//
// The rows are a table, so that another editor's set of colours can run the
// same dialog on a template of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/core/dialogue_bridge.h"

constexpr int32_t IDD_SYSTEM_COLOURS = 183;
enum : int32_t {
    IDC_SYSCOL_GRID = 2477,
    IDC_SYSCOL_BOUNDING = 1161,
    IDC_SYSCOL_COLLISION = 1163,
    IDC_SYSCOL_SELECTED = 1167,
    IDC_SYSCOL_SORTING = 1168,
    IDC_SYSCOL_INVISIBLE = 2476,
};
// The block's layout.
enum : int32_t {
    SYSCOLBLOCK_EDITOR_KIND = -1,
    SYSCOLBLOCK_FIRST_COLOUR = 0,
    SYSCOLBLOCK_SETTINGS = 2,
    kSysColsSettingsCopy = 120,
};
// The grid's mode while the dialog shows it: dither drawing.
constexpr uint32_t kSysColsGridMode = 2;

// One colour the dialog edits: the radio button that chooses it and its byte
// of the settings copy.
struct T_SYSCOLROW {
    int32_t radio;
    int32_t settingsByte;
};
// The world and shape editors' five colours, in the dialog's order:
// selected object, bounding, collision cubes, invisible objects, sorting cubes.
extern const std::vector<T_SYSCOLROW> kSystemColourRows;
// The row chosen when the dialog opens (bounding cubes).
constexpr int32_t kSysColsFirstChosen = 1;
extern const T_DLGTEMPLATE kSystemColoursTemplate;

class SystemColoursDialog : public BridgeDialog {
public:
    SystemColoursDialog(const std::vector<T_SYSCOLROW>& rows, int32_t gridId, const char* className)
        : rows_(rows), gridId_(gridId), className_(className), colours_(rows.size(), 0) {}
    const char* ClassName() const override { return className_; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;

    // Reads the colours from the block (`block` points at the i16) and makes
    // `chosen` the row being chosen.
    void Load(const uint8_t* block, int32_t chosen);
    // Shows the chosen row's colour in the grid and checks its radio button
    // (every other one cleared).
    void ShowChosen(DialogControls& controls);
    // The chosen row takes the grid's selection start.
    void TakeGrid(DialogControls& controls);
    int32_t Chosen() const { return chosen_; }
    int32_t Colour(int32_t row) const { return colours_[size_t(row)]; }
    int32_t GridId() const { return gridId_; }
    const std::vector<T_SYSCOLROW>& Rows() const { return rows_; }
    // The block OK writes to (null: none).
    uint8_t* block = nullptr;

private:
    const std::vector<T_SYSCOLROW>& rows_;
    int32_t gridId_;
    const char* className_;
    std::vector<int32_t> colours_;
    int32_t chosen_ = 0;
};

// Runs `dialog` on `tmpl` to completion over the block in gDialogueData, as
// described above, with row `chosen` being chosen first and the grid in
// `gridMode`.
void RunSystemColoursWindow(const T_DLGTEMPLATE& tmpl, SystemColoursDialog& dialog, int32_t chosen,
                            uint32_t gridMode = kSysColsGridMode);
// The launcher of EDIT_SYSCOLS.
void LaunchSystemColours(const char* name);
void RegisterSystemColoursDialog();
