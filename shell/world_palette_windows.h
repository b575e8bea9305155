// The world's Sounds, Textures and Shapes palettes: tool palettes (dialogs
// 564, 565 and 571) whose list shows what the open world holds
// (shell/core/world_palettes.h), each row carrying its number. They are
// hidden until their settings say otherwise, show as a list by default,
// refresh whenever they are shown and when the engine asks, and the Sounds
// and Textures palettes take sound files and pictures dropped on them.
#pragma once

#include "shell/warehouse_window.h"

class CWorldPaletteDlg : public CToolPaletteDlg {
public:
    CWorldPaletteDlg(uint32_t dialogId, const char* caption, const char* settingsName, uint32_t helpId,
                     const char* itemFormat);
    ~CWorldPaletteDlg() override;
    bool CreateWindowFor(QMainWindow* parent);
    std::string GetItemPath(int32_t item) override;
    uint32_t HelpIdAtPoint(QPoint) override { return helpId_; }
    std::string GetSettingsName() const override { return settingsName_; }
    // Reads the world again and fills the list.
    virtual void Refresh() = 0;
    // The number the row carries (-1 for none).
    int32_t ItemNumber(int32_t item) const;

protected:
    void showEvent(QShowEvent* e) override;
    void FillRows(const std::vector<T_PALETTEENTRY>& rows, const PictureList* large, const PictureList* small,
                  T_LISTPICTURE::Kind shared);

    std::string settingsName_;
    uint32_t helpId_;
    const char* itemFormat_;
};

class CWorldSoundsDlg : public CWorldPaletteDlg {
public:
    CWorldSoundsDlg();
    void Refresh() override;
    T_DROPPALETTE DropRole() const override { return T_DROPPALETTE::Sounds; }
};

class CWorldTexturesDlg : public CWorldPaletteDlg {
public:
    CWorldTexturesDlg();
    void Refresh() override;
    T_DROPPALETTE DropRole() const override { return T_DROPPALETTE::Textures; }
};

class CWorldShapesDlg : public CWorldPaletteDlg {
public:
    CWorldShapesDlg();
    void Refresh() override;
    int32_t GetItemExtent(int32_t item, T_DRAGEXTENT* out) override;
};
