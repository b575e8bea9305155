/*
 * Builds the program's main window and drives what happens in it: the bars and status panes, the
 * menu bar, the view in its black place, the tool palettes, and item and file drops. The
 * constructor makes only the widgets the view needs; OnCreate then registers the frame's
 * callbacks, makes menus, bars and palettes, and restores the saved layout. A command from a menu,
 * bar button or key ends in OnCommand, which offers it to the view before the frame and then the
 * application. UpdateCommandUI afterwards recomputes enabled and checked states. Frame menu states
 * are kept apart from the actions, because the menu bar is rebuilt often. In plug-in mode the host
 * window owns the space, so menus, bars and saved settings are left out.
 */
#include "shell/resource_status_refresh.h"
#include "shell/image_status_refresh.h"
#include "shell/keys_status_refresh.h"
#include "shell/layout_status_refresh.h"
#include "shell/sound_status_refresh.h"
#include "shell/shape_status_refresh.h"
#include "shell/world_status_refresh.h"
#include "shell/main_frame.h"
#include "shell/move_bar_widget.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QStatusTipEvent>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>

#include <cstdio>
#include <functional>
#include <optional>

#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/beholder.h"
#include "devices/builtin_devices.h"
#include "engine/shell_services.h"
#include "platform/engine_text.h"
#include "platform/settings.h"
#include "shell/application.h"
#include "shell/plugin_window.h"
#include "shell/core/active_views.h"
#include "shell/core/alert_box.h"
#include "shell/core/bar_templates.h"
#include "shell/core/display_modes.h"
#include "shell/core/file_drop.h"
#include "shell/core/frame_command_ui.h"
#include "shell/core/menu_captions.h"
#include "shell/core/preferences.h"
#include "shell/core/shared_page_service.h"
#include "shell/core/document.h"
#include "shell/core/shell_state.h"
#include "shell/core/image_tool_dialogs.h"
#include "shell/core/sound_dialogs.h"
#include "shell/core/shell_strings.h"
#include "shell/core/view_commands.h"
#include "shell/core/view_step.h"
#include "shell/core/status_panes.h"
#include "shell/dde_transport.h"
#include "shell/editor_status_bar.h"
#include "shell/frame_control_bars.h"
#include "shell/splash_window.h"
#include "shell/warehouse_window.h"
#include "shell/world_palette_windows.h"
#include "shell/view.h"
#include "shell/qt_dialog_runner.h"
#include "shell/qt_loop_host.h"

// Set in OnCreate and cleared by the destructor. The callbacks registered in OnCreate capture
// nothing and reach the frame through this pointer, so each tests it for null first.
CWinKMXMainFrame* gMainFrame;
// Starts at 1 so that the first SetFrameButtonStates call skips the test for bound digit keys.
// That call resets it to 0, so a nonzero value lifts the test for one call only.
int32_t gViewpointKeyCheckOff = 1;

namespace {

// Passed to both saveState and restoreState. Qt refuses a layout saved under another number, so
// raising it discards the layouts users have stored.
constexpr int kBarsStateVersion = 1;
constexpr uint32_t kTimingsWindowOpen = 0x1;
constexpr int32_t kSoundStopAllOp = 4;

constexpr int kPaneRefreshMs = 1000;

// Qt's saveState and restoreState match tool bars by object name, so a change to this pattern
// makes saved layouts lose their bars.
QString BarName(int32_t id) { return QStringLiteral("bar%1").arg(id); }

// The menu items that stand for a key of the desktop's own (Redo), with
// every binding the desktop gives that key.
std::optional<QKeySequence::StandardKey> DesktopKeyOf(uint32_t id) {
    if (id == ID_EDIT_REDO) return QKeySequence::Redo;
    return std::nullopt;
}
// The settings key for one bar's visibility, stored beside "Layout": id 7 gives "Bar7".
std::string BarKey(int32_t id) { return "Bar" + std::to_string(id); }

// Decides which actions MakeAction creates as checkable. Others can still become checkable later,
// when UpdateAction or CheckFrameMenuItem gives them a mark.
bool IsToggleCommand(uint32_t id) {
    switch (id) {
        case ID_VIEW_TOOLBAR:
        case ID_VIEW_EDITOR_TOOLBAR:
        case ID_VIEW_MOVE_BAR:
        case ID_VIEW_FUNCTION_BAR:
        case ID_HIDE_WINDOW_FRAME:
        case ID_VIEW_WAREHOUSE:
        case ID_HIGH_PRIORITY:
        case ID_NORMAL_PRIORITY:
        case ID_INTERLACE_DISPLAY:
        case ID_USE_SYSTEM_PALETTE:
            return true;
        default:
            if (id >= ID_DISPLAY_MODE_FIRST && id <= ID_DISPLAY_MODE_LAST) return true;
            for (uint32_t v : kViewpointCommands)
                if (v == id) return true;
            return false;
    }
}

// The result doubles as an index into m_ButtonEnabled, whose first ten entries belong to the
// viewpoint commands. It is -1 for any other command.
int ViewpointIndex(uint32_t id) {
    for (int i = 0; i < 10; ++i)
        if (kViewpointCommands[i] == id) return i;
    return -1;
}

// The plain-bank key table binds the viewpoint's digit key ('1'..'9', '0').
bool ViewpointKeyBound(int i) { return IsKeyBound(uint8_t(i < 9 ? SCAN_1 + i : SCAN_0), false, false) != 0; }

// Bits of gWorldConfigFlags. ToggleFrameHidden clears both on each toggle and sets the first again
// when it hides the frame; ApplyViewerMenuState reads the first to choose between the viewer's
// menu and the frame's.
constexpr uint32_t kViewerMenuOption = 0x80000;
constexpr uint32_t kWorldConfigHiddenFrameClears = 0x10000000;

// The black place the view sits in; its size changes reach the frame.
class CViewPlace : public QWidget {
public:
    // The background fill must be on for the palette's black to be painted. It shows around the
    // view when MoveView makes the view smaller than this widget.
    CViewPlace(CWinKMXMainFrame* frame) : QWidget(frame), frame_(frame) {
        setObjectName(QStringLiteral("viewPlace"));
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        frame_->PlaceResized();
    }

private:
    CWinKMXMainFrame* frame_;
};

// "&1 name" for a recent file: the number and the file's name.
QString RecentFileText(int n, const std::string& path) {
    // The number n counts from 0: n = 0 with "/home/a/town.dat" has its last slash at 7, so the
    // name starts at 8 and the result is "&1 town.dat". A path without a slash is used whole.
    QString name = QFile::decodeName(QByteArray::fromStdString(path));
    int cut = name.lastIndexOf(QLatin1Char('/'));
    return QStringLiteral("&%1 %2").arg(n + 1).arg(cut >= 0 ? name.mid(cut + 1) : name);
}

}  // namespace

// The view is a child of the black place, and the place is the central widget, so bars that come
// and go resize the place and not the view directly. Bars, menus and palettes do not exist until
// OnCreate has run.
CWinKMXMainFrame::CWinKMXMainFrame() {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(FromEngineText(ShellString(IDS_PRODUCT_TITLE)));
    place_ = new CViewPlace(this);
    view_ = new CWinKMXView(place_);
    setCentralWidget(place_);
    setDockOptions(QMainWindow::AnimatedDocks);
    setAcceptDrops(true);
    InstallWorldStatusRefresh();
    InstallShapeStatusRefresh();
    InstallResourceStatusRefresh();
    InstallImageStatusRefresh();
    InstallLayoutStatusRefresh();
    InstallSoundStatusRefresh();
    InstallKeysStatusRefresh();
}

// Takes back what OnCreate registered, so that no callback or view frame pointer outlives the
// window. The two comparisons with this leave a registration alone if it names another frame.
CWinKMXMainFrame::~CWinKMXMainFrame() {
    if (gPluginMode) DetachFromHostWindow(this);
    DestroySplash();
    SetFunctionBarSink(nullptr);
    SetRecentFilesListener(nullptr);
    if (CurrentViewFrame() == this) SetViewFrame(nullptr);
    if (gMainFrame == this) {
        gMainFrame = nullptr;
        gMainFrameWnd = 0;
    }
}

// ---- creation ------------------------------------------------------------------------------------

