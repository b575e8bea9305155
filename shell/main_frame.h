// The main frame: the program's one top-level window. It owns the bars (the
// status bar, the function bar, the move bar, one tool bar per editor, the
// editor tool bar and the six editor status bars), the menu bar the engine or
// the frame puts up, the 100 button enable flags and the current viewpoint
// command. The centre holds the place of the view.
//
// Creation (OnCreate), in order: gMainFrame and gMainFrameWnd; the wait
// cursor; the status bar (not in plug-in mode) and the function bar; the
// five editor tool bars and the editor tool bar (docked at the left, the
// left and right edges allowed); the six editor status bars; the move bar;
// then, outside plug-in mode: the status panes sized, the function-bar
// captions from the engine menu, the window position, the saved bar layout,
// the function bar hidden, the move bar shown, the tool bars' restored
// visibility remembered and the bars hidden (they appear with their editor),
// the editor status bars hidden, the frame menu's items 33089 greyed and
// 33006 enabled, and the current viewpoint command selected.
//
// The centre is the view place "viewPlace" (black), which holds the view
// (CWinKMXView, "view"): it fills the place, or sits centred in it at the
// size of a fixed display mode. The frame answers the view step's requests
// of the frame and of the view window (ViewFrame, shell/core/view_step.h)
// and routes every command to the view first (shell/core/view_commands.h),
// then to itself, then to the application.
//
// Closing first asks to save changes, then tells the DDE service's clients
// that their conversations end (shell/dde_transport.h) and waits for their
// answers (at most kDdeWaitMs); the last answer closes the frame.
//
// Bars are QToolBars named "bar<id>" (the status bar is the QStatusBar
// "bar59393"); the saved layout is the preference section "Bars": "Layout"
// (the window's bar state) and "Bar<id>" (the visibility recorded for each bar).
#pragma once

#include <QMainWindow>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/core/command_tables.h"
#include "shell/core/frame_bars.h"
#include "shell/core/view_step.h"

class QMimeData;
class QDragMoveEvent;
class QDragLeaveEvent;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;

class CEditorStatusBar;
class CWarehouseDlg;
class CWorldPaletteDlg;
class CWinKMXMainFrame;
class CWinKMXView;
extern CWinKMXMainFrame* gMainFrame;

class QKeyEvent;

class CWinKMXMainFrame : public QMainWindow, public ViewFrame {
public:
    CWinKMXMainFrame();
    ~CWinKMXMainFrame() override;

    // The creation sequence: 0, or -1 when a bar could not be created. The
    // view is created first (it starts the engine).
    int32_t OnCreate();
    CWinKMXView* View() const { return view_; }
    QWidget* ViewPlaceWidget() const { return place_; }

    // ---- bars ----------------------------------------------------------------------------
    QWidget* Bar(int32_t id) const;  // the bar window of an id, null when it was not created
    bool BarVisible(int32_t id) const override;
    void ShowBar(int32_t id, bool show, bool delay) override;
    void FitMoveBar() override;

    void HideMainBars() { Memory().HideMainBars(*this); }
    void RestoreMainBars(bool delay) { Memory().RestoreMainBars(*this, delay); }
    void ShowMoveBar(bool force) { Memory().ShowMoveBar(*this, force); }
    void HideMoveBar() { Memory().HideMoveBar(*this); }
    void HideToolBar(int32_t id) { Memory().HideToolBar(*this, id); }
    void RestoreToolBar(int32_t id, bool delay) { Memory().RestoreToolBar(*this, id, delay); }
    // Hides the bar; when it had been visible shows it again and checks the
    // menu item `commandId` (when not 0).
    void ShowIfVisible(int32_t id, uint32_t commandId);
    // The function bar (command 33089): shown only with more than one
    // proportional device; hiding unchecks the item.
    int32_t ShowFunctionBar();
    int32_t HideFunctionBar();

    // Writes the bar layout under the preference section `name` with the
    // remembered visibilities; LoadBarState restores it.
    void SaveFrameBarState(const char* name);
    void LoadBarState(const char* name);

