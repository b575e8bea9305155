/*
 * Edits one dialog item, held in the caller's byte block, on a tabbed sheet whose first page
 * depends on the item's type. The tables at the top tie a field, its kind button and its slot or
 * bit together; building, loading and saving the pages all go by them. A page is loaded from the
 * block's working values when it is shown and saved back before another is shown or the dialog
 * ends by anything but Cancel. Buttons that need work outside the dialog end it with a code of
 * their own in gDialogueResult, and the page tag left in the block lets the next run start on the
 * same page.
 */
#include "shell/core/item_dialog.h"

#include <climits>
#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/item_edit_block.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/child_sheet.h"
#include "shell/core/dialog_bases.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"

namespace {

// Both tables below are indexed by the item's type and need exactly this many entries. A type
// outside 0..28 gets a caption made from its number and no type page.
constexpr int32_t kItemTypes = 29;
constexpr const char* kItemCaptions[kItemTypes] = {
    "Edit <Type 0>",
    "Edit Menu Root Item",
    "Edit Dialog Box Root Item",
    "Edit Toolbox Root Item",
    "Edit <Type 4>",
    "Edit Box Control",
    "Edit Text Control",
    "Edit Toggle Button",
    "Edit Editable Text Line",
    "Edit Object Name",
    "Edit Shape Name",
    "Edit Color Chart",
    "Edit Slider (Horizontal)",
    "Edit Slider (Vertical)",
    "Edit Enumerated Button",
    "Edit Scroll Box",
    "Edit Editable Text Page",
    "Edit Object Tree",
    "Edit Editable Number",
    "Edit Radio Button",
    "Edit Check Box",
    "Edit Menu Entry with Cascade",
    "Edit Menu Entry with Drop Down",
    "Edit Menu Entry",
    "Edit Menu Entry with Radio Button",
    "Edit Menu Entry with Check",
    "Edit Pane",
    "Edit Tab",
    "Edit List Box",
};
// The type page's template of each item type (0: none).
constexpr int32_t kTypePage[kItemTypes] = {428, 429, 430, 429, 0,   431, 432, 433, 434, 435, 436, 437, 438, 438, 439,
                                           440, 441, 442, 443, 444, 433, 445, 445, 445, 444, 433, 444, 444, 446};
// Indexed by the kind that DialValueKind takes from a slot's flags, 0 to 5; SlotKindName shows a
// larger kind as "?".
constexpr const char* kKindNames[] = {"Null", "Value", "Buffer", "Item", "Func", "BufPtr"};
constexpr const char* kUnknownKind = "?";

// Templates of the type pages.
enum : int32_t {
    PAGE_UNKNOWN = 428,
    // Serves type 1 and also type 3, the toolbox root.
    PAGE_MENU_ROOT = 429,
    PAGE_DIALOG_ROOT = 430,
    PAGE_NO_DATA_TEXT = 432,
    PAGE_NO_DATA_MENU = 445,
    // Only type 18 has this page. OnCommand and OnEditChange test for type 18 and not for this
    // number, so giving the page to a second type means changing both.
    PAGE_NUMBER = 443,
    PAGE_APPEARANCE = 423,
    PAGE_CONTROL = 426,
    PAGE_FLAGS = 427,
};

// One edited slot of a type page: its label, field, kind button and slot; a
// text field only shows its slot's text.
struct T_SLOTROW {
    const char* label;
    int32_t field;
    int32_t kind;
    int32_t slot;
    bool text = false;
};
struct T_TYPEPAGE {
    int32_t number;
    std::vector<T_SLOTROW> rows;
};
// Shared by both slider types (12 and 13, page 438) and, with one row added, by the scroll box
// (15, page 440). A change here reaches all three.
const std::vector<T_SLOTROW> kSliderRows = {
    {"Offs&et Value", 2541, 2542, 11},   {"&Minimum Offset", 2543, 2544, 12}, {"Ma&ximum Offset", 2545, 2546, 13},
    {"&Width of Slider", 2417, 2418, 15}, {"Mi&nimum Width", 2419, 2420, 16}, {"&Increment", 2421, 2422, 14},
    {"&Page Increment", 2423, 2424, 17},
};
// Copies kSliderRows while kTypePages is being filled at program start, so the three have to stay
// in this order in the file.
std::vector<T_SLOTROW> ScrollRows() {
    std::vector<T_SLOTROW> rows = kSliderRows;
    rows.push_back({"Fi&xed Children", 2553, 2554, 18});
    return rows;
}
// The pages made of plain label, field and kind button rows. Pages 428, 429, 430, 432, 443 and 445
// are missing on purpose of the lookup: they have no slot rows and are handled by branches of
// their own. Two pages may use the same ids, as 433 and 444 do with 2387, because a dialog holds
// only one type page.
const std::vector<T_TYPEPAGE> kTypePages = {
    {431, {{"&Border Width", 2385, 2386, 11}}},
    {433, {{"&Displayed Value", 2387, 2388, 11}, {"Se&lection Value", 2389, 2570, 12}, {"D&eselection Value", 2391, 2571, 13}}},
    {434,
     {{"&Displayed Value", 2390, 2393, 11, true},
      {"Va&lidation String", 2395, 2394, 12, true},
      {"&Maximum Length", 2396, 2392, 13}}},
    {435, {{"Object &Number", 2397, 2398, 11}, {"&Minimum Value", 2399, 2400, 12}, {"Ma&ximum Value", 2401, 2402, 13}}},
    {436, {{"Shape &Number", 2403, 2404, 11}, {"&Minimum Value", 2405, 2406, 12}, {"Ma&ximum Value", 2407, 2408, 13}}},
    {437,
     {{"Start of Se&lection", 2410, 2409, 11},
      {"&End of Selection", 2411, 2412, 14},
      {"Col&umns", 2413, 2414, 12},
      {"Ro&ws", 2415, 2416, 13}}},
    {438, kSliderRows},
    {439,
     {{"Offs&et Value", 2547, 2548, 11},
      {"&Minimum Offset", 2549, 2550, 12},
      {"Ma&ximum Offset", 2551, 2552, 13},
      {"&Increment", 2425, 2426, 14}}},
    {440, ScrollRows()},
    {441,
     {{"&Displayed Value", 2427, 2428, 11, true},
      {"Va&lidation String", 2429, 2430, 12, true},
      {"&Maximum Length", 2431, 2432, 13},
      {"Maximum &Width", 2433, 2434, 14},
      {"&X Offset", 2435, 2436, 15},
      {"&Y Offset", 2437, 2438, 16},
      {"C&ursor Position", 2439, 2440, 17},
      {"&Block Start", 2441, 2442, 18},
      {"Block E&nd", 2443, 2444, 19}}},
    {442,
     {{"Pointer to &World", 2555, 2556, 11},
      {"&Elevation", 2557, 2558, 12},
      {"A&zimuth", 2559, 2560, 13},
      {"&Distance", 2561, 2562, 14}}},
    {444, {{"&Displayed Value", 2387, 2388, 11}, {"Se&lection Value", 2389, 2570, 12}}},
    {446, {{"&Index", 2452, 2453, 11}, {"Min&imum Value", 2454, 2455, 12}, {"Ma&ximum Value", 2456, 2457, 13}}},
};
// Null for a page without rows in the table, which callers take as nothing to build, load or save.
const T_TYPEPAGE* FindTypePage(int32_t number) {
    for (const T_TYPEPAGE& p : kTypePages)
        if (p.number == number) return &p;
    return nullptr;
}

// Root options: the low byte of slot 12; some boxes are checked when their bit is clear.
struct T_BITBOX {
    int32_t id;
    const char* caption;
    int32_t bit;
    // Turns the box round against its bit. "Visible" has bit 30 and true here: a set bit shows the
    // box unchecked, and checking the box clears the bit.
    bool checkedWhenClear;
};
// The rows are in screen order, not bit order. SaveType starts from the stored word, so bits
// without a box here come through unchanged.
const T_BITBOX kRootBoxes[] = {
    {IDC_ROOT_RESIDENT, "&Resident Dialog Box", 0, false},
    {IDC_ROOT_SAVE_BACKGROUND, "Sa&ve Background Behind Dialog", 1, true},
    {IDC_ROOT_RESAVE, "Resave &Background on Redraw", 4, false},
    {IDC_ROOT_REDRAW, "R&edraw Dialog", 2, false},
    {IDC_ROOT_TO_TOP, "&Move to Top When Selected", 3, false},
    {IDC_ROOT_EXCLUSIVE, "E&xclusive Control in Stack", 5, false},
};
constexpr int32_t kRootOptionsSlot = 12;

// The style word's boxes on the Flags page.
const T_BITBOX kFlagBoxes[] = {
    {2370, "Redraw Background", 0, true}, {2369, "Go To", 1, false},        {2362, "Highlight", 2, true},
    {2360, "Default", 3, false},          {2358, "Clear Select", 4, false}, {2363, "Exit", 6, false},
    {2361, "Children Visible", 8, true},  {2367, "Touch Select", 9, false}, {2364, "Touch Exit", 10, false},
    {2355, "Enabled", 14, true},          {2357, "Selectable", 15, false},  {2359, "Handle", 16, false},
    {2365, "Double Click", 19, false},    {2375, "Text Align Left", 20, false}, {2376, "Text Align Right", 21, false},
    {2373, "Text Align Top", 22, false},  {2374, "Text Align Bottom", 23, false}, {2371, "Foreground Pal", 24, false},
    {2372, "Background Pal", 25, false},  {2368, "Sub-dialog", 27, false},  {2366, "Menu", 28, false},
    {2356, "Visible", 30, true},
};
// Kept out of kFlagBoxes because this box does more than hold a bit: it also decides whether the
// "Editable" outline can be chosen and how the previews are drawn.
constexpr int32_t kIndentedBit = 18;
constexpr int32_t kOutlineShift = 11;
// Bits 11 and 12 read as one number from 0 to 3, the index into the two outline tables below. A
// style of 0x1000 gives 2, "Button"; 0x1800 gives 3, "Editable".
constexpr uint32_t kOutlineMask = 3u << kOutlineShift;
constexpr int32_t kOutlineEditable = 3;
constexpr int32_t kOutlineRadios[] = {IDC_FLAGS_NONE, IDC_FLAGS_RELIEF, IDC_FLAGS_BUTTON, IDC_FLAGS_EDITABLE};
constexpr int32_t kOutlinePreviews[] = {IDC_FLAGS_NONE_PREVIEW, IDC_FLAGS_RELIEF_PREVIEW, IDC_FLAGS_BUTTON_PREVIEW,
                                        IDC_FLAGS_EDITABLE_PREVIEW};
// The previews' and the etched frame's lines are this many pixels wide.
constexpr int32_t kDrawnLine = 2;
// The etched frame: its sides run this far inside the outer boxes, and
// stop this far before the box each meets and go on as far after it.
constexpr int32_t kEtchInset = 6, kEtchGap = 6;

// The Appearance page's boxes of the style word and of the layout flags.
const T_BITBOX kAlignBoxes[] = {
    {IDC_APP_LEFT, "Left", 20, false},
    {IDC_APP_TOP, "Top", 22, false},
    {IDC_APP_RIGHT, "Right", 21, false},
    {IDC_APP_BOTTOM, "Bottom", 23, false},
};
// Bits 20 to 23, the same four as in kAlignBoxes. The Flags page has boxes for these and for the
// two palette bits too. The pages agree because one is saved to the style word before the other is
// loaded from it.
constexpr uint32_t kAlignBits = 0x00F00000;
constexpr int32_t kForegroundPaletteBit = 24, kBackgroundPaletteBit = 25;
// The bits go X, width, Y, height (0, 1, 2, 3), unlike the rows, so a row's index cannot stand in
// for its bit.
const T_BITBOX kLayoutBoxes[] = {
    {IDC_APP_X_RELATIVE, "X Position Relative", 0, false},
    {IDC_APP_Y_RELATIVE, "Y Position Relative", 2, false},
    {IDC_APP_WIDTH_RELATIVE, "Width Relative", 1, false},
    {IDC_APP_HEIGHT_RELATIVE, "Height Relative", 3, false},
};
// An upper limit only: SaveAppearance accepts negative font numbers.
constexpr int32_t kFontMax = 256;
// Kind buttons of the Appearance page and their slots.
const std::pair<int32_t, int32_t> kAppearanceKinds[] = {
    {IDC_APP_FG_KIND, SLOT_COLOUR_A}, {IDC_APP_BG_KIND, SLOT_COLOUR_B}, {IDC_APP_FONT_KIND, SLOT_FONT},
    {IDC_APP_X_KIND, SLOT_X},         {IDC_APP_Y_KIND, SLOT_Y},         {IDC_APP_WIDTH_KIND, SLOT_WIDTH},
    {IDC_APP_HEIGHT_KIND, SLOT_HEIGHT},
};
// BuildAppearance matches its labels and kind buttons to these rows by index, so the order X, Y,
// width, height must not change here alone.
const std::pair<int32_t, int32_t> kAppearanceFields[] = {
    {IDC_APP_X, SLOT_X}, {IDC_APP_Y, SLOT_Y}, {IDC_APP_WIDTH, SLOT_WIDTH}, {IDC_APP_HEIGHT, SLOT_HEIGHT}};
// A control of the Control page that no template holds but whose command is the return value's kind button.
constexpr int32_t kSecondReturnKind = 2469;
constexpr int32_t kFocusKeyChars = 1;
constexpr const char* kFocusKeyTooLong = "Please enter no more than 1 character.";

// Editable number: slot 14's format (bits 8..11) and decimal places (bits 20..23).
constexpr int32_t kNumberOptionsSlot = 14;
constexpr int32_t kFormatShift = 8, kPlacesShift = 20;
// Two fields of four bits in one word. Options of 0x00200100 mean format 1 (FORMAT_FIXED) and 2
// decimal places.
constexpr uint32_t kFormatMask = 0xFu << kFormatShift, kPlacesMask = 0xFu << kPlacesShift;
// The first five values are the stored format numbers and also index the two tables below.
// Anything from kFormats up counts as no known format, including the 15 that SaveNumber writes
// when no radio button is checked.
enum : int32_t { FORMAT_INTEGER, FORMAT_FIXED, FORMAT_FLOAT, FORMAT_HEX, FORMAT_ANGLE, kFormats, kNoFormat = 15 };
constexpr int32_t kFormatRadios[kFormats] = {IDC_NUM_INTEGER, IDC_NUM_FIXED, IDC_NUM_FLOAT, IDC_NUM_HEX, IDC_NUM_ANGLE};
constexpr int32_t kFormatFilter[kFormats] = {FILTER_INTEGER, FILTER_FIXED, FILTER_FLOAT, FILTER_HEX, FILTER_ANGLE};
constexpr int32_t kFixedMin = INT32_MIN, kFixedMax = 0x7FFFF800;
constexpr int32_t kAngleMin = -0x8000, kAngleMax = 0x8000;
constexpr double kFloatLimit = 3.4028234663852886e38;
constexpr int32_t kPlacesMax = 15;
// Row i here, row i of kNumberKinds and label i in BuildTypePage belong to the same value;
// SaveNumber keeps its parsed values in this order too.
const std::pair<int32_t, int32_t> kNumberFields[] = {{IDC_NUM_VALUE, 11}, {IDC_NUM_MIN, 12}, {IDC_NUM_MAX, 13}};
const std::pair<int32_t, int32_t> kNumberKinds[] = {
    {IDC_NUM_VALUE_KIND, 11}, {IDC_NUM_MIN_KIND, 12}, {IDC_NUM_MAX_KIND, 13}, {IDC_NUM_OPTIONS_KIND, 14}};

// ---- the block ----------------------------------------------------------------------------------

int32_t Working(const uint8_t* item, int32_t slot) { return LoadI32(item, ItemEditWorking(slot)); }
// Changes the working value only. The slot's flags, and with them its kind, are never written by
// this dialog, which instead ends with the slot's number when a kind button is pressed.
void SetWorking(uint8_t* item, int32_t slot, int32_t v) { StoreI32(item, ItemEditWorking(slot), v); }
// Flags of 0 for a slot whose entry would end beyond the record's stated length or beyond the
// working size. Shorter records do not hold the higher slots, and the bytes there would belong to
// something else.
uint16_t SlotFlags(const uint8_t* item, int32_t slot) {
    const int32_t len = LoadU16(item, ITEMREC_LENGTH);
    if (DialSlotOffset(slot) + DIALVALUE_SIZE > std::min(len, kItemWorkSize)) return 0;
    return LoadU16(item, size_t(DialSlotOffset(slot) + DIALVALUE_FLAGS));
}
// The text of a text slot's working value (an offset into the copy); empty
// when it does not lie within the copy.
std::string WorkText(const uint8_t* item, int32_t slot) {
    const int32_t at = Working(item, slot);
    // Both ends are checked because the offset comes from the block's data: below the head it
    // would point into the fixed fields, at or past kItemWorkSize out of the copy. The length is
    // then limited to what is left of the copy, so a text without a closing zero still ends there.
    if (at < kDialItemHead || at >= kItemWorkSize) return {};
    const char* text = reinterpret_cast<const char*>(item + at);
    return std::string(text, strnlen(text, size_t(kItemWorkSize - at)));
}
bool HasBit(uint32_t word, int32_t bit) { return (word >> bit & 1u) != 0; }
uint32_t WithBit(uint32_t word, int32_t bit, bool set) { return set ? word | 1u << bit : word & ~(1u << bit); }
// A plain box is checked when its bit is set, a turned one when it is clear. Saving applies the
// same comparison to the box to get the bit back: for a turned box, checked (true) against true
// gives false, and the bit is cleared.
bool BoxChecked(const T_BITBOX& b, uint32_t word) { return HasBit(word, b.bit) != b.checkedWhenClear; }

// ---- the templates -------------------------------------------------------------------------------

constexpr int16_t kSheetX = 6, kSheetY = 24, kSheetW = 264, kSheetH = 200;
constexpr int16_t kRowStep = 15, kRowTop = 6;

// Adds controls to one page of the item sheet. `page` counts from 1 and is moved on by
// ItemDialogTemplate between the pages. The builder borrows the control list, which must outlive
// it.
struct PageBuilder {
    std::vector<T_DLGCONTROL>* controls;
    int16_t page;
    void Add(T_CONTROLKIND kind, int32_t id, const char* caption, int16_t x, int16_t y, int16_t w, int16_t h,
             bool visible = true) {
        T_DLGCONTROL c{kind, id, caption, x, y, w, h, visible};
        c.page = page;
        c.tabs = IDC_ITEM_SHEET;
        controls->push_back(c);
    }
    // "Null" is only the caption to start with; loading the page replaces it with the name of the
    // slot's kind.
    void Kind(int32_t id, int16_t x, int16_t y) { Add(T_CONTROLKIND::PushButton, id, "Null", x, y, 36, 13); }
};

// Chooses between fixed texts, root options, number and table rows. LoadType, SaveType and
// KindSlot branch on the same page numbers, so a page with a layout of its own needs a branch in
// them as well.
void BuildTypePage(PageBuilder& p, int32_t number) {
    if (number == PAGE_UNKNOWN) {
        p.Add(T_CONTROLKIND::Static, -1, "This item is of an unknown type.", 40, 20, 200, 8);
        p.Add(T_CONTROLKIND::Static, -1, "Please do not attempt to edit it further.", 40, 32, 200, 8);
        return;
    }
    if (number == PAGE_NO_DATA_TEXT || number == PAGE_NO_DATA_MENU) {
        p.Add(T_CONTROLKIND::Static, -1, "This item has no additional data.", 40, 20, 200, 8);
        return;
    }
    if (number == PAGE_MENU_ROOT || number == PAGE_DIALOG_ROOT) {
        int16_t y = kRowTop;
        for (const T_BITBOX& b : kRootBoxes) {
            // The menu and toolbox roots get no such box. SaveType skips it under the same
            // condition.
            if (b.id == IDC_ROOT_EXCLUSIVE && number != PAGE_DIALOG_ROOT) continue;
            p.Add(T_CONTROLKIND::CheckBox, b.id, b.caption, 8, y, 170, 10);
            y += kRowStep;
        }
        p.Kind(IDC_ROOT_KIND, 200, kRowTop);
        return;
    }
    if (number == PAGE_NUMBER) {
        int16_t y = kRowTop;
        const char* labels[] = {"&Displayed Value", "&Minimum Value", "Ma&ximum Value"};
        for (size_t i = 0; i < 3; ++i, y += kRowStep) {
            p.Add(T_CONTROLKIND::Static, -1, labels[i], 8, int16_t(y + 2), 70, 8);
            p.Add(T_CONTROLKIND::Edit, kNumberFields[i].first, "", 80, y, 90, 12);
            p.Kind(kNumberKinds[i].first, 176, y);
        }
        // After the loop y is 6 + 3 * 15 = 51. The group box thus starts at 53 and its radio
        // buttons stand at 63, 74, 85, 96 and 107, the last ending at 117 within the box's end at
        // 123.
        p.Add(T_CONTROLKIND::GroupBox, -1, " Display Options ", 8, int16_t(y + 2), 162, 70);
        const char* formats[kFormats] = {"&123456", "1&23.456", "1234&e2", "Hexadecimal", "Angle"};
        for (int32_t f = 0; f < kFormats; ++f)
            p.Add(T_CONTROLKIND::RadioButton, kFormatRadios[f], formats[f], 14, int16_t(y + 12 + 11 * f), 70, 10);
        p.Kind(IDC_NUM_OPTIONS_KIND, 176, int16_t(y + 12));
        p.Add(T_CONTROLKIND::Static, -1, "Decimal &Places", 90, int16_t(y + 14), 60, 8);
        p.Add(T_CONTROLKIND::Edit, IDC_NUM_PLACES, "", 90, int16_t(y + 24), 30, 12);
        return;
    }
    const T_TYPEPAGE* page = FindTypePage(number);
    if (!page) return;
    int16_t y = kRowTop;
    for (const T_SLOTROW& r : page->rows) {
        p.Add(T_CONTROLKIND::Static, -1, r.label, 8, int16_t(y + 2), 80, 8);
        p.Add(T_CONTROLKIND::Edit, r.field, "", 90, y, 100, 12);
        p.Kind(r.kind, 196, y);
        y += kRowStep;
    }
}

void BuildAppearance(PageBuilder& p) {
    p.Add(T_CONTROLKIND::GroupBox, -1, " Foreground ", 6, 2, 122, 50);
    p.Add(T_CONTROLKIND::ColourCell, IDC_APP_FG_CELL, "", 12, 14, 50, 14);
    // Lies over the colour cell, which reaches from 14 to 28 while the text reaches from 17 to 25.
    // ShowSwatch shows it for colour 0 and hides it otherwise.
    p.Add(T_CONTROLKIND::StaticCentre, IDC_APP_FG_SWATCH, "Transparent", 12, 17, 50, 8);
    p.Kind(IDC_APP_FG_KIND, 66, 14);
    p.Add(T_CONTROLKIND::PushButton, IDC_APP_FG_SELECT, "Select", 12, 32, 40, 13);
    p.Add(T_CONTROLKIND::CheckBox, IDC_APP_FG_PALETTE, "Uses Palette Directly", 56, 33, 70, 10);
    p.Add(T_CONTROLKIND::GroupBox, -1, " Background ", 134, 2, 122, 50);
    p.Add(T_CONTROLKIND::ColourCell, IDC_APP_BG_CELL, "", 140, 14, 50, 14);
    p.Add(T_CONTROLKIND::StaticCentre, IDC_APP_BG_SWATCH, "Transparent", 140, 17, 50, 8);
    p.Kind(IDC_APP_BG_KIND, 194, 14);
    p.Add(T_CONTROLKIND::PushButton, IDC_APP_BG_SELECT, "Select", 140, 32, 40, 13);
    p.Add(T_CONTROLKIND::CheckBox, IDC_APP_BG_PALETTE, "Uses Palette Directly", 184, 33, 70, 10);
    p.Add(T_CONTROLKIND::Static, -1, "Fo&nt", 8, 60, 40, 8);
    p.Add(T_CONTROLKIND::Edit, IDC_APP_FONT, "", 56, 58, 40, 12);
    p.Kind(IDC_APP_FONT_KIND, 100, 58);
    const char* labels[] = {"&X Position", "&Y Position", "&Width", "&Height"};
    // Must follow the order of kAppearanceFields, since the loop takes label, field and kind
    // button by the same index.
    const int32_t kinds[] = {IDC_APP_X_KIND, IDC_APP_Y_KIND, IDC_APP_WIDTH_KIND, IDC_APP_HEIGHT_KIND};
    for (int i = 0; i < 4; ++i) {
        const int16_t y = int16_t(76 + kRowStep * i);
        p.Add(T_CONTROLKIND::Static, -1, labels[i], 8, int16_t(y + 2), 46, 8);
        p.Add(T_CONTROLKIND::Edit, kAppearanceFields[i].first, "", 56, y, 40, 12);
        p.Kind(kinds[i], 100, y);
    }
    p.Add(T_CONTROLKIND::GroupBox, -1, " Text Alignment ", 146, 58, 110, 56);
    // Spans the area of the four alignment boxes. DrawAlignmentFrame measures the boxes against
    // this control, so moving them inside it needs no change to the drawing.
    p.Add(T_CONTROLKIND::Drawing, IDC_APP_ALIGN_FRAME, "", 148, 66, 106, 46);
    p.Add(T_CONTROLKIND::CheckBox, IDC_APP_TOP, "Top", 184, 70, 36, 10);
    p.Add(T_CONTROLKIND::CheckBox, IDC_APP_LEFT, "Left", 152, 84, 36, 10);
    p.Add(T_CONTROLKIND::CheckBox, IDC_APP_RIGHT, "Right", 214, 84, 38, 10);
    p.Add(T_CONTROLKIND::CheckBox, IDC_APP_BOTTOM, "Bottom", 184, 98, 40, 10);
    int16_t y = 140;
    for (const T_BITBOX& b : kLayoutBoxes) {
        p.Add(T_CONTROLKIND::CheckBox, b.id, b.caption, 146, y, 100, 10);
        y += 12;
    }
}

void BuildControl(PageBuilder& p) {
    p.Add(T_CONTROLKIND::Static, -1, "Ret&urn Value", 8, 8, 60, 8);
    p.Add(T_CONTROLKIND::Static, IDC_CTL_HEX_LABEL, "0x", 72, 8, 10, 8);
    p.Add(T_CONTROLKIND::Edit, IDC_CTL_RETURN, "", 84, 6, 110, 12);
    p.Kind(IDC_CTL_RETURN_KIND, 200, 6);
    const char* labels[] = {"&Next Tab Stop", "&Previous Tab Stop", "Focus &Key", "Re&draw Item"};
    const int32_t ids[] = {IDC_CTL_NEXT_TAB, IDC_CTL_PREV_TAB, IDC_CTL_FOCUS_KEY, IDC_CTL_REDRAW};
    for (int i = 0; i < 4; ++i) {
        const int16_t y = int16_t(28 + kRowStep * i);
        p.Add(T_CONTROLKIND::Static, -1, labels[i], 8, int16_t(y + 2), 70, 8);
        p.Add(T_CONTROLKIND::Edit, ids[i], "", 84, y, 40, 12);
    }
    // Shortcuts for the "Redraw Item" field to their left, whose row is at 28 + 3 * 15 = 73. They
    // store nothing themselves: OnCommand turns a click into a number in that field.
    p.Add(T_CONTROLKIND::RadioButton, IDC_CTL_SELF, "S&elf", 130, 74, 36, 10);
    p.Add(T_CONTROLKIND::RadioButton, IDC_CTL_PARENT, "&Parent", 168, 74, 40, 10);
    p.Add(T_CONTROLKIND::RadioButton, IDC_CTL_ALL, "A&ll", 210, 74, 30, 10);
}

void BuildFlags(PageBuilder& p) {
    p.Add(T_CONTROLKIND::GroupBox, -1, " Outlines ", 6, 2, 100, 70);
    const char* outlines[] = {"None", "Relief", "Button", "Editable"};
    for (int i = 0; i < 4; ++i)
        p.Add(T_CONTROLKIND::RadioButton, kOutlineRadios[i], outlines[i], 12, int16_t(14 + 12 * i), 60, 10);
    for (int i = 0; i < 4; ++i) p.Add(T_CONTROLKIND::Drawing, kOutlinePreviews[i], "", 76, int16_t(13 + 12 * i), 26, 11);
    p.Add(T_CONTROLKIND::CheckBox, IDC_FLAGS_INDENTED, "Indented", 12, 62, 60, 10);
    p.Kind(IDC_FLAGS_KIND, 112, 4);
    int i = 0;
    for (const T_BITBOX& b : kFlagBoxes) {
        // Two columns of 11 boxes, which the 22 rows of kFlagBoxes fill exactly. Row 10 ends the
        // first column at y 188, row 11 ("Handle") starts the second at y 78. A 23rd row would
        // land on top of row 11, so the layout has to change before the table grows.
        const int16_t x = int16_t(i < 11 ? 8 : 134), y = int16_t(78 + 11 * (i % 11));
        p.Add(T_CONTROLKIND::CheckBox, b.id, b.caption, x, y, 120, 10);
        ++i;
    }
}

// ---- the dialog ----------------------------------------------------------------------------------

enum class T_PAGE : uint8_t { Type, Appearance, Control, Flags };

// Works on the caller's block directly, with one page live at a time: controls of the pages not
// shown may be out of date, and only the shown page is ever saved. The block's working values are
// the one state the pages share.
class ItemDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditEItemDialog"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }

    void OnInit(DialogControls& c) override {
        item_ = static_cast<uint8_t*>(gDialogueData);
        type_ = item_ ? LoadU16(item_, ITEMREC_TYPE) : 0;
        c.SetTitle(ItemDialogCaption(type_));
        // The order here must match the tab captions in ItemDialogTemplate, because a tab's row is
        // used as the index into pages_. Both leave out the type page when ItemTypePage gives 0,
        // as for type 4, which then has three pages with Appearance as row 0.
        pages_.clear();
        if (ItemTypePage(type_)) pages_.push_back(T_PAGE::Type);
        pages_.push_back(T_PAGE::Appearance);
        pages_.push_back(T_PAGE::Control);
        pages_.push_back(T_PAGE::Flags);
        if (!item_) return;
        // The header: slot 9's kind, and its text or image number.
        const uint16_t f9 = SlotFlags(item_, SLOT_LABEL);
        c.SetText(IDC_ITEM_KIND9, SlotKindName(f9));
        const uint16_t t9 = DialValueType(f9);
        // Title and image number start at the same place in the header, so the type of slot 9's
        // value decides which one shows. With any other type neither does.
        c.Show(IDC_ITEM_TITLE, t9 == DIALTYPE_POINTER);
        c.Show(IDC_ITEM_IMAGE, t9 == DIALTYPE_INT);
        c.Show(IDC_ITEM_IMAGE_LABEL, t9 == DIALTYPE_INT);
        if (t9 == DIALTYPE_POINTER) c.SetText(IDC_ITEM_TITLE, ExpandCarriageReturns(WorkText(item_, SLOT_LABEL)));
        // The header fields are for reading only. Changing slot 9 goes through its kind button,
        // which ends the dialog.
        c.Enable(IDC_ITEM_TITLE, false);
        if (t9 == DIALTYPE_INT) c.SetText(IDC_ITEM_IMAGE, std::to_string(Working(item_, SLOT_LABEL)));
        c.Enable(IDC_ITEM_IMAGE, false);
        // The start page: the one the block's page tag names, else the first.
        int32_t start = 0;
        // The type page's tag is the type number itself, which could equal the tag of another
        // page, so that page is left out of the search. It needs no match: when present it is row
        // 0, the default.
        const uint8_t tag = item_[ITEMEDIT_PAGE];
        for (size_t i = 0; i < pages_.size(); ++i)
            if (Tag(pages_[i]) == tag && pages_[i] != T_PAGE::Type) start = int32_t(i);
        c.SetListRow(IDC_ITEM_SHEET, start);
        shown_ = start;
        Activate(c, start);
    }