int32_t CWinKMXMainFrame::OnCreate() {
    // A plug-in's frame is a child of the host window that covers it.
    if (gPluginMode && !EmbedInHostWindow(this, gHostWindow))
        std::fprintf(stderr, "fablewick: the host window %#lx cannot be joined\n", (unsigned long)gHostWindow);
    // From here on the callbacks registered below can find the frame. gMainFrameWnd holds the same
    // pointer as an integer, so the two must be set and cleared together.
    gMainFrame = this;
    gMainFrameWnd = reinterpret_cast<uintptr_t>(this);
    if (!gPluginMode) CreateSplashWindow();
    SetViewFrame(this);
    SetRecentFilesListener([] {
        if (gMainFrame) gMainFrame->RefreshRecentFiles();
    });
    // The view gets the size of its place before Create runs, so it is created at the size it will
    // cover.
    view_->setGeometry(place_->rect());
    view_->Create();
    DoWaitCursor(1);
    SetFrameMenu();
    // The status bar is entered in bars_ by hand because the loop below skips its kind. In plug-in
    // mode it has no entry, so Bar gives null for it and ShowBar does nothing.
    if (!gPluginMode) {
        QStatusBar* status = statusBar();
        status->setObjectName(BarName(BAR_STATUS));
        bars_[BAR_STATUS] = status;
    }
    for (const T_BARDEF& def : kFrameBars) {
        if (def.kind == T_BARKIND::StatusBar) continue;
        QToolBar* bar = def.kind == T_BARKIND::ToolBar ? CreateToolBar(def) : CreateDialogBar(def);
        // A null bar means a missing tool bar resource or an invalid editor status bar. Creation
        // then ends with -1, before the warehouse and the palettes are made.
        if (!bar) return -1;
        bars_[def.id] = bar;
    }
    // Returns false when the frame, the bar or the label is absent, which tells the caller that
    // the text was not shown. The label is found by name, so the caption controls need consecutive
    // ids from IDC_FUNCTION_CAPTION1, with index counting from 0.
    SetFunctionBarSink([](int32_t index, const std::string& text) {
        if (!gMainFrame) return false;
        auto* label = gMainFrame->Bar(BAR_FUNCTION)
                          ? gMainFrame->Bar(BAR_FUNCTION)->findChild<QLabel*>(QStringLiteral("ctl%1").arg(IDC_FUNCTION_CAPTION1 + index))
                          : nullptr;
        if (!label) return false;
        label->setText(FromEngineText(text));
        return true;
    });
    if (!gPluginMode) CreateStatusPanes();
    if (gPluginMode)
        for (const T_BARDEF& def : kFrameBars) ShowBar(def.id, false, false);
    // Bar's result is used without a test, so kFrameBars must contain BAR_FUNCTION.
    Bar(BAR_FUNCTION)->setWindowTitle(FromEngineText(ShellString(IDS_FUNCTION_BAR)));
    warehouse_ = new CWarehouseDlg;
    warehouse_->CreateWindowFor(this, gPluginMode ? 0 : 1);
    worldPalettes_[WORLDPALETTE_SOUNDS] = new CWorldSoundsDlg;
    worldPalettes_[WORLDPALETTE_TEXTURES] = new CWorldTexturesDlg;
    worldPalettes_[WORLDPALETTE_SHAPES] = new CWorldShapesDlg;
    for (CWorldPaletteDlg* p : worldPalettes_) p->CreateWindowFor(this);
    gWorldPaletteRefresh = [](int32_t which) {
        if (gMainFrame && gMainFrame->WorldPalette(which)) gMainFrame->WorldPalette(which)->Refresh();
    };
    // A plug-in's frame is complete here. What follows restores the program's own window place and
    // bar layout, which must not be applied inside a host's window.
    if (gPluginMode) return 0;

    MenuCaptionsFromDialogue(gCurrentMenuName);
    RestorePosition();
    LoadBarState("Bars");
    HideFunctionBar();
    // Runs after LoadBarState, because it reads the visibility just restored and sets the menu's
    // check mark to match.
    ShowIfVisible(BAR_MOVE, ID_VIEW_MOVE_BAR);
    Memory().SetRemembered(BAR_MOVE, BarVisible(BAR_MOVE));
    ShowMoveBar(true);
    for (int32_t id : kRememberedToolBars) {
        // The loaded visibility is stored before the bar is hidden. In the other order each of
        // these bars would be remembered as hidden, and the user's saved choice would be lost.
        Memory().SetRemembered(id, BarVisible(id));
        ShowBar(id, false, false);
    }
    for (int32_t id : kEditorStatusBars) ShowBar(id, false, false);
    EnableFrameMenuItem(ID_VIEW_FUNCTION_BAR, false);
    EnableFrameMenuItem(ID_INTERLACE_DISPLAY, true);
    SelectEditorButton(int16_t(m_nCurrentEditorButton));
    return 0;
}

// Turns a resource's slots into a vertical bar. A separator becomes a Qt separator, a placeholder
// becomes an embedded control, a picture button or nothing, and the remaining slots become picture
// buttons. Gives null when the id has no resource.
QToolBar* CWinKMXMainFrame::CreateToolBar(const T_BARDEF& def) {
    const T_TOOLBARRESOURCE* res = FindToolBarResource(def.id);
    if (!res) return nullptr;
    auto* bar = new QToolBar(QString::fromLatin1(def.title), this);
    bar->setObjectName(BarName(def.id));
    bar->setAllowedAreas(Qt::LeftToolBarArea | Qt::RightToolBarArea);
    bar->setOrientation(Qt::Vertical);
    bar->setIconSize(QSize(16, 16));
    addToolBar(Qt::LeftToolBarArea, bar);
    const std::string pictures = CWinKMXApp::PictureFolder();
    // The id of the placeholder run being read, or 0 outside a run. With three placeholders of id
    // 500 that get a control, the first differs from 0, so the control is added and 500 is stored;
    // the other two equal 500 and are skipped. A separator or an ordinary button ends the run, so
    // the same id after it counts as a new slot.
    uint32_t lastPlaceholder = 0;
    for (const T_TOOLBUTTON& b : res->buttons) {
        if (b.slot == T_TOOLSLOT::Separator) {
            bar->addSeparator();
            lastPlaceholder = 0;
            continue;
        }
        // A run of placeholders of one id is one slot; placeholders without a
        // picture wait for their embedded control.
        if (b.slot == T_TOOLSLOT::Placeholder && b.id != lastPlaceholder) {
            // The controls that cover placeholders: the spin, the colour swatch, the large Undo button.
            QWidget* control = nullptr;
            if (b.id == ID_SPIN_PLACEHOLDER) {
                // Without spin codes for this bar no control is made, and the slot goes on to the
                // picture test below like any other placeholder.
                if (const T_SPINCODES* codes = FindSpinCodes(def.id)) control = new CSpinControl(*codes, bar);
            } else if (b.id == ID_SWATCH_FIRST) {
                control = new CColourSwatch(bar);
            } else if (b.id == ID_EDIT_UNDO && def.id == BAR_EDITOR_TOOLS) {
                control = new CUndoButton(bar);
            }
            if (control) {
                QAction* a = bar->addWidget(control);
                a->setData(b.id);
                // An embedded control is not entered in barActions_, so UpdateAction does not
                // touch it. UpdateCommandUI refreshes it through this list instead.
                idleControls_.push_back(control);
                lastPlaceholder = b.id;
                continue;
            }
        }
        if (b.slot == T_TOOLSLOT::Placeholder && (b.id == lastPlaceholder || !b.picture)) {
            lastPlaceholder = b.id;
            continue;
        }
        // A placeholder that has a picture becomes a normal button, yet it still opens a run, so
        // further placeholders of the same id add no second button.
        lastPlaceholder = b.slot == T_TOOLSLOT::Placeholder ? b.id : 0;
        T_COMMANDTEXT text = CommandText(b.id);
        QAction* a = MakeAction(b.id, FromEngineText(text.tip), bar);
        // The parts are joined without a separator, so the folder text has to end with its own
        // slash.
        a->setIcon(QIcon(QString::fromStdString(pictures + b.picture + ".png")));
        bar->addAction(a);
        barActions_.insert({b.id, a});
    }
    bar->setVisible(def.visibleAtCreation);
    return bar;
}

