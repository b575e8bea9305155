/*
 * Turns folders of sounds, textures and objects into categories whose items can be listed with
 * pictures, paths, extents and help ids. A category list makes one category per subfolder without
 * reading its items; selecting a category by name fills a list view, which loads it first. Loading
 * scans the folder and passes each name to the virtual AddFile, where derived classes add pictures
 * and extents in file order, so an index into the files also finds the extent. Loaded categories
 * share gCategoryLoadCache, and whoever unloads one must also take it out of there.
 */
#include "shell/core/warehouse.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "devices/image_codec.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/world_db.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

std::string gPendingHelpFile;
std::list<CWarehouseCategory*> gCategoryLoadCache;

namespace {

constexpr int32_t kWorldKind = 2;  // the WRLD entry of gChunkAccessFlags
constexpr int32_t kRotationValues16 = ROT_INITIAL;
constexpr int32_t kRotationValues32 = 18;
constexpr int32_t kRotationRecordMinimum = kRotationValues32 + 3 * 4;
constexpr size_t kMaxTextureFileBytes = size_t(64) << 20;  // far above any picture the codec accepts
constexpr int32_t kShortPathSize = 260;

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Compares only the end of the name. The pattern must not be empty, since substr(1) would throw;
// "Horn.WAV" matches "*.wav", but a file named just ".wav" does not.
bool MatchesPattern(const std::string& name, const std::string& pattern) {
    // Patterns are "*.ext".
    std::string ext = pattern.substr(1);
    return name.size() > ext.size() && Upper(name.substr(name.size() - ext.size())) == Upper(ext);
}

std::string ShortPath(const std::string& path) {
    char out[kShortPathSize] = {};
    if (LocateFileShort(path.c_str(), out, sizeof out)) return out;
    return path;
}

// The size is checked before anything is allocated: a file over 64 << 20 = 67108864 bytes is
// refused. A short read returns false with bytes already in `out`, so use them only on true.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec || size > kMaxTextureFileBytes) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->resize(size);
    f.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size));
    return static_cast<size_t>(f.gcount()) == size;
}

// Keeps the WRLD access flags and stamp check as they were around the reading
// of a clip-art file's world chunk.
struct ClipArtWorldRead {
    int32_t savedFlags = gChunkAccessFlags[kWorldKind];
    // Member initialisers run before the constructor's body, so the old value is saved before
    // gRelaxedLoading becomes 1.
    int32_t savedRelaxed = gRelaxedLoading;
    ClipArtWorldRead() { gRelaxedLoading = 1; }
    ~ClipArtWorldRead() {
        gChunkAccessFlags[kWorldKind] = savedFlags;
        gRelaxedLoading = savedRelaxed;
    }
};

// Gives an all-zero record when the chunk cannot be sized, allocated or loaded. The guard lives
// until the return and so covers both file calls.
T_DRAGEXTENT ReadExtentRecord(const std::string& path) {
    T_DRAGEXTENT e{};
    ClipArtWorldRead guard;
    int32_t size = GetChunkFileSize(path.c_str(), "WRLD", 0);
    if (size <= 0) return e;
    auto* chunk = static_cast<uint8_t*>(AllocMemory(size));
    if (!chunk) return e;
    int32_t got = LoadChunkFile(path.c_str(), chunk, size, "WRLD", 0);
    if (got > 0) ExtentFromWorldChunk(chunk, got, &e);
    FreeMemory(chunk);
    return e;
}

// Drops a category from the load cache; true when it was the newest entry.
bool RemoveFromCache(CWarehouseCategory* c) {
    auto it = std::find(gCategoryLoadCache.begin(), gCategoryLoadCache.end(), c);
    if (it == gCategoryLoadCache.end()) return false;
    // Must be worked out before the erase, which makes the iterator invalid.
    bool newest = std::next(it) == gCategoryLoadCache.end();
    gCategoryLoadCache.erase(it);
    return newest;
}

CWarehouseCategory* MakeCategory(WarehouseKind kind, const std::string& name, const std::string& folder) {
    switch (kind) {
        case WAREHOUSE_SOUNDS:
            return new CWarehouseSoundCategory(name, folder, "*.wav");
        case WAREHOUSE_TEXTURES:
            return new CWarehouseTextureCategory(name, folder, "*.pcx");
        case WAREHOUSE_OBJECTS:
            return new CWarehouseObjectCategory(name, folder, "*.vca");
    }
    return nullptr;
}

}  // namespace

// ---- shared operations ----

