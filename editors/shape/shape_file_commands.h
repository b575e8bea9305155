// The shape editor's file commands: the world's shape file opened, saved
// and started anew; chosen shapes saved to a shape file of their own and
// merged in from one (Load and Save Selection); the world file commands
// (Open, Save, Save As, New) and the shape file edited as a script.
//
// Commands that replace the world or its shape chunk leave the editor and
// enter it again around the work, so that the edit copy is out of the world
// while it is saved or replaced and the editor's buffers are made anew.
#pragma once

#include <cstdint>

void OpenShapeFileCmd();     // 0x4D020000
void SaveShapeFileCmd();     // 0x4D020002
void NewShapeFileCmd();      // 0x4D020003
void LoadShapeSelection();   // 0x4D020004
void SaveShapeSelection();   // 0x4D020005
void ShapeCmd_OpenWorld();   // 0x4D02000B
void ShapeCmd_SaveWorld();   // 0x4D02000C
void ShapeCmd_SaveWorldAs(); // 0x4D02000D
void ShapeCmd_NewWorld();    // 0x4D02000E
// 0x4D02001B: the shape file as a script (function code 339); the editor
// comes back on shape 0.
void ShapeCmd_EditShapeScript();
// Whether the shape file can be edited as a script: a device library filled
// the function slot (the program itself has no script editor).
bool ShapeScriptEditorPresent();