    // Nothing moves on unless the page being left could be read. On a failed save shown_ and the
    // page tag stay as they were, and Save has already shown the message and put the focus on the
    // field.
    bool OnPageChange(DialogControls& c, int32_t, int32_t from, int32_t to) override {
        if (!item_ || from != shown_ || to < 0 || to >= int32_t(pages_.size())) return false;
        if (!Save(c, pages_[size_t(from)], true)) return false;
        shown_ = to;
        Activate(c, to);
        return true;
    }

    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL || !item_) {
            gDialogueResult = int32_t(ITEMEDIT_CANCEL);
            *endCode = IDCANCEL;
            return true;
        }
        if (id == IDOK) return End(c, ITEMEDIT_OK, endCode);
        if (id == IDC_ITEM_STANDARDIZE) return End(c, ITEMEDIT_STANDARDIZE, endCode);
        // Tested apart from KindSlot, which knows only the buttons of the shown page; this one is
        // in the header above the sheet.
        if (id == IDC_ITEM_KIND9) return End(c, ITEMEDIT_SLOT + SLOT_LABEL, endCode);
        // The slot number is added to ITEMEDIT_SLOT, so the caller can tell from the result alone
        // which slot's button was pressed. Slot 0 cannot be reported this way, as 0 means that the
        // control is no kind button.
        if (const int32_t slot = KindSlot(id)) return End(c, ITEMEDIT_SLOT + uint32_t(slot), endCode);
        const T_PAGE page = pages_[size_t(shown_)];
        if (page == T_PAGE::Appearance && id == IDC_APP_FG_SELECT) return End(c, ITEMEDIT_FOREGROUND, endCode);
        if (page == T_PAGE::Appearance && id == IDC_APP_BG_SELECT) return End(c, ITEMEDIT_BACKGROUND, endCode);
        if (page == T_PAGE::Control && (id == IDC_CTL_SELF || id == IDC_CTL_PARENT || id == IDC_CTL_ALL)) {
            // With item number 7 and parent 2, "Self" puts 7 into the field, "Parent" 2 and "All"
            // 0.
            const int32_t redraw = id == IDC_CTL_SELF ? LoadI16(item_, ITEMREC_NUMBER)
                                   : id == IDC_CTL_PARENT ? LoadI16(item_, ITEMEDIT_PARENT)
                                                          : 0;
            c.SetText(IDC_CTL_REDRAW, std::to_string(redraw));
            // Loading follows only a successful save. If another field on the page does not read,
            // its text stays for the user to correct and is not overwritten with the stored value.
            if (Save(c, page, true)) Load(c, page);
            return false;
        }
        if (page == T_PAGE::Flags && id == IDC_FLAGS_INDENTED) {
            // The save comes first because the test below reads the new indented bit and the
            // outline from the style word, not from the controls.
            if (Save(c, page, true)) {
                uint32_t style = uint32_t(Working(item_, SLOT_STYLE));
                // The "Editable" outline is offered only when indented. Unchecking "Indented" with
                // the outline bits at 0x1800 clears them, which makes the outline 0, "None"; the
                // other outlines stay as chosen.
                if (!HasBit(style, kIndentedBit) && int32_t((style & kOutlineMask) >> kOutlineShift) == kOutlineEditable)
                    SetWorking(item_, SLOT_STYLE, int32_t(style & ~kOutlineMask));
                Load(c, page);
            }
            return false;
        }
        if (page == T_PAGE::Type && type_ == 18)
            for (int32_t radio : kFormatRadios)
                if (id == radio) {
                    // At this point the new radio button is checked but slot 14 still holds the
                    // old format. SaveNumber reads the texts in the old format and then stores the
                    // new one, and Load shows the same values anew: 255 typed as an integer
                    // reappears in hexadecimal. If a text does not read, nothing is stored and
                    // Load puts back the old radio button and the stored values.
                    Save(c, page, true);
                    Load(c, page);
                    return false;
                }
        return false;
    }

    void OnEditChange(DialogControls& c, int32_t id) override {
        // New decimal places show at once (the stored values unchanged).
        if (id != IDC_NUM_PLACES || pages_[size_t(shown_)] != T_PAGE::Type || type_ != 18) return;
        int32_t places = 0;
        std::string message;
        // Checked first and without a message, since the field may be empty or half typed at this
        // moment.
        if (!ParseIntegerField(c.Text(id), 0, kPlacesMax, &places, &message)) return;
        // Saving reads the three values with the old number of places before storing the new one.
        // Only the values are loaded again, not the whole page, so the field being typed in is
        // left alone.
        if (Save(c, T_PAGE::Type, false)) LoadNumberValues(c);
    }