void InsertSorted(std::vector<std::string>* list, const std::string& text) {
    auto at = std::find_if(list->begin(), list->end(),
                           [&](const std::string& e) { return std::strcoll(e.c_str(), text.c_str()) > 0; });
    list->insert(at, text);
}

// Adds to `out` without clearing it. An absent folder adds nothing, and an error part way ends the
// scan with the names found so far; neither is reported.
void ScanFolderFiles(const std::string& folder, const std::string& pattern, std::vector<std::string>* out) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code tec;
        if (it->is_directory(tec)) continue;
        std::string name = it->path().filename().string();
        if (MatchesPattern(name, pattern)) InsertSorted(out, name);
    }
}

std::string DisplayNameOfFile(const std::string& path) {
    std::string p = path;
    while (!p.empty() && IsPathSeparator(p.back())) p.pop_back();
    size_t slash = p.find_last_of("/\\");
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A dot in first place belongs to the name: "Cars/Red.Truck.vca" gives "Red.Truck", while
    // ".vca" stays as it is.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

bool ExtentFromWorldChunk(const uint8_t* chunk, int32_t size, T_DRAGEXTENT* out) {
    *out = T_DRAGEXTENT{};
    const int32_t object = kChunkHeaderSize;
    if (!chunk || size < object + OBJ_HEADER_SIZE) return false;
    if (LoadI16(chunk, object + OBJ_NUMBER) != 1) return false;
    for (int a = 0; a < 3; ++a) out->size[a] = LoadI32(chunk, object + OBJ_SIZE + 4 * a);
    // The object's records, from its header, up to its end mark or ROTATIONS.
    int32_t at = object;
    int32_t rotations = -1;
    // Each record's length leads to the next record: one at 256 with length 40 leads to 296. The
    // first step uses the object header's own length. Four bytes must remain so that type and
    // length can be read.
    while (at + 4 <= size) {
        int16_t type = LoadI16(chunk, at + ATTRHEAD_TYPE);
        int32_t length = LoadU16(chunk, at + ATTRHEAD_LENGTH);
        if (type == -1) break;
        if (type == ATTR_ROTATIONS) {
            // The record needs 18 + 3 * 4 = 30 bytes. A shorter one, or one cut off by the end of
            // the chunk, counts as absent.
            if (length >= kRotationRecordMinimum && at + kRotationRecordMinimum <= size) rotations = at;
            break;
        }
        if (length < 4) break;  // a record that does not advance ends a damaged list
        at += length;
    }
    if (rotations < 0) {
        // Without rotations the 32-bit values are half of each size, rounded toward zero, so 1001
        // gives 500; the 16-bit values stay zero.
        for (int a = 0; a < 3; ++a) out->rotation32[a] = out->size[a] / 2;
        return true;
    }
    for (int a = 0; a < 3; ++a) {
        out->rotation16[a] = LoadI16(chunk, rotations + kRotationValues16 + 2 * a);
        out->rotation32[a] = LoadI32(chunk, rotations + kRotationValues32 + 4 * a);
    }
    return true;
}

// ---- categories ----

CWarehouseCategory::CWarehouseCategory(std::string name, std::string folder, std::string pattern)
    : m_Name(std::move(name)), m_Folder(std::move(folder)), m_Pattern(std::move(pattern)) {}

// Categories are destroyed only all together, with their lists: the cache
// empties whole.
CWarehouseCategory::~CWarehouseCategory() { gCategoryLoadCache.clear(); }

int32_t CWarehouseCategory::GetItemExtent(int32_t, T_DRAGEXTENT* out) {
    *out = T_DRAGEXTENT{};
    return 0;
}

// Compares by position, which works because Load keeps the files in the order ScanFolderFiles
// gives. The count is tested before any file is opened, and a write time that cannot be read also
// counts as stale.
bool CWarehouseCategory::IsStale() const {
    std::vector<std::string> now;
    ScanFolderFiles(m_Folder, m_Pattern, &now);
    if (now.size() != m_Files.size()) return true;
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] != m_Files[i]) return true;
        std::string path = m_Folder + now[i];
        if (!std::ifstream(path, std::ios::binary)) return true;
        std::error_code ec;
        auto written = fs::last_write_time(path, ec);
        if (ec || written > m_LoadTime) return true;
    }
    return false;
}

std::string CWarehouseSoundCategory::GetItemShortPath(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_Files.size())) return {};
    return ShortPath(m_Folder + m_Files[static_cast<size_t>(index)]);
}

