/*
 * Lets the user edit an object's named, typed properties in two ways. ObjectPropertiesDialog works
 * on a list in memory, changes its items through EditPropertyDialog or PropertyInPlaceEdit, and
 * stores the whole list on OK. PropertiesDialog leaves names and types alone: it builds its
 * controls from the object's properties and stores only their values. The nested dialogs run
 * modally through the current dialog runner, and without a runner nothing opens. Validation lies
 * in the called property functions, which answer with a reason text that is empty on success.
 */
#include "shell/core/properties_dialogs.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "editors/world/world_mode_state.h"
#include "engine/core/bytes.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "shell/core/preferences.h"
#include "shell/core/startup_dialogs.h"

// The heading's tabs stand for the same three columns that RowText separates with tabs. The list
// allows several rows at once, which is why UpdateButtons and the commands count the chosen rows.
const T_DLGTEMPLATE kObjectPropertiesTemplate = {
    IDD_OBJECT_PROPERTIES,
    "Object Properties",
    260,
    170,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Name\tType\tValue", 7, 7, 180, 10},
        {T_CONTROLKIND::MultiListBox, IDC_PROPS_LIST, "", 7, 18, 180, 145},
        {T_CONTROLKIND::PushButton, IDC_PROPS_ADD, "&Add", 196, 18, 57, 14},
        {T_CONTROLKIND::PushButton, IDC_PROPS_EDIT, "&Edit", 196, 35, 57, 14},
        {T_CONTROLKIND::PushButton, IDC_PROPS_REMOVE, "&Remove", 196, 52, 57, 14},
        {T_CONTROLKIND::PushButton, IDC_PROPS_UP, "Move &Up", 196, 69, 57, 14},
        {T_CONTROLKIND::PushButton, IDC_PROPS_DOWN, "Move &Down", 196, 86, 57, 14},
        {T_CONTROLKIND::PushButton, IDC_PROPS_DELETE, "D&elete", 196, 103, 57, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 196, 132, 57, 14},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 196, 149, 57, 14},
    },
};

// The type list is empty here and filled by OnInit. The fields in the "String" group are enabled
// for the string type only, by EnableFor.
const T_DLGTEMPLATE kEditPropertyTemplate = {
    IDD_EDIT_PROPERTY,
    "Edit Property",
    220,
    190,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "&Name", 7, 9, 40, 10},
        {T_CONTROLKIND::Edit, IDC_PROP_NAME, "", 50, 7, 105, 12},
        {T_CONTROLKIND::Static, -1, "&Type", 7, 25, 40, 10},
        {T_CONTROLKIND::ListBox, IDC_PROP_TYPE, "", 50, 23, 105, 40},
        {T_CONTROLKIND::Static, -1, "&Value", 7, 71, 40, 10},
        {T_CONTROLKIND::Edit, IDC_PROP_VALUE, "", 50, 69, 105, 12},
        {T_CONTROLKIND::Static, -1, "&Min", 7, 87, 40, 10},
        {T_CONTROLKIND::Edit, IDC_PROP_MIN, "", 50, 85, 105, 12},
        {T_CONTROLKIND::Static, -1, "&Max", 7, 103, 40, 10},
        {T_CONTROLKIND::Edit, IDC_PROP_MAX, "", 50, 101, 105, 12},
        {T_CONTROLKIND::GroupBox, -1, "String", 7, 118, 150, 65},
        {T_CONTROLKIND::Static, -1, "&Length", 13, 131, 37, 10},
        {T_CONTROLKIND::Edit, IDC_PROP_LENGTH, "", 50, 129, 40, 12},
        {T_CONTROLKIND::TextEdit, IDC_PROP_CHOICES, "", 13, 145, 138, 33},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 163, 7, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 163, 24, 50, 14},
    },
};

