/*
 * Shows draggable items in dockable windows and turns mouse input on a row into a drag or an
 * activation. The list widget handles the raw mouse and drop events and calls its palette, which
 * asks the derived class for a row's text and extent through virtual methods. The Warehouse adds
 * tabs and a category box; a choice in either ends in CategoryChanged, which refills the rows from
 * current_. Row numbers link the list to current_, so the two must change together. Disk changes
 * set flags that FollowDisk handles later. The controls must exist before the first show, which
 * loads the content.
 */
#include "shell/warehouse_window.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QShowEvent>
#include <QUrl>
#include <QDir>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "editors/world/world_clip_art.h"
#include "editors/sound/sound_import.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "platform/engine_text.h"
#include "platform/paths.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/shell_strings.h"

namespace {

constexpr const char* kDefaultPosition = "10, 10, 325, 400";
constexpr uint32_t kPaletteControlHelpBase = 0x50000;
// These are the positions at which SetUpControls adds the tabs. QTabBar reports positions to
// SelectTab, so a new order there must be matched here.
constexpr int32_t kTabObjects = 0, kTabSounds = 1, kTabTextures = 2;

// A widget that tells its owner when it changes size.
class SizedBody : public QWidget {
public:
    // Holds one callback, not a list: CWarehouseDlg replaces the base palette's callback with its
    // own layout.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (onResize) onResize();
    }
};

// A list whose right click offers the two views, whose items are dragged
// and double-clicked, and which takes the files its palette takes.
class PaletteList : public QListWidget {
public:
    explicit PaletteList(CToolPaletteDlg* owner) : owner_(owner) {
        // Qt's own item drag is off because mouseMoveEvent starts the drag itself, with the
        // palette's item data.
        setDragEnabled(false);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) pressAt_ = e->position().toPoint();
        QListWidget::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // pressAt_ arms one drag per left press; x is -1 while none is pending. The item is looked
        // up at the press point, because the pointer may be over a neighbour once it has moved the
        // start distance.
        if ((e->buttons() & Qt::LeftButton) && pressAt_.x() >= 0 &&
            (e->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            QListWidgetItem* item = itemAt(pressAt_);
            // Disarmed before BeginItemDrag, which does not return until the drag has ended, so
            // later moves cannot start a second drag from the same press.
            pressAt_ = QPoint(-1, -1);
            if (item) {
                owner_->BeginItemDrag(row(item));
                return;
            }
        }
        QListWidget::mouseMoveEvent(e);
    }
    // Asked on enter, on move and again on drop. The role is tested first, so a palette that takes
    // no drops does not parse the data at all.
    bool Takes(const QMimeData* mime) const {
        std::string text;
        T_DRAGEXTENT extent{};
        return owner_->DropRole() != T_DROPPALETTE::None && ReadPaletteItem(mime, &text, &extent) &&
               PaletteAcceptsItem(owner_->DropRole(), text);
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (Takes(e->mimeData())) e->acceptProposedAction();
        else e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (Takes(e->mimeData())) e->acceptProposedAction();
        else e->ignore();
    }
    void dropEvent(QDropEvent* e) override {
        std::string text;
        T_DRAGEXTENT extent{};
        if (!Takes(e->mimeData()) || !ReadPaletteItem(e->mimeData(), &text, &extent)) {
            e->ignore();
            return;
        }
        e->acceptProposedAction();
        DropOnWorldPalette(owner_->DropRole(), text);
    }

    void contextMenuEvent(QContextMenuEvent* e) override {
        QMenu menu(this);
        QAction* icon = menu.addAction(QStringLiteral("Icon view"));
        icon->setData(ID_PALETTE_ICON_VIEW);
        QAction* list = menu.addAction(QStringLiteral("List view"));
        list->setData(ID_PALETTE_LIST_VIEW);
        // exec returns null when the menu is dismissed, and the view then stays as it was.
        QAction* chosen = menu.exec(e->globalPos());
        if (chosen) owner_->SetIconView(chosen == icon);
    }

private:
    CToolPaletteDlg* owner_;
    QPoint pressAt_{-1, -1};
};

