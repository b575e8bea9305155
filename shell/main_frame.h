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

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;

class CWinKMXMainFrame;
extern CWinKMXMainFrame* gMainFrame;

class CWinKMXMainFrame : public QMainWindow, public BarWindows {
public:
    CWinKMXMainFrame();
    ~CWinKMXMainFrame() override;

    // The creation sequence: 0, or -1 when a bar could not be created.
    int32_t OnCreate();

    // ---- bars ----------------------------------------------------------------------------
    QWidget* Bar(int32_t id) const;  // the bar window of an id, null when it was not created
    bool BarVisible(int32_t id) const override;
    void ShowBar(int32_t id, bool show, bool delay) override;
    void FitMoveBar() override;
    FrameBarMemory& Memory() { return memory_; }

    void HideMainBars() { memory_.HideMainBars(*this); }
    void RestoreMainBars(bool delay) { memory_.RestoreMainBars(*this, delay); }
    void ShowMoveBar(bool force) { memory_.ShowMoveBar(*this, force); }
    void HideMoveBar() { memory_.HideMoveBar(*this); }
    void HideToolBar(int32_t id) { memory_.HideToolBar(*this, id); }
    void RestoreToolBar(int32_t id, bool delay) { memory_.RestoreToolBar(*this, id, delay); }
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
    void PutUpEngineMenu(const char* name);
    void ReleaseEngineMenu();
    void SetFrameMenu();   // the frame's own menu (128)
    bool HasMenuBarItems() const;
    void CheckFrameMenuItem(uint32_t id, bool check);
    void EnableFrameMenuItem(uint32_t id, bool enable);
    // The actions of a command id in the menu bar and the bars (none when absent).
    std::vector<QAction*> ActionsFor(uint32_t id) const;
    void GreyMenus(bool grey);

    // ---- commands and their state ------------------------------------------------------------
    void OnCommand(uint32_t id);
    // The checks and enabled states that follow the frame's state (menus as
    // they open, tool bars at idle time).
    void UpdateCommandUI();

    // ---- viewpoint commands -------------------------------------------------------------------
    void SetFrameButtonStates(const int16_t values[100]);
    int16_t SelectEditorButton(int16_t index);
    int32_t ButtonEnabled(int i) const { return i >= 0 && i < 100 ? m_ButtonEnabled[i] : 0; }
    int32_t CurrentEditorButton() const { return m_nCurrentEditorButton; }

protected:
    void closeEvent(QCloseEvent* e) override;
    QMenu* createPopupMenu() override { return nullptr; }

private:
    QToolBar* CreateToolBar(const T_BARDEF& def);
    QToolBar* CreateDialogBar(const T_BARDEF& def);
    void CreateStatusPanes();
    void BuildMenuBar(const T_MENURESOURCE* menu);
    QAction* MakeAction(uint32_t id, const QString& text, QObject* parent);
    void UpdateAction(QAction* a, uint32_t id);
    bool OnClose();

    std::map<int32_t, QWidget*> bars_;
    FrameBarMemory memory_;
    QWidget* view_ = nullptr;  // the place of the view
    std::vector<QLabel*> panes_;
    std::multimap<uint32_t, QAction*> menuActions_;
    std::multimap<uint32_t, QAction*> barActions_;
    // Menu resources: what is up now, and the frame menu's own item states.
    enum class MenuUp { None, Frame, Viewer, Engine } menuUp_ = MenuUp::None;
    std::map<uint32_t, std::pair<bool, bool>> frameMenuState_;  // id -> {enabled, checked}
    int32_t m_ButtonEnabled[100] = {};
    int32_t m_nCurrentEditorButton = 0;
};

// The viewpoint key test is skipped on the first SetFrameButtonStates.
extern int32_t gViewpointKeyCheckOff;