namespace {

constexpr int32_t kValueColumns = 3;      // the list's columns: the value is the last third
// The cap also keeps the layout within int16_t: 200 of the tallest rows take 200 * 40 = 8000
// units.
constexpr int32_t kMaxRuntimeRows = 200;  // the Properties dialog's rows shown at most
// Metrics of the Properties dialog's run-time rows (dialog units).
constexpr int16_t kRowMargin = 7, kRowHeight = 12, kRowSpacing = 4, kListExtra = 24, kLabelCharWidth = 4,
                  kDialogWidth = 220, kButtonWidth = 50, kButtonHeight = 14, kMinLabelWidth = 30;

// Puts the line break between rows, not after the last: {"a", "b"} gives "a\nb", and no rows give
// the empty text. List controls take their rows in this form, so a break inside a row would shift
// the row numbers.
std::string LineList(const std::vector<std::string>& rows) {
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) text += (i ? "\n" : "") + rows[i];
    return text;
}

void Say(const std::string& text) { AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK); }

// Answers -1 when nothing is selected, which LaunchObjectProperties tests for.
int16_t SelectedObjectNumber() { return gSelectedObject ? LoadI16(gSelectedObject, OBJ_NUMBER) : int16_t(-1); }

}  // namespace

// ---- Edit Property -----------------------------------------------------------------------------------

void EditPropertyDialog::OnInit(DialogControls& c) {
    std::vector<std::string> names;
    // Row i of the list is kPropertyTypeListOrder[i]; ShowForm and OnCommand rely on this to go
    // from type to row and back.
    for (int32_t t : kPropertyTypeListOrder) names.push_back(PropertyTypeName(t));
    c.SetText(IDC_PROP_TYPE, LineList(names));
    // The same limit is applied again to the name when OK stores it.
    c.LimitText(IDC_PROP_NAME, kPropertyNameSize - 1);
    const PropertyForm f = PropertyFormOf(*item_);
    ShowForm(c, f);
}

void EditPropertyDialog::ShowForm(DialogControls& c, const PropertyForm& f) {
    // Set before the list row, so a type command for that row counts as no change in OnCommand.
    type_ = f.type;
    c.SetText(IDC_PROP_NAME, f.name);
    // Stays -1, no row, for a type that is not in the list order.
    int32_t row = -1;
    for (int32_t i = 0; i < kPropertyTypes; ++i)
        if (kPropertyTypeListOrder[i] == f.type) row = i;
    c.SetListRow(IDC_PROP_TYPE, row);
    c.SetText(IDC_PROP_VALUE, f.value);
    c.SetText(IDC_PROP_MIN, f.minimum);
    c.SetText(IDC_PROP_MAX, f.maximum);
    c.SetText(IDC_PROP_LENGTH, f.length);
    c.SetText(IDC_PROP_CHOICES, f.choices);
    EnableFor(c, f.type);
}

// Minimum and maximum belong to the types other than string and boolean, length and choices to
// strings. A boolean thus has only its value field left.
void EditPropertyDialog::EnableFor(DialogControls& c, int32_t type) {
    const bool limits = type != PROPTYPE_STRING && type != PROPTYPE_BOOLEAN;
    c.Enable(IDC_PROP_MIN, limits);
    c.Enable(IDC_PROP_MAX, limits);
    c.Enable(IDC_PROP_LENGTH, type == PROPTYPE_STRING);
    c.Enable(IDC_PROP_CHOICES, type == PROPTYPE_STRING);
    c.Enable(IDC_PROP_VALUE, true);
}

PropertyForm EditPropertyDialog::ReadForm(DialogControls& c) const {
    PropertyForm f;
    f.name = c.Text(IDC_PROP_NAME);
    // The type comes from type_, not from the list row: while a type change is handled the row is
    // already the new one, and the form must still carry the type its texts were written for.
    f.type = type_;
    f.value = c.Text(IDC_PROP_VALUE);
    f.minimum = c.Text(IDC_PROP_MIN);
    f.maximum = c.Text(IDC_PROP_MAX);
    f.length = c.Text(IDC_PROP_LENGTH);
    f.choices = c.Text(IDC_PROP_CHOICES);
    return f;
}