private:
    uint8_t Tag(T_PAGE p) const {
        switch (p) {
            case T_PAGE::Appearance: return ITEMPAGE_APPEARANCE;
            case T_PAGE::Control: return ITEMPAGE_CONTROL;
            case T_PAGE::Flags: return ITEMPAGE_FLAGS;
            case T_PAGE::Type: break;
        }
        // The type page is tagged with the low byte of the item's type.
        return uint8_t(type_);
    }
    void Activate(DialogControls& c, int32_t index) {
        const T_PAGE p = pages_[size_t(index)];
        Load(c, p);
        // Kept up to date on each change of page, so the block already names the right page
        // whichever way the dialog ends.
        item_[ITEMEDIT_PAGE] = Tag(p);
    }
    // The OK path: the shown page saved (a page that does not read stores nothing).
    bool End(DialogControls& c, uint32_t code, int32_t* endCode) {
        // Runs before the result is set, for the kind and colour buttons as well as for OK, so
        // that what was typed is in the block when the caller acts on the code. A field that does
        // not read shows its message, and the dialog still ends, with this page's stored values as
        // they were.
        Save(c, pages_[size_t(shown_)], true);
        gDialogueResult = int32_t(code);
        *endCode = IDOK;
        return true;
    }
    // The slot of a kind button on the shown page; 0 for another control.
    int32_t KindSlot(int32_t id) const {
        // Only the shown page's buttons count, which keeps a button of a hidden page from ending
        // the dialog.
        switch (pages_[size_t(shown_)]) {
            case T_PAGE::Appearance:
                for (const auto& [button, slot] : kAppearanceKinds)
                    if (button == id) return slot;
                return 0;
            case T_PAGE::Control: return id == IDC_CTL_RETURN_KIND || id == kSecondReturnKind ? SLOT_ACTION : 0;
            case T_PAGE::Flags: return id == IDC_FLAGS_KIND ? SLOT_STYLE : 0;
            case T_PAGE::Type: break;
        }
        // Root pages have a single kind button for the options word; the number page and the table
        // pages look the button up in their rows.
        const int32_t page = ItemTypePage(type_);
        if (page == PAGE_MENU_ROOT || page == PAGE_DIALOG_ROOT) return id == IDC_ROOT_KIND ? kRootOptionsSlot : 0;
        if (page == PAGE_NUMBER) {
            for (const auto& [button, slot] : kNumberKinds)
                if (button == id) return slot;
            return 0;
        }
        if (const T_TYPEPAGE* p = FindTypePage(page))
            for (const T_SLOTROW& r : p->rows)
                if (r.kind == id) return r.slot;
        return 0;
    }
    void Kind(DialogControls& c, int32_t button, int32_t slot) { c.SetText(button, SlotKindName(SlotFlags(item_, slot))); }

    void Load(DialogControls& c, T_PAGE p) {
        switch (p) {
            case T_PAGE::Type: LoadType(c); break;
            case T_PAGE::Appearance: LoadAppearance(c); break;
            case T_PAGE::Control: LoadControl(c); break;
            case T_PAGE::Flags: LoadFlags(c); break;
        }
    }
    // Every field read before anything is stored; a field that does not read
    // shows its message (when `tell`) and stores nothing.
    bool Save(DialogControls& c, T_PAGE p, bool tell) {
        // `field` stays 0 unless a page names the control that did not read, and 0 moves no focus.
        std::string message;
        int32_t field = 0;
        bool ok = false;
        switch (p) {
            case T_PAGE::Type: ok = SaveType(c, &message, &field); break;
            case T_PAGE::Appearance: ok = SaveAppearance(c, &message, &field); break;
            case T_PAGE::Control: ok = SaveControl(c, &message, &field); break;
            case T_PAGE::Flags: ok = SaveFlags(c); break;
        }
        if (!ok && tell) {
            ShowFieldMessage(message);
            if (field) c.SetFocus(field);
        }
        return ok;
    }

    // -- the type page
    void LoadType(DialogControls& c) {
        const int32_t page = ItemTypePage(type_);
        if (page == PAGE_MENU_ROOT || page == PAGE_DIALOG_ROOT) {
            const uint32_t options = uint32_t(Working(item_, kRootOptionsSlot));
            for (const T_BITBOX& b : kRootBoxes) c.SetCheck(b.id, BoxChecked(b, options));
            // The one button stands for the whole options word, since the boxes are bits of the
            // same slot.
            Kind(c, IDC_ROOT_KIND, kRootOptionsSlot);
            return;
        }
        if (page == PAGE_NUMBER) {
            for (const auto& [button, slot] : kNumberKinds) Kind(c, button, slot);
            LoadNumberValues(c);
            const uint32_t options = uint32_t(Working(item_, kNumberOptionsSlot));
            const int32_t format = int32_t((options & kFormatMask) >> kFormatShift);
            // A format from kFormats up matches none, so all five radio buttons are left
            // unchecked.
            for (int32_t f = 0; f < kFormats; ++f) c.SetCheck(kFormatRadios[f], f == format);
            c.SetText(IDC_NUM_PLACES, std::to_string((options & kPlacesMask) >> kPlacesShift));
            c.SetFilter(IDC_NUM_PLACES, FILTER_INTEGER, false);
            return;
        }
        const T_TYPEPAGE* p = FindTypePage(page);
        if (!p) return;
        for (const T_SLOTROW& r : p->rows) {
            Kind(c, r.kind, r.slot);
            // A text slot's working value is an offset, so its text is looked up in the copy and
            // shown disabled. SaveType passes over these rows; otherwise it would try to read the
            // text as a number and store it over the offset.
            if (r.text) {
                c.SetText(r.field, WorkText(item_, r.slot));
                c.SetFilter(r.field, FILTER_ANY, true);
                c.Enable(r.field, false);
            } else {
                c.SetText(r.field, std::to_string(Working(item_, r.slot)));
                c.SetFilter(r.field, FILTER_INTEGER, true);
            }
        }
    }
    void LoadNumberValues(DialogControls& c) {
        const uint32_t options = uint32_t(Working(item_, kNumberOptionsSlot));
        const int32_t format = int32_t((options & kFormatMask) >> kFormatShift);
        const int32_t places = int32_t((options & kPlacesMask) >> kPlacesShift);
        for (const auto& [field, slot] : kNumberFields) {
            // Without a known format there is no way to write the value as text. The fields' texts
            // are left alone, and SaveNumber does not read them in this case but keeps the stored
            // values.
            if (format >= kFormats) {
                c.SetFilter(field, FILTER_ANY, true);
                continue;
            }
            const int32_t v = Working(item_, slot);
            std::string text;
            switch (format) {
                case FORMAT_INTEGER: text = std::to_string(v); break;
                case FORMAT_FIXED: text = FormatFixedField(v, places); break;
                case FORMAT_FLOAT: text = FormatFloatField(v); break;
                case FORMAT_HEX: text = FormatHexField(v); break;
                case FORMAT_ANGLE: text = FormatAngleField(v, places); break;
            }
            c.SetText(field, text);
            c.SetFilter(field, kFormatFilter[format], true);
        }
    }
    bool SaveType(DialogControls& c, std::string* message, int32_t* field) {
        const int32_t page = ItemTypePage(type_);
        if (page == PAGE_MENU_ROOT || page == PAGE_DIALOG_ROOT) {
            // Starts from the stored word, so bits that have no box on this page survive the save.
            uint32_t options = uint32_t(Working(item_, kRootOptionsSlot));
            for (const T_BITBOX& b : kRootBoxes) {
                // On a menu or toolbox root the box does not exist. Reading it as unchecked would
                // clear bit 5 of the stored options, so the bit is left as it is.
                if (b.id == IDC_ROOT_EXCLUSIVE && page != PAGE_DIALOG_ROOT) continue;
                options = WithBit(options, b.bit, c.Checked(b.id) != b.checkedWhenClear);
            }
            SetWorking(item_, kRootOptionsSlot, int32_t(options));
            return true;
        }
        if (page == PAGE_NUMBER) return SaveNumber(c, message, field);
        const T_TYPEPAGE* p = FindTypePage(page);
        if (!p) return true;
        // Keeps the slot with the value because text rows are skipped: on page 434 the only number
        // read is the third row's, for slot 13.
        std::vector<std::pair<int32_t, int32_t>> values;
        for (const T_SLOTROW& r : p->rows) {
            if (r.text) continue;
            int32_t v = 0;
            if (!ParseIntegerField(c.Text(r.field), INT32_MIN, INT32_MAX, &v, message)) {
                *field = r.field;
                return false;
            }
            values.push_back({r.slot, v});
        }
        for (const auto& [slot, v] : values) SetWorking(item_, slot, v);
        return true;
    }
    bool SaveNumber(DialogControls& c, std::string* message, int32_t* field) {
        // The format and places come from the stored word, not from the radio buttons and the
        // places field, because the texts on screen were written with the stored ones. This is
        // what lets a new format or number of places be chosen without changing the values.
        uint32_t options = uint32_t(Working(item_, kNumberOptionsSlot));
        const int32_t format = int32_t((options & kFormatMask) >> kFormatShift);
        const int32_t places = int32_t((options & kPlacesMask) >> kPlacesShift);
        int32_t values[3] = {};
        for (size_t i = 0; i < 3; ++i) {
            const auto [id, slot] = kNumberFields[i];
            // Starting from the stored value means that with an unknown format the writes below
            // put back what was there.
            values[i] = Working(item_, slot);
            if (format >= kFormats) continue;
            const std::string text = c.Text(id);
            bool ok = true;
            switch (format) {
                case FORMAT_INTEGER: ok = ParseIntegerField(text, INT32_MIN, INT32_MAX, &values[i], message); break;
                case FORMAT_FIXED: ok = ReadFixedField(text, places, kFixedMin, kFixedMax, &values[i], message); break;
                case FORMAT_FLOAT: ok = ReadFloatField(text, kFloatLimit, &values[i], message); break;
                case FORMAT_HEX: ok = ReadHexField(text, &values[i], message); break;
                case FORMAT_ANGLE: ok = ReadAngleField(text, places, kAngleMin, kAngleMax, &values[i], message); break;
            }
            if (!ok) {
                *field = id;
                return false;
            }
        }
        int32_t newPlaces = 0;
        if (!ParseIntegerField(c.Text(IDC_NUM_PLACES), 0, kPlacesMax, &newPlaces, message)) {
            *field = IDC_NUM_PLACES;
            return false;
        }
        // With no radio button checked the word gets 15, which loading and saving treat as no
        // known format.
        int32_t newFormat = kNoFormat;
        for (int32_t f = 0; f < kFormats; ++f)
            if (c.Checked(kFormatRadios[f])) newFormat = f;
        for (size_t i = 0; i < 3; ++i) SetWorking(item_, kNumberFields[i].second, values[i]);
        // Clears both fields and fills them anew, leaving the other bits alone. Format 1 with 2
        // places adds 0x100 and 0x200000, together 0x00200100.
        options = (options & ~kFormatMask & ~kPlacesMask) | uint32_t(newFormat) << kFormatShift |
                  uint32_t(newPlaces) << kPlacesShift;
        SetWorking(item_, kNumberOptionsSlot, int32_t(options));
        return true;
    }

    // -- Appearance
    void LoadAppearance(DialogControls& c) {
        for (const auto& [button, slot] : kAppearanceKinds) Kind(c, button, slot);
        ShowSwatch(c, IDC_APP_FG_SWATCH, IDC_APP_FG_CELL, Working(item_, SLOT_COLOUR_A));
        ShowSwatch(c, IDC_APP_BG_SWATCH, IDC_APP_BG_CELL, Working(item_, SLOT_COLOUR_B));
        DrawAlignmentFrame(c);
        const uint32_t style = uint32_t(Working(item_, SLOT_STYLE));
        c.SetCheck(IDC_APP_FG_PALETTE, HasBit(style, kForegroundPaletteBit));
        c.SetCheck(IDC_APP_BG_PALETTE, HasBit(style, kBackgroundPaletteBit));
        for (const T_BITBOX& b : kAlignBoxes) c.SetCheck(b.id, BoxChecked(b, style));
        c.SetText(IDC_APP_FONT, std::to_string(Working(item_, SLOT_FONT)));
        for (const auto& [id, slot] : kAppearanceFields) c.SetText(id, std::to_string(Working(item_, slot)));
        // A byte of its own in the block, not part of the style word, so these four boxes are
        // loaded and saved apart from the alignment boxes.
        const uint8_t layout = item_[ITEMEDIT_LAYOUT];
        for (const T_BITBOX& b : kLayoutBoxes) c.SetCheck(b.id, BoxChecked(b, layout));
    }
    // A swatch of the colour; "Transparent" (on the editable colours) for colour 0.
    static void ShowSwatch(DialogControls& c, int32_t label, int32_t cell, int32_t value) {
        // Only the low 16 bits count as the colour, so a value whose low half is 0 is shown as
        // transparent whatever its high half holds.
        const int16_t colour = int16_t(value & 0xFFFF);
        ShowColourCell(c, cell, colour != 0 ? colour : DIALCOLOUR_EDIT_BACKGROUND);
        c.Show(label, colour == 0);
        const uint32_t bgr = ColourNumberToRgb(DIALCOLOUR_EDIT_FOREGROUND);
        // Swaps the lowest and the third byte, because SetTextColour is given red and blue the
        // other way round from ColourNumberToRgb: 0x102030 becomes 0x302010.
        c.SetTextColour(label, (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF));
    }
    // The etched frame that links the four alignment boxes: its top and
    // bottom sides at the middle heights of "Top" and "Bottom", its left and
    // right sides inside the outer edges of "Left" and "Right", each side
    // broken where a box sits; top and left in one colour, right and bottom
    // in the other.
    static void DrawAlignmentFrame(DialogControls& c) {
        // The boxes are measured as they lie on screen and made relative to the drawing control,
        // so the frame follows the boxes at any scale of the dialog.
        const T_PIXELRECT at = c.ControlRect(IDC_APP_ALIGN_FRAME);
        auto box = [&](int32_t id) {
            T_PIXELRECT r = c.ControlRect(id);
            r.x -= at.x, r.y -= at.y;
            return r;
        };
        const T_PIXELRECT top = box(IDC_APP_TOP), left = box(IDC_APP_LEFT), right = box(IDC_APP_RIGHT), bottom = box(IDC_APP_BOTTOM);
        // Taking a dialog unit as one pixel, "Left" starts at 152 - 148 = 4, so x0 is 10; "Right"
        // ends at 66 + 38 = 104, so x1 is 104 - 6 - 2 = 96. The heights come to y0 = 4 + 5 = 9 and
        // y1 = 32 + 5 = 37.
        const int32_t x0 = left.x + kEtchInset, x1 = right.x + right.width - kEtchInset - kDrawnLine;
        const int32_t y0 = top.y + top.height / 2, y1 = bottom.y + bottom.height / 2;
        std::vector<T_DRAWRECT> picture;
        // A side from `from` to `to`, broken round the box that spans `gapFrom` .. `gapTo`.
        auto across = [&](int32_t y, int32_t gapFrom, int32_t gapTo, int32_t colour) {
            // With the same numbers and "Top" spanning 36 to 72, the left piece runs from 10 to 30
            // and the right piece from 78 to 98. The line width is added at the far end so that
            // the side reaches the outer edge of the side it meets.
            AddColourRectangle(&picture, {x0, y, gapFrom - kEtchGap - x0, kDrawnLine}, colour);
            AddColourRectangle(&picture, {gapTo + kEtchGap, y, x1 + kDrawnLine - gapTo - kEtchGap, kDrawnLine}, colour);
        };
        auto down = [&](int32_t x, int32_t gapFrom, int32_t gapTo, int32_t colour) {
            AddColourRectangle(&picture, {x, y0, kDrawnLine, gapFrom - kEtchGap - y0}, colour);
            AddColourRectangle(&picture, {x, gapTo + kEtchGap, kDrawnLine, y1 + kDrawnLine - gapTo - kEtchGap}, colour);
        };
        across(y0, top.x, top.x + top.width, DIALCOLOUR_RAISED_TOP);
        down(x0, left.y, left.y + left.height, DIALCOLOUR_RAISED_TOP);
        across(y1, bottom.x, bottom.x + bottom.width, DIALCOLOUR_RAISED_BOTTOM);
        down(x1, right.y, right.y + right.height, DIALCOLOUR_RAISED_BOTTOM);
        c.SetDrawing(IDC_APP_ALIGN_FRAME, picture);
    }
    bool SaveAppearance(DialogControls& c, std::string* message, int32_t* field) {
        int32_t font = 0;
        if (!ParseIntegerField(c.Text(IDC_APP_FONT), INT32_MIN, kFontMax, &font, message)) {
            *field = IDC_APP_FONT;
            return false;
        }
        // Gathered first and stored after the loop, so that a height that does not read does not
        // leave a new X and Y behind.
        int32_t place[4] = {};
        for (int i = 0; i < 4; ++i)
            if (!ParseIntegerField(c.Text(kAppearanceFields[i].first), INT32_MIN, INT32_MAX, &place[i], message)) {
                *field = kAppearanceFields[i].first;
                return false;
            }
        // The two colours are not saved here: the swatches only display them, and the "Select"
        // buttons end the dialog with a code for the caller.
        SetWorking(item_, SLOT_FONT, font);
        for (int i = 0; i < 4; ++i) SetWorking(item_, kAppearanceFields[i].second, place[i]);
        // Works on the style word as it is stored now and touches bits 20 to 25 only, so what the
        // Flags page saved earlier in the other bits is kept.
        uint32_t style = uint32_t(Working(item_, SLOT_STYLE)) & ~kAlignBits;
        style = WithBit(style, kForegroundPaletteBit, c.Checked(IDC_APP_FG_PALETTE));
        style = WithBit(style, kBackgroundPaletteBit, c.Checked(IDC_APP_BG_PALETTE));
        for (const T_BITBOX& b : kAlignBoxes) style = WithBit(style, b.bit, c.Checked(b.id));
        SetWorking(item_, SLOT_STYLE, int32_t(style));
        // Read back first because only the low four bits have boxes; the upper four are stored as
        // they were.
        uint8_t layout = item_[ITEMEDIT_LAYOUT];
        for (const T_BITBOX& b : kLayoutBoxes) layout = uint8_t(WithBit(layout, b.bit, c.Checked(b.id)));
        item_[ITEMEDIT_LAYOUT] = layout;
        return true;
    }

    // -- Control
    uint16_t ReturnType() const { return DialValueType(SlotFlags(item_, SLOT_ACTION)); }
    void LoadControl(DialogControls& c) {
        // The type of the action slot decides what the field is: a number is edited in hexadecimal
        // behind the "0x" label, a pointer shows its text disabled, and for other types the field
        // is hidden.
        const uint16_t t = ReturnType();
        c.Show(IDC_CTL_RETURN, t == DIALTYPE_INT || t == DIALTYPE_POINTER);
        c.Show(IDC_CTL_HEX_LABEL, t == DIALTYPE_INT);
        c.Enable(IDC_CTL_RETURN, t != DIALTYPE_POINTER);
        c.SetFilter(IDC_CTL_RETURN, t == DIALTYPE_INT ? FILTER_HEX : FILTER_ANY, true);
        Kind(c, IDC_CTL_RETURN_KIND, SLOT_ACTION);
        const int16_t parent = LoadI16(item_, ITEMEDIT_PARENT);
        // A parent number of 0 could not be told from "All", which also stores 0, so the button is
        // then disabled.
        c.Enable(IDC_CTL_PARENT, parent != 0);
        if (t == DIALTYPE_INT) c.SetText(IDC_CTL_RETURN, FormatHexField(Working(item_, SLOT_ACTION)));
        else if (t == DIALTYPE_POINTER) c.SetText(IDC_CTL_RETURN, WorkText(item_, SLOT_ACTION));
        c.SetText(IDC_CTL_NEXT_TAB, std::to_string(LoadI16(item_, ITEMREC_TAB_NEXT)));
        c.SetText(IDC_CTL_PREV_TAB, std::to_string(LoadI16(item_, ITEMREC_TAB_PREV)));
        const int16_t redraw = LoadI16(item_, ITEMREC_REDRAW);
        c.SetText(IDC_CTL_REDRAW, std::to_string(redraw));
        c.LimitText(IDC_CTL_FOCUS_KEY, kFocusKeyChars);
        const char key = char(item_[ITEMREC_HOTKEY]);
        // A zero byte means no focus key and must give an empty field, not a text holding a zero
        // character.
        c.SetText(IDC_CTL_FOCUS_KEY, key ? std::string(1, key) : std::string());
        // The radio button is worked out from the number alone. With item 7 and parent 2, a redraw
        // of 0 checks "All", 2 "Parent" and 7 "Self", while 5 checks none. Zero is tested first,
        // so an item without a parent shows "All".
        const int32_t checked = redraw == 0                                     ? IDC_CTL_ALL
                                : redraw == parent                              ? IDC_CTL_PARENT
                                : redraw == LoadI16(item_, ITEMREC_NUMBER)       ? IDC_CTL_SELF
                                                                                : 0;
        for (int32_t radio : {IDC_CTL_SELF, IDC_CTL_PARENT, IDC_CTL_ALL}) c.SetCheck(radio, radio == checked);
    }
    bool SaveControl(DialogControls& c, std::string* message, int32_t* field) {
        // Unless the slot holds a number, the stored value is written back as it was; for a
        // pointer the field shows text that must not be read as hexadecimal.
        int32_t ret = Working(item_, SLOT_ACTION);
        if (ReturnType() == DIALTYPE_INT && !ReadHexField(c.Text(IDC_CTL_RETURN), &ret, message)) {
            *field = IDC_CTL_RETURN;
            return false;
        }
        // These three are stored as 16-bit words, so the fields are held to -32768..32767; a
        // larger number is refused here and not cut short by the casts below.
        const int32_t ids[] = {IDC_CTL_NEXT_TAB, IDC_CTL_PREV_TAB, IDC_CTL_REDRAW};
        int32_t words[3] = {};
        for (int i = 0; i < 3; ++i)
            if (!ParseIntegerField(c.Text(ids[i]), INT16_MIN, INT16_MAX, &words[i], message)) {
                *field = ids[i];
                return false;
            }
        const std::string key = c.Text(IDC_CTL_FOCUS_KEY);
        if (key.size() > size_t(kFocusKeyChars)) {
            *message = kFocusKeyTooLong;
            *field = IDC_CTL_FOCUS_KEY;
            return false;
        }
        SetWorking(item_, SLOT_ACTION, ret);
        StoreI16(item_, ITEMREC_TAB_NEXT, int16_t(words[0]));
        StoreI16(item_, ITEMREC_TAB_PREV, int16_t(words[1]));
        StoreI16(item_, ITEMREC_REDRAW, int16_t(words[2]));
        // An empty field stores 0, no key. The byte after it is cleared too, so the field's second
        // byte never keeps an older value.
        item_[ITEMREC_HOTKEY] = key.empty() ? 0 : uint8_t(key[0]);
        item_[ITEMREC_HOTKEY + 1] = 0;
        return true;
    }

    // -- Flags
    void LoadFlags(DialogControls& c) {
        const uint32_t style = uint32_t(Working(item_, SLOT_STYLE));
        const int32_t outline = int32_t((style & kOutlineMask) >> kOutlineShift);
        for (int32_t i = 0; i < 4; ++i) c.SetCheck(kOutlineRadios[i], i == outline);
        const bool indented = HasBit(style, kIndentedBit);
        c.SetCheck(IDC_FLAGS_INDENTED, indented);
        // Goes with the rule in OnCommand that clears the "Editable" outline when "Indented" is
        // unchecked: the button cannot be chosen again until the box is checked.
        c.Enable(IDC_FLAGS_EDITABLE, indented);
        DrawOutlinePreviews(c, indented);
        for (const T_BITBOX& b : kFlagBoxes) c.SetCheck(b.id, BoxChecked(b, style));
        Kind(c, IDC_FLAGS_KIND, SLOT_STYLE);
    }
    // Small pictures of the outline styles as an item draws them, indented
    // or raised; "None" and "Editable" have one only when indented.
    static void DrawOutlinePreviews(DialogControls& c, bool indented) {
        // Drawing coordinates start at the control's own corner, so only its width and height are
        // used.
        auto area = [&](int32_t id) {
            const T_PIXELRECT r = c.ControlRect(id);
            return T_PIXELRECT{0, 0, r.width, r.height};
        };
        // One line width in from each side: a preview of 26 by 11 pixels leaves 22 by 7 for the
        // inner frame, and a second step in leaves 18 by 3.
        auto inside = [](T_PIXELRECT r) { return T_PIXELRECT{r.x + kDrawnLine, r.y + kDrawnLine, r.width - 2 * kDrawnLine, r.height - 2 * kDrawnLine}; };
        std::vector<T_DRAWRECT> relief, button, editable, none;
        T_PIXELRECT r = area(IDC_FLAGS_RELIEF_PREVIEW);
        if (indented) AddColourFrame(&relief, r, kDrawnLine, DIALCOLOUR_INDENTED_TOP, DIALCOLOUR_INDENTED_BOTTOM);
        else AddColourFrame(&relief, r, kDrawnLine, DIALCOLOUR_RAISED_TOP, DIALCOLOUR_RAISED_BOTTOM);
        r = area(IDC_FLAGS_BUTTON_PREVIEW);
        const int32_t outer = indented ? DIALCOLOUR_BUTTON_INDENTED_OUTER : DIALCOLOUR_BUTTON_RAISED_OUTER;
        AddColourFrame(&button, r, kDrawnLine, outer, outer);
        if (indented) AddColourFrame(&button, inside(r), kDrawnLine, DIALCOLOUR_BUTTON_INDENTED_INNER_TOP, DIALCOLOUR_BUTTON_INDENTED_INNER_BOTTOM);
        else AddColourFrame(&button, inside(r), kDrawnLine, DIALCOLOUR_BUTTON_RAISED_INNER_TOP, DIALCOLOUR_BUTTON_RAISED_INNER_BOTTOM);
        if (indented) {
            r = area(IDC_FLAGS_EDITABLE_PREVIEW);
            AddColourFrame(&editable, r, kDrawnLine, DIALCOLOUR_EDIT_TOP_OUTER, DIALCOLOUR_EDIT_BOTTOM_OUTER);
            AddColourFrame(&editable, inside(r), kDrawnLine, DIALCOLOUR_EDIT_TOP_INNER, DIALCOLOUR_EDIT_BOTTOM_INNER);
            AddColourRectangle(&editable, inside(inside(r)), DIALCOLOUR_EDIT_BACKGROUND);
            r = area(IDC_FLAGS_NONE_PREVIEW);
            AddColourFrame(&none, r, kDrawnLine, DIALCOLOUR_SUNKEN_OUTER, DIALCOLOUR_SUNKEN_INNER_TOP);
            AddColourFrame(&none, inside(r), kDrawnLine, DIALCOLOUR_SUNKEN_INNER_TOP, DIALCOLOUR_SUNKEN_INNER_BOTTOM);
        }
        // All four are set even when a list is empty, as "None" and "Editable" are when raised, so
        // that no picture from the indented state is left standing.
        c.SetDrawing(IDC_FLAGS_RELIEF_PREVIEW, relief);
        c.SetDrawing(IDC_FLAGS_BUTTON_PREVIEW, button);
        c.SetDrawing(IDC_FLAGS_EDITABLE_PREVIEW, editable);
        c.SetDrawing(IDC_FLAGS_NONE_PREVIEW, none);
    }
    bool SaveFlags(DialogControls& c) {
        uint32_t style = uint32_t(Working(item_, SLOT_STYLE));
        // If no outline button is checked, the outline bits stay as stored.
        for (int32_t i = 0; i < 4; ++i)
            if (c.Checked(kOutlineRadios[i])) style = (style & ~kOutlineMask) | uint32_t(i) << kOutlineShift;
        style = WithBit(style, kIndentedBit, c.Checked(IDC_FLAGS_INDENTED));
        // The boxes cover bits 20 to 25 as well, so this page writes the alignment and palette
        // bits that Appearance also edits. Bits with no box here, apart from the outline and
        // indented ones above, are kept.
        for (const T_BITBOX& b : kFlagBoxes) style = WithBit(style, b.bit, c.Checked(b.id) != b.checkedWhenClear);
        SetWorking(item_, SLOT_STYLE, int32_t(style));
        // There is no text to read on this page, so leaving it is never refused.
        return true;
    }

    // The caller's block, not owned. It is null when the dialog was opened without data, and the
    // handlers for commands and page changes test for that before using it.
    uint8_t* item_ = nullptr;
    int32_t type_ = 0;
    std::vector<T_PAGE> pages_;
    // Row of the shown page in pages_. It changes only after the page left has been saved, so it
    // names the page whose controls are current.
    int32_t shown_ = 0;
};