void CWarehouseSoundCategory::FillListView(std::vector<T_LISTITEM>* items) {
    Load();
    items->clear();
    // A sound category holds one shared icon, so its rows all show picture 0. With more pictures
    // row i shows picture i, which relies on AddFile adding one picture per file to each picture
    // list.
    bool ownPictures = m_Large.size() > 1;
    for (size_t i = 0; i < m_Files.size(); ++i)
        items->push_back({DisplayNameOfFile(m_Folder + m_Files[i]), ownPictures ? static_cast<int32_t>(i) : 0});
}

uint32_t CWarehouseSoundCategory::HelpIdAtPoint(int32_t) { return kHelpIdSoundItem; }

void CWarehouseSoundCategory::AddDefaultPictures() {
    AddSharedPicture(&m_Large, T_LISTPICTURE::SOUND_ICON, kLargePictureSide);
    AddSharedPicture(&m_Small, T_LISTPICTURE::SOUND_ICON, kSmallPictureSide);
}

void CWarehouseSoundCategory::AddFile(const std::string& name) { m_Files.push_back(name); }

// A category already loaded returns at once and keeps its place in the cache, so eviction goes by
// load order and not by last use.
void CWarehouseSoundCategory::Load() {
    if (m_bLoaded) return;
    // Taken before the scan, so a file written while the folder is being read is later than this
    // and makes IsStale true.
    m_LoadTime = fs::file_time_type::clock::now();
    DoWaitCursor(1);
    if (static_cast<int32_t>(gCategoryLoadCache.size()) >= kMaxLoadedCategories) {
        CWarehouseCategory* oldest = gCategoryLoadCache.front();
        gCategoryLoadCache.pop_front();
        oldest->Unload();
    }
    gCategoryLoadCache.push_back(this);
    std::vector<std::string> names;
    ScanFolderFiles(m_Folder, m_Pattern, &names);
    m_Large.clear();
    m_Small.clear();
    AddDefaultPictures();
    for (const std::string& n : names) AddFile(n);
    m_bLoaded = true;
    DoWaitCursor(0);
}

// Does not touch gCategoryLoadCache: Load and RefreshStaleCategories remove the entry themselves
// before calling this. The next FillListView loads the category again.
void CWarehouseSoundCategory::Unload() {
    m_Large.clear();
    m_Small.clear();
    m_Files.clear();
    m_bLoaded = false;
}

uint32_t CWarehouseTextureCategory::HelpIdAtPoint(int32_t) { return kHelpIdTextureItem; }

// Adds no shared icon, because it would take picture 0 and shift each file's picture away from its
// row.
void CWarehouseTextureCategory::AddDefaultPictures() {}

void CWarehouseTextureCategory::AddFile(const std::string& name) {
    CWarehouseSoundCategory::AddFile(name);
    std::string path = ShortPath(m_Folder + name);
    if (MatchesPattern(name, "*.vca")) {
        AddThumbnailPictures(path.c_str(), &m_Large, &m_Small);
        return;
    }
    std::vector<uint8_t> bytes;
    T_PICTURE picture;
    std::string why;
    if (MatchesPattern(name, "*.pcx") && ReadFileBytes(path, &bytes) &&
        DecodePicture(bytes.data(), bytes.size(), &picture, &why) && picture.width > 0 && picture.height > 0) {
        // AddImagePictures gets a bare pointer without a length, so a palette that is not 768
        // bytes (256 colours of three) is replaced by zeros first.
        if (picture.palette.size() != 768) picture.palette.assign(768, 0);
        AddImagePictures(&m_Large, &m_Small, picture.width, picture.height, picture.width, picture.palette.data(),
                         picture.pixels.data());
        return;
    }
    // A file that cannot be read or decoded still gets a picture, so that the files after it keep
    // matching their rows.
    AddSharedPicture(&m_Large, T_LISTPICTURE::DEFAULT_PICTURE, kLargePictureSide);
    AddSharedPicture(&m_Small, T_LISTPICTURE::DEFAULT_PICTURE, kSmallPictureSide);
}

CWarehouseObjectCategory::~CWarehouseObjectCategory() {
    m_HelpIds.clear();
    m_Extents.clear();
}

uint32_t CWarehouseObjectCategory::HelpIdAtPoint(int32_t item) {
    if (item < 0 || item >= static_cast<int32_t>(m_Files.size())) return kHelpIdNoItem;
    auto it = m_HelpIds.find(Upper(m_Files[static_cast<size_t>(item)]));
    if (it == m_HelpIds.end()) return kHelpIdNoDescription;
    gPendingHelpFile = m_Folder + kDescriptionHelpFile;
    return it->second;
}

