// The name dialogs (on CDialogWithHelp): one edit "Name", OK and Cancel.
//   the object's name (object_name_dialog.h) serves EDIT_W_OBJNAM: at most 32
//     characters; OK takes the typed name only while it is not empty; the
//     bridge's launcher writes a changed name into the record and answers
//     Cancel for an unchanged one;
//   the shape's name (shape_name_dialog.h) serves EDIT_S_SHNAM: at most 31
//     characters; OK hands back whatever was typed, an empty name too: the
//     shape editor refuses empty and taken names with its own alerts and
//     asks again;
//   the image's name (shape_name_dialog.h) serves EDIT_P_NAME as the shape's
//     does: the image editor refuses a taken name and asks again.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"
#include "shell/core/object_name_dialog.h"
#include "shell/core/shape_name_dialog.h"

// What tells one name dialog from the other.
struct T_NAMEDIALOGKIND {
    const char* className;
    const T_DLGTEMPLATE* tmpl;
    int32_t edit;        // the edit's control id
    int32_t chars;       // the most characters it takes
    bool refusesEmpty;   // OK waits for a name
};

class NameDialog : public BridgeDialog {
public:
    explicit NameDialog(const T_NAMEDIALOGKIND& kind) : kind_(kind) {}
    const char* ClassName() const override { return kind_.className; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;

private:
    const T_NAMEDIALOGKIND& kind_;
};

extern const T_DLGTEMPLATE kObjectNameTemplate;
extern const T_DLGTEMPLATE kShapeNameTemplate;

// Make the dialogs available to the bridge.
void RegisterObjectNameDialog();
void RegisterShapeNameDialog();
void RegisterImageNameDialog();