// Turns a square picture of colour indexes into ARGB. pixels and transparent hold one entry per
// pixel, row by row, and rgb holds three bytes per colour. With side 16, the pixel at x 3, y 2 is
// entry 35; if its index is 5, its colour is bytes 15, 16 and 17 of rgb. A transparent pixel
// ignores its colour.
QImage PictureImage(const T_LISTPICTURE& p) {
    QImage image(p.side, p.side, QImage::Format_ARGB32);
    for (int y = 0; y < p.side; ++y)
        for (int x = 0; x < p.side; ++x) {
            size_t i = static_cast<size_t>(y * p.side + x);
            uint8_t c = p.pixels[i];
            QRgb rgb = qRgb(p.rgb[3 * c], p.rgb[3 * c + 1], p.rgb[3 * c + 2]);
            image.setPixel(x, y, p.transparent[i] ? qRgba(0, 0, 0, 0) : rgb);
        }
    return image;
}

// The shared pictures: a loudspeaker for sounds, a framed question mark for
// an item without a picture of its own.
QPixmap SharedPixmap(T_LISTPICTURE::Kind kind, int side) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below are drawn on a 48 by 48 grid and scaled to the side asked for: at side 16
    // an x of 6 lands on 2. The divisor is a double because 16 / 48 in integers would be 0.
    p.scale(side / 48.0, side / 48.0);
    if (kind == T_LISTPICTURE::SOUND_ICON) {
        QPainterPath speaker;
        speaker.moveTo(6, 18);
        speaker.lineTo(16, 18);
        speaker.lineTo(28, 6);
        speaker.lineTo(28, 42);
        speaker.lineTo(16, 30);
        speaker.lineTo(6, 30);
        speaker.closeSubpath();
        p.fillPath(speaker, QColor(40, 60, 120));
        p.setPen(QPen(QColor(40, 60, 120), 3));
        // Qt counts arc angles in sixteenths of a degree. The arcs run from -60 to +60 degrees, so
        // both waves open to the right of the speaker.
        p.drawArc(QRectF(24, 14, 12, 20), -60 * 16, 120 * 16);
        p.drawArc(QRectF(24, 8, 20, 32), -60 * 16, 120 * 16);
    } else {
        p.setPen(QPen(QColor(90, 90, 90), 3));
        p.setBrush(QColor(235, 235, 225));
        p.drawRect(QRectF(6, 6, 36, 36));
        QFont f = p.font();
        f.setPixelSize(28);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(6, 6, 36, 36), Qt::AlignCenter, QStringLiteral("?"));
    }
    return pm;
}

// The tab pictures: a box, a note and a checked square.
QIcon TabIcon(int32_t tab) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (tab == kTabObjects) {
        p.setPen(QColor(80, 50, 20));
        p.setBrush(QColor(190, 130, 60));
        p.drawRect(2, 5, 9, 9);
        p.drawPolygon(QPolygon({QPoint(2, 5), QPoint(5, 2), QPoint(14, 2), QPoint(11, 5)}));
        p.drawPolygon(QPolygon({QPoint(11, 5), QPoint(14, 2), QPoint(14, 11), QPoint(11, 14)}));
    } else if (tab == kTabSounds) {
        p.setPen(QPen(QColor(30, 30, 120), 2));
        p.drawLine(10, 2, 10, 12);
        p.setBrush(QColor(30, 30, 120));
        p.drawEllipse(QPointF(7, 12), 3, 2.5);
        p.drawLine(10, 2, 14, 5);
    } else {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                p.fillRect(2 + 3 * x, 2 + 3 * y, 3, 3, (x + y) % 2 ? QColor(40, 140, 40) : QColor(220, 220, 200));
    }
    return QIcon(pm);
}

// Adds a slash unless the folder already ends in a separator: "/art" becomes "/art/", and "/art/"
// stays. The kind folders are passed on as "Objects/" and the like, without a separator in front.
std::string WithSeparator(std::string folder) {
    if (folder.empty() || !IsPathSeparator(folder.back())) folder += '/';
    return folder;
}

std::string ReadRoot(const char* name) {
    char text[1024] = {};
    ReadSettingString(kPreferencesSection, name, ".", text, sizeof text, nullptr);
    return WithSeparator(text);
}

}  // namespace