bool EditPropertyDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    switch (id) {
        case IDC_PROP_TYPE: {
            const int32_t row = c.ListRow(IDC_PROP_TYPE);
            // Choosing the current type again is ignored, so it does not reset what the user has
            // typed.
            if (row < 0 || row >= kPropertyTypes || kPropertyTypeListOrder[row] == type_) return false;
            PropertyForm f = ReadForm(c);
            // Order matters: the form is read under the old type, reset for the new one, then
            // shown, which also updates type_ and the enabled fields.
            ResetPropertyForm(&f, kPropertyTypeListOrder[row]);
            ShowForm(c, f);
            return false;
        }
        case IDOK: {
            std::unique_ptr<PropertyValue> value;
            const PropertyForm f = ReadForm(c);
            // The check builds the new value on the side. A refused form leaves the item untouched
            // and the dialog open with the user's texts.
            const std::string why = CheckPropertyForm(f, &value);
            if (!why.empty()) {
                Say(why);
                return false;
            }
            item_->name = f.name.substr(0, kPropertyNameSize - 1);
            // The item takes ownership of the checked value; the one it had is destroyed here.
            item_->value = std::move(value);
            *endCode = IDOK;
            return true;
        }
        case IDCANCEL: *endCode = IDCANCEL; return true;
        default: return false;
    }
}

// ---- the in-place editor ------------------------------------------------------------------------------

PropertyInPlaceEdit::PropertyInPlaceEdit(PropertyValue* value) : value_(value) {
    // A non-empty items_ selects a list of choices, an empty one a plain edit field. Booleans have
    // two fixed choices; a string has its own, if there are any.
    if (value_ && value_->type == PROPTYPE_BOOLEAN) items_ = {"true", "false"};
    if (value_ && value_->type == PROPTYPE_STRING) items_ = static_cast<StringProperty*>(value_)->choices;
    const bool list = !items_.empty();
    // The list form is 60 units high with a 52 unit list, the edit form 26 with a 14 unit field.
    // OK has no size, so the dialog has a default button without showing one.
    tmpl_ = {0, "", 110, int16_t(list ? 60 : 26), 8, "Sans Serif",
             {
                 {list ? T_CONTROLKIND::ListBox : T_CONTROLKIND::Edit, IDC_PROP_INPLACE, "", 4, 4, 102, int16_t(list ? 52 : 14)},
                 {T_CONTROLKIND::DefPushButton, IDOK, "OK", 0, 0, 0, 0, false},
             },
             false};
}

void PropertyInPlaceEdit::OnInit(DialogControls& c) {
    if (!items_.empty()) {
        c.SetText(IDC_PROP_INPLACE, LineList(items_));
        const std::string now = PropertyValueText(value_);
        // There is no break, so of several equal choices the last is selected. If none equals the
        // current text, no row is set here.
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == now) c.SetListRow(IDC_PROP_INPLACE, int32_t(i));
    } else {
        // A maxLength of 16 admits 15 characters; max keeps the limit from going below 0.
        if (value_ && value_->type == PROPTYPE_STRING)
            c.LimitText(IDC_PROP_INPLACE, std::max(0, static_cast<StringProperty*>(value_)->maxLength - 1));
        c.SetText(IDC_PROP_INPLACE, PropertyValueText(value_));
    }
    c.SetFocus(IDC_PROP_INPLACE);
}

bool PropertyInPlaceEdit::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id == IDCANCEL) {
        *endCode = IDCANCEL;
        return true;
    }
    if (id != IDOK) return false;
    std::string text;
    if (!items_.empty()) {
        const int32_t row = c.ListRow(IDC_PROP_INPLACE);
        // OK without a chosen row ends as a cancel and leaves the value alone.
        if (row < 0 || row >= int32_t(items_.size())) {
            *endCode = IDCANCEL;
            return true;
        }
        text = items_[size_t(row)];
    } else {
        text = c.Text(IDC_PROP_INPLACE);
    }
    // An empty reason means the value was stored. After a refusal the editor closes as cancelled,
    // unlike EditPropertyDialog, which stays open for another try.
    const std::string why = StoreTypedPropertyValue(value_, text);
    if (!why.empty()) Say(why);
    *endCode = why.empty() ? IDOK : IDCANCEL;
    return true;
}