// Wraps one content widget in a tool bar fixed to the bottom edge, so that it can be shown, hidden
// and saved like the other bars. The content is the move bar, the function bar or an editor status
// bar.
QToolBar* CWinKMXMainFrame::CreateDialogBar(const T_BARDEF& def) {
    auto* bar = new QToolBar(QString::fromLatin1(def.title), this);
    bar->setObjectName(BarName(def.id));
    bar->setAllowedAreas(Qt::BottomToolBarArea);
    bar->setMovable(false);
    bar->setFloatable(false);
    QWidget* content = nullptr;
    if (def.kind == T_BARKIND::MoveBar) {
        content = new CMoveBarWidget(bar);
        content->setObjectName(QStringLiteral("content%1").arg(def.id));
        bar->setWindowTitle(FromEngineText(ShellString(IDS_MOVE_BAR)));
    } else if (def.id == BAR_FUNCTION) {
        content = new CFunctionBar(bar);
    } else {
        auto* status = new CEditorStatusBar(def.id, bar);
        // The bar and the status widget already have parents, so this early return leaves their
        // deletion to Qt when the frame goes. The null makes OnCreate fail.
        if (!status->Valid()) return nullptr;
        content = status;
    }
    bar->addWidget(content);
    // The break starts a new row, so each of these bars gets a line of its own and does not share
    // one with the bar before it.
    addToolBarBreak(Qt::BottomToolBarArea);
    addToolBar(Qt::BottomToolBarArea, bar);
    bar->setVisible(def.visibleAtCreation);
    return bar;
}

// Each pane's width is fixed from its sample text, so the panes do not shift as their texts
// change. panes_ is filled in the order of kStatusPanes, and RefreshStatusPanes relies on that
// order when it pairs texts with labels by index.
void CWinKMXMainFrame::CreateStatusPanes() {
    QStatusBar* status = statusBar();
    QFontMetrics fm(status->font());
    for (const T_STATUSPANE& p : kStatusPanes) {
        auto* pane = new QLabel(status);
        pane->setObjectName(QStringLiteral("pane%1").arg(p.id));
        pane->setAlignment(Qt::AlignCenter);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setFixedWidth(fm.horizontalAdvance(QString::fromLatin1(p.sample)) + kStatusPanePadding);
        status->addPermanentWidget(pane);
        panes_.push_back(pane);
    }
    // The frame owns the timer, so it cannot fire after the frame is gone.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CWinKMXMainFrame::RefreshStatusPanes);
    timer->start(kPaneRefreshMs);
}

// Searches by the object name given in CreateStatusPanes. Gives null for an unknown id, and for
// every id in plug-in mode, where no panes are made.
QLabel* CWinKMXMainFrame::Pane(int32_t id) const {
    for (QLabel* p : panes_)
        if (p->objectName() == QStringLiteral("pane%1").arg(id)) return p;
    return nullptr;
}

void CWinKMXMainFrame::RefreshStatusPanes() {
    // The size test covers the time before the panes exist, and plug-in mode, where the list stays
    // empty.
    if (!gEngineRunning || panes_.size() != size_t(kStatusPaneCount)) return;
    T_PANETEXTS t = CurrentPaneTexts();
    for (int i = 0; i < kStatusPaneCount; ++i) {
        const QString text = QString::fromStdString(t.text[i]);
        // The label is touched only when its text differs, which saves a repaint on most of the
        // timer's ticks when little changes.
        if (panes_[size_t(i)]->text() != text) panes_[size_t(i)]->setText(text);
    }
}

// Gives null for an id that is not an editor status bar, so the callers can pass whatever bar a
// mode names and do nothing when there is none.
CEditorStatusBar* CWinKMXMainFrame::EditorStatusBar(int32_t id) const {
    for (int32_t bar : kEditorStatusBars)
        if (bar == id && Bar(id)) return Bar(id)->findChild<CEditorStatusBar*>(QStringLiteral("content%1").arg(id));
    return nullptr;
}

void CWinKMXMainFrame::SetStatusBlock(int32_t barId, const uint8_t* block) {
    if (CEditorStatusBar* b = EditorStatusBar(barId)) b->SetStatusBlock(block);
}

void CWinKMXMainFrame::UpdateEditorStatusBar() {
    if (CEditorStatusBar* b = EditorStatusBar(StatusBarOfMode(gModeCode))) b->Refresh();
}

// The swatch is found by its type among the children of the image tools bar, where CreateToolBar
// embeds it in place of the ID_SWATCH_FIRST placeholder.
void CWinKMXMainFrame::SetSwatchSources(const uint8_t* left, const uint8_t* right) {
    if (Bar(BAR_IMAGE_TOOLS))
        if (auto* swatch = Bar(BAR_IMAGE_TOOLS)->findChild<CColourSwatch*>()) swatch->SetColourSources(left, right);
}

// Reduces the text to its prompt once and hands it to up to two places: the host window in plug-in
// mode, otherwise the editor status bar of the current mode and the main status bar. An empty
// prompt clears both bars. onEditorBar = false leaves the editor bar's fields as they are.
void CWinKMXMainFrame::SetMessageString(const QString& text, bool onEditorBar) {
    const std::string engineText = ToEngineText(text);
    const std::string prompt = StatusPrompt(engineText.c_str());
    // A plug-in's prompts go to the host instead of a status bar.
    if (gPluginMode) SendHostPrompt(gHostWindow, prompt);
    if (onEditorBar && !gPluginMode && gModeCode != uint32_t(MODE_BEHOLDER) && gModeCode != uint32_t(MODE_BROWSER))
        if (CEditorStatusBar* b = EditorStatusBar(PromptStatusBarOfMode(gModeCode)))
            b->SetMessage(prompt.empty() ? nullptr : prompt.c_str());
    if (QStatusBar* status = gPluginMode ? nullptr : statusBar()) {
        if (prompt.empty())
            status->clearMessage();
        else
            status->showMessage(FromEngineText(prompt));
    }
}

uint32_t CWinKMXMainFrame::HelpHitTest() const { return FrameHelpId(gModeCode); }

bool CWinKMXMainFrame::event(QEvent* e) {
    if (e->type() == QEvent::StatusTip) {
        // While a menu is open its items' prompts are their tool tips: the
        // editor status bar keeps showing its fields.
        const bool menuOpen = qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
        // Returning true below keeps QMainWindow from also writing the raw tip to the status bar,
        // which would bypass the prompt conversion.
        SetMessageString(static_cast<QStatusTipEvent*>(e)->tip(), !menuOpen);
        return true;
    }
    return QMainWindow::event(e);
}

void CWinKMXMainFrame::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    // A display that draws at screen places takes its mode again at the new place.
    if (!gEngineRunning || !(CurrentScreenFlags() & SCREEN_RESEND_MODE)) return;
    // The configured mode is made current again before it goes into the request, so the device and
    // gDisplayMode name the same mode. The request starts zeroed, so the fields not filled here
    // are 0.
    gDisplayMode = gConfigDisplayMode;
    T_DISPLAYREQUEST request{};
    request.pointSize = int16_t(gDrawListPointSize);
    request.code = DISPREQ_RESEND_MODE;
    request.mode = gDisplayMode;
    CallDisplayOp(DISPOP_REQUEST, &request);
}

// The common maker for menu items and bar buttons. It stores the id in the action's data, which
// FillDisplayModeMenu reads back, and sends each trigger to OnCommand.
QAction* CWinKMXMainFrame::MakeAction(uint32_t id, const QString& text, QObject* parent) {
    auto* a = new QAction(text, parent);
    a->setData(id);
    T_COMMANDTEXT t = CommandText(id);
    a->setStatusTip(FromEngineText(t.prompt));
    // An empty tip falls back to the prompt. The test reads the first character, so the tip
    // pointer must not be null.
    a->setToolTip(FromEngineText(*t.tip ? t.tip : t.prompt));
    a->setCheckable(IsToggleCommand(id));
    // Qt passes the state after its own toggle. Clicking an unmarked item arrives with checked =
    // true, so setChecked(false) puts the old state back, and the command then decides the mark.
    // setChecked does not emit triggered, so the handler does not call itself.
    connect(a, &QAction::triggered, this, [this, a, id](bool checked) {
        // The frame sets check marks itself: undo the toggle Qt made.
        if (a->isCheckable()) a->setChecked(!checked);
        OnCommand(id);
    });
    return a;
}

// ---- bars -----------------------------------------------------------------------------------------

QWidget* CWinKMXMainFrame::Bar(int32_t id) const {
    auto it = bars_.find(id);
    return it == bars_.end() ? nullptr : it->second;
}

bool CWinKMXMainFrame::BarVisible(int32_t id) const {
    QWidget* b = Bar(id);
    // isHidden tells only whether the bar itself was hidden. isVisible would also be false while
    // the frame is not on screen, and OnCreate and SaveFrameBarState would then record shown bars
    // as hidden.
    return b && !b->isHidden();
}

void CWinKMXMainFrame::ShowBar(int32_t id, bool show, bool) {
    // A plug-in's frame shows only its view: the host owns the space.
    if (QWidget* b = Bar(id)) b->setVisible(show && !gPluginMode);
}

