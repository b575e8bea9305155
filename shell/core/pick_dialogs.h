// The object pick lists the bridge serves for the engine's pick-list
// dialogues (engine/dialogue/pick_lists.h):
//   "Select Object" (dialog 186, class CEditWPickObjDlg): one choice, for
//     EDIT_PICKOBJ and for EDIT_SHAPELIST, EDIT_PICKLIST and EDIT_PICKSPR
//     when the block asks for a single choice;
//   "Select Objects" (dialog 377, class CEditWPickMultiDlg): any number of
//     choices, for those three names otherwise.
//
// The block (gDialogueData points at its header entry): 9-byte entries
// {Ref32 text, u32 the caller's value, u8 flags}; the header is the first,
// of which only the flag byte (+8) is read: bit 0 one choice, bit 2 the extra
// button (Filter, or Select in the view). Entry n (from 1) lies at 9 n; a
// null text ends the list. Entry flags: bit 2 preselected, bit 1 chosen (the
// dialog's answer). The Ref32 8 bytes before the block, when the block
// reaches that far, is the caption (null: the template's).
//
// The lists show the entries sorted by name (the pick lists' name order;
// equal names in block order); a text's control characters show as blanks.
// Answers: OK 0x58000001 with the chosen bits written; Filter 0x54000003 and
// Select 0x58000003 (pick in the view; every chosen bit cleared) end the
// dialog after keeping its position for the next opening; Cancel 0x58000002.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_PICK_OBJECT = 186,
    IDC_PICKOBJ_LIST = 1831,
    IDC_PICKOBJ_FILTER = 1830,
    IDC_PICKOBJ_SELECT = 2539,
    IDD_PICK_OBJECTS = 377,
    IDC_PICKMULTI_LIST = 2096,
    IDC_PICKMULTI_ALL = 2094,
    IDC_PICKMULTI_NONE = 2095,
    IDC_PICKMULTI_FILTER = 2097,
};
// The header's flag bits.
enum : uint8_t {
    PICKHEAD_SINGLE = 0x01,
    PICKHEAD_EXTRA_BUTTON = 0x04,
};
// The answer of the Filter buttons.
constexpr int32_t kPickFilterCode = 0x54000003;
// The caption under which the single list offers Select whatever the header says.
constexpr const char* kAdoptChildCaption = "Adopt Child";
extern const T_DLGTEMPLATE kPickObjectTemplate;
extern const T_DLGTEMPLATE kPickObjectsTemplate;

// What both lists share: the block's entries in list order.
class PickListDialog : public BridgeDialog {
public:
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }

protected:
    // Reads the entries of the block in gDialogueData and fills list `id`
    // with them sorted; false without a block.
    bool Fill(DialogControls& controls, int32_t id);
    // The caption the block names (null: none).
    const char* Caption() const;
    uint8_t HeaderFlags() const;
    // The flag byte of the entry shown in row `row`.
    uint8_t& Flags(int32_t row);
    int32_t Rows() const { return int32_t(rows_.size()); }
    // The entry shown in row `row` (1 first) and its text.
    int32_t EntryOf(int32_t row) const { return rows_[size_t(row)]; }
    const std::string& Text(int32_t row) const { return texts_[size_t(row)]; }
    // Keeps the window's place for the next opening and ends with `code`.
    bool EndStep(DialogControls& controls, int32_t code, int32_t* endCode);

private:
    uint8_t* block_ = nullptr;
    std::vector<int32_t> rows_;
    std::vector<std::string> texts_;
};

class PickObjectDialog : public PickListDialog {
public:
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
    bool OnListDoubleClick(DialogControls& controls, int32_t id, int32_t row, int32_t x, int32_t* endCode) override;

private:
    void Choose(DialogControls& controls);
};

class PickObjectsDialog : public PickListDialog {
public:
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

void RegisterPickDialogs();