// ---- Object Properties -------------------------------------------------------------------------------

std::string ObjectPropertiesDialog::RowText(const PropertyItem& item) {
    // An item without a value still gets its two tabs, so the columns stay in line.
    return item.name + "\t" + (item.value ? PropertyTypeName(item.value->type) : "") + "\t" + PropertyValueText(item.value.get());
}

// Row i shows list_[i], so row numbers serve directly as indexes into list_. Callers choose the
// row again where it matters and then call UpdateButtons, since the rows are replaced as a whole.
void ObjectPropertiesDialog::Fill(DialogControls& c) {
    std::vector<std::string> rows;
    for (const auto& item : list_) rows.push_back(RowText(*item));
    c.SetText(IDC_PROPS_LIST, LineList(rows));
}

void ObjectPropertiesDialog::OnInit(DialogControls& c) {
    Fill(c);
    UpdateButtons(c);
}

// The rows come out in ascending order, which the Remove command depends on.
std::vector<int32_t> ObjectPropertiesDialog::Chosen(DialogControls& c) const {
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < int32_t(list_.size()); ++i)
        if (c.ListChosen(IDC_PROPS_LIST, i)) rows.push_back(i);
    return rows;
}

// Edit and the moves need exactly one row, Remove at least one. With three rows, row 0 can only
// move down and row 2 only up, as 2 + 1 is not below 3. Testing "one" first keeps rows[0] from
// being read when nothing is chosen.
void ObjectPropertiesDialog::UpdateButtons(DialogControls& c) {
    const std::vector<int32_t> rows = Chosen(c);
    const bool one = rows.size() == 1;
    c.Enable(IDC_PROPS_EDIT, one);
    c.Enable(IDC_PROPS_UP, one && rows[0] > 0);
    c.Enable(IDC_PROPS_DOWN, one && rows[0] + 1 < int32_t(list_.size()));
    c.Enable(IDC_PROPS_REMOVE, !rows.empty());
}

// Runs Edit Property on a copy of the row's item (a new one for -1) until
// its name is free or the user cancels.
void ObjectPropertiesDialog::EditRow(DialogControls& c, int32_t row) {
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner) return;
    // The copy owns a clone of the value, so cancelling leaves the list as it was.
    PropertyItem work;
    if (row >= 0) {
        work.name = list_[size_t(row)]->name;
        if (list_[size_t(row)]->value) work.value = list_[size_t(row)]->value->Clone();
    }
    for (;;) {
        // Each round opens on the same work item, so after a name clash the user finds the entries
        // just made, not the original ones.
        EditPropertyDialog dialog(&work);
        if (runner->RunModal(kEditPropertyTemplate, dialog) != IDOK) return;
        // The row number goes along so that the item being edited can be told from the others; -1
        // stands for a new one.
        const std::string clash = DuplicatePropertyName(list_, work.name, row);
        if (clash.empty()) break;
        AlertBox(clash.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    }
    if (row < 0) {
        list_.push_back(std::make_unique<PropertyItem>(std::move(work)));
    } else {
        // The existing item is refilled instead of replaced, so it keeps its place in the list.
        list_[size_t(row)]->name = work.name;
        list_[size_t(row)]->value = std::move(work.value);
    }
    Fill(c);
    // A changed row is chosen again after the refill; an added one is not, so Edit and the moves
    // need a new choice.
    if (row >= 0) c.SetListChosen(IDC_PROPS_LIST, row, true);
    UpdateButtons(c);
}