// After a mode change the bar lays itself out again (the shape editor keeps to the pads).
void CWinKMXMainFrame::FitMoveBar() {
    if (QWidget* b = Bar(BAR_MOVE))
        for (QWidget* w : b->findChildren<QWidget*>())
            if (auto* bar = dynamic_cast<CMoveBarWidget*>(w)) bar->Bar().Relayout(bar->width());
}

// Hides the bar, then shows it again if it was visible, and marks its menu item in that case. A
// bar that was hidden leaves the item's mark untouched, and a commandId of 0 means there is no
// item to mark.
void CWinKMXMainFrame::ShowIfVisible(int32_t id, uint32_t commandId) {
    bool was = BarVisible(id);
    ShowBar(id, false, false);
    if (!was) return;
    ShowBar(id, true, false);
    if (commandId) CheckFrameMenuItem(commandId, true);
}

// Sends the captions first, then settles visibility by the number of active proportional devices.
// With a bar present, a count of 1 greys the menu item, hides the bar and returns 0; a count of 2
// with the bar hidden marks the item, shows the bar and returns 1. If it is already shown, nothing
// but the captions changes.
int32_t CWinKMXMainFrame::ShowFunctionBar() {
    for (int i = 0; i < kFunctionBarCaptions; ++i) SetFunctionBarCaption(i, FunctionBarCaption(i).c_str());
    if (gActiveDeviceCounts[DEVCLASS_PROPORTIONAL] <= 1) {
        if (Bar(BAR_FUNCTION)) EnableFrameMenuItem(ID_VIEW_FUNCTION_BAR, false);
        HideFunctionBar();
    } else if (!gFunctionBarShown && Bar(BAR_FUNCTION)) {
        CheckFrameMenuItem(ID_VIEW_FUNCTION_BAR, true);
        ShowBar(BAR_FUNCTION, true, false);
        gFunctionBarShown = 1;
    }
    return gFunctionBarShown;
}

// Returns 1 when the function bar ends up hidden. Without a bar there is nothing to hide, so the
// answer comes from gFunctionBarShown alone.
int32_t CWinKMXMainFrame::HideFunctionBar() {
    if (!Bar(BAR_FUNCTION)) return gFunctionBarShown ? 0 : 1;
    CheckFrameMenuItem(ID_VIEW_FUNCTION_BAR, false);
    gFunctionBarShown = 0;
    ShowBar(BAR_FUNCTION, false, false);
    return 1;
}

void CWinKMXMainFrame::SaveFrameBarState(const char* name) {
    // A plug-in's bars are hidden in the host's window: not the program's own.
    if (gPluginMode) return;
    std::vector<std::pair<std::string, std::string>> values = {{"Layout", saveState(kBarsStateVersion).toBase64().toStdString()}};
    // Visibility goes through Memory and is not taken straight from the widget, because the bars
    // for editing modes are hidden and shown by the program as well as by the user.
    for (const auto& [id, bar] : bars_) values.emplace_back(BarKey(id), Memory().SavedVisibility(id, BarVisible(id)) ? "1" : "0");
    SettingsWriteAll(name, values);
}

void CWinKMXMainFrame::LoadBarState(const char* name) {
    std::string layout;
    // The layout comes first because restoreState also sets visibility; the separate "Bar" keys
    // then have the last word. A missing key leaves the bar as the layout put it, and any value
    // other than "0" shows it.
    if (SettingsRead(name, "Layout", layout)) restoreState(QByteArray::fromBase64(QByteArray::fromStdString(layout)), kBarsStateVersion);
    for (const auto& [id, bar] : bars_) {
        std::string v;
        if (SettingsRead(name, BarKey(id), v)) bar->setVisible(v != "0");
    }
}

// ---- window position ---------------------------------------------------------------------------------

void CWinKMXMainFrame::RestorePosition() {
    T_WINDOWRECT r{};
    // Only a saved rectangle is applied. A window saved as maximised or minimised, or an
    // unreadable value, leaves the frame where it was created.
    if (ParsePosition(ReadPreference("Position", kDefaultPosition), &r) != T_POSITIONKIND::Rectangle) return;
    // The subtraction is done in 64 bits because extreme saved values would overflow 32. With left
    // -2000000000 and right 2000000000 the width is 4000000000, which becomes -294967296 as an int
    // and is turned away by the next test.
    QRect wanted(r.left, r.top, int(int64_t(r.right) - r.left), int(int64_t(r.bottom) - r.top));
    if (wanted.width() <= 0 || wanted.height() <= 0) return;
    // A place no screen shows would lose the window: it stays where it was created.
    bool seen = false;
    // One overlap with the usable area of one screen is enough, so a window that lies partly off
    // screen is still put back there.
    for (QScreen* s : QGuiApplication::screens()) seen |= s->availableGeometry().intersects(wanted);
    if (!seen) return;
    setGeometry(wanted);
}

