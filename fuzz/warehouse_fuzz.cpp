// The Warehouse's readers of hostile files: the bytes as a thumbnail record
// (expanded in a buffer with room for the expanded form; a record that
// expands packs and expands again to the same picture), as the world chunk
// an extent record is read from, and as a clip-art file listed in an object
// category (thumbnail pictures through the chunk loader, extent record,
// staleness test).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/storage/thumbnail_record.h"
#include "fuzz/fuzz_engine.h"
#include "shell/core/warehouse.h"

namespace {

void ThumbnailRecord(const uint8_t* data, size_t size) {
    std::vector<uint8_t> record(std::max<size_t>(size, kThumbRecordSpace), 0);
    std::memcpy(record.data(), data, size);
    const auto available = static_cast<int32_t>(std::min<size_t>(size, 0x7FFFFFFF));
    if (!ExpandThumbnail(record.data(), available, static_cast<int32_t>(record.size()))) return;
    std::vector<uint8_t> expanded(record.begin(), record.begin() + kThumbRecordSpace);
    if (!PackThumbnail(record.data())) return;
    FuzzReached();
    if (!ExpandThumbnail(record.data(), kThumbRecordSpace, static_cast<int32_t>(record.size()))) std::abort();
    // Same colour at every pixel, same mask.
    for (int32_t i = 0; i < kThumbPixelBytes; ++i) {
        const uint8_t* a = expanded.data() + THUMB_PALETTE + 4 * expanded[THUMB_PIXELS + i];
        const uint8_t* b = record.data() + THUMB_PALETTE + 4 * record[THUMB_PIXELS + i];
        if (std::memcmp(a, b, 3) != 0) std::abort();
    }
    if (std::memcmp(expanded.data() + THUMB_MASK, record.data() + THUMB_MASK, kThumbMaskBytes) != 0) std::abort();
}

void ClipArtCategory(const uint8_t* data, size_t size) {
    const std::string folder = FuzzWorkDir() + "/Objects/Fuzz/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    FuzzWriteFile("Objects/Fuzz/FUZZ.VCA", data, size);
    CWarehouseCategoryList list;
    list.Construct(FuzzWorkDir() + "/", nullptr, "Objects/", WAREHOUSE_OBJECTS);
    std::vector<T_LISTITEM> items;
    list.SelectCategory("Fuzz", &items);
    T_DRAGEXTENT e{};
    list.GetItemExtent(0, &e);
    list.HelpIdAtPoint(0);
    if (list.Current() && list.Current()->m_Large.size() != items.size()) std::abort();
    RefreshStaleCategories();
    list.Destroy();
    std::filesystem::remove_all(FuzzWorkDir() + "/Objects", ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    ThumbnailRecord(data, size);
    T_DRAGEXTENT e{};
    ExtentFromWorldChunk(data, static_cast<int32_t>(std::min<size_t>(size, 0x7FFFFFFF)), &e);
    ClipArtCategory(data, size);
    FuzzEndRun();
    return 0;
}