bool ObjectPropertiesDialog::OnListDoubleClick(DialogControls& c, int32_t id, int32_t row, int32_t x, int32_t* endCode) {
    (void)endCode;
    if (id != IDC_PROPS_LIST || row < 0 || row >= int32_t(list_.size())) return false;
    const int32_t width = c.ControlRect(IDC_PROPS_LIST).width;
    // With a width of 300 the last third starts at x = 200. Clicks further left, a width of 0 or
    // an item without a value lead to the full editor below.
    if (width > 0 && x >= width - width / kValueColumns && list_[size_t(row)]->value) {
        // The Value column: the value is edited in place.
        DialogRunner* runner = CurrentDialogRunner();
        if (!runner) return false;
        // The editor works on the list's own value, not on a copy, so an accepted text is in list_
        // at once. The rows are refilled whatever the result.
        PropertyInPlaceEdit editor(list_[size_t(row)]->value.get());
        runner->RunModal(editor.Template(), editor);
        Fill(c);
        c.SetListChosen(IDC_PROPS_LIST, row, true);
        UpdateButtons(c);
        return false;
    }
    EditRow(c, row);
    return false;
}

// Nothing reaches the object until OK or Delete; the other commands change only list_, so Cancel
// drops them. A false return keeps the dialog open.
bool ObjectPropertiesDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    switch (id) {
        case IDC_PROPS_LIST: UpdateButtons(c); return false;
        case IDC_PROPS_ADD: EditRow(c, -1); return false;
        case IDC_PROPS_EDIT: {
            const std::vector<int32_t> rows = Chosen(c);
            if (rows.size() == 1) EditRow(c, rows[0]);
            return false;
        }
        case IDC_PROPS_REMOVE: {
            const std::vector<int32_t> rows = Chosen(c);
            // Erased from the last row back: with rows 1 and 3, removing 3 first leaves 1 valid,
            // while the other order would move row 3 to 2.
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) list_.erase(list_.begin() + *it);
            Fill(c);
            UpdateButtons(c);
            return false;
        }
        case IDC_PROPS_UP:
        case IDC_PROPS_DOWN: {
            const std::vector<int32_t> rows = Chosen(c);
            if (rows.size() != 1) return false;
            const int32_t from = rows[0], to = from + (id == IDC_PROPS_UP ? -1 : 1);
            // Checked here as well, so a move past either end does nothing whatever state the
            // buttons are in.
            if (to < 0 || to >= int32_t(list_.size())) return false;
            std::swap(list_[size_t(from)], list_[size_t(to)]);
            Fill(c);
            // The choice follows the moved item, so repeated clicks carry it further.
            c.SetListChosen(IDC_PROPS_LIST, to, true);
            UpdateButtons(c);
            return false;
        }
        case IDC_PROPS_DELETE: {
            if (AlertBox(Msg(MSG_PROP_DELETE_ALL), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != RESULT_OK) return false;
            // Stores an empty list in place of the object's properties, whatever list_ holds. A
            // nonzero answer means failure and keeps the dialog open.
            if (StoreObjectProperties(object_, PropertyList{}) != 0) return false;
            *endCode = IDC_PROPS_DELETE;
            return true;
        }
        case IDOK: {
            // The list is stored before the programs run, so they start with the new properties in
            // place, and a failed store runs none.
            if (StoreObjectProperties(object_, list_) != 0) return false;
            RunProgramsAfterPropertyEdit();
            *endCode = IDOK;
            return true;
        }
        case IDCANCEL: *endCode = IDCANCEL; return true;
        default: return false;
    }
}

// ---- Properties ----------------------------------------------------------------------------------------