void CWinKMXMainFrame::SavePosition() {
    // A plug-in's frame has the host window's place, not the program's own.
    if (gPluginMode) return;
    QRect g = geometry();
    T_POSITIONKIND kind = isMaximized() ? T_POSITIONKIND::Maximised
                        : isMinimized() ? T_POSITIONKIND::Minimised
                                        : T_POSITIONKIND::Rectangle;
    // Right and bottom are left plus width and top plus height, because QRect::right() is one
    // less. Left 100 and width 800 are stored as 100 and 900, and RestorePosition gets 800 back
    // from 900 - 100.
    T_WINDOWRECT r{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    WritePreference("Position", FormatPosition(kind, r).c_str());
}

// ---- menus ------------------------------------------------------------------------------------------------

void CWinKMXMainFrame::BuildMenuBar(const T_MENURESOURCE* menu) {
    // Replaces the whole menu bar, so action pointers taken from menuActions_ before this call
    // must not be used after it. Callers set menuUp_ first, because it decides below whether the
    // frame's stored item states are applied.
    QMenuBar* mb = menuBar();
    mb->clear();
    menuActions_.clear();
    // Recorded even when null: RefreshRecentFiles and RunMenuKey take a null here to mean that no
    // menu is up.
    menuShown_ = menu;
    if (!menu) {
        mb->setVisible(false);
        return;
    }
    // A std::function and not a plain lambda, because it has to call itself for submenus. It
    // captures by reference and is used only within this call.
    std::function<void(QMenu*, const std::vector<T_MENUITEM>&)> fill = [&](QMenu* m, const std::vector<T_MENUITEM>& items) {
        for (const T_MENUITEM& i : items) {
            if (!i.text) {
                m->addSeparator();
            } else if (i.id == ID_FILE_MRU_FIRST && !RecentFiles().empty()) {
                // The recent files in place of their placeholder.
                const auto& recent = RecentFiles();
                for (size_t n = 0; n < recent.size(); ++n) {
                    // The files take consecutive ids from the first one on: the third file has n =
                    // 2, so its id is ID_FILE_MRU_FIRST + 2 and its text starts with "&3".
                    uint32_t id = ID_FILE_MRU_FIRST + uint32_t(n);
                    QAction* a = MakeAction(id, RecentFileText(int(n), recent[n]), m);
                    // The item's text holds only the file name, so the full path goes into the
                    // prompt, where files of the same name can be told apart.
                    a->setStatusTip(QFile::decodeName(QByteArray::fromStdString(recent[n])));
                    m->addAction(a);
                    menuActions_.insert({id, a});
                }
            } else if (!i.items.empty()) {
                QMenu* sub = m->addMenu(FromEngineText(i.text));
                sub->setToolTipsVisible(true);
                fill(sub, i.items);
            } else {
                // Qt draws what follows a tab in the shortcut column without installing a
                // shortcut. The key press itself is matched in RunMenuKey.
                QString text = FromEngineText(i.text);
                // An item that stands for a key of the desktop's shows that key.
                if (const std::optional<QKeySequence::StandardKey> key = DesktopKeyOf(i.id))
                    text += QLatin1Char('\t') + QKeySequence(*key).toString(QKeySequence::NativeText);
                QAction* a = MakeAction(i.id, text, m);
                // The item's prompt shows as its tool tip (the status bars keep their fields).
                if (!a->statusTip().isEmpty()) a->setToolTip(a->statusTip());
                m->addAction(a);
                menuActions_.insert({i.id, a});
            }
        }
    };
    for (const T_MENUITEM& popup : menu->popups) {
        QMenu* m = mb->addMenu(FromEngineText(popup.text));
        m->setToolTipsVisible(true);
        fill(m, popup.items);
        // The states are refreshed just before the popup appears. Submenu items are in
        // menuActions_ too, so this one pass covers them as well.
        connect(m, &QMenu::aboutToShow, this, [this] {
            // Every sound stops while a menu is open.
            if (gActiveDeviceCounts[DEVCLASS_SOUND] > 0) CallDeviceOpValue(DEVCLASS_SOUND, gCurrentSoundDevice, kSoundStopAllOp, 0);
            UpdateCommandUI();
        });
    }
    // New actions know nothing of earlier greying or marks, so both are replayed from
    // frameMenuState_: first is enabled, second is checked. The stored states belong to the
    // frame's own menu, so other menus skip this.
    if (menuUp_ == MenuUp::Frame)
        for (const auto& [id, state] : frameMenuState_)
            for (auto [it, end] = menuActions_.equal_range(id); it != end; ++it) {
                it->second->setEnabled(state.first);
                if (it->second->isCheckable()) it->second->setChecked(state.second);
            }
    FillDisplayModeMenu();
    mb->setVisible(!gPluginMode);  // a plug-in's frame has no menu
    // The titles were just created enabled, so a greyed menu bar has to be greyed again after each
    // rebuild.
    if (gMenusGreyed) GreyMenus(true);
}

void CWinKMXMainFrame::FillDisplayModeMenu() {
    // The "Display Mode" popup of whichever menu holds it (the Settings menu,
    // whatever its title's mnemonic: "&Settings", "Se&ttings").
    QMenu* modes = nullptr;
    // The popup is recognised by its exact caption, mnemonic included. If the resource's caption
    // changes, this finds nothing and the popup keeps its placeholder.
    for (QAction* top : menuBar()->actions())
        for (QAction* a : top->menu() ? top->menu()->actions() : QList<QAction*>())
            if (a->menu() && a->text() == QStringLiteral("&Display Mode")) modes = a->menu();
    if (!modes) return;
    // actions() returns a copy of the list, so removing items inside the loop does not disturb it.
    // Items outside the display mode ids stay in the popup.
    for (QAction* a : modes->actions()) {
        const uint32_t id = a->data().toUInt();
        if (id != ID_DISPLAY_MODE_DUMMY && (id < ID_DISPLAY_MODE_FIRST || id > ID_DISPLAY_MODE_LAST)) continue;
        // The map entry has to go before the action does, or the next UpdateCommandUI would use a
        // deleted action.
        for (auto it = menuActions_.begin(); it != menuActions_.end();)
            it = it->second == a ? menuActions_.erase(it) : std::next(it);
        modes->removeAction(a);
        // Deletion waits for the event loop, because this can run while the action's own triggered
        // signal is still being handled.
        a->deleteLater();
    }
    for (const T_DISPLAYMODEITEM& item : DisplayModeItems()) {
        QAction* a = MakeAction(item.id, FromEngineText(item.name), modes);
        a->setCheckable(true);
        a->setChecked(item.checked);
        modes->addAction(a);
        menuActions_.insert({item.id, a});
    }
}

// An unknown name leaves menu null, so menuUp_ becomes None and the menu bar is hidden.
void CWinKMXMainFrame::PutUpEngineMenu(const char* name) {
    ReleaseEngineMenu();
    const T_MENURESOURCE* menu = FindMenuResource(name);
    menuUp_ = menu ? MenuUp::Engine : MenuUp::None;
    BuildMenuBar(menu);
}

void CWinKMXMainFrame::TrackHistoryMenu(int32_t viewX, int32_t viewY,
                                        const std::vector<std::pair<std::string, uint32_t>>& items) {
    if (!historyMenu_) {
        historyMenu_ = new QMenu(this);
        historyMenu_->setObjectName(QStringLiteral("historyMenu"));
    }
    historyMenu_->clear();
    for (const auto& item : items) historyMenu_->addAction(FromEngineText(item.first))->setData(item.second);
    QWidget* origin = view_ ? static_cast<QWidget*>(view_) : this;
    // The offset puts the menu's corner a little up and left, so that the point lies inside the
    // menu: view position (100, 60) opens it at (95, 55).
    const QPoint at = origin->mapToGlobal(QPoint(viewX - 5, viewY - 5));
    // Modal like any popup menu: the call returns when the menu closes.
    QAction* chosen = nullptr;
    QEventLoop loop;
    auto picked = connect(historyMenu_, &QMenu::triggered, this, [&chosen](QAction* a) { chosen = a; });
    // The quit is queued, so it takes effect after the event that closes the menu has been
    // handled. By then the triggered signal of a chosen item has set chosen.
    auto hidden = connect(historyMenu_, &QMenu::aboutToHide, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    historyMenu_->popup(at);
    // If the menu did not open or has already closed, no aboutToHide is left to come, and the loop
    // would wait forever.
    if (historyMenu_->isVisible()) loop.exec();
    disconnect(picked);
    disconnect(hidden);
    if (chosen) {
        const uint32_t id = chosen->data().toUInt();
        // The command runs from the event loop after this call has returned, not inside the
        // caller. The id is captured by value because the action is deleted when the menu is next
        // cleared.
        QTimer::singleShot(0, this, [this, id] { OnCommand(id); });
    }
}

// Brings menu and bars into line with kViewerMenuOption. When set, the viewer's menu goes up and
// the status and function bars are hidden; when clear, the frame's menu and the earlier bar
// visibility return. Without force, a state that already matches is left alone.
void CWinKMXMainFrame::ApplyViewerMenuState(bool force) {
    const T_MENURESOURCE* viewer = FindMenuResource(IDR_VIEWER_MENU);
    if (gWorldConfigFlags & kViewerMenuOption) {
        if ((menuUp_ == MenuUp::Viewer && !force) || !viewer) return;
        ReleaseEngineMenu();
        menuUp_ = MenuUp::Viewer;
        BuildMenuBar(viewer);
        // The visibility is recorded only on the first pass. A second forced pass would find the
        // bars already hidden, record false for both, and they would not come back when the
        // viewer's menu goes.
        if (!viewerBarsHidden_) {
            viewerStatusWas_ = BarVisible(BAR_STATUS);
            viewerFunctionWas_ = BarVisible(BAR_FUNCTION);
            viewerBarsHidden_ = true;
        }
        ShowBar(BAR_STATUS, false, false);
        ShowBar(BAR_FUNCTION, false, false);
        return;
    }
    if (menuUp_ != MenuUp::Viewer && !force) return;
    SetFrameMenu();
    if (viewerBarsHidden_) {
        ShowBar(BAR_STATUS, viewerStatusWas_, false);
        ShowBar(BAR_FUNCTION, viewerFunctionWas_, false);
        viewerBarsHidden_ = false;
    }
}

void CWinKMXMainFrame::EnableMenuBar() {
    for (QAction* top : menuBar()->actions()) top->setEnabled(true);
}

// The list's length decides how many items there are, so the menu is rebuilt whole. The frame
// menu's marks and greying survive through frameMenuState_.
void CWinKMXMainFrame::RefreshRecentFiles() {
    if (menuShown_) BuildMenuBar(menuShown_);
}

// Does nothing unless an engine menu is up, so callers can call it without checking what is shown.
// It leaves the menu bar empty and hidden; putting up another menu is the caller's part.
void CWinKMXMainFrame::ReleaseEngineMenu() {
    if (menuUp_ != MenuUp::Engine) return;
    menuUp_ = MenuUp::None;
    BuildMenuBar(nullptr);
}

void CWinKMXMainFrame::SetFrameMenu() {
    ReleaseEngineMenu();
    menuUp_ = MenuUp::Frame;
    BuildMenuBar(FindMenuResource(IDR_FRAME_MENU));
}

bool CWinKMXMainFrame::HasMenuBarItems() const { return !menuBar()->isHidden() && !menuBar()->actions().isEmpty(); }

std::vector<QAction*> CWinKMXMainFrame::ActionsFor(uint32_t id) const {
    std::vector<QAction*> out;
    for (auto [it, end] = menuActions_.equal_range(id); it != end; ++it) out.push_back(it->second);
    for (auto [it, end] = barActions_.equal_range(id); it != end; ++it) out.push_back(it->second);
    return out;
}

// Marks the item in whichever menu is shown, but remembers the mark only while the frame's own
// menu is up.
void CWinKMXMainFrame::CheckFrameMenuItem(uint32_t id, bool check) {
    for (auto [it, end] = menuActions_.equal_range(id); it != end; ++it) {
        it->second->setCheckable(true);
        it->second->setChecked(check);
    }
    // A new entry starts as enabled and unchecked, and try_emplace leaves an existing one as it
    // is. Checking an item first stores {true, true}; greying it later gives {false, true}, so the
    // mark is kept.
    if (menuUp_ == MenuUp::Frame) frameMenuState_.try_emplace(id, true, false).first->second.second = check;
}

void CWinKMXMainFrame::EnableFrameMenuItem(uint32_t id, bool enable) {
    // Unlike a check mark, the enabled state is stored whichever menu is up. If the frame's menu
    // is away, BuildMenuBar applies it when that menu returns.
    frameMenuState_.try_emplace(id, true, false).first->second.first = enable;
    if (menuUp_ == MenuUp::Frame)
        for (auto [it, end] = menuActions_.equal_range(id); it != end; ++it) it->second->setEnabled(enable);
}

// Greys only the titles in the bar, which keeps the popups from opening. The items inside keep
// their own states, so ungreying needs no restoring.
void CWinKMXMainFrame::GreyMenus(bool grey) {
    for (QAction* top : menuBar()->actions()) top->setEnabled(!grey);
}

// ---- commands ---------------------------------------------------------------------------------------------

void CWinKMXMainFrame::OnCommand(uint32_t id) {
    // The view has the first say. Refused ends the command with no refresh, Handled refreshes the
    // states and stops, and only Passed reaches the frame's own cases below.
    switch (ViewOnCmdMsg(id, true)) {
        case T_VIEWROUTE::Refused:
            return;
        case T_VIEWROUTE::Handled:
            UpdateCommandUI();
            return;
        case T_VIEWROUTE::Passed:
            break;
    }
    switch (id) {
        case ID_APP_EXIT:
            close();
            break;
        case ID_SELECT_VIEWPOINT:
            SelectViewpointCommand(m_ButtonEnabled);
            break;
        case ID_VIEW_MOVE_BAR: {
            bool show = !BarVisible(BAR_MOVE);
            Memory().SetRemembered(BAR_MOVE, show);
            ShowBar(BAR_MOVE, show, false);
            break;
        }
        case ID_VIEW_TOOLBAR:
            // A bar id of 0 means the current mode has no tool bar, and the command then does
            // nothing.
            if (int32_t bar = CurrentEditorToolBar(gModeCode)) {
                bool show = !BarVisible(bar);
                ShowBar(bar, show, true);
                Memory().SetRemembered(bar, show);
            }
            break;
        case ID_VIEW_EDITOR_TOOLBAR:
            ShowBar(BAR_EDITOR_TOOLS, !BarVisible(BAR_EDITOR_TOOLS), true);
            break;
        case ID_VIEW_FUNCTION_BAR: {
            bool hasState = false;
            // A marked or greyed item counts as on, so the command hides the bar. Only an enabled,
            // unmarked item leads to showing it, and then only with more than one proportional
            // device.
            for (QAction* a : ActionsFor(id)) hasState |= a->isChecked() || !a->isEnabled();
            if (hasState)
                HideFunctionBar();
            else if (gActiveDeviceCounts[DEVCLASS_PROPORTIONAL] > 1)
                ShowFunctionBar();
            break;
        }
        case ID_HIGH_PRIORITY:
        case ID_NORMAL_PRIORITY:
            // The two items act as a pair: marking one clears the other. The application then
            // carries out the command.
            CheckFrameMenuItem(ID_HIGH_PRIORITY, id == ID_HIGH_PRIORITY);
            CheckFrameMenuItem(ID_NORMAL_PRIORITY, id == ID_NORMAL_PRIORITY);
            if (gApp) gApp->OnCommand(id);
            break;
        case ID_HIDE_WINDOW_FRAME:
            ToggleFrameHidden();
            break;
        case ID_VIEW_WAREHOUSE:
            // Toggling by command passes false here; PalettesFollowEditor passes true when the
            // windows come and go with the editor. Keep the two apart when adding a call.
            if (warehouse_ && warehouse_->isVisible()) warehouse_->HideRemembering(false);
            else if (warehouse_) warehouse_->ShowIfWasVisible(false);
            break;
        case ID_VIEW_SOUNDS:
        case ID_VIEW_TEXTURES:
        case ID_VIEW_SHAPES: {
            CWorldPaletteDlg* p = worldPalettes_[id == ID_VIEW_SOUNDS ? WORLDPALETTE_SOUNDS
                                                 : id == ID_VIEW_TEXTURES ? WORLDPALETTE_TEXTURES
                                                                          : WORLDPALETTE_SHAPES];
            if (p && p->isVisible()) p->HideRemembering(false);
            else if (p) p->ShowIfWasVisible(false);
            break;
        }
        case ID_CONTEXT_HELP:
            QWhatsThis::enterWhatsThisMode();
            break;
        case ID_EXPORT_VRML:
            // No export starts here. The command only leaves its code in gDialogueResult, as the
            // import below does.
            gDialogueResult = int32_t(kExportVrmlCode);
            break;
        case ID_IMPORT_VRML:
            gDialogueResult = int32_t(kImportVrmlCode);
            break;
        case ID_IMPORT_EXPORT_TEXTURES:
            RunImportExportTexturesDialog();
            FlushInputAfterDialog();
            break;
        case ID_IMPORT_EXPORT_SOUNDS:
            RunImportExportSoundsDialog();
            FlushInputAfterDialog();
            break;
        default:
            if (RunDisplayModeCommand(id)) break;
            if (IsFrameKeptCommand(id)) break;  // taken so that the item stays enabled
            if (gApp) gApp->OnCommand(id);
            break;
    }
    UpdateCommandUI();
}

// Settles one action in layers: whether the program has the command, what the view says, the
// viewpoint rules, the frame's window states, and last a few special cases. Later layers override
// earlier ones, so their order matters.
void CWinKMXMainFrame::UpdateAction(QAction* a, uint32_t id) {
    if (!CommandInProgram(id)) {
        a->setEnabled(false);
        return;
    }
    T_COMMANDUI ui = ViewCommandUI(id);
    if (ui.claimed) {
        a->setEnabled(ui.enabled);
        if (ui.checkable) {
            a->setCheckable(true);
            a->setChecked(ui.checked);
        }
        // A command the view has greyed stays grey. Going on would let the frame's rules below
        // enable it again.
        if (!ui.enabled) return;
    } else {
        // A command the view leaves alone acts as the frame set it (enabled
        // unless the frame greyed it): greyed while a tool window blocked the
        // shell, it acts again once the window closed.
        auto kept = frameMenuState_.find(id);
        // The stored greying counts only while the frame's own menu is up. With another menu, a
        // command the view leaves alone starts out enabled.
        a->setEnabled(menuUp_ != MenuUp::Frame || kept == frameMenuState_.end() || kept->second.first);
    }
    int vp = ViewpointIndex(id);
    if (vp >= 0) {
        // Like the command: in a world of one user only a viewpoint whose digit key is bound.
        a->setEnabled(m_ButtonEnabled[vp] && !ShellBlocked() && (gNumUsers > 1 || ViewpointKeyBound(vp)));
        // The mark needs both conditions, so a current viewpoint that has become unavailable loses
        // its mark while it is grey.
        a->setChecked(a->isEnabled() && vp == m_nCurrentEditorButton);
        return;
    }
    T_FRAMEWINDOWS windows;
    windows.moveBar = BarVisible(BAR_MOVE);
    const int32_t modeBar = CurrentEditorToolBar(gModeCode);
    windows.modeToolBar = modeBar && BarVisible(modeBar);
    windows.editorToolBar = BarVisible(BAR_EDITOR_TOOLS);
    windows.warehouse = warehouse_ && warehouse_->isVisible();
    windows.sounds = worldPalettes_[WORLDPALETTE_SOUNDS] && worldPalettes_[WORLDPALETTE_SOUNDS]->isVisible();
    windows.textures = worldPalettes_[WORLDPALETTE_TEXTURES] && worldPalettes_[WORLDPALETTE_TEXTURES]->isVisible();
    windows.shapes = worldPalettes_[WORLDPALETTE_SHAPES] && worldPalettes_[WORLDPALETTE_SHAPES]->isVisible();
    // A negative enable or check in the answer means no opinion and leaves what was decided above;
    // 0 and 1 override it.
    const T_FRAMEUI frameUi = FrameCommandUI(id, windows);
    if (frameUi.enable >= 0) a->setEnabled(frameUi.enable != 0);
    if (frameUi.check >= 0) {
        a->setCheckable(true);
        a->setChecked(frameUi.check != 0);
    }
    // These rules run last because they must win over FrameCommandUI's answer.
    switch (id) {
        case ID_VIEW_TOOLBAR:
            a->setEnabled(modeBar != 0);  // a mode without a tool bar has nothing to show
            break;
        case ID_VIEW_FUNCTION_BAR:
            // Shown only for more than one proportional device: otherwise there is nothing to toggle.
            a->setEnabled(gFunctionBarShown || gActiveDeviceCounts[DEVCLASS_PROPORTIONAL] > 1);
            break;
        case ID_FILE_MRU_FIRST:
            a->setEnabled(!RecentFiles().empty());  // the placeholder of an empty list is grey
            break;
        case ID_DISPLAY_MODE_DUMMY:
            a->setEnabled(false);  // display modes are filled in when shown
            break;
        default:
            break;
    }
}

bool CWinKMXMainFrame::RunMenuKey(const QKeyEvent& e) {
    // The keypad flag is removed so that a key on the numeric pad matches the same key text as its
    // twin on the main keyboard.
    const Qt::KeyboardModifiers modifiers = e.modifiers() & ~Qt::KeypadModifier;
    const std::string key =
        QKeySequence(QKeyCombination(modifiers, Qt::Key(e.key()))).toString(QKeySequence::PortableText).toStdString();
    // Hide Window Frame's key brings the frame back, its menu gone with it.
    if (gFrameHidden && key == MenuItemKey(kHideWindowFrameItem)) {
        // A repeat is taken but not acted on; otherwise holding the key down would switch the
        // frame back and forth. This has to come before the menu test below, which fails while the
        // frame is hidden.
        if (!e.isAutoRepeat()) OnCommand(ID_HIDE_WINDOW_FRAME);
        return true;
    }
    if (!menuShown_ || !menuBar()->isVisible()) return false;
    uint32_t id = MenuKeyCommand(*menuShown_, key);
    // The items that stand for a desktop key take every binding the desktop gives it.
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(e.key())));
    // Used only when the menu's own key text matched nothing, so a key written in the menu wins.
    // Where the desktop gives Redo both Ctrl+Shift+Z and Ctrl+Y, either one finds the item.
    for (uint32_t desktopId : MenuCommandIds(*menuShown_))
        if (const std::optional<QKeySequence::StandardKey> standard = DesktopKeyOf(desktopId); standard && !id)
            for (const QKeySequence& binding : QKeySequence::keyBindings(*standard))
                if (binding == pressed) id = desktopId;
    if (!id) return false;
    auto it = menuActions_.find(id);
    if (it == menuActions_.end()) return false;
    QAction* a = it->second;
    // The state may date from before the last change, since menus are refreshed on opening and
    // after commands. It is brought up to date before it decides whether the key is taken.
    UpdateAction(a, id);
    if (!a->isEnabled()) return false;  // a grey item leaves the key to the world
    // A held key runs the command once, but its repeats still return true, so they do not reach
    // the world as ordinary keys.
    if (!e.isAutoRepeat()) OnCommand(id);
    return true;
}