// The caller owns the returned object until it hands it on; in BeginItemDrag the QDrag takes it
// over. Text that starts with a colon is not a file path and gets no URL.
QMimeData* PaletteItemMimeData(const std::string& text, const T_DRAGEXTENT& extent) {
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kPaletteItemMime), QByteArray::fromStdString(PaletteItemData(text, extent)));
    if (!text.empty() && text[0] != ':') mime->setUrls({QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(text)))});
    return mime;
}

bool ReadPaletteItem(const QMimeData* mime, std::string* text, T_DRAGEXTENT* extent) {
    // Data that carries just file URLs, such as a drag from a file manager, lacks this format and
    // is refused here.
    if (!mime || !mime->hasFormat(QString::fromLatin1(kPaletteItemMime))) return false;
    return ParsePaletteItemData(mime->data(QString::fromLatin1(kPaletteItemMime)).toStdString(), text, extent);
}

// Each size falls back on its own to a shared drawing when its kind is not IMAGE. QIcon picks the
// pixmap that suits the icon size, so SetIconView can switch views without rebuilding the rows.
QIcon ListPictureIcon(const T_LISTPICTURE& large, const T_LISTPICTURE& small) {
    QIcon icon;
    for (const T_LISTPICTURE* p : {&large, &small}) {
        if (p->kind == T_LISTPICTURE::IMAGE) icon.addPixmap(QPixmap::fromImage(PictureImage(*p)));
        else icon.addPixmap(SharedPixmap(p->kind, p->side));
    }
    return icon;
}

// ---- CToolPaletteDlg ----

CToolPaletteDlg::CToolPaletteDlg(uint32_t dialogId) : dialogId_(dialogId) {
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    body_ = new SizedBody;
    setWidget(body_);
    list_ = new PaletteList(this);
    list_->setParent(body_);
    list_->setObjectName(QStringLiteral("list%1").arg(IDC_PALETTE_LIST));
    // HelpHitTest and the tab and combo controls share this property name; a control without it
    // has no help id.
    list_->setProperty("controlId", IDC_PALETTE_LIST);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setWordWrap(true);
    QObject::connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item) ActivateItem(list_->row(item));
    });
    // The list keeps its margins as the window is sized (a palette with more
    // controls lays them out itself).
    static_cast<SizedBody*>(body_)->onResize = [this] {
        constexpr int kMargin = 7;
        // The lower bound of 1 keeps the size positive when the window is smaller than its
        // margins. A body 315 wide gives a list 301 wide.
        list_->setGeometry(kMargin, kMargin, std::max(1, body_->width() - 2 * kMargin),
                           std::max(1, body_->height() - 2 * kMargin));
    };
}

// Does not save the settings: by now the derived part is gone, and SaveSettings needs its
// GetSettingsName, which is pure virtual here. Derived destructors therefore save, and a new
// palette class has to do the same.
CToolPaletteDlg::~CToolPaletteDlg() = default;

bool CToolPaletteDlg::CreatePaletteWindow(uint32_t dialogId, QMainWindow* parent, int32_t) {
    dialogId_ = dialogId;
    setParent(parent);
    parent->addDockWidget(Qt::RightDockWidgetArea, this);
    // Hidden before it floats: it would otherwise come up as a window of its
    // own (and fill itself) only to be hidden at once.
    hide();
    // Floats before OnInitDialog runs, because the stored place is in screen coordinates and is
    // applied as the geometry of a top-level window.
    setFloating(true);
    OnInitDialog();
    return true;
}

void CToolPaletteDlg::OnInitDialog() {
    const std::string n = GetSettingsName();
    char position[128] = {};
    ReadUserSettingString(kPreferencesSection, (n + "Position").c_str(), kDefaultPosition, position,
                          sizeof position, nullptr);
    int left, top, right, bottom;
    // Catches text after the fourth number. "10, 10, 325, 400" converts four values and gives a
    // window of 315 by 390; "10, 10, 325, 400x" converts five and is rejected. A rejected or empty
    // rectangle leaves the geometry alone.
    char tail = 0;
    if (std::sscanf(position, "%d, %d, %d, %d%c", &left, &top, &right, &bottom, &tail) == 4 && right > left &&
        bottom > top)
        setGeometry(left, top, right - left, bottom - top);
    m_bWasVisible = ReadSettingInt(kPreferencesSection, (n + "Show").c_str(), DefaultShow() ? 1 : 0) != 0;
    SetIconView(ReadSettingInt(kPreferencesSection, (n + "LargeIcons").c_str(), DefaultLargeIcons() ? 1 : 0) != 0);
}

