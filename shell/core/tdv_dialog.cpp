// The value definition dialog (see item_dialog.h).
#include <cstring>
#include <string>

#include "engine/core/bytes.h"
#include "engine/core/message_table.h"
#include "engine/dialogue/item_edit_block.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/child_sheet.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/item_dialog.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"

namespace {

constexpr uint16_t kTypeFixed8 = 23;  // fixed point with 8 fraction bits
// The type buttons, in the order of their run: text, integer, floating point, fixed point.
constexpr int32_t kTypeRadios[] = {IDC_TDV_STRING, IDC_TDV_INTEGER, IDC_TDV_FLOAT, IDC_TDV_FIXED};
// Runs parallel to kTypeRadios: the same index gives a button and its type, so both lists must
// change together.
constexpr uint16_t kRadioTypes[] = {DIALTYPE_POINTER, DIALTYPE_INT, DIALTYPE_FLOAT, kTypeFixed8};
constexpr int32_t kWidths = 32;
// The shift limit of 7 is the largest value that the three bits of kShiftMask hold.
constexpr int32_t kOffsetMin = -200, kOffsetMax = 32767, kShiftMax = 7;
constexpr int32_t kIntegerMin = -32768, kIntegerMax = 32767;
constexpr double kFloatLimit = 1e37;
constexpr int32_t kFixedMin = INT32_MIN, kFixedMax = 0x7FFFF800, kFixedPlaces = 2;
// A buffer value packs three parts into 32 bits: a signed offset in bits 0 to 23, the width less
// one in bits 24 to 28 and the shift in bits 29 to 31.
constexpr uint32_t kOffsetMask = 0x00FFFFFF, kOffsetSign = 0x00800000;
constexpr int32_t kWidthShift = 24, kShiftShift = 29;
constexpr uint32_t kWidthMask = 0x1F, kShiftMask = 0x7;

int32_t FilterFor(uint16_t type) {
    return type == DIALTYPE_INT ? FILTER_INTEGER : type == DIALTYPE_FLOAT ? FILTER_DECIMAL : FILTER_FIXED;
}

// Edits one value slot in the block at gDialogueData. The type and the two check boxes live in the
// flags word; the Value page edits a number or a text, and the two buffer pages edit a packed
// word. Numbers and packed words share TDVEDIT_VALUE, so an integer 5 shows on a buffer page as
// offset 5, width 1, shift 0. A page is stored when it is left, so OK has just the shown page left
// to store.
class TdvDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditETdvDialog"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }

    void OnInit(DialogControls& c) override {
        block_ = static_cast<uint8_t*>(gDialogueData);
        // Without a block the controls stay as they are, and the first command ends the dialog as
        // Cancel.
        if (!block_) return;
        // The name is a message number. With 0, or when no text is found, the title is not set.
        const uint32_t name = LoadU32(block_, TDVEDIT_NAME);
        if (const char* text = name ? Msg(int(name)) : nullptr) c.SetTitle(text);
        const uint16_t flags = Flags();
        // A flags word of 0 locks the type buttons and both check boxes.
        for (int32_t id : kTypeRadios) c.Enable(id, flags != 0);
        c.Enable(IDC_TDV_UNSIGNED, flags != 0);
        c.Enable(IDC_TDV_READ_ONLY, flags != 0);
        LoadOwn(c);
        // The page of the slot's kind; kinds without a page of their own open on Null.
        const uint16_t kind = DialValueKind(flags);
        shown_ = kind == DIALKIND_VALUE ? TDVPAGE_VALUE
                 : kind == DIALKIND_BUFFER ? TDVPAGE_BUFFER
                 : kind == DIALKIND_BUFPTR ? TDVPAGE_BUFPTR
                                           : TDVPAGE_NULL;
        c.SetListRow(IDC_TDV_SHEET, shown_);
        LoadPage(c, shown_);
    }

