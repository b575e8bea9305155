// The world container writer: the parts of the current world a CHUNKBIT
// selection names go into one container, stored compressed under the target
// name. The configuration member is rebuilt on the way so that every record
// naming a component names the member of the new container.
#pragma once

#include <cstdint>
#include <vector>

// Member extensions by kind: "CFG", "WLD", "SHP", "PAL", "MSG", "SND", "RSC",
// "SPR", "BIN", "DEV" (the thumbnail takes "THM").
extern const char* const gChunkExtTable[10];

// Bytes written (header, directory, members, and 644 for a stamp), -1 after a
// failure (the target is then untouched), 0 when the thumbnail step was
// declined. `interactive` allows the read-only report and the replace question.
int32_t SaveWorldContainer(const char* target, uint32_t selection, int32_t interactive);

// The image table of a SPRT chunk holds references while loaded and offsets
// from the chunk's first byte on disk. Turns the references that point into
// the block into offsets: the image numbers converted, to turn back after.
std::vector<int32_t> ImageRefsToOffsets(uint8_t* block, int32_t used);
void ImageOffsetsToRefs(uint8_t* block, const std::vector<int32_t>& converted);