void CToolPaletteDlg::SaveSettings() {
    const std::string n = GetSettingsName();
    // A docked palette's geometry is relative to its parent, so its corner is mapped to the screen
    // first.
    QRect r = isFloating() ? geometry() : QRect(mapToGlobal(QPoint(0, 0)), size());
    char position[128];
    // Right and bottom are written as left plus width and top plus height, because QRect::right()
    // is one less. Left 10 and width 315 give 325, from which OnInitDialog gets 315 back; with
    // right() the window would shrink by a pixel at each save.
    std::snprintf(position, sizeof position, "%d, %d, %d, %d", r.left(), r.top(), r.left() + r.width(),
                  r.top() + r.height());
    WriteSettingString(kPreferencesSection, (n + "Position").c_str(), position, nullptr);
    WriteSettingInt(kPreferencesSection, (n + "Show").c_str(), m_bWasVisible ? 1 : 0);
    WriteSettingInt(kPreferencesSection, (n + "LargeIcons").c_str(), IconView() ? 1 : 0);
    // Makes the derived destructors skip their own save, so changes made after an explicit
    // SaveSettings are not written at destruction.
    settingsSaved_ = true;
}

// A row without text starts no drag. exec runs its own event loop and returns when the drag ends;
// Qt disposes of the QDrag, so it is not deleted here.
void CToolPaletteDlg::BeginItemDrag(int32_t item) {
    T_DRAGEXTENT extent{};
    GetItemExtent(item, &extent);
    const std::string text = GetItemPath(item);
    if (text.empty()) return;
    auto* drag = new QDrag(list_);
    drag->setMimeData(PaletteItemMimeData(text, extent));
    if (QListWidgetItem* row = list_->item(item); row && !row->icon().isNull())
        drag->setPixmap(row->icon().pixmap(kLargePictureSide, kLargePictureSide));
    drag->exec(Qt::CopyAction);
}

void CToolPaletteDlg::ActivateItem(int32_t item) {
    const std::string text = GetItemPath(item);
    if (text.empty()) return;
    const int32_t kind = PaletteItemKind(text, nullptr);
    // Insertions go into the world being edited; sounds play anywhere.
    const bool inserts = kind == ITEMKIND_CLIP_ART || kind == ITEMKIND_WORLD_SHAPE;
    // Clip art and shapes are dropped silently outside the world editor or while the shell is
    // blocked. Other kinds pass straight on to ActivatePaletteItem.
    if (inserts && (gModeCode != uint32_t(MODE_WORLD_EDITOR) || ShellBlocked())) return;
    ActivatePaletteItem(text);
}

int32_t CToolPaletteDlg::GetItemExtent(int32_t, T_DRAGEXTENT* out) {
    *out = T_DRAGEXTENT{};
    // The base palette has no extents: it hands back a cleared one and returns 0. BeginItemDrag
    // ignores the result and sends whatever is in the extent.
    return 0;
}

void CToolPaletteDlg::ShowIfWasVisible(bool useRemembered) {
    if (useRemembered && !m_bWasVisible) return;
    // Shown without taking the activation from the window that has it.
    QWidget* active = QApplication::activeWindow();
    // Must be set before show() to have an effect. The check after it hands the activation back if
    // showing the palette moved it all the same.
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    if (active && QApplication::activeWindow() != active) active->activateWindow();
}

void CToolPaletteDlg::HideRemembering(bool remember) {
    // Read before hide(), after which isVisible() is false. A second remembering hide of a hidden
    // palette records false, and ShowIfWasVisible(true) then leaves it hidden.
    if (remember) m_bWasVisible = isVisible();
    hide();
}

uint32_t CToolPaletteDlg::HelpHitTest(QPoint palettePoint) {
    // childAt returns the innermost widget, which over the rows is the list's viewport, hence the
    // test of the parent as well. The point is mapped to the viewport because itemAt expects its
    // coordinates.
    QWidget* child = childAt(palettePoint);
    if (!child) return 0;
    if (child == list_ || child->parentWidget() == list_)
        return HelpIdAtPoint(list_->viewport()->mapFrom(this, palettePoint));
    bool ok = false;
    // The category box, control 2732 (0xAAC), gives 0x50AAC. A widget without the property, such
    // as the bare body, leaves ok false and gives 0.
    uint32_t id = child->property("controlId").toUInt(&ok);
    return ok ? kPaletteControlHelpBase + id : 0;
}