    bool OnPageChange(DialogControls& c, int32_t, int32_t from, int32_t to) override {
        // Returning false refuses the change. SavePage reads the controls of the page being left,
        // so that page must be the one last loaded; an invalid entry keeps the user on it.
        if (!block_ || from != shown_ || !SavePage(c, from)) return false;
        // Changed only after the save has passed, so a refused change leaves shown_ matching the
        // visible page.
        shown_ = to;
        LoadPage(c, to);
        return true;
    }

    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        // Cancel does no storing of its own, but what earlier page changes and type buttons stored
        // remains in the block.
        if (id == IDCANCEL || !block_) {
            gDialogueResult = int32_t(RESULT_CANCEL);
            *endCode = IDCANCEL;
            return true;
        }
        if (id == IDOK) {
            // An invalid entry keeps the dialog open, with the result not yet set.
            if (!SavePage(c, shown_)) return false;
            SaveOwn(c);
            gDialogueResult = int32_t(RESULT_OK);
            *endCode = IDOK;
            return true;
        }
        for (size_t i = 0; i < std::size(kTypeRadios); ++i) {
            if (id != kTypeRadios[i]) continue;
            // Another type: the slot starts again from 0 and an empty text.
            SaveOwn(c);
            // Runs after SaveOwn has put the new type into the flags, because LoadPage picks the
            // control and the format from there. On a buffer page the controls keep their entries,
            // and the next SavePage packs them into the word again.
            StoreU32(block_, TDVEDIT_VALUE, 0);
            block_[TDVEDIT_TEXT] = 0;
            if (shown_ == TDVPAGE_VALUE) LoadPage(c, shown_);
            return false;
        }
        // The check boxes need no action here: SaveOwn reads them on OK or when a type button is
        // pressed.
        return false;
    }