void CWinKMXMainFrame::UpdateCommandUI() {
    if (warehouse_) warehouse_->IdleUpdate();
    for (CWorldPaletteDlg* p : worldPalettes_)
        if (p) p->IdleUpdate();
    for (const auto& [id, a] : menuActions_) UpdateAction(a, id);
    for (const auto& [id, a] : barActions_) UpdateAction(a, id);
    // The embedded controls share no base with an update method here, so each type is tried in
    // turn. A new kind of control added in CreateToolBar needs its own branch.
    for (QWidget* c : idleControls_) {
        if (auto* spin = dynamic_cast<CSpinControl*>(c)) spin->IdleUpdate();
        else if (auto* swatch = dynamic_cast<CColourSwatch*>(c)) swatch->IdleUpdate();
        else if (auto* undo = dynamic_cast<CUndoButton*>(c)) undo->IdleUpdate();
    }
}

// ---- viewpoint commands ------------------------------------------------------------------------------------

void CWinKMXMainFrame::SetFrameButtonStates(const int16_t values[100]) {
    for (int i = 0; i < 100; ++i) {
        m_ButtonEnabled[i] = values[i] >= 0;
        if (i < 10 && gNumUsers <= 1 && !gViewpointKeyCheckOff && !ViewpointKeyBound(i)) m_ButtonEnabled[i] = 0;
    }
    gViewpointKeyCheckOff = 0;
}

