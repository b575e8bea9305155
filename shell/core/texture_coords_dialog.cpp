/*
 * Lets the user edit the texture mapping of the selected object as numbers and writes it back as
 * binary records. LaunchTextureCoords starts a run through StartRun, which unpacks the object's
 * records into gTexCoords, and then runs the dialog modally. ShowPage and StorePage move values
 * between the controls and the current page. On OK, BuildRecordsFromPages packs the pages again
 * and ReplaceTextureRecords takes the result. Since gTexCoords outlives the dialog object, a run
 * can close for a facet pick and be taken up by the next launch.
 */
#include "shell/core/texture_coords_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "editors/world/world_texture_commands.h"
#include "editors/world/world_texture_mapping.h"
#include "engine/core/bytes.h"
#include "engine/core/bytes_float.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"

T_TEXCOORDEDIT gTexCoords;

const T_DLGTEMPLATE kTextureCoordsTemplate = {
    IDD_TEXTURE_COORDS,
    "Texture Coordinates",
    222,
    220,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Texture", 7, 8, 28, 10},
        {T_CONTROLKIND::Static, IDC_TEXCOORD_PAGE, "000", 36, 8, 16, 10},
        {T_CONTROLKIND::Static, -1, "of", 53, 8, 10, 10},
        {T_CONTROLKIND::Static, IDC_TEXCOORD_PAGES, "000", 64, 8, 16, 10},
        {T_CONTROLKIND::PushButton, IDC_TEXCOORD_PREVIOUS, "&<<", 84, 5, 22, 14},
        {T_CONTROLKIND::PushButton, IDC_TEXCOORD_NEXT, "&>>", 108, 5, 22, 14},
        {T_CONTROLKIND::PushButton, IDC_TEXCOORD_INSERT, "&Insert", 134, 5, 40, 14},
        {T_CONTROLKIND::PushButton, IDC_TEXCOORD_DELETE, "&Delete", 176, 5, 40, 14},
        {T_CONTROLKIND::Static, -1, "&Facet", 7, 27, 28, 10},
        {T_CONTROLKIND::Edit, IDC_TEXCOORD_FACET, "", 36, 25, 40, 12},
        {T_CONTROLKIND::PushButton, IDC_TEXCOORD_CHOOSE, "C&hoose", 80, 24, 44, 14},
        {T_CONTROLKIND::Static, -1, "C&urrent Image", 7, 44, 100, 10},
        {T_CONTROLKIND::ListBox, IDC_TEXCOORD_CURRENT, "", 7, 55, 102, 40},
        {T_CONTROLKIND::Static, -1, "Ini&tial Image", 114, 44, 100, 10},
        {T_CONTROLKIND::ListBox, IDC_TEXCOORD_INITIAL, "", 114, 55, 102, 40},
        {T_CONTROLKIND::Table, IDC_TEXCOORD_GRID, "u\tv", 7, 100, 209, 70},
        {T_CONTROLKIND::CheckBox, IDC_TEXCOORD_LIGHT, "&Light texture according to color range", 7, 174, 209, 10},
        {T_CONTROLKIND::CheckBox, IDC_TEXCOORD_PURGE, "&Purge unused 'textures used' entries", 7, 186, 209, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 110, 201, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 166, 201, 50, 14},
    },
};