// The template to register, built for one fixed type; a launch builds its own for the item at
// hand. It is filled at program start from the tables above and so has to stay below them.
const T_DLGTEMPLATE kItemTemplate = ItemDialogTemplate(6);

std::unique_ptr<BridgeDialog> MakeItemDialog(const char*) { return std::make_unique<ItemDialog>(); }

void LaunchItemDialog(const char*) {
    // Set before the checks, so a launch with no item or no runner reports a cancel.
    gDialogueResult = int32_t(ITEMEDIT_CANCEL);
    auto* item = static_cast<const uint8_t*>(gDialogueData);
    DialogRunner* runner = CurrentDialogRunner();
    if (!item || !runner) return;
    ItemDialog dialog;
    // Uses the same type field as OnInit, so the tabs built here and the dialog's pages_ have the
    // same rows. The temporary template lives until RunModal returns.
    runner->RunModal(ItemDialogTemplate(LoadU16(item, ITEMREC_TYPE)), dialog);
}

}  // namespace

std::string ItemDialogCaption(int32_t type) {
    // Type 40 falls through to "Edit <Type 40>", the same form the table uses for types 0 and 4.
    if (type >= 0 && type < kItemTypes) return kItemCaptions[type];
    return "Edit <Type " + std::to_string(type) + ">";
}

