#include "editors/world/world_clip_art_thumbnail.h"

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/whole_file.h"

int32_t gClipArtThumbnailAsk = 0;

namespace clip_art_thumbnail {
constexpr int32_t kThumbMemberRecordHead = 4;       // int16 type, uint16 length
constexpr int32_t kThumbMemberMaxRecords = 64;      // a buffer holds one record; a longer walk is damage
// The buffer always has room for the header, one expanded record and the end
// word; a walk never reads past that.
constexpr int32_t kThumbMemberBufferLeast = kChunkHeaderSize + 3820 + 2;
}  // namespace clip_art_thumbnail

bool PrepareClipArtThumbnail(const char* target) {
    const char* tag = Msg(MSG_THUMBNAIL_TAG);
    const int32_t size = GetFileLength(target) > 0 ? GetChunkFileSize(target, tag, 0) : 0;
    if (size > 0) LoadVcaClipboard(target, size);
    else FreeVcaClipboard();
    if (!gClipArtThumbnailAsk) return true;
    return LoadSaveVcaThumbnail(target) != 0;
}

int32_t ClipArtThumbnailLength() {
    using namespace clip_art_thumbnail;
    if (!gVcaBuffer) return 0;
    int32_t at = kChunkHeaderSize;
    for (int32_t n = 0; n < kThumbMemberMaxRecords; ++n) {
        if (at + kThumbMemberRecordHead > kThumbMemberBufferLeast) return 0;
        if (LoadI16(gVcaBuffer, at) == -1) return at == kChunkHeaderSize ? 0 : at + 2;
        const int32_t length = LoadU16(gVcaBuffer, at + 2);
        if (length < kThumbMemberRecordHead) return 0;
        at += length;
    }
    return 0;
}

bool WriteClipArtThumbnail(const std::string& container) {
    const int32_t length = ClipArtThumbnailLength();
    if (length <= 0) return true;
    const std::string member = container + "\\" + kClipArtThumbnailMember;
    return SaveChunkFile(member.c_str(), gVcaBuffer, length, Msg(MSG_THUMBNAIL_TAG), 0) >= 0;
}