private:
    // Read from the block on each call, so a type stored by SaveOwn takes effect at once.
    uint16_t Flags() const { return LoadU16(block_, TDVEDIT_FLAGS); }
    uint16_t Type() const { return DialValueType(Flags()); }
    int32_t Value() const { return LoadI32(block_, TDVEDIT_VALUE); }

    void LoadOwn(DialogControls& c) {
        const uint16_t type = Type();
        // A type that has no button leaves all four cleared.
        for (size_t i = 0; i < std::size(kTypeRadios); ++i) c.SetCheck(kTypeRadios[i], kRadioTypes[i] == type);
        c.SetCheck(IDC_TDV_UNSIGNED, (Flags() & DIALVALUE_UNSIGNED) != 0);
        c.SetCheck(IDC_TDV_READ_ONLY, (Flags() & DIALVALUE_READONLY) != 0);
    }
    void SaveOwn(DialogControls& c) {
        uint16_t flags = Flags();
        // With no button checked the type bits stay as they were. Only the type, unsigned and
        // read-only bits are changed; the rest of the flags word is carried over.
        for (size_t i = 0; i < std::size(kTypeRadios); ++i)
            if (c.Checked(kTypeRadios[i])) flags = uint16_t((flags & ~DIALVALUE_TYPE_MASK) | kRadioTypes[i]);
        flags = c.Checked(IDC_TDV_UNSIGNED) ? flags | DIALVALUE_UNSIGNED : flags & ~DIALVALUE_UNSIGNED;
        flags = c.Checked(IDC_TDV_READ_ONLY) ? flags | DIALVALUE_READONLY : flags & uint16_t(~DIALVALUE_READONLY);
        StoreU16(block_, TDVEDIT_FLAGS, flags);
    }

    void LoadPage(DialogControls& c, int32_t page) {
        if (page == TDVPAGE_VALUE) {
            // Text and number have separate controls on the same page, and just one of them is
            // shown, according to the type.
            const bool text = Type() == DIALTYPE_POINTER;
            c.Show(IDC_TDV_TEXT, text);
            c.Show(IDC_TDV_VALUE, !text);
            if (text) {
                const char* t = reinterpret_cast<const char*>(block_ + TDVEDIT_TEXT);
                // The length is bounded in case the stored text has no terminator within
                // kTdvTextChars.
                c.SetText(IDC_TDV_TEXT, ExpandCarriageReturns(std::string(t, strnlen(t, size_t(kTdvTextChars)))));
                return;
            }
            c.SetFilter(IDC_TDV_VALUE, FilterFor(Type()), true);
            const int32_t v = Value();
            // The same 32-bit word is read differently for each type. As fixed point a word of 384
            // stands for 1.5, which is 384 / 256. Any other type shows an empty field.
            switch (Type()) {
                case DIALTYPE_INT: c.SetText(IDC_TDV_VALUE, std::to_string(v)); break;
                case DIALTYPE_FLOAT: c.SetText(IDC_TDV_VALUE, FormatFloatField(v)); break;
                case kTypeFixed8: c.SetText(IDC_TDV_VALUE, FormatFixedField(v, kFixedPlaces)); break;
                default: c.SetText(IDC_TDV_VALUE, ""); break;
            }
            return;
        }
        // The Null page has nothing to fill in.
        if (page != TDVPAGE_BUFFER && page != TDVPAGE_BUFPTR) return;
        // The BufPtr page repeats the Buffer page's controls with ids moved by kTdvBufPtrIds, so
        // one piece of code serves both.
        const int32_t shift = page == TDVPAGE_BUFPTR ? kTdvBufPtrIds : 0;
        const uint32_t v = uint32_t(Value());
        const uint32_t raw = v & kOffsetMask;
        // Extends the 24-bit offset to 32 bits: 0x00FFFFFC has the sign bit set, becomes
        // 0xFFFFFFFC and shows as -4.
        const int32_t offset = int32_t(raw & kOffsetSign ? raw | ~kOffsetMask : raw);
        c.SetText(IDC_TDV_OFFSET + shift, std::to_string(offset));
        c.SetText(IDC_TDV_SHIFT + shift, std::to_string(v >> kShiftShift & kShiftMask));
        const int32_t width = int32_t(v >> kWidthShift & kWidthMask);
        // The stored width is one less than the caption: 15 checks the button "16".
        for (int32_t w = 0; w < kWidths; ++w) c.SetCheck(IDC_TDV_WIDTH_1 + w + shift, w == width);
    }

    // Checks the entries of a page and stores them in the block. On a bad entry it shows the
    // message, moves the focus to the field and returns false with the block unchanged.
    bool SavePage(DialogControls& c, int32_t page) {
        std::string message;
        int32_t field = 0;
        if (page == TDVPAGE_VALUE) {
            if (Type() == DIALTYPE_POINTER) {
                std::string text = CollapseLineEnds(c.Text(IDC_TDV_TEXT));
                // The edit may part its lines with line feeds alone: the engine's texts part them with carriage returns.
                for (char& ch : text)
                    if (ch == '\n') ch = '\r';
                // Cut after the line ends are converted, so the limit counts stored characters.
                // The copy below adds a terminator, so the field needs kTdvTextChars + 1 bytes.
                if (text.size() > size_t(kTdvTextChars)) text.resize(size_t(kTdvTextChars));
                std::memcpy(block_ + TDVEDIT_TEXT, text.c_str(), text.size() + 1);
                return true;
            }
            // Starts from the stored value, so a type that has no parser below writes the same
            // value back.
            int32_t v = Value();
            bool ok = true;
            const std::string text = c.Text(IDC_TDV_VALUE);
            switch (Type()) {
                case DIALTYPE_INT: ok = ParseIntegerField(text, kIntegerMin, kIntegerMax, &v, &message); break;
                case DIALTYPE_FLOAT: ok = ReadFloatField(text, kFloatLimit, &v, &message); break;
                case kTypeFixed8: ok = ReadFixedField(text, kFixedPlaces, kFixedMin, kFixedMax, &v, &message); break;
                default: break;
            }
            if (!ok) {
                ShowFieldMessage(message);
                c.SetFocus(IDC_TDV_VALUE);
                return false;
            }
            StoreI32(block_, TDVEDIT_VALUE, v);
            return true;
        }
        // The Null page has no entries to check, so leaving it succeeds.
        if (page != TDVPAGE_BUFFER && page != TDVPAGE_BUFPTR) return true;
        const int32_t shift = page == TDVPAGE_BUFPTR ? kTdvBufPtrIds : 0;
        int32_t offset = 0, bits = 0;
        // The shift is parsed only when the offset was good, so one message is shown and it
        // belongs to the field that gets the focus.
        if (!ParseIntegerField(c.Text(IDC_TDV_OFFSET + shift), kOffsetMin, kOffsetMax, &offset, &message))
            field = IDC_TDV_OFFSET + shift;
        else if (!ParseIntegerField(c.Text(IDC_TDV_SHIFT + shift), 0, kShiftMax, &bits, &message))
            field = IDC_TDV_SHIFT + shift;
        if (field) {
            ShowFieldMessage(message);
            c.SetFocus(field);
            return false;
        }
        // Keeps the stored width in case no width button is checked.
        int32_t width = int32_t(uint32_t(Value()) >> kWidthShift & kWidthMask);
        for (int32_t w = 0; w < kWidths; ++w)
            if (c.Checked(IDC_TDV_WIDTH_1 + w + shift)) width = w;
        // The mask drops the upper sign bits of a negative offset, which would otherwise overwrite
        // width and shift. Example: offset -4, button "16" and shift 3 give 0x00FFFFFC |
        // 0x0F000000 | 0x60000000 = 0x6FFFFFFC.
        const uint32_t v = (uint32_t(offset) & kOffsetMask) | uint32_t(width) << kWidthShift | uint32_t(bits) << kShiftShift;
        StoreU32(block_, TDVEDIT_VALUE, v);
        return true;
    }

    uint8_t* block_ = nullptr;
    // The page whose controls were loaded last; SavePage relies on it on OK.
    int32_t shown_ = TDVPAGE_NULL;
};