void CToolPaletteDlg::IdleUpdate() { setEnabled(gEditorDialogWnd == 0 && gDialogueInputSuspended == 0); }

void CToolPaletteDlg::SetIconView(bool icons) {
    // Icon view fills rows from left to right and wraps them, on a grid that leaves room for the
    // name beside the 48 pixel picture. List view is a single column, and the invalid size turns
    // the grid off so that rows take their own height.
    list_->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    list_->setIconSize(icons ? QSize(kLargePictureSide, kLargePictureSide) : QSize(kSmallPictureSide, kSmallPictureSide));
    list_->setFlow(icons ? QListView::LeftToRight : QListView::TopToBottom);
    list_->setWrapping(icons);
    if (icons) list_->setGridSize(QSize(84, 80));
    else list_->setGridSize(QSize());
}

bool CToolPaletteDlg::IconView() const { return list_->viewMode() == QListView::IconMode; }

// ---- CWarehouseDlg ----

CWarehouseDlg::CWarehouseDlg() : CToolPaletteDlg(IDD_WAREHOUSE) {
    setWindowTitle(QStringLiteral("Drag 'n' Drop Warehouse"));
    setObjectName(QStringLiteral("Warehouse"));
    // Both pointers are set before the first SelectTab, since GetItemPath and CategoryChanged use
    // them without a null check.
    rememberedName_ = &objectsName_;
    current_ = &objects_;
}

CWarehouseDlg::~CWarehouseDlg() {
    // Saved first, while the widgets and this class's GetSettingsName can still be used.
    if (!settingsSaved_) SaveSettings();
    objects_.Destroy();
    sounds_.Destroy();
    textures_.Destroy();
}

bool CWarehouseDlg::CreateWindowFor(QMainWindow* parent, int32_t flag) {
    if (!CreatePaletteWindow(IDD_WAREHOUSE, parent, flag)) return false;
    // Has to come before the first show: LoadContent connects to the tab bar and the combo box
    // made here.
    SetUpControls();
    return true;
}

void CWarehouseDlg::SetUpControls() {
    tabs_ = new QTabBar(body_);
    tabs_->setObjectName(QStringLiteral("tabs%1").arg(IDC_WAREHOUSE_TABS));
    tabs_->setProperty("controlId", IDC_WAREHOUSE_TABS);
    tabs_->setExpanding(false);
    tabs_->addTab(TabIcon(kTabObjects), QStringLiteral("Objects"));
    tabs_->addTab(TabIcon(kTabSounds), QStringLiteral("Sounds"));
    tabs_->addTab(TabIcon(kTabTextures), QStringLiteral("Textures"));
    label_ = new QLabel(QStringLiteral("Category"), body_);
    label_->setObjectName(QStringLiteral("label%1").arg(IDC_WAREHOUSE_CATEGORY_LABEL));
    label_->setProperty("controlId", IDC_WAREHOUSE_CATEGORY_LABEL);
    combo_ = new QComboBox(body_);
    combo_->setObjectName(QStringLiteral("combo%1").arg(IDC_WAREHOUSE_CATEGORY));
    combo_->setProperty("controlId", IDC_WAREHOUSE_CATEGORY);
    static_cast<SizedBody*>(body_)->onResize = [this] { LayOut(); };
    // Called once by hand, since no resize need follow the change of callback.
    LayOut();
    SetSplashText(ShellString(IDS_BUILDING_WAREHOUSES));
}

void CWarehouseDlg::showEvent(QShowEvent* e) {
    // Loads on the first show alone; later shows keep the rows, and changes on disk arrive through
    // the watcher.
    if (!contentLoaded_) LoadContent();
    CToolPaletteDlg::showEvent(e);
}