PropertiesDialog::PropertiesDialog(int16_t object, bool afterDrop) : object_(object), afterDrop_(afterDrop) {
    LoadObjectProperties(object_, &list_);
    // Cut before the layout, so list_ and rows_ keep equal lengths and share the index k.
    if (list_.size() > size_t(kMaxRuntimeRows)) list_.resize(size_t(kMaxRuntimeRows));
    // Labels as wide as the widest name of a property that is not a boolean.
    int16_t label = kMinLabelWidth;
    // A name of 10 characters asks for 4 * 10 + 4 = 44 units. Booleans are left out because their
    // name is the check box's own text and needs no label column.
    for (const auto& item : list_)
        if (item->value->type != PROPTYPE_BOOLEAN)
            label = std::max<int16_t>(label, int16_t(kLabelCharWidth * int32_t(item->name.size()) + kLabelCharWidth));
    // At the cap of 110 the value column starts at 7 + 110 + 4 = 121 and is still 220 - 121 - 7 =
    // 92 wide.
    label = std::min<int16_t>(label, kDialogWidth / 2);
    const int16_t valueX = int16_t(kRowMargin + label + kRowSpacing);
    const int16_t valueWidth = int16_t(kDialogWidth - valueX - kRowMargin);
    // The height of 0 is a placeholder; it is known only after the last row and set at the end.
    tmpl_ = {IDD_PROPERTIES, "Properties", kDialogWidth, 0, 8, "Sans Serif", {}};
    // A boolean takes one number, the other types two: the label, then the value control. rows_
    // keeps the value control's number, so the label is always rows_[k] - 1, which OnInit uses.
    int32_t id = IDC_PROPERTIES_FIRST_ROW;
    int16_t y = kRowMargin;
    for (const auto& item : list_) {
        const PropertyValue& v = *item->value;
        if (v.type == PROPTYPE_BOOLEAN) {
            rows_.push_back(id);
            tmpl_.controls.push_back({T_CONTROLKIND::CheckBox, id++, "", kRowMargin, y, int16_t(kDialogWidth - 2 * kRowMargin), kRowHeight});
            y = int16_t(y + kRowHeight + kRowSpacing);
            continue;
        }
        tmpl_.controls.push_back({T_CONTROLKIND::Static, id++, "", kRowMargin, int16_t(y + 2), label, kRowHeight});
        const bool choices = v.type == PROPTYPE_STRING && !static_cast<const StringProperty&>(v).choices.empty();
        // A row with choices is 12 + 24 = 36 high and moves y on by 40; a plain row moves it by
        // 16.
        const int16_t height = choices ? int16_t(kRowHeight + kListExtra) : kRowHeight;
        rows_.push_back(id);
        tmpl_.controls.push_back({choices ? T_CONTROLKIND::ListBox : T_CONTROLKIND::Edit, id++, "", valueX, y, valueWidth, height});
        y = int16_t(y + height + kRowSpacing);
    }
    // The box is created even when hidden, because OnInit sets it and OK reads it: a hidden box
    // then writes the stored setting back unchanged.
    tmpl_.controls.push_back({T_CONTROLKIND::CheckBox, IDC_PROPERTIES_ALT_ONLY, "Only display this dialog if Alt is pressed", kRowMargin,
                              y, int16_t(kDialogWidth - 2 * kRowMargin), kRowHeight, afterDrop_});
    // A hidden box takes up no height, so the buttons move up to its place.
    if (afterDrop_) y = int16_t(y + kRowHeight + kRowSpacing);
    // OK starts at 220 - 2 * 57 = 106 and ends at 156, 7 units before Cancel at 163.
    tmpl_.controls.push_back({T_CONTROLKIND::DefPushButton, IDOK, "OK", int16_t(kDialogWidth - 2 * (kButtonWidth + kRowMargin)), y,
                              kButtonWidth, kButtonHeight});
    tmpl_.controls.push_back(
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", int16_t(kDialogWidth - kButtonWidth - kRowMargin), y, kButtonWidth, kButtonHeight});
    // With no properties and no Alt box this is 7 + 14 + 7 = 28.
    tmpl_.height = int16_t(y + kButtonHeight + kRowMargin);
}

// Generated rows have no help topic of their own, so control numbers below 512 share one. Others
// are added to the base: 512 gives 0x50200.
int32_t PropertiesDialog::HelpId(int32_t control) {
    constexpr int32_t kUsualHelpBase = 0x50000, kFirstTemplateControl = 512;
    return control >= kFirstTemplateControl ? kUsualHelpBase + control : kPropertiesRowsHelpId;
}

// Shows the value held in list_, both at the start and to put back a field whose text was refused.
void PropertiesDialog::ShowValue(DialogControls& c, int32_t k) {
    const PropertyItem& item = *list_[size_t(k)];
    const PropertyValue& v = *item.value;
    const int32_t id = rows_[size_t(k)];
    if (v.type == PROPTYPE_BOOLEAN) {
        c.SetCheck(id, static_cast<const BooleanProperty&>(v).value != 0);
        return;
    }
    if (v.type == PROPTYPE_STRING) {
        const auto& s = static_cast<const StringProperty&>(v);
        if (!s.choices.empty()) {
            c.SetText(id, LineList(s.choices));
            // When the stored text is not among the choices no row is set; TextOf then answers the
            // stored text, so OK passes it on unchanged.
            for (size_t i = 0; i < s.choices.size(); ++i)
                if (s.choices[i] == s.text) c.SetListRow(id, int32_t(i));
            return;
        }
        c.LimitText(id, std::max(0, s.maxLength - 1));
    }
    c.SetText(id, PropertyValueText(&v));
}

void PropertiesDialog::OnInit(DialogControls& c) {
    for (size_t k = 0; k < list_.size(); ++k) {
        const PropertyItem& item = *list_[k];
        const int32_t id = rows_[k];
        // A boolean's name goes on the check box itself, any other name on the label numbered one
        // lower.
        if (item.value->type == PROPTYPE_BOOLEAN) c.SetText(id, item.name);
        else c.SetText(id - 1, item.name);
        ShowValue(c, int32_t(k));
    }
    c.SetCheck(IDC_PROPERTIES_ALT_ONLY, ReadSettingInt(kPreferencesSection, kNoPropertiesDlg, 0) != 0);
    c.Show(IDC_PROPERTIES_ALT_ONLY, afterDrop_);
}

// The counterpart of ShowValue: gives row k's current state as text, "1" or "0" for a check box
// and the chosen row's text for a list.
std::string PropertiesDialog::TextOf(DialogControls& c, int32_t k) const {
    const PropertyValue& v = *list_[size_t(k)]->value;
    const int32_t id = rows_[size_t(k)];
    if (v.type == PROPTYPE_BOOLEAN) return c.Checked(id) ? "1" : "0";
    if (v.type == PROPTYPE_STRING) {
        const auto& s = static_cast<const StringProperty&>(v);
        if (!s.choices.empty()) {
            const int32_t row = c.ListRow(id);
            return row >= 0 && row < int32_t(s.choices.size()) ? s.choices[size_t(row)] : s.text;
        }
    }
    return c.Text(id);
}

bool PropertiesDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id == IDCANCEL) {
        *endCode = IDCANCEL;
        return true;
    }
    if (id != IDOK) return false;
    std::vector<std::string> texts;
    // One text per property, in list_ order, so position k in texts belongs to list_[k].
    for (int32_t k = 0; k < int32_t(list_.size()); ++k) texts.push_back(TextOf(c, k));
    int32_t bad = -1;
    const std::string why = StoreObjectPropertyValues(object_, texts, &bad);
    if (!why.empty()) {
        Say(why);
        // bad starts at -1, so a refusal that names no property only shows the message. Otherwise
        // the field returns to its loaded value and gets the focus; the other fields keep what was
        // typed.
        if (bad >= 0 && bad < int32_t(list_.size())) {
            ShowValue(c, bad);
            c.SetFocus(rows_[size_t(bad)]);
        }
        return false;
    }
    // Reached only after a successful store. After a drop the programs are not run from here.
    if (!afterDrop_) RunProgramsAfterPropertyEdit();
    WriteSettingInt(kPreferencesSection, kNoPropertiesDlg, c.Checked(IDC_PROPERTIES_ALT_ONLY) ? 1 : 0);
    *endCode = IDOK;
    return true;
}