// Index 3 with button 3 enabled moves the mark to the fourth viewpoint and makes 3 current. An
// index that is out of range or disabled clears the marks of the enabled viewpoints but leaves the
// current button as it was. The argument is returned either way, so the result does not tell
// whether the choice was taken.
int16_t CWinKMXMainFrame::SelectEditorButton(int16_t index) {
    if (!gFrameHidden)
        for (int i = 0; i < 10; ++i)
            if (m_ButtonEnabled[i]) CheckFrameMenuItem(kViewpointCommands[i], i == index);
    if (index >= 0 && index < 100 && m_ButtonEnabled[index]) m_nCurrentEditorButton = index;
    return index;
}

// ---- closing ------------------------------------------------------------------------------------------------

bool CWinKMXMainFrame::OnClose() {
    // A false result keeps the frame open. The steps that can still refuse come first, so nothing
    // is saved or shut down for a close that does not happen.
    if (gEditorDialogWnd) return false;
    // ddeClosePending_ is still set when the close is tried again after the conversations end, so
    // the user is not asked about saving a second time.
    if (!ddeClosePending_ && !gPluginMode && gEngineRunning && AskSaveChanges() == RESULT_CANCEL) return false;
    // DDE conversations end first; their last answer closes the frame again.
    ddeClosePending_ = PostponeCloseForDde();
    if (ddeClosePending_) return false;
    StopDdeService();
    if (gWorldConfigFlags & kTimingsWindowOpen) CloseDialogueByName("MENU_V_TIMES");
    SavePosition();
    // Zero while the bars are hidden and put back and the beholder is left, and 1 again once that
    // is done; it must not stay 0 on a path that returns from here.
    gModeSwitchComplete = 0;
    bool viewer = gModeCode == uint32_t(MODE_BEHOLDER);
    if (viewer) HideMainBars();
    if (!gPluginMode) {
        if (viewer) RestoreMainBars(false);
        if (gEngineRunning && (viewer || gModeCode == uint32_t(MODE_BROWSER))) LeaveBeholder();
    }
    // Comes after RestoreMainBars because it reads the bars' visibility. Saving earlier would
    // store the state in which the viewer keeps them hidden.
    SaveFrameBarState("Bars");
    CloseSharedPage();
    gModeSwitchComplete = 1;
    return true;
}

bool CWinKMXMainFrame::HostWindowExists() const {
    // The host is asked at most once per 100 ms and the last answer serves in between: calls at 0,
    // 40 and 120 ms ask at 0 and 120. Each real check also fits the frame to the host's size, so
    // this const method can resize the window.
    constexpr qint64 kHostCheckMs = 100;
    static QElapsedTimer lastCheck;
    static bool alive = true;
    if (lastCheck.isValid() && lastCheck.elapsed() < kHostCheckMs) return alive;
    lastCheck.start();
    int32_t w = 0, h = 0;
    alive = HostWindowAlive(gHostWindow);
    if (alive && HostWindowSize(gHostWindow, &w, &h) && (w != width() || h != height()))
        const_cast<CWinKMXMainFrame*>(this)->setGeometry(0, 0, w, h);
    return alive;
}

void CWinKMXMainFrame::closeEvent(QCloseEvent* e) {
    // Qt closes the window unless the event is ignored, so a refusal has to be passed on. The quit
    // is requested only after OnClose has saved everything.
    if (!OnClose()) {
        e->ignore();
        return;
    }
    e->accept();
    RequestShellQuit();
}

// ---- keys that reach the frame go to the view ---------------------------------------------------------

void CWinKMXMainFrame::keyPressEvent(QKeyEvent* e) {
    // Forwarded only while the view lacks the focus. If the view has it, the event came up from
    // the view unhandled, and sending it back would go round without end.
    if (view_ && !view_->hasFocus()) QCoreApplication::sendEvent(view_, e);
    else QMainWindow::keyPressEvent(e);
}

void CWinKMXMainFrame::keyReleaseEvent(QKeyEvent* e) {
    // Forwarded by the same rule as the press, so the view also sees the key go up and does not
    // take it as still held.
    if (view_ && !view_->hasFocus()) QCoreApplication::sendEvent(view_, e);
    else QMainWindow::keyReleaseEvent(e);
}

// ---- files dropped from the desktop ------------------------------------------------------------------------

