// The facet editor window on Qt: a resizable dialog with its menu bar (Edit
// and Insert), the facet tree control in place of control 2048 and the
// buttons of the template, laid out as the dialog's model says whenever the
// window is sized.
#pragma once

#include <memory>

#include "shell/core/facet_editor_dialog.h"

class FacetTreeWidget;

// Installs the window's factory and the keyboard query of the facet editor.
void InstallFacetEditorWindow();
// The open window's tree control (null when none is open).
FacetTreeWidget* OpenFacetTreeWidget();
// The open window as a widget (null when none is open).
class QWidget;
QWidget* OpenFacetEditorWidget();
