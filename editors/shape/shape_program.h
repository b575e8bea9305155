// A shape's text (section 5) and KPL program (section 7, byte code), whose
// variable names (kind 2) and symbols (kind 3) are records of the shape's
// name group in the chunk's name table: editing the text, editing and
// compiling the program in the text editor, and running the program on the
// shape under edit (the shape built-ins act on the edit buffer meanwhile).
#pragma once

#include <cstdint>

// Work buffers of the text editor and the compiler.
constexpr int32_t kShapeTextBufferSize = 16384;
constexpr int32_t kShapeTextCapacity = 16300;
constexpr int32_t kShapeProgramTextSize = 32000;
constexpr int32_t kShapeProgramTextCapacity = 31998;
constexpr int32_t kShapeProgramCodeSize = 16000;
constexpr int32_t kShapeProgramTableSize = 4096;
constexpr int32_t kShapeProgramSymbolsAt = 1024;  // kind-3 table; the kind-2 table starts the buffer
// A compiled table shorter than this is empty and is not kept.
constexpr int32_t kShapeProgramTableMinimum = 7;
// The text editor's search flags for a program.
constexpr uint16_t kShapeProgramEditFlags = 256;

void EditShapeText();            // 0x4D00905B
void EditShapeProgram();         // 0x4D00905C
void RebuildShapeFromProgram();  // 0x4D00905D