void CWarehouseDlg::LoadContent() {
    contentLoaded_ = true;
    root1_ = ReadRoot("WarehousePath");
    root2_ = ReadRoot("WarehousePath2");
    useSecondRoot_ = ReadSettingIntShared(kPreferencesSection, "UseWarehouse2", 0, nullptr) != 0;
    BuildCategoryLists();
    watcher_ = new QFileSystemWatcher(this);
    QObject::connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
        QString p = QDir::cleanPath(path);
        QString root = QDir::cleanPath(QString::fromStdString(root1_));
        // With the root at /art, a change in /art or /art/Objects counts as folder level, because
        // the path or its parent is the root. A change in /art/Objects/Trees has the parent
        // /art/Objects and counts as a file change.
        bool folderLevel = p == root || QDir::cleanPath(p + QStringLiteral("/..")) == root;
        if (folderLevel) folderNamesChanged_ = true;
        else filesChanged_ = true;
        // Deferred to the event loop so that a burst of signals is handled together: the first
        // FollowDisk clears the flags and the remaining calls find nothing to do.
        QTimer::singleShot(0, this, [this] { FollowDisk(); });
    });
    WatchFirstRoot();
    QObject::connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) { SelectTab(tab); });
    QObject::connect(combo_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!fillingCombo_) CategoryChanged();
    });
    // Connecting emits no signal, so the current tab is filled explicitly.
    SelectTab(tabs_->currentIndex());
}

void CWarehouseDlg::LayOut() {
    // Sizes are in quarters of the average character width and eighths of the font height, so the
    // layout follows the font.
    if (!tabs_) return;
    QFontMetrics fm(body_->font());
    const int c = fm.averageCharWidth(), t = fm.height();
    // The products are formed before the integer division to keep precision. With c 6 and t 16, m
    // is 10, n 14, row 24, gap 8 and smallGap 4; with tabs 28 high, the combo starts at y 50 and
    // the list at 86.
    const int m = 7 * c / 4, n = 7 * t / 8, tabHeight = std::max(14 * t / 8, tabs_->sizeHint().height());
    const int row = 12 * t / 8, labelHeight = 8 * t / 8, gap = 4 * t / 8, smallGap = 2 * t / 8;
    const QRect r = body_->rect();
    const int w = r.width();
    tabs_->setGeometry(r.left() + m, r.top() + n, w - 2 * m, tabHeight);
    const int y1 = r.top() + n + tabHeight + gap;
    const int labelWidth = std::max(label_->sizeHint().width(), 29 * c / 4);
    label_->setGeometry(r.left() + m, y1 + smallGap / 2 + (row - labelHeight) / 2, labelWidth, labelHeight);
    combo_->setGeometry(r.left() + m + labelWidth + c, y1, w - 2 * m - labelWidth - c, row);
    const int y2 = y1 + gap + row + smallGap;
    // bottom() is one less than the height, hence the + 1. In a body 390 high the list above gets
    // 390 - 86 - 14 = 290 and ends one margin short of the edge.
    list_->setGeometry(r.left() + m, y2, w - 2 * m, r.bottom() + 1 - y2 - n);
}

// Leaves the rows on screen as they were, though they belong to the old categories. SelectTab has
// to follow, as it does in LoadContent and FollowDisk.
void CWarehouseDlg::BuildCategoryLists() {
    objects_.Destroy();
    sounds_.Destroy();
    textures_.Destroy();
    const char* second = useSecondRoot_ ? root2_.c_str() : nullptr;
    objects_.Construct(root1_, second, "Objects/", WAREHOUSE_OBJECTS);
    sounds_.Construct(root1_, second, "Sounds/", WAREHOUSE_SOUNDS);
    textures_.Construct(root1_, second, "Textures/", WAREHOUSE_TEXTURES);
}

// The first root, its kind folders and every category folder under them.
void CWarehouseDlg::WatchFirstRoot() {
    // Starts afresh, because the watcher does not look into subfolders: a new category folder is
    // noticed through its parent but must be added itself before its files are followed. The
    // second root is not watched.
    if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
    QDir root(QString::fromStdString(root1_));
    if (!root.exists()) return;
    QStringList paths = {root.absolutePath()};
    for (const QString& kind : {QStringLiteral("Objects"), QStringLiteral("Sounds"), QStringLiteral("Textures")}) {
        QDir k(root.absoluteFilePath(kind));
        if (!k.exists()) continue;
        paths << k.absolutePath();
        for (const QString& sub : k.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) paths << k.absoluteFilePath(sub);
    }
    watcher_->addPaths(paths);
}