// ---- entry points --------------------------------------------------------------------------------------

void ShowObjectPropertiesDialog(int16_t object, int32_t afterDrop) {
    // A missing setting reads as 0, so the dialog is not suppressed by default. The stored wish,
    // the drop and the Alt key are weighed together by PropertiesDialogAnswer.
    const bool hide = ReadSettingInt(kPreferencesSection, kNoPropertiesDlg, 0) != 0;
    switch (PropertiesDialogAnswer(object, afterDrop != 0, hide, AltKeyHeld())) {
        case PropertiesAnswer::Nothing: return;
        case PropertiesAnswer::NoProperties: AlertBox(Msg(MSG_PROP_NO_PROPERTIES), ALERT_INFO, ALERT_BUTTONS_OK); return;
        case PropertiesAnswer::ShowDialog: break;
    }
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner) return;
    // The constructor loads the properties and lays out the template, so it must finish before
    // Template() is used.
    PropertiesDialog dialog(object, afterDrop != 0);
    runner->RunModal(dialog.Template(), dialog);
}

// Shows the hint once: a missing setting counts as 1, and 0 is written after the box closes. The
// answer is 1 if the box was shown, else 0.
int32_t ShowDragDropHintBox() {
    if (ReadSettingInt(kPreferencesSection, kShowDragDropHelp, 1) == 0) return 0;
    AlertBox(Msg(MSG_PROP_DRAG_DROP_HINT), ALERT_INFO, ALERT_BUTTONS_OK);
    WriteSettingInt(kPreferencesSection, kShowDragDropHelp, 0);
    return 1;
}