    // ---- window position ------------------------------------------------------------------
    void RestorePosition();
    void SavePosition();

    // ---- menus -------------------------------------------------------------------------------
    // Puts up a menu resource as the menu bar; a name without a resource leaves
    // the frame without a menu bar.
    void PutUpEngineMenu(const char* name) override;
    void TrackHistoryMenu(int32_t viewX, int32_t viewY,
                          const std::vector<std::pair<std::string, uint32_t>>& items) override;
    void ReleaseEngineMenu() override;
    // With the world's option bit 0x80000 the viewer menu (166) goes up and
    // the status and function bars hide; otherwise, when the viewer menu is
    // up or `force` is set, the frame menu comes back with those bars as they were.
    void ApplyViewerMenuState(bool force) override;
    void EnableMenuBar() override;
    void SetFrameMenu();   // the frame's own menu (128)
    bool HasMenuBarItems() const;
    // The menu resource the menu bar shows (null: none).
    const T_MENURESOURCE* MenuShown() const { return menuShown_; }
    void CheckFrameMenuItem(uint32_t id, bool check);
    void EnableFrameMenuItem(uint32_t id, bool enable);
    // The File menu's recent-file entries follow the list.
    void RefreshRecentFiles();
    // The actions of a command id in the menu bar and the bars (none when absent).
    std::vector<QAction*> ActionsFor(uint32_t id) const;
    void GreyMenus(bool grey);

    // ---- commands and their state ------------------------------------------------------------
    void OnCommand(uint32_t id);
    // A key a caption of the menu bar shows runs that item when it is
    // enabled: true when the key was such a key (a held key's repeats are
    // taken without running the item again).
    bool RunMenuKey(const QKeyEvent& e);
    // The checks and enabled states that follow the frame's state (menus as
    // they open, tool bars at idle time).
    void UpdateCommandUI();
    // The menu bar's "&Settings" > "&Display Mode" submenu gets one item per
    // display mode in place of its placeholder (a menu without it is left alone).
    void FillDisplayModeMenu();

    // ---- viewpoint commands -------------------------------------------------------------------
    void SetFrameButtonStates(const int16_t values[100]);
    int16_t SelectEditorButton(int16_t index);
    int32_t ButtonEnabled(int i) const { return i >= 0 && i < 100 ? m_ButtonEnabled[i] : 0; }
    int32_t CurrentEditorButton() const { return m_nCurrentEditorButton; }

    // ---- ViewFrame: the view window and the frame for the view step -------------------------
    uintptr_t ViewHandle() const override;
    void ViewClientSize(int32_t* width, int32_t* height) const override;
    T_WINDOWRECT ViewPlace() const override;
    void MoveView(int32_t left, int32_t top, int32_t width, int32_t height) override;
    void FillViewPlace() override;
    bool PointerOverView() const override;
    void SetStandardCursor() override;
    void EnableToolTips(bool enable) override;
    void SetDisplayWindowSize(int32_t width, int32_t height) override;
    // The pointer's look over the view (shell/core/pointer_help.h).
    void SetViewCursor(int32_t id) override;
    void SetBuiltCursor(const T_CURSORPICTURE* picture) override;
    void SetMessageLine(const char* text) override;
    void UpdateToolTip(const char* text) override;
    void CopyText(const char* text) override;
    // In plug-in mode: the host window still exists (asked of the display at
    // most every kHostCheckMs; the frame follows the host's size then too).
    bool HostWindowExists() const override;
    // "Hide Window Frame" (33004): the frame loses its caption, borders, menu
    // and main bars, and gets them back as they were.
    void ToggleFrameHidden() override;
    // Repaints the frame and fills the status panes again.
    void RedrawFrame() override;
    void MessageBox(const char* caption, const char* text) override;
    void InvalidateView() override;
    // The view place changed size: the view fills it again and sizes the display.
    void PlaceResized();
    void PalettesFollowEditor(bool entering) override;
    // The Warehouse window (a tool palette, created with the frame).
    CWarehouseDlg* Warehouse() const { return warehouse_; }
    // The world's Sounds, Textures and Shapes palettes (WORLDPALETTE_ order).
    CWorldPaletteDlg* WorldPalette(int32_t which) const { return which >= 0 && which < 3 ? worldPalettes_[which] : nullptr; }