void CWinKMXMainFrame::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasFormat(QString::fromLatin1(kPaletteItemMime))) {
        // The item's drag; ignored outside the world editor.
        if (gModeCode != uint32_t(MODE_WORLD_EDITOR) || ShellBlocked()) return e->ignore();
        e->acceptProposedAction();
        TrackItemDrag(e->mimeData(), e->position().toPoint());
        return;
    }
    // File drags are accepted in any mode; which files can be used is sorted out in dropEvent.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

// Turns Qt's drag events over the whole frame into enter, move and end calls for the view.
// itemDragInView_ is true from DragEnterView until DragEndInView, which keeps the two paired.
// Returns whether the pointer is over the view.
bool CWinKMXMainFrame::TrackItemDrag(const QMimeData* mime, QPoint at) {
    std::string text;
    T_DRAGEXTENT extent{};
    if (!view_ || !ReadPaletteItem(mime, &text, &extent)) return false;
    const QPoint inView = view_->mapFrom(this, at);
    const bool over = view_->isVisible() && view_->rect().contains(inView);
    if (!itemDragInView_ && over) {
        DragEnterView(text, extent);
        itemDragInView_ = true;
    }
    // Not an else of the branch above: a drag that has just entered goes on to send its first
    // position at once.
    if (itemDragInView_) {
        if (!over) {
            DragEndInView(true);
            itemDragInView_ = false;
        } else {
            DragMoveInView(inView.x(), inView.y());
        }
    }
    return over;
}

void CWinKMXMainFrame::dragMoveEvent(QDragMoveEvent* e) {
    if (!e->mimeData()->hasFormat(QString::fromLatin1(kPaletteItemMime))) return QMainWindow::dragMoveEvent(e);
    if (TrackItemDrag(e->mimeData(), e->position().toPoint())) e->acceptProposedAction();
    else e->ignore();
}

void CWinKMXMainFrame::dragLeaveEvent(QDragLeaveEvent* e) {
    // The pointer left the frame while over the view, so no further move event will end the drag.
    // It is ended here, with true as in TrackItemDrag; a real drop passes false.
    if (itemDragInView_) {
        DragEndInView(true);
        itemDragInView_ = false;
    }
    QMainWindow::dragLeaveEvent(e);
}

void CWinKMXMainFrame::dropEvent(QDropEvent* e) {
    if (e->mimeData()->hasFormat(QString::fromLatin1(kPaletteItemMime))) {
        // The release ends the drag where the pointer last moved; a drop
        // without a move over the view first enters it there.
        if (itemDragInView_ || (TrackItemDrag(e->mimeData(), e->position().toPoint()) && itemDragInView_)) {
            e->acceptProposedAction();
            itemDragInView_ = false;
            DragEndInView(false);
        } else {
            e->ignore();
        }
        UpdateCommandUI();
        return;
    }
    std::vector<std::string> files;
    // Links that are not local files are left out. If none remain, the drop is not accepted.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    if (files.empty()) return;
    e->acceptProposedAction();
    activateWindow();
    raise();
    // The position is converted to the view's coordinates, so a drop on a bar or a border can give
    // negative values or values beyond the view's size.
    const QPoint at = view_ ? view_->mapFrom(this, e->position().toPoint()) : e->position().toPoint();
    OnDropFiles(files, at.x(), at.y());
    UpdateCommandUI();
}

// ---- the view window and the frame for the view step ---------------------------------------------------

uintptr_t CWinKMXMainFrame::ViewHandle() const { return reinterpret_cast<uintptr_t>(view_); }

void CWinKMXMainFrame::ViewClientSize(int32_t* width, int32_t* height) const {
    // Without a view both results are -1, the value of an empty QSize, and not 0.
    QSize c = view_ ? view_->ClientSize() : QSize();
    *width = c.width();
    *height = c.height();
}

T_WINDOWRECT CWinKMXMainFrame::ViewPlace() const {
    QRect r = place_->rect();
    // Right and bottom lie one past the last pixel: a place 640 wide gives left 0 and right 640,
    // where QRect::right() would be 639.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CWinKMXMainFrame::MoveView(int32_t left, int32_t top, int32_t width, int32_t height) {
    view_->SetBordered(true);
    view_->setGeometry(left, top, width, height);
    view_->repaint();
}

void CWinKMXMainFrame::FillViewPlace() {
    view_->SetBordered(false);
    if (view_->geometry() != place_->rect()) {
        // While this is set PlaceResized returns at once, so a size change made here is not
        // answered with another one.
        gSizingMove = 1;
        view_->setGeometry(place_->rect());
        gSizingMove = 0;
    }
}

void CWinKMXMainFrame::PlaceResized() {
    // The place can be resized before the view has been made, hence the test for null.
    if (gSizingMove || !view_) return;
    view_->setGeometry(place_->rect());
}

bool CWinKMXMainFrame::PointerOverView() const {
    return view_ && view_->PointerInside();
}

void CWinKMXMainFrame::SetStandardCursor() {
    // The shape is compared first, so repeated calls do not set the same cursor again.
    if (view_ && view_->cursor().shape() != Qt::ArrowCursor) view_->setCursor(Qt::ArrowCursor);
}

void CWinKMXMainFrame::EnableToolTips(bool enable) {
    // With -1 Qt works out the display time from the length of the text.
    if (view_) view_->setToolTipDuration(enable ? -1 : 0);
}

void CWinKMXMainFrame::SetDisplayWindowSize(int32_t width, int32_t height) { DisplayDeviceSetWindowSize(width, height); }

void CWinKMXMainFrame::RedrawFrame() {
    update();
    RefreshStatusPanes();
}

void CWinKMXMainFrame::ToggleFrameHidden() {
    // Both option bits are cleared on each toggle; only hiding sets the viewer option again.
    // ApplyViewerMenuState, called further down, depends on that bit already being up to date.
    gFrameHidden = !gFrameHidden;
    gWorldConfigFlags &= ~(kWorldConfigHiddenFrameClears | kViewerMenuOption);
    if (gFrameHidden) gWorldConfigFlags |= kViewerMenuOption;
    update();
    // The window flags are taken once, before the first change. Taken again while the frame is
    // hidden they would include the frameless hint, and the caption could not come back.
    if (!hiddenStyleTaken_) {
        hiddenFlags_ = windowFlags();
        hiddenStyleTaken_ = true;
    }
    if (gFrameHidden) {
        // Size and state are recorded before the bars go and the flags change, since both can
        // alter the geometry.
        hiddenWasMaximised_ = isMaximized();
        hiddenGeometry_ = saveGeometry();
        HideMainBars();
        // The window keeps its sizing border: only the caption and its buttons go.
        setWindowFlags(hiddenFlags_ | Qt::FramelessWindowHint);
        ReleaseEngineMenu();
        // None, so that marks set while the frame is hidden are not stored as states of the
        // frame's menu.
        menuUp_ = MenuUp::None;
        BuildMenuBar(nullptr);
        // Qt hides a window whose flags change, so it has to be shown again here and in the other
        // branch.
        show();
    } else {
        setWindowFlags(hiddenFlags_);
        restoreGeometry(hiddenGeometry_);
        show();
        if (hiddenWasMaximised_) showMaximized();
        RestoreMainBars(false);
        ReleaseEngineMenu();
        // The viewer option was cleared above, so this call takes the path that puts back the
        // frame's menu and the recorded status and function bars. It needs force because menuUp_
        // was set to None when the frame was hidden.
        if (viewerBarsHidden_ || menuUp_ == MenuUp::Viewer)
            ApplyViewerMenuState(true);
        else
            SetFrameMenu();
        RefreshViewLayout();
        // gFrameHidden is 0 in this branch, so this removes a mark left over from before.
        if (menuUp_ == MenuUp::Frame) CheckFrameMenuItem(ID_HIDE_WINDOW_FRAME, gFrameHidden != 0);
    }
    repaint();
}

void CWinKMXMainFrame::MessageBox(const char* caption, const char* text) {
    QMessageBox::critical(view_, FromEngineText(caption), FromEngineText(text));
}

void CWinKMXMainFrame::InvalidateView() {
    if (view_) view_->Redraw();
}

// ---- tool palettes ---------------------------------------------------------------------------------------

void CWinKMXMainFrame::PalettesFollowEditor(bool entering) {
    // OnCreate makes the warehouse before the palettes, so without a warehouse there are no
    // palettes to move either.
    if (!warehouse_) return;
    if (entering) warehouse_->ShowIfWasVisible(true);
    else warehouse_->HideRemembering(true);
    for (CWorldPaletteDlg* p : worldPalettes_) {
        if (!p) continue;
        if (entering) p->ShowIfWasVisible(true);
        else p->HideRemembering(true);
    }
}