int32_t CWarehouseObjectCategory::GetItemExtent(int32_t index, T_DRAGEXTENT* out) {
    if (index < 0 || index >= static_cast<int32_t>(m_Extents.size())) {
        *out = T_DRAGEXTENT{};
        return 0;
    }
    *out = m_Extents[static_cast<size_t>(index)];
    return 1;
}

void CWarehouseObjectCategory::AddFile(const std::string& name) {
    CWarehouseTextureCategory::AddFile(name);
    // Pushed even when no extent could be read, since m_Extents must keep the same indexes as
    // m_Files.
    m_Extents.push_back(ReadExtentRecord(ShortPath(m_Folder + name)));
}

// A missing description file just leaves the map empty. The lines "Car.vca" and "1234 A red car"
// store 1234 under "CAR.VCA": atol stops at the blank, and gives 0 when the line starts with no
// number. For a name listed twice the later id stays.
void CWarehouseObjectCategory::Load() {
    if (m_bLoaded) return;
    std::ifstream f(m_Folder + kDescriptionFile);
    std::string key, value;
    while (f && std::getline(f, key) && !key.empty()) {
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
        if (!std::getline(f, value)) break;
        m_HelpIds[Upper(key)] = static_cast<uint32_t>(std::atol(value.c_str()));
    }
    CWarehouseTextureCategory::Load();
}

void CWarehouseObjectCategory::Unload() {
    m_HelpIds.clear();
    m_Extents.clear();
    CWarehouseTextureCategory::Unload();
}

// ---- category lists ----

CWarehouseCategoryList::~CWarehouseCategoryList() { Destroy(); }

// The parts are joined as they stand, so root and kindFolder must each end in a separator: "W/",
// "Objects/" and a subfolder "Cars" give "W/Objects/Cars/". Categories are appended, so a second
// call without Destroy would list them twice.
void CWarehouseCategoryList::Construct(const std::string& firstRoot, const char* secondRoot,
                                       const std::string& kindFolder, WarehouseKind kind) {
    std::vector<std::string> roots = {firstRoot};
    if (secondRoot) roots.emplace_back(secondRoot);
    for (const std::string& root : roots) {
        std::error_code ec;
        std::string folder = root + kindFolder;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code dec;
            if (!it->is_directory(dec)) continue;
            std::string path = folder + it->path().filename().string();
            CWarehouseCategory* c = MakeCategory(kind, DisplayNameOfFile(path), path + "/");
            if (!c) break;
            m_Categories.push_back(c);
        }
    }
}

// Each delete empties the whole load cache through the base destructor, so no pointer to a deleted
// category stays there; m_Current is reset for the same reason.
void CWarehouseCategoryList::Destroy() {
    for (CWarehouseCategory* c : m_Categories) delete c;
    m_Categories.clear();
    m_Current = nullptr;
}

std::string CWarehouseCategoryList::GetCategoryName(int32_t index) const {
    CWarehouseCategory* c = Category(index);
    return c ? c->m_Name : std::string();
}

CWarehouseCategory* CWarehouseCategoryList::Category(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_Categories[static_cast<size_t>(index)];
}

void CWarehouseCategoryList::SelectCategory(const std::string& name, std::vector<T_LISTITEM>* items) {
    for (CWarehouseCategory* c : m_Categories) {
        if (c->m_Name != name) continue;
        m_Current = c;
        c->FillListView(items);
        return;
    }
}

int32_t CWarehouseCategoryList::GetItemExtent(int32_t index, T_DRAGEXTENT* out) {
    if (!m_Current) {
        *out = T_DRAGEXTENT{};
        return 0;
    }
    return m_Current->GetItemExtent(index, out);
}

std::string CWarehouseCategoryList::GetItemShortPath(int32_t index) {
    return m_Current ? m_Current->GetItemShortPath(index) : std::string();
}

uint32_t CWarehouseCategoryList::HelpIdAtPoint(int32_t item) {
    return m_Current ? m_Current->HelpIdAtPoint(item) : kHelpIdNoItem;
}

// Goes from oldest to newest, so a stale older entry still has a newer one behind it and does not
// count. With A, B, C loaded in that order, A and B stale give false, B and C stale give true.
bool RefreshStaleCategories() {
    bool newestDropped = false;
    // A copy, because RemoveFromCache erases from the list while this loop runs.
    std::vector<CWarehouseCategory*> loaded(gCategoryLoadCache.begin(), gCategoryLoadCache.end());
    for (CWarehouseCategory* c : loaded) {
        if (!c->IsStale()) continue;
        if (RemoveFromCache(c)) newestDropped = true;
        c->Unload();
    }
    return newestDropped;
}