const char* SlotKindName(uint16_t flags) {
    const uint16_t kind = DialValueKind(flags);
    return kind < std::size(kKindNames) ? kKindNames[kind] : kUnknownKind;
}

int32_t ItemTypePage(int32_t type) { return type >= 0 && type < kItemTypes ? kTypePage[type] : 0; }

// Builds the header, the sheet with its pages and the three buttons below. The type affects only
// the first page and the tab captions; the other pages are the same for all types.
T_DLGTEMPLATE ItemDialogTemplate(int32_t type) {
    T_DLGTEMPLATE t{IDD_ITEM_DIALOG, "Edit Item", 276, 248, 8, "Sans Serif", {}};
    auto& c = t.controls;
    c.push_back({T_CONTROLKIND::PushButton, IDC_ITEM_KIND9, "Null", 6, 5, 36, 13});
    c.push_back({T_CONTROLKIND::Edit, IDC_ITEM_TITLE, "", 46, 5, 224, 13});
    c.push_back({T_CONTROLKIND::Edit, IDC_ITEM_IMAGE, "", 46, 5, 50, 13});
    c.push_back({T_CONTROLKIND::Static, IDC_ITEM_IMAGE_LABEL, "(Image Number)", 100, 7, 70, 8});
    const int32_t typePage = ItemTypePage(type);
    // The captions live as long as the template: one string per page set.
    static const std::string kWithType = "Value\tAppearance\tControl\tFlags", kWithout = "Appearance\tControl\tFlags";
    c.push_back({T_CONTROLKIND::Tabs, IDC_ITEM_SHEET, typePage ? kWithType.c_str() : kWithout.c_str(), kSheetX, kSheetY,
                 kSheetW, kSheetH});
    // Pages are numbered from 1 in tab order. With a type page, Appearance, Control and Flags are
    // 2, 3 and 4; without one they are 1, 2 and 3. The numbers have to follow the captions chosen
    // above, or controls would show under the wrong tab.
    int16_t page = 1;
    PageBuilder b{&c, page};
    if (typePage) {
        BuildTypePage(b, typePage);
        b.page = ++page;
    }
    BuildAppearance(b);
    b.page = ++page;
    BuildControl(b);
    b.page = ++page;
    BuildFlags(b);
    c.push_back({T_CONTROLKIND::PushButton, IDC_ITEM_STANDARDIZE, "&Standardize", 6, 230, 60, 14});
    c.push_back({T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 158, 230, 54, 14});
    c.push_back({T_CONTROLKIND::DefPushButton, IDOK, "OK", 216, 230, 54, 14});
    return t;
}

// Also registers the two dialogs that have registration functions of their own, so one call at
// start-up is enough for the group.
void RegisterItemDialogs() {
    RegisterBridgeDialog({"CEditEItemDialog", &kItemTemplate, MakeItemDialog, LaunchItemDialog});
    RegisterTdvDialog();
    RegisterItemColourDialog();
}