namespace {

// This factory starts with an empty list; LaunchObjectProperties builds its own dialog with the
// object's properties loaded.
std::unique_ptr<BridgeDialog> MakeObjectProperties(const char*) {
    return std::make_unique<ObjectPropertiesDialog>(SelectedObjectNumber(), PropertyList{});
}

// EDIT_W_PROPERTIES: the selected object's list; nothing goes to the result.
void LaunchObjectProperties(const char*) {
    DialogRunner* runner = CurrentDialogRunner();
    const int16_t object = SelectedObjectNumber();
    if (!runner) return;
    // Covers both no selection, which gives -1, and a number for which no object header is found.
    if (object < 0 || !GetObjectHeader(uint32_t(object))) {
        AlertBox(Msg(MSG_NO_CURRENT_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    PropertyList list;
    const uint8_t* record = ObjectPropertyRecord(object);
    // An object without a property record is offered a new one. Accepting only opens the dialog
    // with an empty list; nothing is stored until its OK.
    if (!record) {
        const std::string ask = FormatChecked(Msg(MSG_FMT_CREATE_ATTRIBUTE), {"Properties"});
        if (AlertBox(ask.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != RESULT_OK) return;
    } else {
        std::string why;
        // A record that cannot be read ends here, before the dialog opens, because its OK would
        // store an incomplete list over the record.
        if (!ReadPropertyRecord(record, LoadU16(record, ATTRHEAD_LENGTH), &list, &why)) {
            AlertBox(FormatChecked(Msg(MSG_PROP_RECORD_DAMAGED), {why.c_str()}).c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
            return;
        }
    }
    ObjectPropertiesDialog dialog(object, std::move(list));
    runner->RunModal(kObjectPropertiesTemplate, dialog);
}

}  // namespace

void RegisterPropertiesDialogs() {
    // Only this dialog is registered by class name; Edit Property is run from EditRow, and
    // Properties from ShowObjectPropertiesDialog.
    RegisterBridgeDialog({"CObjectPropertiesDlg", &kObjectPropertiesTemplate, MakeObjectProperties, LaunchObjectProperties});
}
