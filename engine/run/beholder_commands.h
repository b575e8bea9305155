// The Beholder's command table: every event the frame step drains that is
// not a function code (menu and tool-bar commands mapped to engine command
// codes, dialogue results, codes posted by device libraries) reaches
// DispatchBeholderCommand, which runs the handler of the code's row, or hands
// codes the table lacks to the command fallback cell of the service table.
// The handlers switch modes (gNextModeCode), run function codes through
// DispatchFunctionCode, or open the environment dialogues.
#pragma once

#include <cstdint>

#include "engine/core/events.h"

// 32 rows, searched in order; all carry flags 0.
constexpr int32_t kBeholderCommandCount = 32;
extern const T_COMMANDENTRY gBeholderCommands[kBeholderCommandCount];

// The last code run, and the clock time (ms of the timing device) before
// which a repeat of it is ignored.
extern int32_t gLastBeholderCommand;
extern int32_t gBeholderRepeatGuard;

// The frame step's drain handler. Codes -1 and 0 are ignored; a pending
// engine message is shown first and drops the code. The result is always 0
// (the drain does not use it).
int32_t DispatchBeholderCommand(uint32_t code);

// The handlers with names of their own.
void BeholderCmd_EditPalette();
void BeholderCmd_EditCFac();
void BeholderCmd_EditFacDir();