namespace {

// Scales and offsets in an entry are fixed point with eight fraction bits: 256 reads as 1.0, 384
// as 1.5 and, for the signed scales, -128 as -0.5.
constexpr double kScaleUnit = 256.0;
constexpr int32_t kOffsetFraction = 0xFF;

std::string Format(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Takes the smaller of the stored count and what the record's length has room for, so a count of
// 10 with room for 4 gives 4. A null list, or one shorter than its header, counts as empty.
int32_t ListCount(const uint8_t* list) {
    if (!list || LoadU16(list, ATTRHEAD_LENGTH) < TEXUSED_ENTRIES) return 0;
    return std::min<int32_t>(LoadU16(list, TEXUSED_COUNT), (LoadU16(list, ATTRHEAD_LENGTH) - TEXUSED_ENTRIES) / kTexUsedEntrySize);
}
uint16_t ListEntry(const uint8_t* list, int32_t i) { return LoadU16(list, size_t(TEXUSED_ENTRIES + kTexUsedEntrySize * i)); }

// Turns an image number into an index in the textures-used array, appending it when it is not
// there yet. With {0, 7}, image 7 gives 1 and image 9 is added and gives 2, so pages that share an
// image share one entry.
int32_t Reference(std::vector<uint16_t>* images, int32_t image) {
    const auto at = std::find(images->begin(), images->end(), uint16_t(image));
    if (at != images->end()) return int32_t(at - images->begin());
    images->push_back(uint16_t(image));
    return int32_t(images->size()) - 1;
}

void Refuse(int32_t message) { AlertBox(Msg(message), ALERT_ERROR, ALERT_BUTTONS_OK); }

}  // namespace

// ---- pages -------------------------------------------------------------------------------------

T_TEXCOORDPAGE PageFromMappingEntry(const uint8_t* entry, const uint8_t* list) {
    T_TEXCOORDPAGE page;
    const int32_t count = ListCount(list);
    auto image = [&](int32_t ref) { return ref < count ? int32_t(ListEntry(list, ref)) : ref; };
    page.current = image(LoadU16(entry, TEXMAPENT_IMAGE));
    page.initial = image(LoadU16(entry, TEXMAPENT_INITIAL_IMAGE));
    // Must come before the coordinates are read: it sizes the pairs from gTexCoords.facetVertices
    // and sets new ones to (0, 0).
    SetPageFacet(&page, LoadU16(entry, TEXMAPENT_FACET));
    const double sx = LoadI16(entry, TEXMAPENT_SCALE_X) / kScaleUnit, sy = LoadI16(entry, TEXMAPENT_SCALE_Y) / kScaleUnit;
    const double ox = (LoadU16(entry, TEXMAPENT_OFFSET_X) & kOffsetFraction) / kScaleUnit;
    const double oy = (LoadU16(entry, TEXMAPENT_OFFSET_Y) & kOffsetFraction) / kScaleUnit;
    const int32_t n = LoadU16(entry, TEXMAPENT_VERTICES);
    for (int32_t i = 0; i < n && i < int32_t(page.pairs.size()); ++i) {
        const size_t at = size_t(TEXMAPENT_COORDS + kTexMapEntryVertexBytes * i);
        // An offset of 0x40 and a scale of 512 turn a stored 0.5 into 0.25 + 2 x 0.5 = 1.25.
        page.pairs[size_t(i)] = {float(ox + sx * LoadF32(entry, at)), float(oy + sy * LoadF32(entry, at + 4))};
    }
    return page;
}

// Resizing keeps the pairs in front: going from 4 to 6 vertices keeps four and adds two zeros,
// going from 6 to 4 drops the last two.
void SetPageFacet(T_TEXCOORDPAGE* page, int32_t facet) {
    page->facet = facet;
    const auto known = gTexCoords.facetVertices.find(facet);
    page->pairs.resize(known == gTexCoords.facetVertices.end() ? 0 : size_t(known->second), {0, 0});
}

std::vector<uint8_t> TexturesUsedFromImages(const std::vector<uint16_t>& images) {
    std::vector<uint8_t> r(size_t(TEXUSED_ENTRIES + kTexUsedEntrySize * images.size()));
    StoreI16(r.data(), ATTRHEAD_TYPE, ATTR_TEXTURES_USED);
    StoreU16(r.data(), ATTRHEAD_LENGTH, uint16_t(r.size()));
    StoreU16(r.data(), TEXUSED_COUNT, uint16_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) StoreU16(r.data(), TEXUSED_ENTRIES + kTexUsedEntrySize * i, images[i]);
    return r;
}

// Works from gTexCoords, so the light and purge flags must be stored there first. When it returns
// false, mapping may already be filled and must not be used.
bool BuildRecordsFromPages(const uint8_t* oldList, std::vector<uint8_t>* mapping, std::vector<uint8_t>* list) {
    mapping->clear();
    list->clear();
    // A fresh list starts with entry 0 holding image 0. Under purge, or without an old list, only
    // images that pages refer to are then added, which is how unused entries drop out.
    std::vector<uint16_t> images{0};
    if (oldList && !gTexCoords.purge) {
        images.clear();
        for (int32_t i = 0, n = ListCount(oldList); i < n; ++i) images.push_back(ListEntry(oldList, i));
        if (images.empty()) images.push_back(0);
    }
    // With no pages there is no mapping to write. The list then survives only when purge is off;
    // otherwise both outputs stay empty.
    if (gTexCoords.pages.empty()) {
        if (!gTexCoords.purge) *list = TexturesUsedFromImages(images);
        return true;
    }
    size_t length = TEXMAP_ENTRIES;
    for (const T_TEXCOORDPAGE& p : gTexCoords.pages) length += size_t(TexMapEntrySize(int32_t(p.pairs.size())));
    if (length > size_t(kMaxTexRecordLength)) return false;
    mapping->assign(length, 0);
    uint8_t* r = mapping->data();
    StoreI16(r, ATTRHEAD_TYPE, ATTR_TEXTURE_MAPPING);
    StoreU16(r, ATTRHEAD_LENGTH, uint16_t(length));
    StoreU16(r, ATTRREC_COUNT, uint16_t(gTexCoords.pages.size()));
    StoreU16(r, TEXMAP_FLAGS, gTexCoords.light ? TEXMAPF_LIT : 0);
    size_t at = TEXMAP_ENTRIES;
    for (const T_TEXCOORDPAGE& p : gTexCoords.pages) {
        uint8_t* e = r + at;
        StoreU16(e, TEXMAPENT_FACET, uint16_t(p.facet));
        StoreU16(e, TEXMAPENT_VERTICES, uint16_t(p.pairs.size()));
        // Reference may add to images, so the list can be measured and built only after this loop
        // has ended.
        StoreU16(e, TEXMAPENT_IMAGE, uint16_t(Reference(&images, p.current)));
        StoreU16(e, TEXMAPENT_INITIAL_IMAGE, uint16_t(Reference(&images, p.initial)));
        // The pairs already include offset and scale from PageFromMappingEntry, so the entry gets
        // kScaleOne and a zero offset; storing the former scale would apply it twice.
        StoreI16(e, TEXMAPENT_SCALE_X, kScaleOne);
        StoreI16(e, TEXMAPENT_SCALE_Y, kScaleOne);
        for (size_t i = 0; i < p.pairs.size(); ++i) {
            StoreF32(e, TEXMAPENT_COORDS + kTexMapEntryVertexBytes * i, p.pairs[i][0]);
            StoreF32(e, TEXMAPENT_COORDS + kTexMapEntryVertexBytes * i + 4, p.pairs[i][1]);
        }
        at += size_t(TexMapEntrySize(int32_t(p.pairs.size())));
    }
    if (TEXUSED_ENTRIES + kTexUsedEntrySize * images.size() > size_t(kMaxTexRecordLength)) return false;
    *list = TexturesUsedFromImages(images);
    return true;
}

bool ParseTexCoord(const std::string& text, float* value, int32_t* message) {
    const char* s = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    while (end && *end == ' ') ++end;
    if (end == s || !end || *end != 0 || std::isnan(v)) {
        *message = MSG_TEXCOORD_NOT_NUMBER;
        return false;
    }
    // Infinity, which strtod also reads, fails here; 1000000 itself still passes.
    if (!(std::fabs(v) <= kMaxTexCoordMagnitude)) {
        *message = MSG_TEXCOORD_OUT_OF_RANGE;
        return false;
    }
    *value = float(v);
    return true;
}

// ---- the dialog ----------------------------------------------------------------------------------

void TextureCoordsDialog::ShowPage(DialogControls& c) {
    T_TEXCOORDPAGE* p = gTexCoords.Current();
    c.SetText(IDC_TEXCOORD_PAGE, std::to_string(gTexCoords.index));
    c.SetText(IDC_TEXCOORD_PAGES, std::to_string(gTexCoords.pages.size()));
    c.SetText(IDC_TEXCOORD_FACET, p ? std::to_string(p->facet) : std::string());
    c.SetListRow(IDC_TEXCOORD_CURRENT, p ? ImageListRow(images_, p->current) : -1);
    c.SetListRow(IDC_TEXCOORD_INITIAL, p ? ImageListRow(images_, p->initial) : -1);
    std::string rows;
    if (p)
        for (size_t i = 0; i < p->pairs.size(); ++i)
            rows += (i ? "\n" : "") + Format("%f", p->pairs[i][0]) + kTableCellBreak + Format("%f", p->pairs[i][1]);
    c.SetText(IDC_TEXCOORD_GRID, rows);
}

// Copies the controls into the current page. It has to run before the page changes or the dialog
// ends with its edits kept, as ShowPage overwrites the controls.
void TextureCoordsDialog::StorePage(DialogControls& c) {
    T_TEXCOORDPAGE* p = gTexCoords.Current();
    if (!p) return;
    auto image = [&](int32_t list, int32_t kept) {
        const int32_t row = c.ListRow(list);
        return row >= 0 && row < int32_t(images_.size()) ? images_[size_t(row)].image : kept;
    };
    p->current = image(IDC_TEXCOORD_CURRENT, p->current);
    p->initial = image(IDC_TEXCOORD_INITIAL, p->initial);
    // The cells were checked as they were typed; one that does not read keeps its value.
    const std::string rows = c.Text(IDC_TEXCOORD_GRID);
    // The cells are read before the facet, because the grid still shows the rows of the old facet
    // and SetPageFacet may change the number of pairs.
    for (size_t i = 0; i < p->pairs.size(); ++i)
        for (int32_t k = 0; k < 2; ++k) {
            float v = 0;
            int32_t message = 0;
            if (ParseTexCoord(TableCellText(rows, int32_t(i), k), &v, &message)) p->pairs[i][size_t(k)] = v;
        }
    const std::string facetText = c.Text(IDC_TEXCOORD_FACET);
    char* end = nullptr;
    const long facet = std::strtol(facetText.c_str(), &end, 10);
    if (end == facetText.c_str()) return;  // not a number: the facet stays
    // The entry stores the facet in 16 bits. After the message the page keeps its former facet,
    // with images and cells already stored.
    if (facet < 0 || facet > kMaxFacetNumber) {
        Refuse(MSG_TEXCOORD_BAD_FACET);
        return;
    }
    if (facet != p->facet) SetPageFacet(p, int32_t(facet));
}

// images_ has to be filled before ShowPage, which looks up its list rows there.
void TextureCoordsDialog::OnInit(DialogControls& c) {
    images_ = ImageListItems();
    std::string rows;
    for (size_t i = 0; i < images_.size(); ++i) rows += (i ? "\n" : "") + images_[i].text;
    c.SetText(IDC_TEXCOORD_CURRENT, rows);
    c.SetText(IDC_TEXCOORD_INITIAL, rows);
    c.SetCheck(IDC_TEXCOORD_LIGHT, gTexCoords.light);
    c.SetCheck(IDC_TEXCOORD_PURGE, true);
    ShowPage(c);
}

// Writes an accepted value straight into the page, so the pairs follow the grid as it is edited.
// Column 0 is u, column 1 is v.
bool TextureCoordsDialog::OnCellEdit(DialogControls&, int32_t id, int32_t row, int32_t column, const std::string& text) {
    T_TEXCOORDPAGE* p = gTexCoords.Current();
    if (id != IDC_TEXCOORD_GRID || !p || row < 0 || row >= int32_t(p->pairs.size()) || column < 0 || column > 1) return false;
    float v = 0;
    int32_t message = 0;
    if (!ParseTexCoord(text, &v, &message)) {
        Refuse(message);
        return false;
    }
    p->pairs[size_t(row)][size_t(column)] = v;
    return true;
}

bool TextureCoordsDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    const int32_t count = int32_t(gTexCoords.pages.size());
    switch (id) {
        case IDC_TEXCOORD_PREVIOUS:
        case IDC_TEXCOORD_NEXT: {
            StorePage(c);
            const int32_t to = gTexCoords.index + (id == IDC_TEXCOORD_NEXT ? 1 : -1);
            if (to >= 1 && to <= count) gTexCoords.index = to;
            ShowPage(c);
            return false;
        }
        case IDC_TEXCOORD_INSERT:
            StorePage(c);
            // The new page goes to the end, not behind the current one. Growing the vector can
            // move the pages, so a pointer from Current must not be kept across this.
            gTexCoords.pages.push_back({});
            gTexCoords.index = int32_t(gTexCoords.pages.size());
            ShowPage(c);
            return false;
        case IDC_TEXCOORD_DELETE:
            if (count == 0) return false;
            if (count == 1) {
                // The last page goes, and OK writes the object without a mapping record.
                gTexCoords.pages.clear();
                gTexCoords.index = 0;
                return OnCommand(c, IDOK, endCode);
            }
            StorePage(c);
            gTexCoords.pages.erase(gTexCoords.pages.begin() + (gTexCoords.index - 1));
            // Deleting page 3 of 3 shows page 2; deleting page 2 of 3 stays at index 2, which is
            // now the former page 3.
            if (gTexCoords.index > int32_t(gTexCoords.pages.size())) gTexCoords.index = int32_t(gTexCoords.pages.size());
            ShowPage(c);
            return false;
        case IDC_TEXCOORD_CHOOSE:
            // The dialog object goes away with this launch, so the page has to be in gTexCoords
            // before it closes.
            StorePage(c);
            *endCode = IDC_TEXCOORD_CHOOSE;
            return true;
        case IDOK:
            gTexCoords.light = c.Checked(IDC_TEXCOORD_LIGHT);
            gTexCoords.purge = c.Checked(IDC_TEXCOORD_PURGE);
            StorePage(c);
            *endCode = IDOK;
            return true;
        case IDCANCEL:
            *endCode = IDCANCEL;
            return true;
        default: return false;
    }
}

