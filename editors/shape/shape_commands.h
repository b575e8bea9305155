// The shape editor's command table: 141 rows of T_COMMANDENTRY searched from
// the first to the last by DispatchShapeCommand (no code occurs twice, there
// is no end row), on the editors' common frame (editors/common/editor_frame.h).
// The codes are shape_codes.h. Row flags: CMDF_WAIT_RELEASE and
// CMDF_NO_BUTTON_LIGHT (engine/core/events.h).
//
// Every row's handler does its command's work; ShapeCommandAvailable tells
// the menus which commands cannot act now.
#pragma once

#include <cstdint>

#include "editors/shape/shape_editor.h"
#include "engine/core/events.h"


constexpr int32_t kShapeCommandCount = 141;
// The row of a code, or null.
const T_COMMANDENTRY* FindShapeCommand(uint32_t code);
// The row at index i (0 .. kShapeCommandCount - 1).
const T_COMMANDENTRY& ShapeCommandRow(int32_t i);
// The command's name as the menus show it; null for a code no row holds.
const char* ShapeCommandName(uint32_t code);
// Whether the command does something now: a row whose handler is in the
// program, a function code, or a code the editing-functions library serves.
bool ShapeCommandAvailable(uint32_t code);

// The command-history menu of the view's second button: the chosen command
// runs as a top-level command (it lights and moves to the front of the history).
void RepeatFromCommandHistory();
// The alert that the current command is not available (not while a shape
// program drives the editor); changes nothing. No row of the table holds it;
// a row that did would be greyed (CommandAvailable).
void ShapeCmd_NotAvailable();
// "Color Facets...": the facet-colour dialogue EDIT_C_FACSHP on the shape under edit.
void ShapeCmd_ColourFacets();
// "Flip Facets...": the facet-direction dialogue EDIT_FACDIR on the shape
// under edit; the shape counts as modified afterwards.
void FlipShapeFacets();
// "Palette...": the palette editor, then the shape views redrawn.
void EditShapePalette();
// Edit > System Colors: the shape editor's guide colours (EDIT_S_SYSCOL), then the view redrawn.
void ShapeCmd_SystemColours();