T_DLGTEMPLATE MakeTdvTemplate() {
    T_DLGTEMPLATE t{IDD_TDV_DIALOG, "Value", 250, 230, 8, "Sans Serif", {}};
    auto& c = t.controls;
    c.push_back({T_CONTROLKIND::GroupBox, -1, " Type ", 6, 4, 120, 58});
    c.push_back({T_CONTROLKIND::RadioButton, IDC_TDV_STRING, "&String", 12, 16, 100, 10});
    c.push_back({T_CONTROLKIND::RadioButton, IDC_TDV_INTEGER, "&Integer", 12, 27, 100, 10});
    c.push_back({T_CONTROLKIND::RadioButton, IDC_TDV_FLOAT, "F&loating Point", 12, 38, 100, 10});
    c.push_back({T_CONTROLKIND::RadioButton, IDC_TDV_FIXED, "Fi&xed Point (8)", 12, 49, 100, 10});
    c.push_back({T_CONTROLKIND::CheckBox, IDC_TDV_UNSIGNED, "&Unsigned", 136, 16, 80, 10});
    c.push_back({T_CONTROLKIND::CheckBox, IDC_TDV_READ_ONLY, "&Read Only", 136, 30, 80, 10});
    c.push_back({T_CONTROLKIND::Tabs, IDC_TDV_SHEET, "Null\tValue\tBuffer\tBufPtr", 6, 66, 238, 140});
    // Puts a control on one page of the tab control. Pages count from 1 in the order of the tab
    // captions: Null, Value, Buffer, BufPtr.
    auto add = [&c](int16_t page, T_CONTROLKIND kind, int32_t id, const char* caption, int16_t x, int16_t y, int16_t w,
                    int16_t h) {
        T_DLGCONTROL d{kind, id, caption, x, y, w, h};
        d.page = page;
        d.tabs = IDC_TDV_SHEET;
        c.push_back(d);
    };
    add(1, T_CONTROLKIND::Static, -1, "Null values always return a", 20, 20, 180, 8);
    add(1, T_CONTROLKIND::Static, -1, "zero value or a NULL pointer.", 20, 30, 180, 8);
    add(2, T_CONTROLKIND::Static, -1, "&Displayed Value", 8, 8, 70, 8);
    add(2, T_CONTROLKIND::Edit, IDC_TDV_VALUE, "", 80, 6, 100, 12);
    // Overlaps the number field above; LoadPage shows one and hides the other.
    add(2, T_CONTROLKIND::TextEdit, IDC_TDV_TEXT, "", 6, 6, 224, 110);
    // Static storage keeps the c_str() pointers given to the controls valid after this function
    // returns.
    static const std::string kWidthCaptions[kWidths] = {
        "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15", "16",
        "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "32"};
    for (int16_t page : {int16_t(3), int16_t(4)}) {
        const int32_t shift = page == 4 ? kTdvBufPtrIds : 0;
        add(page, T_CONTROLKIND::Static, -1, "O&ffset", 8, 8, 30, 8);
        add(page, T_CONTROLKIND::Edit, IDC_TDV_OFFSET + shift, "", 40, 6, 50, 12);
        add(page, T_CONTROLKIND::Static, -1, "S&hift", 100, 8, 24, 8);
        add(page, T_CONTROLKIND::Edit, IDC_TDV_SHIFT + shift, "", 126, 6, 24, 12);
        add(page, T_CONTROLKIND::GroupBox, -1, " Width ", 6, 22, 226, 94);
        // Lays the buttons out in four rows of eight. Example: w = 17, caption "18", falls in
        // column 1 of row 2, at x = 39 and y = 74.
        for (int32_t w = 0; w < kWidths; ++w)
            add(page, T_CONTROLKIND::RadioButton, IDC_TDV_WIDTH_1 + w + shift, kWidthCaptions[w].c_str(),
                int16_t(12 + 27 * (w % 8)), int16_t(34 + 20 * (w / 8)), 24, 10);
    }
    c.push_back({T_CONTROLKIND::DefPushButton, IDOK, "OK", 136, 210, 50, 14});
    c.push_back({T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 192, 210, 50, 14});
    return t;
}
// One template serves both LaunchTdv and the registry, which is given its address.
const T_DLGTEMPLATE kTdvTemplate = MakeTdvTemplate();

std::unique_ptr<BridgeDialog> MakeTdv(const char*) { return std::make_unique<TdvDialog>(); }

void LaunchTdv(const char*) {
    // Preset so that a missing block or runner reads as Cancel.
    gDialogueResult = int32_t(RESULT_CANCEL);
    DialogRunner* runner = CurrentDialogRunner();
    if (!gDialogueData || !runner) return;
    TdvDialog dialog;
    // The return value is not needed, because OnCommand sets gDialogueResult itself.
    runner->RunModal(kTdvTemplate, dialog);
}

}  // namespace

// The class name matches TdvDialog::ClassName, and the entry carries both the factory and the
// launcher.
void RegisterTdvDialog() { RegisterBridgeDialog({"CEditETdvDialog", &kTdvTemplate, MakeTdv, LaunchTdv}); }
