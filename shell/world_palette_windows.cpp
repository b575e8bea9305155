/*
 * Fills the palettes of the open world's sounds, textures and shapes. A show event calls the
 * derived class's Refresh, which fetches the entries and passes them to FillRows. Every row keeps
 * its world number as item data, and that number, not the row's position, goes into the text and
 * extent used for drags and double-clicks.
 */
#include "shell/world_palette_windows.h"

#include <QListWidget>
#include <QShowEvent>

#include "platform/engine_text.h"

namespace {
// Kept clear of the roles Qt uses for the text and the icon.
constexpr int kNumberRole = Qt::UserRole + 1;
}  // namespace

CWorldPaletteDlg::CWorldPaletteDlg(uint32_t dialogId, const char* caption, const char* settingsName,
                                   uint32_t helpId, const char* itemFormat)
    : CToolPaletteDlg(dialogId), settingsName_(settingsName), helpId_(helpId), itemFormat_(itemFormat) {
    setWindowTitle(QString::fromLatin1(caption));
    setObjectName(QString::fromLatin1(settingsName));
}

CWorldPaletteDlg::~CWorldPaletteDlg() {
    // Saved here because the base destructor can no longer reach GetSettingsName.
    if (!settingsSaved_) SaveSettings();
}

bool CWorldPaletteDlg::CreateWindowFor(QMainWindow* parent) {
    if (!CreatePaletteWindow(dialogId_, parent, 0)) return false;
    return true;
}

int32_t CWorldPaletteDlg::ItemNumber(int32_t item) const {
    QListWidgetItem* row = List()->item(item);
    // Row 0 may carry number 7, so the two must not be mixed up. A row that does not exist gives
    // -1.
    return row ? row->data(kNumberRole).toInt() : -1;
}

std::string CWorldPaletteDlg::GetItemPath(int32_t item) {
    // The empty text makes BeginItemDrag and ActivateItem stop; otherwise -1 would be formatted as
    // an item number.
    if (!List()->item(item)) return {};
    return WorldItemText(itemFormat_, ItemNumber(item));
}

void CWorldPaletteDlg::showEvent(QShowEvent* e) {
    CToolPaletteDlg::showEvent(e);
    // Runs at each show event, so world changes made while the palette was hidden appear.
    Refresh();
}

void CWorldPaletteDlg::FillRows(const std::vector<T_PALETTEENTRY>& rows, const PictureList* large,
                                const PictureList* small, T_LISTPICTURE::Kind shared) {
    List()->clear();
    T_LISTPICTURE bigShared, smallShared;
    bigShared.kind = smallShared.kind = shared;
    bigShared.side = kLargePictureSide;
    smallShared.side = kSmallPictureSide;
    const QIcon sharedIcon = ListPictureIcon(bigShared, smallShared);
    for (size_t k = 0; k < rows.size(); ++k) {
        QIcon icon = sharedIcon;
        // Pictures pair with rows by position. With five rows and three pictures in both lists,
        // the last two rows keep the shared icon.
        if (large && small && k < large->size() && k < small->size()) icon = ListPictureIcon((*large)[k], (*small)[k]);
        auto* item = new QListWidgetItem(icon, FromEngineText(rows[k].name));
        item->setData(kNumberRole, rows[k].number);
        List()->addItem(item);
    }
}

CWorldSoundsDlg::CWorldSoundsDlg()
    : CWorldPaletteDlg(IDD_WORLD_SOUNDS, "Sounds", "Sounds", kHelpIdWorldSounds, kSoundItemFormat) {}

void CWorldSoundsDlg::Refresh() { FillRows(WorldSoundEntries(), nullptr, nullptr, T_LISTPICTURE::SOUND_ICON); }

CWorldTexturesDlg::CWorldTexturesDlg()
    : CWorldPaletteDlg(IDD_WORLD_TEXTURES, "Textures", "Textures", kHelpIdWorldTextures, kTextureItemFormat) {}

void CWorldTexturesDlg::Refresh() {
    PictureList large, small;
    const std::vector<T_PALETTEENTRY> rows = WorldTextureEntries(&large, &small);
    FillRows(rows, &large, &small, T_LISTPICTURE::DEFAULT_PICTURE);
}

CWorldShapesDlg::CWorldShapesDlg()
    : CWorldPaletteDlg(IDD_WORLD_SHAPES, "Shapes", "Shapes", kHelpIdWorldShapes, kShapeItemFormat) {}

void CWorldShapesDlg::Refresh() { FillRows(WorldShapeEntries(), nullptr, nullptr, T_LISTPICTURE::DEFAULT_PICTURE); }

int32_t CWorldShapesDlg::GetItemExtent(int32_t item, T_DRAGEXTENT* out) {
    *out = T_DRAGEXTENT{};
    // A missing row leaves the extent cleared and returns 0.
    if (!List()->item(item)) return 0;
    WorldShapeExtent(ItemNumber(item), out);
    return 1;
}
