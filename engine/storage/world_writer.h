// The world container writer: the parts of the current world a CHUNKBIT
// selection names go into one container, stored compressed under the target
// name. The configuration member is rebuilt on the way so that every record
// naming a component names the member of the new container.
#pragma once

#include <cstdint>

// Member extensions by kind: "CFG", "WLD", "SHP", "PAL", "MSG", "SND", "RSC",
// "SPR", "BIN", "DEV" (the thumbnail takes "THM").
extern const char* const gChunkExtTable[10];

// Bytes written (header, directory, members, and 644 for a stamp), -1 after a
// failure (the target is then untouched), 0 when the thumbnail step was
// declined. `interactive` allows the read-only report and the replace question.
int32_t SaveWorldContainer(const char* target, uint32_t selection, int32_t interactive);
