// The object property dialogs of the world editor (all modal, on
// CDialogWithHelp). Their logic is editors/world/world_properties.h.
//
//   CObjectPropertiesDlg  486 "Object Properties"  EDIT_W_PROPERTIES (Define Properties...)
//       the selected object's property list: Add, Edit, Remove, Move Up,
//       Move Down, Delete (the whole record); a double click on a row's
//       Value (the right third of the list) edits the value in place
//       (CPropertyInPlaceEdit), elsewhere it edits the row. OK stores the
//       list as one undo step.
//   CEditPropertyDlg      487 "Edit Property"      one property: name, type,
//       value, limits, and for a string its length and choices.
//   CPropertiesDlg        491 "Properties"         the values of an object's
//       properties, one row each, made at run time (ids from 256); shown by
//       the Properties... command and after an insertion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editors/world/world_properties.h"
#include "shell/core/dialogue_bridge.h"

constexpr int32_t IDD_OBJECT_PROPERTIES = 486;
constexpr int32_t IDD_EDIT_PROPERTY = 487;
constexpr int32_t IDD_PROPERTIES = 491;
enum : int32_t {
    IDC_PROPS_LIST = 2692,
    IDC_PROPS_DOWN = 2693,
    IDC_PROPS_UP = 2694,
    IDC_PROPS_ADD = 2695,
    IDC_PROPS_DELETE = 2696,
    IDC_PROPS_EDIT = 2697,
    IDC_PROPS_REMOVE = 2729,
    IDC_PROP_NAME = 2698,
    IDC_PROP_LENGTH = 2699,
    IDC_PROP_TYPE = 2700,
    IDC_PROP_VALUE = 2701,
    IDC_PROP_MAX = 2702,
    IDC_PROP_MIN = 2703,
    IDC_PROP_CHOICES = 2704,
    IDC_PROPERTIES_ALT_ONLY = 2911,
    IDC_PROPERTIES_FIRST_ROW = 256,  // the run-time rows of the Properties dialog
    IDC_PROP_INPLACE = 2705,         // the in-place value editor's one control
};
// Context help of the Properties dialog's run-time rows and of the dialog itself.
constexpr int32_t kPropertiesRowsHelpId = 0x50000 + 2787;
constexpr const char* kShowDragDropHelp = "ShowDragDropHelp";

extern const T_DLGTEMPLATE kObjectPropertiesTemplate;
extern const T_DLGTEMPLATE kEditPropertyTemplate;

// Edit Property over one item; OK leaves the checked value in the item.
class EditPropertyDialog : public BridgeDialog {
public:
    explicit EditPropertyDialog(PropertyItem* item) : item_(item) {}
    const char* ClassName() const override { return "CEditPropertyDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;

private:
    void ShowForm(DialogControls& c, const PropertyForm& f);
    void EnableFor(DialogControls& c, int32_t type);
    PropertyForm ReadForm(DialogControls& c) const;
    PropertyItem* item_;
    int32_t type_ = PROPTYPE_NONE;
};

// The in-place editor of one value: an edit, or a list for booleans and
// strings with choices. Enter stores (a refused value shows why and stores
// nothing), Escape leaves the value.
class PropertyInPlaceEdit : public DialogModel {
public:
    explicit PropertyInPlaceEdit(PropertyValue* value);
    const char* ClassName() const override { return "CPropertyInPlaceEdit"; }
    const T_DLGTEMPLATE& Template() const { return tmpl_; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;

private:
    PropertyValue* value_;
    std::vector<std::string> items_;  // the list's rows; empty for an edit
    T_DLGTEMPLATE tmpl_;
};

// Object Properties over an object's list.
class ObjectPropertiesDialog : public BridgeDialog {
public:
    ObjectPropertiesDialog(int16_t object, PropertyList list) : object_(object), list_(std::move(list)) {}
    const char* ClassName() const override { return "CObjectPropertiesDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
    bool OnListDoubleClick(DialogControls& controls, int32_t id, int32_t row, int32_t x, int32_t* endCode) override;
    const PropertyList& List() const { return list_; }
    // A row as the list shows it: name, type name and value, parted by tabs.
    static std::string RowText(const PropertyItem& item);

private:
    void Fill(DialogControls& c);
    void UpdateButtons(DialogControls& c);
    std::vector<int32_t> Chosen(DialogControls& c) const;
    void EditRow(DialogControls& c, int32_t row);
    int16_t object_;
    PropertyList list_;
};

// Properties over an object's values.
class PropertiesDialog : public BridgeDialog {
public:
    PropertiesDialog(int16_t object, bool afterDrop);
    const char* ClassName() const override { return "CPropertiesDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    const T_DLGTEMPLATE& Template() const { return tmpl_; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
    // The value control of entry k (its label, when it has one, is the id before).
    int32_t ValueControl(int32_t k) const { return k >= 0 && k < int32_t(rows_.size()) ? rows_[size_t(k)] : -1; }
    // The help id of a control: the usual one above 511, the rows' one otherwise.
    static int32_t HelpId(int32_t control);

private:
    std::string TextOf(DialogControls& c, int32_t k) const;
    void ShowValue(DialogControls& c, int32_t k);
    int16_t object_;
    bool afterDrop_;
    PropertyList list_;
    std::vector<int32_t> rows_;
    T_DLGTEMPLATE tmpl_;
};

// The Properties... command and the insertions: the dialog, the message or
// nothing as the object and the preferences ask (editors/world/
// world_properties.h, PropertiesDialogAnswer).
void ShowObjectPropertiesDialog(int16_t object, int32_t afterDrop);
// The one-time hint after the first insertion; 0 when nothing was shown.
int32_t ShowDragDropHintBox();

void RegisterPropertiesDialogs();