// ---- the launcher ----------------------------------------------------------------------------------

namespace {

std::unique_ptr<BridgeDialog> MakeTextureCoords(const char*) { return std::make_unique<TextureCoordsDialog>(); }

// A new editing run on the selected object; false when it does not start.
bool StartRun() {
    gTexCoords.Clear();
    if (!gSelectedObject) {
        AlertBox(Msg(MSG_NO_CURRENT_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    const int16_t object = LoadI16(gSelectedObject, OBJ_NUMBER);
    for (const auto& [facet, vertices] : ShapeFacetVertexCounts(object)) gTexCoords.facetVertices[facet] = vertices;
    uint8_t* map = GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING);
    // A record too short for its header is treated like none: the user is asked whether to create
    // one, and Cancel ends the run before it begins.
    if (!map || LoadU16(map, ATTRHEAD_LENGTH) < TEXMAP_ENTRIES) {
        char text[256];
        std::snprintf(text, sizeof text, Msg(MSG_FMT_CREATE_ATTRIBUTE), "Texture Coordinates");
        if (AlertBox(text, ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != DLGRESULT_OK) return false;
        gTexCoords.light = true;
        gTexCoords.pages.push_back({});
    } else {
        gTexCoords.light = (LoadU16(map, TEXMAP_FLAGS) & TEXMAPF_LIT) != 0;
        const uint8_t* list = GetObjectAttr(uint32_t(object), ATTR_TEXTURES_USED);
        ForEachTextureMapEntry(map, [&](uint8_t* e) { gTexCoords.pages.push_back(PageFromMappingEntry(e, list)); });
    }
    // Set last, so a run given up above keeps object at -1 and the launcher does not take it for a
    // running one.
    gTexCoords.object = object;
    gTexCoords.index = gTexCoords.pages.empty() ? 0 : 1;
    return true;
}

// Starts a new run or takes up one that was closed for a facet pick. The first four bytes of
// gDialogueData choose which, and gDialogueResult tells the caller the outcome.
void LaunchTextureCoords(const char*) {
    gDialogueResult = DLGRESULT_CANCEL;
    DialogRunner* runner = CurrentDialogRunner();
    auto* data = static_cast<uint8_t*>(gDialogueData);
    if (!runner || !data || DialDataRoom(data) < int32_t(sizeof(int32_t))) return;
    const int32_t value = LoadI32(data, 0);
    // The object may have been deleted since the pick, so its header is looked up again; without
    // one a new run begins.
    const bool running = gTexCoords.object > 0 && GetObjectHeader(uint32_t(gTexCoords.object));
    if (value == kTexCoordsNewRun || !running) {
        if (!StartRun()) return;
    } else if (value >= 0) {
        if (T_TEXCOORDPAGE* p = gTexCoords.Current()) SetPageFacet(p, value);
    }
    TextureCoordsDialog dialog;
    for (;;) {
        const int32_t code = runner->RunModal(kTextureCoordsTemplate, dialog);
        if (code == IDC_TEXCOORD_CHOOSE) {
            // Returns without Clear, so the pages wait in gTexCoords for the next launch.
            gDialogueResult = int32_t(kApplyTexturePickFacet);
            return;
        }
        if (code != IDOK) break;
        std::vector<uint8_t> mapping, list;
        const uint8_t* oldList = GetObjectAttr(uint32_t(gTexCoords.object), ATTR_TEXTURES_USED);
        if (oldList && LoadU16(oldList, ATTRHEAD_LENGTH) < TEXUSED_ENTRIES) oldList = nullptr;
        if (!BuildRecordsFromPages(oldList, &mapping, &list)) {
            // Too much for one record: the dialog opens again on the same pages.
            Refuse(MSG_TEXCOORD_TOO_LONG);
            continue;
        }
        // If the replacement fails, the world is not marked dirty and the result stays at cancel.
        if (ReplaceTextureRecords(gTexCoords.object, mapping, list)) {
            gDirtyFlags |= CHUNKBIT_WORLD;
            gDialogueResult = DLGRESULT_OK;
        }
        break;
    }
    gTexCoords.Clear();
}

}  // namespace

void RegisterTextureCoordsDialog() {
    RegisterBridgeDialog({"CTextureCoordinatesDlg", &kTextureCoordsTemplate, MakeTextureCoords, LaunchTextureCoords});
}