CWarehouseCategoryList* CWarehouseDlg::ListOfTab(int32_t tab, std::string** remembered) {
    switch (tab) {
        case kTabObjects:
            *remembered = &objectsName_;
            return &objects_;
        case kTabSounds:
            *remembered = &soundsName_;
            return &sounds_;
        case kTabTextures:
            *remembered = &texturesName_;
            return &textures_;
        default:
            // Leaves remembered untouched; SelectTab returns on the null list before using it.
            return nullptr;
    }
}

void CWarehouseDlg::SelectTab(int32_t tab) {
    std::string* remembered = nullptr;
    CWarehouseCategoryList* list = ListOfTab(tab, &remembered);
    if (!list) return;
    current_ = list;
    rememberedName_ = remembered;
    // clear() and addItems() change the current index and would run CategoryChanged in between.
    // The empty text after clear() would overwrite the remembered name before findText can look
    // for it. CategoryChanged is called once at the end instead.
    fillingCombo_ = true;
    combo_->clear();
    QStringList names;
    for (int32_t i = 0; i < list->GetCount(); ++i) names << FromEngineText(list->GetCategoryName(i));
    names.sort(Qt::CaseInsensitive);
    // A name both roots have stands once: choosing it takes the first root's.
    names.removeDuplicates();
    combo_->addItems(names);
    int at = combo_->findText(FromEngineText(*remembered), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // If "Trees" is remembered but the names are now Birds and Houses, Birds is chosen and becomes
    // the remembered name. Without categories the index is -1 and the name becomes empty.
    combo_->setCurrentIndex(at >= 0 ? at : (names.isEmpty() ? -1 : 0));
    fillingCombo_ = false;
    CategoryChanged();
}

void CWarehouseDlg::CategoryChanged() {
    *rememberedName_ = ToEngineText(combo_->currentText());
    list_->clear();
    std::vector<T_LISTITEM> items;
    current_->SelectCategory(*rememberedName_, &items);
    CWarehouseCategory* category = current_->Current();
    // When the chosen category did not become the current one, the list stays empty instead of
    // showing another category's rows.
    if (!category || category->m_Name != *rememberedName_) return;
    for (const T_LISTITEM& item : items) {
        auto image = static_cast<size_t>(item.image);
        QIcon icon;
        // A negative index turns huge in the cast and fails these tests, so the item is still
        // added, without an icon. Skipping it would shift the row numbers that GetItemPath passes
        // to current_.
        if (image < category->m_Large.size() && image < category->m_Small.size())
            icon = ListPictureIcon(category->m_Large[image], category->m_Small[image]);
        list_->addItem(new QListWidgetItem(icon, FromEngineText(item.text)));
    }
}

void CWarehouseDlg::FollowDisk() {
    // A folder change rebuilds everything, so it clears the file flag as well. A file change
    // refills the tab only when RefreshStaleCategories reports true; otherwise the rows and their
    // selection stay.
    if (folderNamesChanged_) {
        folderNamesChanged_ = false;
        filesChanged_ = false;
        BuildCategoryLists();
        WatchFirstRoot();
        SelectTab(tabs_->currentIndex());
    } else if (filesChanged_) {
        filesChanged_ = false;
        if (RefreshStaleCategories()) SelectTab(tabs_->currentIndex());
    }
}

void CWarehouseDlg::IdleUpdate() {
    // Catches flags whose timer has not fired yet; the timer then finds them cleared.
    if (folderNamesChanged_ || filesChanged_) FollowDisk();
    CToolPaletteDlg::IdleUpdate();
}

std::string CWarehouseDlg::GetItemPath(int32_t item) { return current_->GetItemShortPath(item); }

uint32_t CWarehouseDlg::HelpIdAtPoint(QPoint listPoint) {
    QListWidgetItem* item = list_->itemAt(listPoint);
    // Passes row -1 for a point that hits no item.
    return current_->HelpIdAtPoint(item ? list_->row(item) : -1);
}

int32_t CWarehouseDlg::GetItemExtent(int32_t item, T_DRAGEXTENT* out) { return current_->GetItemExtent(item, out); }
