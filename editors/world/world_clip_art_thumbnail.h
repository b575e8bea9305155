// The thumbnail of a clip-art file: its first member "NOTNAMED.THM" (chunk
// tag of message 394), the thumbnail buffer gVcaBuffer (the 256-byte header,
// one thumbnail record, the end word -1) written as it stands.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* kClipArtThumbnailMember = "NOTNAMED.THM";

// Set by the interactive save: the thumbnail dialog is asked.
extern int32_t gClipArtThumbnailAsk;

// Before a clip-art file `target` is written: the thumbnail buffer gets the
// target's old thumbnail (or is emptied), then, when asked, the thumbnail
// dialog runs. False when the user cancelled it.
bool PrepareClipArtThumbnail(const char* target);
// The length of the thumbnail member the buffer holds: the header, the
// records up to the end word and the end word; 0 when it holds none.
int32_t ClipArtThumbnailLength();
// Writes the buffer's thumbnail as the member of the container `container`
// (nothing when the buffer is empty). False when the write failed.
bool WriteClipArtThumbnail(const std::string& container);
