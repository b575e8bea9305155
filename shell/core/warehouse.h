// The Warehouse's content: ready-made objects (clip-art files "*.vca"),
// textures ("*.pcx") and sounds ("*.wav") in category folders on disk.
//
// Layout under each root (a folder path ending in a separator):
//   Objects/<category>/*.vca   (kind 2; a category may hold "vca.txt", item
//                               descriptions, and "vca.hlp", their help file)
//   Sounds/<category>/*.wav    (kind 0)
//   Textures/<category>/*.pcx  (kind 1)
// Every subfolder of a kind folder is one category; files directly in it
// that match the pattern (without regard to case) are its items.
//
// "vca.txt": pairs of lines, a file name (trailing blanks dropped, matched
// without regard to case) and a line starting with the decimal help context
// id; an empty name line or the end of the file ends the list.
//
// The extent record of a clip-art file comes from its WRLD chunk: the first
// object record at chunk offset 256 must have number 1 (OBJ_NUMBER); its
// sizes are OBJ_SIZE; its ATTR_ROTATIONS record, when one comes before the
// end of its records, gives int16 values at ROT_INITIAL (+10) and int32
// values at +18, +22, +26.
//
// At most five categories are loaded (file list and pictures) at a time, in
// gCategoryLoadCache in the order they were loaded; a sixth unloads the
// oldest. All of this runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "shell/core/thumbnail_pictures.h"

// The extent of an item handed to the world editor when it is dragged.
struct T_DRAGEXTENT {
    int32_t size[3];
    int16_t rotation16[3];
    int32_t rotation32[3];
};

enum WarehouseKind : int32_t {
    WAREHOUSE_SOUNDS = 0,
    WAREHOUSE_TEXTURES = 1,
    WAREHOUSE_OBJECTS = 2,
};

// Context help ids of the Warehouse's lists.
constexpr uint32_t kHelpIdTextureItem = 330469;
constexpr uint32_t kHelpIdSoundItem = 330470;
constexpr uint32_t kHelpIdNoItem = 330471;
constexpr uint32_t kHelpIdNoDescription = 330414;

constexpr int32_t kMaxLoadedCategories = 5;
constexpr const char* kDescriptionFile = "vca.txt";
constexpr const char* kDescriptionHelpFile = "vca.hlp";

// The help file the next help request opens (set by an object category's
// help lookup); empty when none.
extern std::string gPendingHelpFile;

// One row of a list view: its text and the picture it shows.
struct T_LISTITEM {
    std::string text;
    int32_t image;
};

class CWarehouseCategory {
public:
    CWarehouseCategory(std::string name, std::string folder, std::string pattern);
    virtual ~CWarehouseCategory();
    // The short path of item `index` (empty for an index outside the list).
    virtual std::string GetItemShortPath(int32_t index) = 0;
    // Loads the category when needed and lists its items.
    virtual void FillListView(std::vector<T_LISTITEM>* items) = 0;
    // The help id of the item a point hit (`item`, -1 when none).
    virtual uint32_t HelpIdAtPoint(int32_t item) = 0;
    // The item's extent: a zero record and 0 unless the category keeps them.
    virtual int32_t GetItemExtent(int32_t index, T_DRAGEXTENT* out);

    // Stale when the files on disk are not those loaded: another count or
    // name, a file that cannot be read, or one written after the load.
    bool IsStale() const;
    virtual void Unload() = 0;

    std::string m_Name;     // display name of the folder
    bool m_bLoaded = false;
    std::string m_Folder;   // ends in a separator
    std::string m_Pattern;  // "*.vca", "*.wav" or "*.pcx"
    std::vector<std::string> m_Files;
    PictureList m_Large;    // 48 x 48
    PictureList m_Small;    // 16 x 16
    std::filesystem::file_time_type m_LoadTime{};
};

class CWarehouseSoundCategory : public CWarehouseCategory {
public:
    using CWarehouseCategory::CWarehouseCategory;
    std::string GetItemShortPath(int32_t index) override;
    void FillListView(std::vector<T_LISTITEM>* items) override;
    uint32_t HelpIdAtPoint(int32_t item) override;
    virtual void AddDefaultPictures();
    virtual void AddFile(const std::string& name);
    virtual void Load();
    void Unload() override;
};

class CWarehouseTextureCategory : public CWarehouseSoundCategory {
public:
    using CWarehouseSoundCategory::CWarehouseSoundCategory;
    uint32_t HelpIdAtPoint(int32_t item) override;
    void AddDefaultPictures() override;
    void AddFile(const std::string& name) override;
};

class CWarehouseObjectCategory : public CWarehouseTextureCategory {
public:
    using CWarehouseTextureCategory::CWarehouseTextureCategory;
    ~CWarehouseObjectCategory() override;
    uint32_t HelpIdAtPoint(int32_t item) override;
    int32_t GetItemExtent(int32_t index, T_DRAGEXTENT* out) override;
    void AddFile(const std::string& name) override;
    void Load() override;
    void Unload() override;

    std::vector<T_DRAGEXTENT> m_Extents;        // one per file, in file order
    std::map<std::string, uint32_t> m_HelpIds;  // upper-case file name -> help id
};

// The categories of one kind, from one or two roots; owns them.
class CWarehouseCategoryList {
public:
    CWarehouseCategoryList() = default;
    CWarehouseCategoryList(const CWarehouseCategoryList&) = delete;
    CWarehouseCategoryList& operator=(const CWarehouseCategoryList&) = delete;
    ~CWarehouseCategoryList();
    // Scans firstRoot + kindFolder, then secondRoot + kindFolder when given
    // (null: none), appending a category per subfolder.
    void Construct(const std::string& firstRoot, const char* secondRoot, const std::string& kindFolder,
                   WarehouseKind kind);
    void Destroy();
    int32_t GetCount() const { return static_cast<int32_t>(m_Categories.size()); }
    std::string GetCategoryName(int32_t index) const;
    CWarehouseCategory* Category(int32_t index) const;
    // The first category of that display name (case-sensitive) becomes the
    // current one and fills `items`; nothing when none has it.
    void SelectCategory(const std::string& name, std::vector<T_LISTITEM>* items);
    CWarehouseCategory* Current() const { return m_Current; }
    // Forwarded to the current category; without one: 0 and a zero record,
    // the empty path, the no-item help id.
    int32_t GetItemExtent(int32_t index, T_DRAGEXTENT* out);
    std::string GetItemShortPath(int32_t index);
    uint32_t HelpIdAtPoint(int32_t item);

private:
    std::vector<CWarehouseCategory*> m_Categories;
    CWarehouseCategory* m_Current = nullptr;
};

// The loaded categories, oldest first.
extern std::list<CWarehouseCategory*> gCategoryLoadCache;

// Unloads every stale category of the cache: true when one of them was, when
// it was removed, the most recently loaded entry.
bool RefreshStaleCategories();

// The files (not folders) matching "folder/pattern" ("*.ext", extension
// compared without regard to case), in InsertSorted order.
void ScanFolderFiles(const std::string& folder, const std::string& pattern, std::vector<std::string>* out);
// Inserts before the first entry that collates after `text`; equal texts
// after the ones already there.
void InsertSorted(std::vector<std::string>* list, const std::string& text);
// The name part of a path without its extension.
std::string DisplayNameOfFile(const std::string& path);
// The extent record of a WRLD chunk of `size` bytes: false (and a zero
// record) when the first object is not number 1 or the chunk is too short.
bool ExtentFromWorldChunk(const uint8_t* chunk, int32_t size, T_DRAGEXTENT* out);