    // ---- status panes, editor status bars and the bars' own controls -----------------------------
    void SetStatusBlock(int32_t barId, const uint8_t* block) override;
    void UpdateEditorStatusBar() override;
    bool FrameMinimised() const override { return isMinimized(); }
    void SetSwatchSources(const uint8_t* left, const uint8_t* right) override;
    // Fills the five panes from the engine's state (while the engine runs).
    void RefreshStatusPanes();
    QLabel* Pane(int32_t id) const;
    CEditorStatusBar* EditorStatusBar(int32_t id) const;
    // The status prompt of a command or a fly-by text: "Ready" shows
    // nothing; in an editor mode it goes to the editor status bar's message.
    // `onEditorBar` false leaves the editor status bar as it is.
    void SetMessageString(const QString& text, bool onEditorBar = true);
    // The help topic of the frame in the current mode (0x20000 + resource).
    uint32_t HelpHitTest() const;
    // Greys, enables and checks an item of a command as the menu bar's items
    // of that command are (the move bar's menu shows its items so).
    void UpdateAction(QAction* a, uint32_t id);

protected:
    bool event(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    // Files dragged from the desktop: the first one is dropped (shell/core/file_drop.h).
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    // Palette items dragged over the frame: the part of the drag over the view
    // hands them to the world editor (shell/core/world_palettes.h).
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    QMenu* createPopupMenu() override { return nullptr; }

private:
    QToolBar* CreateToolBar(const T_BARDEF& def);
    QToolBar* CreateDialogBar(const T_BARDEF& def);
    void CreateStatusPanes();
    void BuildMenuBar(const T_MENURESOURCE* menu);
    QAction* MakeAction(uint32_t id, const QString& text, QObject* parent);
    bool OnClose();

    std::map<int32_t, QWidget*> bars_;
    QWidget* place_ = nullptr;  // the place of the view
    CWinKMXView* view_ = nullptr;
    QMenu* historyMenu_ = nullptr;  // the one history popup menu, made on first use
    const T_MENURESOURCE* menuShown_ = nullptr;
    bool viewerBarsHidden_ = false, viewerStatusWas_ = false, viewerFunctionWas_ = false;
    std::vector<QLabel*> panes_;
    std::multimap<uint32_t, QAction*> menuActions_;
    std::multimap<uint32_t, QAction*> barActions_;
    // Menu resources: what is up now, and the frame menu's own item states.
    enum class MenuUp { None, Frame, Viewer, Engine } menuUp_ = MenuUp::None;
    std::map<uint32_t, std::pair<bool, bool>> frameMenuState_;  // id -> {enabled, checked}
    int32_t m_ButtonEnabled[100] = {};
    int32_t m_nCurrentEditorButton = 0;
    bool ddeClosePending_ = false;  // the close waits for DDE conversations to end
    // What hiding the frame changed, put back when it shows again.
    bool hiddenStyleTaken_ = false, hiddenWasMaximised_ = false;
    Qt::WindowFlags hiddenFlags_;
    QByteArray hiddenGeometry_;
    std::vector<QWidget*> idleControls_;  // the bars' spin, swatch and Undo controls
    CWarehouseDlg* warehouse_ = nullptr;  // owned by the frame as its child
    CWorldPaletteDlg* worldPalettes_[3] = {};  // the same
    bool itemDragInView_ = false;  // a palette item's drag is over the view
    // A palette item's drag at frame point `at`: enters, follows or leaves the view.
    bool TrackItemDrag(const QMimeData* mime, QPoint at);
};

// The viewpoint key test is skipped on the first SetFrameButtonStates.
extern int32_t gViewpointKeyCheckOff;
