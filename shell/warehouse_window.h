// The tool palettes: dockable tool windows of the main frame, each with one
// list view (icon view with 48 x 48 pictures, list view with 16 x 16) that
// offers "Icon view" and "List view" on a right click, remembers its place,
// visibility and view under the preference section "Preferences" (N is the
// palette's settings name):
//   N + "Position"   text "left, top, right, bottom" (default "10, 10, 325, 400")
//   N + "Show"       1 when the palette counts as shown in the world editor
//   N + "LargeIcons" 1 icon view, 0 list view
// written when the palette is destroyed, and is disabled while an engine
// dialog window is open or dialogue input is suspended.
//
// The Warehouse window ("Drag 'n' Drop Warehouse", N = "Warehouse", shown
// and in icon view by default) adds the tabs Objects, Sounds and Textures,
// a sorted category box and the content of shell/core/warehouse.h from the
// roots "WarehousePath" and, with "UseWarehouse2", "WarehousePath2". It
// follows the first root on disk: a folder added or removed under a kind
// folder rebuilds the categories, a file changed in a category folder
// unloads the categories that went stale (at the next idle pass). The
// content (roots, categories, the list) is read when the window first shows.
#pragma once

#include <QDockWidget>
#include <QIcon>

#include <cstdint>
#include <memory>
#include <string>

#include "shell/core/warehouse.h"
#include "shell/core/world_palettes.h"

class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QListWidget;
class QMainWindow;
class QTabBar;

enum : uint32_t {
    ID_PALETTE_ICON_VIEW = 33438,
    ID_PALETTE_LIST_VIEW = 33439,
    IDD_WAREHOUSE = 525,
    IDC_PALETTE_LIST = 2733,
    IDC_WAREHOUSE_TABS = 2730,
    IDC_WAREHOUSE_CATEGORY_LABEL = 2731,
    IDC_WAREHOUSE_CATEGORY = 2732,
};

// A dragged palette item's data (shell/core/world_palettes.h) beside a file
// URL for a file item.
class QMimeData;
// Our item data made and read back (false when the data holds no item).
QMimeData* PaletteItemMimeData(const std::string& text, const T_DRAGEXTENT& extent);
bool ReadPaletteItem(const QMimeData* mime, std::string* text, T_DRAGEXTENT* extent);

// The icon of a list picture (both sizes of a picture pair go into one icon).
QIcon ListPictureIcon(const T_LISTPICTURE& large, const T_LISTPICTURE& small);

class CToolPaletteDlg : public QDockWidget {
public:
    explicit CToolPaletteDlg(uint32_t dialogId);
    ~CToolPaletteDlg() override;

    // Creates the palette's window in `parent` (floating, at its remembered
    // place); the flag is not used. True on success.
    bool CreatePaletteWindow(uint32_t dialogId, QMainWindow* parent, int32_t flag);
    virtual std::string GetItemPath(int32_t item) = 0;
    // The help id at a point in the list's own coordinates.
    virtual uint32_t HelpIdAtPoint(QPoint listPoint) = 0;
    virtual std::string GetSettingsName() const = 0;
    virtual bool DefaultLargeIcons() const { return false; }
    virtual bool DefaultShow() const { return false; }
    virtual int32_t GetItemExtent(int32_t item, T_DRAGEXTENT* out);
    // Which dropped files the palette takes (the world's Sounds and Textures
    // palettes), and the drop of one.
    virtual T_DROPPALETTE DropRole() const { return T_DROPPALETTE::None; }
    // Starts the drag of row `item` (its text and extent as our item data,
    // beside a file URL for a file item); returns when it ended.
    void BeginItemDrag(int32_t item);
    // A double-click on row `item`.
    virtual void ActivateItem(int32_t item);

    // Shows the palette without activating it, unless `useRemembered` is set
    // and it was not shown when last hidden that way.
    void ShowIfWasVisible(bool useRemembered);
    // Hides it; with `remember`, first records whether it was shown.
    void HideRemembering(bool remember);
    // The help id at a point of the palette: the list's item help, or
    // 0x50000 + the control id of another control.
    uint32_t HelpHitTest(QPoint palettePoint);
    // Enabled unless an engine dialog window is open or dialogue input is suspended.
    virtual void IdleUpdate();
    void SetIconView(bool icons);
    bool IconView() const;
    // Writes the three settings (also done when the palette is destroyed).
    void SaveSettings();

    QListWidget* List() const { return list_; }
    QWidget* Body() const { return body_; }
    bool m_bWasVisible = false;

protected:
    // Reads the place, the remembered visibility and the view.
    void OnInitDialog();

    uint32_t dialogId_;
    QWidget* body_ = nullptr;
    QListWidget* list_ = nullptr;
    bool settingsSaved_ = false;
};

class CWarehouseDlg : public CToolPaletteDlg {
public:
    CWarehouseDlg();
    ~CWarehouseDlg() override;
    bool CreateWindowFor(QMainWindow* parent, int32_t flag);

    std::string GetItemPath(int32_t item) override;
    uint32_t HelpIdAtPoint(QPoint listPoint) override;
    std::string GetSettingsName() const override { return "Warehouse"; }
    bool DefaultLargeIcons() const override { return true; }
    bool DefaultShow() const override { return true; }
    int32_t GetItemExtent(int32_t item, T_DRAGEXTENT* out) override;
    void IdleUpdate() override;

    // Tab 0 objects, 1 sounds, 2 textures: the combo box filled with the
    // kind's categories, the remembered one (else the first) selected and shown.
    void SelectTab(int32_t tab);
    // The combo box's text becomes the tab's remembered category and is shown.
    void CategoryChanged();
    // Rebuilds the three category lists from the roots.
    void BuildCategoryLists();
    // What the next idle pass does about changes seen on disk.
    void FollowDisk();

    QTabBar* Tabs() const { return tabs_; }
    QComboBox* Categories() const { return combo_; }
    CWarehouseCategoryList* CurrentList() const { return current_; }
    const std::string& FirstRoot() const { return root1_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void SetUpControls();
    // Reads the roots, builds the categories, follows the first root on disk
    // and fills the list: done when the window is first shown.
    void LoadContent();
    void LayOut();
    void WatchFirstRoot();
    CWarehouseCategoryList* ListOfTab(int32_t tab, std::string** remembered);

    QTabBar* tabs_ = nullptr;
    QLabel* label_ = nullptr;
    QComboBox* combo_ = nullptr;
    std::string* rememberedName_ = nullptr;
    std::string texturesName_, soundsName_, objectsName_;
    CWarehouseCategoryList* current_ = nullptr;
    CWarehouseCategoryList textures_, sounds_, objects_;
    std::string root1_, root2_;
    bool useSecondRoot_ = false;
    QFileSystemWatcher* watcher_ = nullptr;
    bool folderNamesChanged_ = false, filesChanged_ = false;
    bool fillingCombo_ = false;
    bool contentLoaded_ = false;
};
