/*
 * Runs the property dialogs for layout icons, windows and instruments, all of which edit one block
 * at gDialogueData. LaunchElementDialog finds the dialog for a name, checks the block and runs it;
 * the outcome is left in gDialogueResult. ElementDialog does the common work from a table of
 * fields: it shows them from the block and, on OK or a closing button, checks all numbers before
 * it writes any. Derived dialogs add pictures, extra buttons, style bits or a colour grid through
 * its virtual methods. The templates are built in code, and their control ids must match those in
 * the field tables.
 */
#include "shell/core/layout_element_dialogs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editors/layout/layout_elements.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/view_record.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"

namespace {

using K = T_CONTROLKIND;

// -1 is a valid position, so positions need a signed field and an input filter that knows of
// negative numbers.
constexpr int32_t kPlaceMin = -1, kPlaceMax = 2048;
constexpr int32_t kSizeMin = 0, kSizeMax = 2048;
constexpr int32_t kWindowMin = -2048, kWindowMax = 2048;
constexpr int32_t kViewpointMin = 1, kViewpointMax = 100;
// The maximum is one more than INT16_MAX, which makes LoadField read the scale fields as unsigned.
constexpr int32_t kScaleMin = 0, kScaleMax = 32768;
constexpr int32_t kIndexMin = 1, kIndexMax = 100;
constexpr int32_t kNumberMin = 1, kNumberMax = 999;
constexpr int32_t kTypeMin = 10, kTypeMax = 100;
constexpr int32_t kFontMin = 0, kFontMax = 99;
// The range starts one above the lowest int32, so -2147483648 is outside it.
constexpr int32_t kValueMin = -2147483647, kValueMax = 2147483647;
// Two bits of the image instrument's style byte; they are independent, so both or neither may be
// set.
constexpr uint8_t kStyleOnForeground = 0x1, kStyleOnBackground = 0x2;
constexpr int32_t kMessageInformation = 1, kMessageOk = 1;

uint8_t* Block() { return static_cast<uint8_t*>(gDialogueData); }

// The text a Ref32 of the block names ("" for none).
std::string RefText(const uint8_t* b, int32_t at) {
    const char* t = PtrAs<const char>(LoadU32(b, size_t(at)));
    // The length is bounded, so a name that fills its buffer without a NUL is still read within
    // kLayoutEditNameSize.
    return t ? std::string(t, strnlen(t, kLayoutEditNameSize)) : std::string();
}

// ---- the fields -----------------------------------------------------------------------------------
// A number field of the block: control, offset, size in bytes, range, and
// whether it is written back.
struct T_NUMBERFIELD {
    int32_t id;
    // Counted in bytes from the start of the edit block.
    int32_t offset;
    int8_t bytes;  // 1, 2 (signed) or 4
    int32_t min, max;
    // Table rows may leave this out and are then written back; the instrument number is the one
    // that gives false.
    bool stored = true;
};

int32_t LoadField(const uint8_t* b, const T_NUMBERFIELD& f) {
    if (f.bytes == 1) return b[f.offset];
    // The upper limit decides the sign. A scale stored as 0x8000 has the limit 32768 and reads as
    // 32768, not -32768; a position stored as 0xFFFF has the limit 2048 and reads as -1.
    if (f.bytes == 2) return f.max > INT16_MAX ? LoadU16(b, size_t(f.offset)) : LoadI16(b, size_t(f.offset));
    return LoadI32(b, size_t(f.offset));
}

// The casts keep just the low bits, so v must have passed its range check already. -1 goes into a
// two-byte field as 0xFFFF, which LoadField turns back into -1.
void StoreField(uint8_t* b, const T_NUMBERFIELD& f, int32_t v) {
    if (f.bytes == 1) b[f.offset] = uint8_t(v);
    else if (f.bytes == 2) StoreU16(b, size_t(f.offset), uint16_t(v));
    else StoreI32(b, size_t(f.offset), v);
}

// A check box of a flag word.
struct T_FLAGBOX {
    int32_t id;
    int32_t offset;
    uint16_t bit;
};

// The controls of one dialog's fields, shown from the block and read back.
struct T_FIELDS {
    std::vector<T_NUMBERFIELD> numbers;
    std::vector<T_FLAGBOX> flags;
};

void ShowFields(DialogControls& c, const uint8_t* b, const T_FIELDS& f) {
    for (const T_NUMBERFIELD& n : f.numbers) {
        c.SetText(n.id, std::to_string(LoadField(b, n)));
        // The last argument tells the filter whether the field's range reaches below zero.
        c.SetFilter(n.id, FILTER_INTEGER, n.min < 0);
        // A field that is not written back is only shown.
        if (!n.stored) c.Enable(n.id, false);
    }
    // Several boxes may test different bits of one word.
    for (const T_FLAGBOX& x : f.flags) c.SetCheck(x.id, (LoadU16(b, size_t(x.offset)) & x.bit) != 0);
}

// Reads every field (each within its range) and writes them into the
// block; false, with the range shown and nothing written, for a bad one.
bool TakeFields(DialogControls& c, uint8_t* b, const T_FIELDS& f) {
    // Values are collected here first and written in a second pass, so a bad last field cannot
    // leave the block half changed.
    std::vector<int32_t> values;
    for (const T_NUMBERFIELD& n : f.numbers) {
        int32_t v = 0;
        std::string message;
        // Stops at the first bad field and puts the focus there, so the user meets one message at
        // a time.
        if (!ParseIntegerField(c.Text(n.id), n.min, n.max, &v, &message)) {
            AlertBox(message.c_str(), kMessageInformation, kMessageOk);
            c.SetFocus(n.id);
            return false;
        }
        // Fields that are only shown are added too, which keeps values[i] in step with
        // f.numbers[i] in the loop below.
        values.push_back(v);
    }
    for (size_t i = 0; i < f.numbers.size(); ++i)
        if (f.numbers[i].stored) StoreField(b, f.numbers[i], values[i]);
    for (const T_FLAGBOX& x : f.flags) {
        // The word is loaded again for each box because boxes share it; a copy taken before the
        // loop would lose the earlier boxes' changes. Other bits survive: clearing bit 0x4 in 0x5
        // leaves 0x1.
        const uint16_t w = LoadU16(b, size_t(x.offset));
        StoreU16(b, size_t(x.offset), c.Checked(x.id) ? uint16_t(w | x.bit) : uint16_t(w & ~x.bit));
    }
    return true;
}

// Sets two separate outcomes: result tells the command what to do next, and code is what the
// dialog ends with. It returns true so that OnCommand can return it directly and close.
bool EndWithResult(uint32_t result, int32_t code, int32_t* endCode) {
    gDialogueResult = int32_t(result);
    *endCode = code;
    return true;
}

// The base of the element dialogs: its fields, OK, Cancel, and buttons that
// end the dialog with a result of their own once the fields were taken.
class ElementDialog : public BridgeDialog {
public:
    // The class name is kept as a pointer, so it must outlive the dialog; the callers here pass
    // string literals.
    ElementDialog(const char* className, T_FIELDS fields) : class_(className), fields_(std::move(fields)) {}
    const char* ClassName() const override { return class_; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        // Without a block the controls stay as the template made them.
        if (uint8_t* b = Block()) ShowFields(c, b, fields_);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        // Cancel is handled before the block is looked at, so the dialog can be closed even when
        // there is none.
        if (id == IDCANCEL) return EndWithResult(RESULT_CANCEL, IDCANCEL, endCode);
        uint8_t* b = Block();
        if (id == IDOK) {
            // Returning false keeps the dialog open, so the user can correct the field.
            if (!b || !TakeFields(c, b, fields_)) return false;
            ResetPersistentPosition();
            // Runs after the number fields and flags are in the block, so an override may rely on
            // them and has the last word on bytes they share.
            TakeMore(c, b);
            BeforeOk(c, b);
            return EndWithResult(RESULT_OK, IDOK, endCode);
        }
        // Zero means that the id is no closing button, so a button's result code must not be zero.
        if (const uint32_t result = ButtonResult(id); result != 0) {
            // The position is forgotten, the fields taken, then the button's result.
            ResetPersistentPosition();
            if (!b || !TakeFields(c, b, fields_)) return false;
            TakeMore(c, b);
            // The dialog ends with IDOK as for the OK button; only gDialogueResult tells the two
            // apart. BeforeOk is not called on this path.
            return EndWithResult(result, IDOK, endCode);
        }
        return OnOther(c, id);
    }

protected:
    // An override names the buttons that store the fields and close the dialog.
    virtual uint32_t ButtonResult(int32_t) const { return 0; }
    // Reads what the number fields and check boxes do not (with the fields).
    virtual void TakeMore(DialogControls&, uint8_t*) {}
    // Called for OK alone, after TakeMore and just before the result is set.
    virtual void BeforeOk(DialogControls&, uint8_t*) {}
    // Gets the ids that are neither OK, Cancel nor a closing button; returning true would close
    // the dialog.
    virtual bool OnOther(DialogControls&, int32_t) { return false; }
    const char* class_;
    T_FIELDS fields_;
};

// ---- templates ---------------------------------------------------------------------------------------

constexpr int16_t kRow = 16, kLabelX = 7, kLabelW = 62, kEditX = 72, kEditW = 56, kButtonX = 192;

// Lays out a dialog from top to bottom. y is the top of the next row, and the row methods place
// their controls there and move it down, so the order of calls is the order on screen. Done must
// come last, since it takes the height from y.
struct TemplateBuilder {
    T_DLGTEMPLATE t;
    int16_t y = 7;
    TemplateBuilder(int32_t number, const char* caption) : t{number, caption, 250, 0, 8, "Sans Serif", {}} {}
    // The label sits 2 units lower than the edit box to line up with its text: the first row has
    // its box at 7 and its label at 9, and the next row starts at 23. Pass labelId when code must
    // reach the label later; -1 leaves it anonymous.
    void Number(int32_t id, const char* label, int32_t labelId = -1) {
        t.controls.push_back({K::Static, labelId, label, kLabelX, int16_t(y + 2), kLabelW, 8});
        t.controls.push_back({K::Edit, id, "", kEditX, y, kEditW, 12});
        y = int16_t(y + kRow);
    }
    void NumberWithBox(int32_t id, const char* label, int32_t box) {
        t.controls.push_back({K::Static, -1, label, kLabelX, int16_t(y + 2), kLabelW, 8});
        t.controls.push_back({K::Edit, id, "", kEditX, y, kEditW, 12});
        // The box starts 6 units right of the edit, at 72 + 56 + 6 = 134.
        t.controls.push_back({K::CheckBox, box, "Relative", int16_t(kEditX + kEditW + 6), int16_t(y + 1), 50, 10});
        y = int16_t(y + kRow);
    }
    void Box(int32_t id, const char* label) {
        t.controls.push_back({K::CheckBox, id, label, kLabelX, y, 120, 10});
        y = int16_t(y + kRow - 2);
    }
    void Shown(int32_t id, const char* label) {
        // A null label leaves out the caption but the row keeps its height.
        if (label) t.controls.push_back({K::Static, -1, label, kLabelX, int16_t(y + 2), kLabelW, 8});
        t.controls.push_back({K::Static, id, "", kEditX, int16_t(y + 2), 110, 8});
        y = int16_t(y + kRow);
    }
    // Stands in the right column at a height of the caller's choice and does not move y. The
    // callers' 41 is just below Cancel, which ends at 24 + 14 = 38.
    void Button(int32_t id, const char* label, int16_t at) { t.controls.push_back({K::PushButton, id, label, kButtonX, at, 50, 14}); }
    // Goes right of the buttons without moving y, and widens the dialog from 250 to 436 to hold
    // it: the grid ends at 300 + 128 = 428.
    void Grid(int16_t top) {
        t.controls.push_back({K::PaletteGrid, IDC_LINSTR_GRID, "", 300, top, 128, 128});
        t.controls.push_back({K::RadioButton, IDC_LINSTR_FG, "&FG", 300, int16_t(top + 132), 30, 10});
        t.controls.push_back({K::RadioButton, IDC_LINSTR_BG, "&BG", 340, int16_t(top + 132), 30, 10});
        t.width = 436;
    }
    T_DLGTEMPLATE Done() {
        t.controls.push_back({K::DefPushButton, IDOK, "OK", kButtonX, 7, 50, 14});
        t.controls.push_back({K::PushButton, IDCANCEL, "Cancel", kButtonX, 24, 50, 14});
        // Takes the largest of the rows' end plus a margin, a height set beforehand, and 80, which
        // leaves room for the buttons. The window template's rows end at 177, so it becomes 184
        // high.
        t.height = std::max<int16_t>(int16_t(y + 7), std::max<int16_t>(t.height, 80));
        return t;
    }
};

T_DLGTEMPLATE IconTemplate() {
    TemplateBuilder b(IDD_LAYOUT_ICON, "Icon");
    b.Number(IDC_LICON_X, "&X Position");
    b.Number(IDC_LICON_Y, "&Y Position");
    b.Number(IDC_LICON_WIDTH, "&Width");
    b.Number(IDC_LICON_HEIGHT, "&Height");
    // The group and its contents are placed by hand from b.y, so b.y is moved on by hand below: 40
    // for the group and 6 for the gap.
    b.t.controls.push_back({K::GroupBox, -1, " Function ", kLabelX, b.y, 176, 40});
    b.t.controls.push_back({K::Static, IDC_LICON_FUNCTION, "", int16_t(kLabelX + 6), int16_t(b.y + 12), 164, 8});
    b.t.controls.push_back({K::PushButton, IDC_LICON_SELECT, "&Select", int16_t(kLabelX + 6), int16_t(b.y + 23), 50, 14});
    b.t.controls.push_back({K::PushButton, IDC_LICON_KPL, "K&PL", int16_t(kLabelX + 62), int16_t(b.y + 23), 50, 14});
    b.y = int16_t(b.y + 46);
    return b.Done();
}

// Both window templates share these rows. The plain window already uses X and Y as access keys for
// its position, so it asks for scales without them. The X and Y labels get ids so that
// EnableScales can disable them with their edit boxes.
void ScaleRows(TemplateBuilder& b, bool mnemonic) {
    b.Number(IDC_LWIN_START_VIEWPOINT, "Start &VP");
    b.Number(IDC_LWIN_X_SCALE, mnemonic ? "&X Scale" : "X Scale", IDC_LWIN_X_SCALE_LABEL);
    b.Number(IDC_LWIN_Y_SCALE, mnemonic ? "&Y Scale" : "Y Scale", IDC_LWIN_Y_SCALE_LABEL);
    b.Number(IDC_LWIN_Z_SCALE, mnemonic ? "&Z Scale" : "Z Scale");
    b.Box(IDC_LWIN_AUTO_SCALE, "&Auto Scale");
}

T_DLGTEMPLATE WindowTemplate() {
    TemplateBuilder b(IDD_LAYOUT_WINDOW, "Window");
    b.NumberWithBox(IDC_LWIN_X, "&X", IDC_LWIN_X_RELATIVE);
    b.NumberWithBox(IDC_LWIN_Y, "&Y", IDC_LWIN_Y_RELATIVE);
    b.NumberWithBox(IDC_LWIN_WIDTH, "&Width", IDC_LWIN_WIDTH_RELATIVE);
    b.NumberWithBox(IDC_LWIN_HEIGHT, "&Height", IDC_LWIN_HEIGHT_RELATIVE);
    b.Box(IDC_LWIN_FULL_SCREEN, "&Full Screen");
    b.Box(IDC_LWIN_OUTLINE, "&Outline");
    ScaleRows(b, false);
    return b.Done();
}

T_DLGTEMPLATE TextureWindowTemplate() {
    TemplateBuilder b(IDD_LAYOUT_TEXTURE_WINDOW, "Textured Window");
    b.Shown(IDC_LWIN_IMAGE, "Image");
    b.Button(IDC_LWIN_SELECT_IMAGE, "&Select", 41);
    ScaleRows(b, true);
    return b.Done();
}

// These rows match the fields of InstrumentCommon; a control added here needs its field there, and
// the reverse.
void CommonInstrumentRows(TemplateBuilder& b) {
    b.Number(IDC_LINSTR_NUMBER, "Instrument");
    b.Number(IDC_LINSTR_INDEX, "&Index");
    b.Number(IDC_LINSTR_X, "&X Position");
    b.Number(IDC_LINSTR_Y, "&Y Position");
}

T_DLGTEMPLATE ImageInstrumentTemplate() {
    TemplateBuilder b(IDD_LAYOUT_IMAGE_INSTRUMENT, "Image Instrument");
    CommonInstrumentRows(b);
    b.Shown(IDC_LINSTR_IMAGE, "I&mage");
    b.Button(IDC_LINSTR_SELECT_IMAGE, "&Select", 41);
    // The two boxes are not in the field table, whose flags are 16-bit words, but are handled by
    // ImageInstrumentDialog as bits of a byte.
    b.Box(IDC_LINSTR_FOREGROUND, "Draw on &Foreground");
    b.Box(IDC_LINSTR_BACKGROUND, "Draw on &Background");
    return b.Done();
}

T_DLGTEMPLATE UserInstrumentTemplate() {
    TemplateBuilder b(IDD_LAYOUT_USER_INSTRUMENT, "User Instrument");
    CommonInstrumentRows(b);
    b.Number(IDC_LINSTR_TYPE, "&Type");
    b.Number(IDC_LINSTR_WIDTH, "&Width");
    b.Number(IDC_LINSTR_HEIGHT, "&Height");
    b.Number(IDC_LINSTR_VALUE1, "&Value 1");
    b.Number(IDC_LINSTR_VALUE2, "V&alue 2");
    return b.Done();
}

// font and value must be the same as those given to the matching ColourInstrumentDialog, or its
// field table names controls that the template lacks.
T_DLGTEMPLATE ColourInstrumentTemplate(int32_t number, const char* caption, bool font, bool value) {
    TemplateBuilder b(number, caption);
    CommonInstrumentRows(b);
    b.Number(IDC_LINSTR_WIDTH, "&Width");
    b.Number(IDC_LINSTR_HEIGHT, "&Height");
    if (font) b.Number(IDC_LINSTR_FONT, "F&ont");
    if (value) b.Number(IDC_LINSTR_VALUE, "&Value");
    b.Grid(7);
    // The grid does not move y, so the height is set here. The text instrument's rows would give
    // 119 + 7 = 126, but the radio buttons below the grid end at 149.
    b.t.height = 150;
    return b.Done();
}

// kDialogs keeps the addresses of these templates, so they must last as long as the program.
const T_DLGTEMPLATE kIconTemplate = IconTemplate();
const T_DLGTEMPLATE kWindowTemplate = WindowTemplate();
const T_DLGTEMPLATE kTextureWindowTemplate = TextureWindowTemplate();
const T_DLGTEMPLATE kImageInstrumentTemplate = ImageInstrumentTemplate();
const T_DLGTEMPLATE kUserInstrumentTemplate = UserInstrumentTemplate();
const T_DLGTEMPLATE kTextInstrumentTemplate =
    ColourInstrumentTemplate(IDD_LAYOUT_TEXT_INSTRUMENT, "Text Instrument", true, false);
const T_DLGTEMPLATE kNumberInstrumentTemplate =
    ColourInstrumentTemplate(IDD_LAYOUT_NUMBER_INSTRUMENT, "Number Instrument", true, true);
const T_DLGTEMPLATE kBarInstrumentTemplate = ColourInstrumentTemplate(IDD_LAYOUT_BAR_INSTRUMENT, "Bar", false, true);

// ---- icon --------------------------------------------------------------------------------------------

T_FIELDS IconFields() {
    return {{{IDC_LICON_X, ICON_X, 2, kPlaceMin, kPlaceMax},
             {IDC_LICON_Y, ICON_Y, 2, kPlaceMin, kPlaceMax},
             {IDC_LICON_WIDTH, ICON_WIDTH, 2, kSizeMin, kSizeMax},
             {IDC_LICON_HEIGHT, ICON_HEIGHT, 2, kSizeMin, kSizeMax}},
            {}};
}

class IconDialog : public ElementDialog {
public:
    IconDialog() : ElementDialog("CEditCIconDialog", IconFields()) {}
    void OnInit(DialogControls& c) override {
        // The base shows the number fields first; what follows adds the parts that the field table
        // cannot describe.
        ElementDialog::OnInit(c);
        const uint8_t* b = Block();
        if (!b) return;
        c.SetText(IDC_LICON_FUNCTION, RefText(b, LAYEDIT_ICON_NAME));
        // The second 32-bit code of the icon decides whether KPL is usable: the button is enabled
        // only for a user function.
        const uint32_t command = LoadU32(b, ICON_CODES + 4);
        c.Enable(IDC_LICON_KPL, IsUserFunctionCode(command));
    }

protected:
    // Both buttons leave the dialog, but the base stores the fields first, so numbers already
    // typed are in the block when the command acts on the result.
    uint32_t ButtonResult(int32_t id) const override {
        if (id == IDC_LICON_SELECT) return LAYRESULT_PICK_FUNCTION;
        if (id == IDC_LICON_KPL) return LAYRESULT_EDIT_USER_FUNCTION;
        return 0;
    }
};

// ---- windows ------------------------------------------------------------------------------------------

std::vector<T_NUMBERFIELD> ScaleFields() {
    return {{IDC_LWIN_START_VIEWPOINT, VIEWREC_START_VIEWPOINT, 2, kViewpointMin, kViewpointMax},
            {IDC_LWIN_X_SCALE, VIEWREC_ASPECT_X, 2, kScaleMin, kScaleMax},
            {IDC_LWIN_Y_SCALE, VIEWREC_ASPECT_Y, 2, kScaleMin, kScaleMax},
            {IDC_LWIN_Z_SCALE, VIEWREC_SCALE, 2, kScaleMin, kScaleMax}};
}

// A textured window has no position, size, outline or full screen controls, so only the scales and
// the auto scale flag are listed for it.
T_FIELDS WindowFields(bool texture) {
    T_FIELDS f;
    if (!texture) {
        f.numbers = {{IDC_LWIN_X, LAYEDIT_WINDOW_X, 2, kWindowMin, kWindowMax},
                     {IDC_LWIN_Y, LAYEDIT_WINDOW_Y, 2, kWindowMin, kWindowMax},
                     {IDC_LWIN_WIDTH, LAYEDIT_WINDOW_WIDTH, 2, kWindowMin, kWindowMax},
                     {IDC_LWIN_HEIGHT, LAYEDIT_WINDOW_HEIGHT, 2, kWindowMin, kWindowMax}};
        // The boxes all work on one flag word, which TakeFields updates bit by bit.
        f.flags = {{IDC_LWIN_X_RELATIVE, VIEWREC_FLAGS, VIEWFLAG_FROM_RIGHT},
                   {IDC_LWIN_Y_RELATIVE, VIEWREC_FLAGS, VIEWFLAG_FROM_BOTTOM},
                   {IDC_LWIN_WIDTH_RELATIVE, VIEWREC_FLAGS, VIEWFLAG_WIDTH_FROM_SCREEN},
                   {IDC_LWIN_HEIGHT_RELATIVE, VIEWREC_FLAGS, VIEWFLAG_HEIGHT_FROM_SCREEN},
                   {IDC_LWIN_FULL_SCREEN, VIEWREC_FLAGS, VIEWFLAG_WHOLE_SCREEN},
                   {IDC_LWIN_OUTLINE, VIEWREC_FLAGS, VIEWFLAG_NO_TEXT}};
    }
    for (const T_NUMBERFIELD& n : ScaleFields()) f.numbers.push_back(n);
    f.flags.push_back({IDC_LWIN_AUTO_SCALE, VIEWREC_FLAGS, VIEWFLAG_ASPECT});
    return f;
}

class WindowDialog : public ElementDialog {
public:
    // texture picks the class name and the fields, and later the image text and the Select button;
    // it must agree with the template used in kDialogs.
    explicit WindowDialog(bool texture)
        : ElementDialog(texture ? "CEditCTconDialog" : "CEditCConsDialog", WindowFields(texture)), texture_(texture) {}
    void OnInit(DialogControls& c) override {
        ElementDialog::OnInit(c);
        const uint8_t* b = Block();
        if (!b) return;
        if (texture_) c.SetText(IDC_LWIN_IMAGE, RefText(b, LAYEDIT_WINDOW_IMAGE_NAME));
        // Auto scale turns off the X and Y scales only; the viewpoint and the Z scale stay open to
        // input.
        EnableScales(c, (LoadU16(b, VIEWREC_FLAGS) & VIEWFLAG_ASPECT) == 0);
    }

protected:
    uint32_t ButtonResult(int32_t id) const override {
        return texture_ && id == IDC_LWIN_SELECT_IMAGE ? uint32_t(LAYRESULT_PICK_IMAGE) : 0u;
    }
    bool OnOther(DialogControls& c, int32_t id) override {
        // Follows the box as it is clicked, without touching the block; the flag is stored with
        // the other fields. Disabled scales are still read and range checked then.
        if (id == IDC_LWIN_AUTO_SCALE) EnableScales(c, !c.Checked(IDC_LWIN_AUTO_SCALE));
        return false;
    }

private:
    static void EnableScales(DialogControls& c, bool on) {
        for (int32_t id : {IDC_LWIN_X_SCALE, IDC_LWIN_Y_SCALE, IDC_LWIN_X_SCALE_LABEL, IDC_LWIN_Y_SCALE_LABEL}) c.Enable(id, on);
    }
    bool texture_;
};

// ---- instruments --------------------------------------------------------------------------------------

std::vector<T_NUMBERFIELD> InstrumentCommon() {
    // The false at the end makes the instrument number display only: it is shown disabled and not
    // written back.
    return {{IDC_LINSTR_NUMBER, LAYEDIT_INSTR_SLOT, 2, kNumberMin, kNumberMax, false},
            {IDC_LINSTR_INDEX, LAYEDIT_INSTR_INDEX, 2, kIndexMin, kIndexMax},
            {IDC_LINSTR_X, INSTR_X, 2, kPlaceMin, kPlaceMax},
            {IDC_LINSTR_Y, INSTR_Y, 2, kPlaceMin, kPlaceMax}};
}

T_FIELDS ImageInstrumentFields() { return {InstrumentCommon(), {}}; }

class ImageInstrumentDialog : public ElementDialog {
public:
    ImageInstrumentDialog() : ElementDialog("CEditCSprDialog", ImageInstrumentFields()) {}
    void OnInit(DialogControls& c) override {
        ElementDialog::OnInit(c);
        const uint8_t* b = Block();
        if (!b) return;
        c.SetText(IDC_LINSTR_IMAGE, RefText(b, LAYEDIT_INSTR_IMAGE_NAME));
        c.SetCheck(IDC_LINSTR_FOREGROUND, b[LAYEDIT_INSTR_STYLE] & kStyleOnForeground);
        c.SetCheck(IDC_LINSTR_BACKGROUND, b[LAYEDIT_INSTR_STYLE] & kStyleOnBackground);
    }

protected:
    uint32_t ButtonResult(int32_t id) const override { return id == IDC_LINSTR_SELECT_IMAGE ? uint32_t(LAYRESULT_PICK_IMAGE) : 0u; }
    void TakeMore(DialogControls& c, uint8_t* b) override {
        // Clears the two bits and sets them again from the boxes, keeping the rest of the byte:
        // 0x7 with only Background checked becomes 0x4, then 0x6.
        uint8_t s = uint8_t(b[LAYEDIT_INSTR_STYLE] & ~(kStyleOnForeground | kStyleOnBackground));
        if (c.Checked(IDC_LINSTR_FOREGROUND)) s |= kStyleOnForeground;
        if (c.Checked(IDC_LINSTR_BACKGROUND)) s |= kStyleOnBackground;
        b[LAYEDIT_INSTR_STYLE] = s;
    }
};

T_FIELDS UserInstrumentFields() {
    T_FIELDS f{InstrumentCommon(), {}};
    // User types start at 10, above the bar kinds 5 to 9 that ColourInstrumentDialog gives titles
    // to.
    f.numbers.push_back({IDC_LINSTR_TYPE, INSTR_KIND, 2, kTypeMin, kTypeMax});
    f.numbers.push_back({IDC_LINSTR_WIDTH, INSTR_WIDTH, 2, kSizeMin, kSizeMax});
    f.numbers.push_back({IDC_LINSTR_HEIGHT, INSTR_HEIGHT, 2, kSizeMin, kSizeMax});
    f.numbers.push_back({IDC_LINSTR_VALUE1, LAYEDIT_INSTR_VALUE, 4, kValueMin, kValueMax});
    // Value 2 fills four bytes from the same offset where an image instrument has its style byte,
    // so the meaning of these bytes depends on the kind of instrument.
    f.numbers.push_back({IDC_LINSTR_VALUE2, LAYEDIT_INSTR_STYLE, 4, kValueMin, kValueMax});
    return f;
}

class UserInstrumentDialog : public ElementDialog {
public:
    UserInstrumentDialog() : ElementDialog("CEditCUsrDialog", UserInstrumentFields()) {}
};

T_FIELDS ColourInstrumentFields(bool font, bool value) {
    T_FIELDS f{InstrumentCommon(), {}};
    f.numbers.push_back({IDC_LINSTR_WIDTH, INSTR_WIDTH, 2, kSizeMin, kSizeMax});
    f.numbers.push_back({IDC_LINSTR_HEIGHT, INSTR_HEIGHT, 2, kSizeMin, kSizeMax});
    // The font takes a single byte, which its range of 0 to 99 fits.
    if (font) f.numbers.push_back({IDC_LINSTR_FONT, INSTRSTYLE_FONT_BYTE, 1, kFontMin, kFontMax});
    if (value) f.numbers.push_back({IDC_LINSTR_VALUE, LAYEDIT_INSTR_VALUE, 4, kValueMin, kValueMax});
    return f;
}

// Text, number and bar instruments: a colour grid edits the foreground or
// the background colour, as the FG and BG radio buttons choose.
class ColourInstrumentDialog : public ElementDialog {
public:
    // The last two flags choose which list of titles OnInit may use; with both false the
    // template's caption stays.
    ColourInstrumentDialog(const char* className, bool font, bool value, bool numberTitles, bool barTitles)
        : ElementDialog(className, ColourInstrumentFields(font, value)), numberTitles_(numberTitles), barTitles_(barTitles) {}
    void OnInit(DialogControls& c) override {
        uint8_t* b = Block();
        if (!b) return;
        // The block names the colour to start with by its byte offset; anything but the
        // foreground's offset counts as background. This must be settled before ColourByte is used
        // below.
        radio_ = b[LAYEDIT_INSTR_COLOUR_BYTE] == INSTRSTYLE_FOREGROUND_BYTE ? 0 : 1;
        if (PaletteGrid* g = c.Grid(IDC_LINSTR_GRID)) {
            // Mode and palette are set before the selection, and the rebuild bit is added last,
            // when the grid has all it needs.
            g->SetMode(kInstrumentGridMode);
            ReselectPalette(*g, gPaletteNumber);
            g->SetSelection(b[ColourByte()]);
            g->SetMode(g->Mode() | PALGRID_REBUILD);
        }
        c.Redraw(IDC_LINSTR_GRID);
        ElementDialog::OnInit(c);
        c.SetCheck(IDC_LINSTR_FG, radio_ == 0);
        c.SetCheck(IDC_LINSTR_BG, radio_ == 1);
        // Read as signed, so the tests below must also rule out negative kinds before kind is used
        // as an index.
        const int32_t kind = LoadI16(b, INSTR_KIND);
        static const char* const kNumberTitles[] = {"Decimal Instrument", "Hexadecimal Instrument", "Binary Instrument",
                                                    "Invalid"};
        static const char* const kBarTitles[] = {"Horizontal Bar LR", "Horizontal Bar RL", "Vertival Bar BT",
                                                 "Vertical Bar TB", "Dial Instrument"};
        constexpr int32_t kFirstBarKind = 5;
        if (numberTitles_ && kind >= 0 && kind < 4) c.SetTitle(kNumberTitles[kind]);
        // Bar kinds begin at 5, so kind 9 takes title 4, "Dial Instrument". Kinds outside the list
        // keep the template's caption.
        if (barTitles_ && kind >= kFirstBarKind && kind < kFirstBarKind + 5) c.SetTitle(kBarTitles[kind - kFirstBarKind]);
    }

protected:
    // The colour being edited is still only in the grid at this point; the other one was stored
    // when the radio button changed.
    void BeforeOk(DialogControls& c, uint8_t* b) override { KeepSelection(c, b); }
    bool OnOther(DialogControls& c, int32_t id) override {
        uint8_t* b = Block();
        // Gives -1 for ids other than the two radio buttons, which the next test turns away
        // together with a click on the button already chosen.
        const int32_t to = id == IDC_LINSTR_BG ? 1 : id == IDC_LINSTR_FG ? 0 : -1;
        if (!b || to < 0 || to == radio_) return false;
        // Must come before radio_ changes, because ColourByte follows radio_: in the other order
        // the foreground's colour would land in the background's byte.
        KeepSelection(c, b);
        radio_ = to;
        if (PaletteGrid* g = c.Grid(IDC_LINSTR_GRID)) g->SetSelection(b[ColourByte()]);
        c.Redraw(IDC_LINSTR_GRID);
        return false;
    }

private:
    int32_t ColourByte() const { return radio_ == 0 ? INSTRSTYLE_FOREGROUND_BYTE : INSTRSTYLE_BACKGROUND_BYTE; }
    // The grid's selected colour into the byte the radio buttons name.
    void KeepSelection(DialogControls& c, uint8_t* b) const {
        const PaletteGrid* g = c.Grid(IDC_LINSTR_GRID);
        // With no grid, or no selection within the palette, the stored colour stays as it was.
        if (g && g->SelectionStart() >= 0 && g->SelectionStart() < kPaletteGridColours)
            b[ColourByte()] = uint8_t(g->SelectionStart());
    }
    // 0 is foreground and 1 background; it stays -1 until OnInit has found a block.
    int32_t radio_ = -1;
    bool numberTitles_, barTitles_;
};

// ---- the bridge ----------------------------------------------------------------------------------------

struct T_ELEMENTDIALOG {
    const char* className;
    const T_DLGTEMPLATE* tmpl;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    std::unique_ptr<BridgeDialog> (*make)();
};

const T_ELEMENTDIALOG kDialogs[] = {
    {"CEditCIconDialog", &kIconTemplate, [] { return std::unique_ptr<BridgeDialog>(new IconDialog()); }},
    {"CEditCConsDialog", &kWindowTemplate, [] { return std::unique_ptr<BridgeDialog>(new WindowDialog(false)); }},
    {"CEditCTconDialog", &kTextureWindowTemplate, [] { return std::unique_ptr<BridgeDialog>(new WindowDialog(true)); }},
    {"CEditCSprDialog", &kImageInstrumentTemplate, [] { return std::unique_ptr<BridgeDialog>(new ImageInstrumentDialog()); }},
    {"CEditCUsrDialog", &kUserInstrumentTemplate, [] { return std::unique_ptr<BridgeDialog>(new UserInstrumentDialog()); }},
    {"CEditCTexDialog", &kTextInstrumentTemplate,
     [] { return std::unique_ptr<BridgeDialog>(new ColourInstrumentDialog("CEditCTexDialog", true, false, false, false)); }},
    {"CEditCNumDialog", &kNumberInstrumentTemplate,
     [] { return std::unique_ptr<BridgeDialog>(new ColourInstrumentDialog("CEditCNumDialog", true, true, true, false)); }},
    {"CEditCBarDialog", &kBarInstrumentTemplate,
     [] { return std::unique_ptr<BridgeDialog>(new ColourInstrumentDialog("CEditCBarDialog", false, true, false, true)); }},
};

// The name is not compared with the table directly: its bridge row gives the dialog class, and
// that is matched exactly, case included. The result is null for an unknown name, a row without a
// class, or a class not in kDialogs.
const T_ELEMENTDIALOG* ByName(const char* name) {
    const T_BRIDGEROW* row = FindBridgeRow(name);
    if (!row || !row->dialogClass) return nullptr;
    for (const T_ELEMENTDIALOG& d : kDialogs)
        if (std::strcmp(d.className, row->dialogClass) == 0) return &d;
    return nullptr;
}

std::unique_ptr<BridgeDialog> MakeElementDialog(const char* name) {
    const T_ELEMENTDIALOG* d = ByName(name);
    // An unmatched name gets the icon dialog, so the result is not null; LaunchElementDialog
    // refuses such names instead.
    return (d ? d : &kDialogs[0])->make();
}

void LaunchElementDialog(const char* name) {
    // A close request returns before the result is touched, so an outcome already stored is kept.
    if (IsCloseRequest(name)) return;
    // Set before the checks below, so that a launch that cannot go ahead reads as a cancel; a
    // dialog that runs replaces it with its own result.
    gDialogueResult = DLGRESULT_CANCEL;
    const T_ELEMENTDIALOG* d = ByName(name);
    uint8_t* b = Block();
    DialogRunner* runner = CurrentDialogRunner();
    // A block shorter than the edit block is not touched.
    if (!d || !b || DialDataRoom(b) < kLayoutEditBlockSize || !runner) return;
    // The dialog lives until RunModal returns. Its end code is not used, since the outcome is
    // already in gDialogueResult.
    std::unique_ptr<BridgeDialog> dialog = d->make();
    runner->RunModal(*d->tmpl, *dialog);
}

}  // namespace

// The classes share one maker and one launcher, which tell them apart by name through ByName, so a
// new element dialog needs a row in kDialogs and a bridge row naming its class.
void RegisterLayoutElementDialogs() {
    for (const T_ELEMENTDIALOG& d : kDialogs)
        RegisterBridgeDialog({d.className, d.tmpl, MakeElementDialog, LaunchElementDialog});
}
