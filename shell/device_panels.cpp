// The settings panels below the Devices page's list. Each panel is a
// borderless child dialog; it reads its device's bytes when it is made and
// writes them back when it is destroyed while the page's commit state is 1.
// The byte rules are shell/core/device_panel_settings.h's.
#include "shell/device_panels.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/views.h"
#include "engine/shell_services.h"
#include "shell/core/device_panel_settings.h"
#include "shell/qt_dialog_bases.h"

namespace {

// The commit state in which a closing panel writes its settings. Each destructor that stores
// something checks for it through Committing() and otherwise returns at once, so destroying a
// panel in another state drops the edits its controls still hold.
constexpr int32_t kCommitOnClose = 1;

// Turns a control id into the widget's object name, so id 1466 becomes "ctl1466". Lookups go
// through findChild with this name, so an id that is looked up must be unique within its panel or
// dialog.
QString Ctl(int32_t id) { return QStringLiteral("ctl%1").arg(id); }

// ---- the panel base -----------------------------------------------------------------------------

QLabel* AddStatic(QWidget* in, QGridLayout* g, int32_t id, const QString& text, int row, int col, int span = 1) {
    auto* w = new QLabel(text, in);
    w->setObjectName(Ctl(id));
    g->addWidget(w, row, col, 1, span);
    return w;
}

QComboBox* AddCombo(QWidget* in, QGridLayout* g, int32_t id, const QStringList& items, int row, int col) {
    auto* w = new QComboBox(in);
    w->setObjectName(Ctl(id));
    w->addItems(items);
    // Qt selects the first item when items go into an empty combo. Clearing that leaves the combo
    // blank until the caller sets an index, so a stored value with no matching item does not pass
    // for item 0.
    w->setCurrentIndex(-1);
    g->addWidget(w, row, col);
    return w;
}

// A bar of line step 1 and page step `page`.
QSlider* AddBar(QWidget* in, QGridLayout* g, int32_t id, int lo, int hi, int page, int row, int col) {
    auto* w = new QSlider(Qt::Horizontal, in);
    w->setObjectName(Ctl(id));
    // The range must be set before a caller sets the value, because a slider clamps values to the
    // range it has at that moment, and a new slider ends at 99.
    w->setRange(lo, hi);
    w->setSingleStep(1);
    w->setPageStep(page);
    g->addWidget(w, row, col);
    return w;
}

enum class Kind { Check, Radio, Push };
// The concrete widget class follows `kind`. Callers that static_cast the result to QRadioButton or
// QPushButton depend on having passed the matching kind.
QAbstractButton* AddButton(QWidget* in, QGridLayout* g, int32_t id, const QString& text, Kind kind, int row, int col) {
    QAbstractButton* w = nullptr;
    if (kind == Kind::Check) w = new QCheckBox(text, in);
    else if (kind == Kind::Radio) w = new QRadioButton(text, in);
    else {
        auto* p = new QPushButton(text, in);
        // Push buttons inside a dialog are auto-default in Qt, which would let Enter press
        // whichever one has the focus. A dialog that wants a default button sets it itself, as
        // CMouseButtonsDlg does for OK.
        p->setAutoDefault(false);
        w = p;
    }
    w->setObjectName(Ctl(id));
    g->addWidget(w, row, col);
    return w;
}

// A borderless child dialog of the Devices page. Panels declare no run-time
// class of their own, so none reopens at a saved place: the page places them.
class DevicePanel : public CDialogWithHelp {
public:
    // The host is kept by reference and is asked for its commit state again in the destructors, so
    // it must outlive the panel.
    DevicePanel(int32_t panelId, DevicePanelHost& host, QWidget* parent) : CDialogWithHelp(panelId, parent), host_(host) {
        // A QDialog is a top-level window even when it has a parent. Plain widget flags turn it
        // into an embedded child that can sit inside the page.
        setWindowFlags(Qt::Widget);
        grid_ = new QGridLayout(this);
    }

protected:
    // The panel is built: the page places it.
    void Finish() { host_.PlacePanel(this); }
    // The panel closes while the page writes settings back.
    bool Committing() const { return host_.CommitState() == kCommitOnClose; }
    // Makes a titled box in the panel's grid and hands its inner layout back through `inner`.
    // Widgets added to that layout may be created with the panel as parent, since Qt reparents
    // them to the box that owns the layout.
    QGroupBox* AddGroup(const QString& title, int row, int col, int span, QGridLayout** inner) {
        auto* box = new QGroupBox(title, this);
        *inner = new QGridLayout(box);
        grid_->addWidget(box, row, col, 1, span);
        return box;
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Enter is the page's OK and Escape its Cancel: both go to the page.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
            if (QWidget* page = parentWidget()) {
                // The page gets a fresh event with the same key, modifiers and text, because the
                // original is still being delivered to this panel.
                QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text());
                QCoreApplication::sendEvent(page, &copy);
            }
            // The base class must not see these keys: QDialog would react to Escape by rejecting,
            // which hides this panel and leaves the page open. The event stays accepted, so Qt
            // does not pass it on to the parent a second time.
            return;
        }
        CDialogWithHelp::keyPressEvent(e);
    }
    DevicePanelHost& host_;
    QGridLayout* grid_;
};

// The item index is the stored port number: "None" is 0 and "COM1" is 1. Reordering the list would
// change the meaning of saved settings.
const QStringList kPorts = {"None", "COM1", "COM2", "COM3", "COM4"};
// The index is the axis assignment that SplitAxisByte and JoinAxisByte work with, so the order is
// part of the data format.
const QStringList kAxisItems = {"Move X", "Move Y", "Move Z", "Rotate X", "Rotate Y", "Rotate Z"};
// TrackerAxisItem and TrackerAxisCode translate between these six indexes and the stored bytes, so
// the order must match those two functions.
const QStringList kTrackerAxes = {"+ X", "+ Y", "+ Z", "- X", "- Y", "- Z"};
// The order must agree with PointerModeItem and WithPointerMode, which convert between an item
// index and the engine's state flags.
const QStringList kModes = {"Key or center button", "Keyboard", "Center button (hold)"};
const QStringList kTrackerCounts = {"1 Bird", "2 Birds", "3 Birds"};

// Control ids of the panels that the dialogs leave unnamed in their captions.
enum : int32_t {
    ID_MODE_VISIBLE = 1053,
    ID_MODE_FLOATING = 1054,
    ID_MODE_CENTERED = 1055,
    ID_MODE_FUNCTIONS = 1056,
    ID_TRACKER_FRAME_LEFT = 1673,
    ID_TRACKER_FRAME_RIGHT = 1574,
    // Shared by labels that are never looked up. Several of them may therefore carry the same
    // object name.
    ID_NO_ID = -1,
};

// ---- 261: a device the desktop sets up ------------------------------------------------------------

class CDeviceWindowsPanel : public DevicePanel {
public:
    CDeviceWindowsPanel(DevicePanelHost& host, QWidget* parent) : DevicePanel(PANEL_WINDOWS, host, parent) {
        QLabel* text = AddStatic(this, grid_, ID_NO_ID,
                                 "The desktop sets this device up. Change its settings in the desktop's own settings.", 0, 0);
        text->setWordWrap(true);
        Finish();
    }
};

// ---- 272: serial port -----------------------------------------------------------------------------

class CDeviceSerialPanel : public DevicePanel {
public:
    // Edits the port number in the device's bytes. The combo's handler changes data_ while the
    // panel is open, and the destructor stores the whole block.
    CDeviceSerialPanel(int16_t type, DevicePanelHost& host, QWidget* parent)
        : DevicePanel(PANEL_SERIAL, host, parent), type_(type) {
        AddStatic(this, grid_, ID_NO_ID, "Port:", 0, 0);
        port_ = AddCombo(this, grid_, ID_SERIAL_PORT, kPorts, 0, 1);
        // "None" is the fallback shown when the stored port lies outside 0 to kSerialPortItems -
        // 1.
        port_->setCurrentIndex(0);
        data_ = LoadPanelData(type_, true);
        const int16_t at = LoadI16(data_.Data(), SERIALDATA_PORT);
        if (at >= 0 && at < kSerialPortItems) port_->setCurrentIndex(at);
        // The activated signal comes from a user's pick and not from setCurrentIndex, so filling
        // the combo above leaves data_ as it was loaded.
        QObject::connect(port_, &QComboBox::activated, this,
                         [this](int item) { StoreI16(data_.Data(), SERIALDATA_PORT, int16_t(item)); });
        // Finish comes last in each panel's constructor, because it hands the panel to the page,
        // which should find all controls in place.
        Finish();
    }
    // Reading members and controls here works because Qt deletes child widgets in the base class
    // destructor, after this body has run. The other panels' destructors rely on the same order.
    ~CDeviceSerialPanel() override {
        if (!Committing()) return;
        // A result of 0 ends the write-back: the devices are not read again, the menu captions
        // stay as they are and the preferences are not marked as changed.
        if (StorePanelData(type_, data_) == 0) return;
        RereadDevices();
        MenuCaptionsFromDialogue(gCurrentMenuName);
        gDirtyFlags |= CHUNKBIT_PREFERENCES;
    }

private:
    int16_t type_;
    T_PANELDATA data_;
    QComboBox* port_;
};

// ---- 259: mouse buttons and movement (modal) ----------------------------------------------------------

// The combos of one button's group and the rows' "Absolute" and "Relative" choices.
struct T_AXISROW {
    // Control ids of one row: the assignment combo and the two radio buttons beside it.
    int32_t combo, absolute, relative;
};
// The two rows of one button state, with the offset in the mode data of the single byte that holds
// both of them.
struct T_AXISGROUP {
    T_AXISROW first, second;
    int32_t dataByte;
};
// Index 0 is no button, 1 is left and 2 is right; the loops below test g against these positions.
// CDeviceMousePanel reuses the combo ids but takes its byte offsets from its own data layout.
constexpr T_AXISGROUP kAxisGroups[3] = {
    {{1466, 1467, 1468}, {1469, 1470, 1471}, MODEDATA_AXES_NONE},
    {{1409, 1410, 1411}, {1412, 1413, 1414}, MODEDATA_AXES_LEFT},
    {{1557, 1558, 1559}, {1560, 1561, 1562}, MODEDATA_AXES_RIGHT},
};
const char* const kMouseGroupTitles[3] = {"No Mouse Buttons", "Left Mouse Button", "Right Mouse Button"};

// Edits the axis bytes and the Move or Select choice of the two mouse buttons. Load fills the
// controls from the caller's buffer and the engine flags, and OnOK writes both back. Until OK is
// pressed neither is touched, so Cancel has nothing to undo.
class CMouseButtonsDlg : public CDialogWithHelp {
public:
    CMouseButtonsDlg(uint8_t (&data)[kModeDataSize], QWidget* parent)
        : CDialogWithHelp(MOUSE_BUTTONS_DIALOG, parent), data_(data) {
        setWindowTitle("Mouse Buttons & Movement");
        auto* grid = new QGridLayout(this);
        for (int g = 0; g < 3; ++g) {
            auto* box = new QGroupBox(kMouseGroupTitles[g], this);
            auto* in = new QGridLayout(box);
            int row = 0;
            if (g > 0) {
                // The pair is addressed as move + k, so the Select id must directly follow the
                // Move id. Load depends on this too when it looks up the Select buttons by name.
                const int32_t move = g == 1 ? ID_LEFT_MOVE : ID_RIGHT_MOVE;
                // Radio buttons with the same parent exclude one another. Separate groups keep
                // this pair independent of the Absolute and Relative pairs in the same box;
                // without them, one choice would clear the others.
                auto* buttons = new QButtonGroup(box);
                for (int k = 0; k < 2; ++k) {
                    auto* r = static_cast<QRadioButton*>(AddButton(box, in, move + k, k ? "Select" : "Move", Kind::Radio, row, k));
                    buttons->addButton(r);
                    QObject::connect(r, &QRadioButton::clicked, this, [this] { ApplyEnables(); });
                }
                ++row;
            }
            for (const T_AXISROW& r : {kAxisGroups[g].first, kAxisGroups[g].second}) {
                AddCombo(box, in, r.combo, kAxisItems, row, 0);
                auto* choice = new QButtonGroup(box);
                choice->addButton(AddButton(box, in, r.absolute, "Absolute", Kind::Radio, row, 1));
                choice->addButton(AddButton(box, in, r.relative, "Relative", Kind::Radio, row, 2));
                ++row;
            }
            grid->addWidget(box, g, 0, 1, 3);
        }
        // Restore reads the buffer and the engine flags again, which discards the choices made in
        // the controls since the dialog opened.
        QObject::connect(AddButton(this, grid, ID_RESTORE, "&Restore", Kind::Push, 3, 0), &QAbstractButton::clicked,
                         this, [this] { Load(); });
        auto* ok = static_cast<QPushButton*>(AddButton(this, grid, 1, "OK", Kind::Push, 3, 1));
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
        QObject::connect(AddButton(this, grid, 2, "Cancel", Kind::Push, 3, 2), &QAbstractButton::clicked, this,
                         [this] { reject(); });
        // Load finds the controls by name and uses them without a null check, so it has to run
        // after all of them exist.
        Load();
    }

private:
    // Finds a control by id and widget class. The result is null when no such control exists, and
    // callers dereference it directly, so each id asked for must have been created in the
    // constructor with a fitting class.
    template <class W>
    W* Item(int32_t id) const {
        return findChild<W*>(Ctl(id));
    }
    void Load() {
        for (const T_AXISGROUP& g : kAxisGroups) {
            // One byte carries both rows: an assignment and an absolute mark for each. An
            // assignment at or above kAxisAssignments has no list item and leaves its combo blank.
            const T_AXISPAIR p = SplitAxisByte(data_[g.dataByte]);
            Item<QComboBox>(g.first.combo)->setCurrentIndex(p.first < kAxisAssignments ? p.first : -1);
            Item<QComboBox>(g.second.combo)->setCurrentIndex(p.second < kAxisAssignments ? p.second : -1);
            Item<QRadioButton>(p.firstAbsolute ? g.first.absolute : g.first.relative)->setChecked(true);
            Item<QRadioButton>(p.secondAbsolute ? g.second.absolute : g.second.relative)->setChecked(true);
        }
        // The button choice comes from the live engine flags, not from the flags word in the
        // buffer.
        Item<QRadioButton>((gEngineStateFlags & STATEFLAG_LEFT_MOVES) ? ID_LEFT_MOVE : ID_LEFT_SELECT)->setChecked(true);
        Item<QRadioButton>((gEngineStateFlags & STATEFLAG_RIGHT_MOVES) ? ID_RIGHT_MOVE : ID_RIGHT_SELECT)->setChecked(true);
        // Setting a radio button from code does not emit clicked, so the enabled states have to be
        // refreshed by hand.
        ApplyEnables();
    }
    // The rows of a button are usable while that button is set to Move. The loop starts at 1
    // because the group without a button has no such choice and stays enabled. Disabled rows keep
    // their values, and OnOK still stores them.
    void ApplyEnables() {
        for (int g = 1; g < 3; ++g) {
            const bool moves = Item<QRadioButton>(g == 1 ? ID_LEFT_MOVE : ID_RIGHT_MOVE)->isChecked();
            for (const T_AXISROW& r : {kAxisGroups[g].first, kAxisGroups[g].second})
                for (int32_t id : {r.combo, r.absolute, r.relative}) Item<QWidget>(id)->setEnabled(moves);
        }
    }
    // Takes effect at once, without waiting for the page's commit: engine flags, device data and
    // the dirty mark are all updated before the dialog closes.
    void OnOK() {
        for (const T_AXISGROUP& g : kAxisGroups) {
            T_AXISPAIR p;
            // A blank combo reports -1, which is raised to 0 and therefore stored as "Move X".
            p.first = std::max(0, Item<QComboBox>(g.first.combo)->currentIndex());
            p.second = std::max(0, Item<QComboBox>(g.second.combo)->currentIndex());
            p.firstAbsolute = Item<QRadioButton>(g.first.absolute)->isChecked();
            p.secondAbsolute = Item<QRadioButton>(g.second.absolute)->isChecked();
            data_[g.dataByte] = JoinAxisByte(p);
        }
        // Both move bits are cleared first and then set from the buttons, so choosing Select
        // really removes a bit while all other engine flags keep their values.
        uint32_t flags = gEngineStateFlags & ~(STATEFLAG_LEFT_MOVES | STATEFLAG_RIGHT_MOVES);
        if (Item<QRadioButton>(ID_LEFT_MOVE)->isChecked()) flags |= STATEFLAG_LEFT_MOVES;
        if (Item<QRadioButton>(ID_RIGHT_MOVE)->isChecked()) flags |= STATEFLAG_RIGHT_MOVES;
        gEngineStateFlags = flags;
        gSavedEngineStateFlags = flags;
        // The buffer receives the low 16 bits of the new flags. This must precede the store below,
        // which writes out the whole buffer.
        StoreU16(data_, MODEDATA_FLAGS, uint16_t(flags));
        StoreActiveDeviceData(kMouseModeType, data_, kModeDataSize);
        gDirtyFlags |= CHUNKBIT_PREFERENCES;
        accept();
    }
    // A reference to the caller's array, which has to live until the dialog is gone. RunFunctions
    // ensures that by running the dialog modally on its own stack.
    uint8_t (&data_)[kModeDataSize];
};

// ---- 263: the mouse as an input device ---------------------------------------------------------------

class CDeviceModePanel : public DevicePanel {
public:
    // Shows the pointer choices from the engine flags and the two sensitivities from the mode
    // data. The controls' values go back in the destructor, while the Functions dialog stores its
    // own part as soon as it is accepted.
    CDeviceModePanel(DevicePanelHost& host, QWidget* parent) : DevicePanel(PANEL_MOUSE_MODE, host, parent) {
        const uint32_t flags = gEngineStateFlags;
        AddStatic(this, grid_, ID_NO_ID, "Pointer:", 0, 0);
        mode_ = AddCombo(this, grid_, ID_MODE_COMBO, kModes, 0, 1);
        mode_->setCurrentIndex(PointerModeItem(flags));
        visible_ = AddButton(this, grid_, ID_MODE_VISIBLE, "&Visible", Kind::Check, 1, 0);
        auto* place = new QButtonGroup(this);
        floating_ = AddButton(this, grid_, ID_MODE_FLOATING, "&Floating", Kind::Radio, 1, 1);
        centered_ = AddButton(this, grid_, ID_MODE_CENTERED, "&Centered", Kind::Radio, 1, 2);
        place->addButton(floating_);
        place->addButton(centered_);
        ((flags & STATEFLAG_FLOATING) ? floating_ : centered_)->setChecked(true);
        visible_->setChecked(flags & STATEFLAG_VISIBLE);
        QObject::connect(visible_, &QAbstractButton::clicked, this, [this] { ApplyVisible(); });
        // The initial setChecked emits no clicked signal, so the first enabling is done directly.
        ApplyVisible();
        data_ = LoadPanelData(kMouseModeType, true);
        AddStatic(this, grid_, ID_NO_ID, "Movement Sensitivity", 2, 0);
        move_ = AddBar(this, grid_, ID_MODE_MOVE_BAR, 0, kSensitivityMax, 10, 2, 1);
        AddStatic(this, grid_, ID_NO_ID, "Rotation Sensitivity", 3, 0);
        turn_ = AddBar(this, grid_, ID_MODE_TURN_BAR, 0, kSensitivityMax, 10, 3, 1);
        move_->setValue(data_.Data()[MODEDATA_MOVE_SENSITIVITY]);
        turn_->setValue(data_.Data()[MODEDATA_TURN_SENSITIVITY]);
        QObject::connect(AddButton(this, grid_, ID_MODE_FUNCTIONS, "&Functions", Kind::Push, 4, 0), &QAbstractButton::clicked,
                         this, [this] { RunFunctions(); });
        Finish();
    }
    ~CDeviceModePanel() override {
        if (!Committing()) return;
        // Starts from the engine flags as they are now, not from those read in the constructor, so
        // that button bits changed by the Functions dialog in the meantime survive.
        uint32_t flags = WithPointerMode(gEngineStateFlags, mode_->currentIndex());
        flags = floating_->isChecked() ? flags | STATEFLAG_FLOATING : flags & ~STATEFLAG_FLOATING;
        flags = visible_->isChecked() ? flags | STATEFLAG_VISIBLE : flags & ~STATEFLAG_VISIBLE;
        gEngineStateFlags = flags;
        gSavedEngineStateFlags = flags;
        StoreU16(data_.Data(), MODEDATA_FLAGS, uint16_t(flags));
        data_.Data()[MODEDATA_MOVE_SENSITIVITY] = uint8_t(move_->value());
        data_.Data()[MODEDATA_TURN_SENSITIVITY] = uint8_t(turn_->value());
        StorePanelData(kMouseModeType, data_);
        // Follows the store, so that the devices are read again after the new bytes have been
        // handed over.
        RereadDevices();
    }

private:
    // The place of the pointer can be chosen while it is visible. The disabled buttons keep their
    // choice, and the destructor still saves it.
    void ApplyVisible() {
        floating_->setEnabled(visible_->isChecked());
        centered_->setEnabled(visible_->isChecked());
    }
    void RunFunctions() {
        uint8_t copy[kModeDataSize];
        // The dialog works on a copy, so Cancel leaves data_ alone. After OK the copy must come
        // back, because the destructor stores the whole of data_ and would otherwise overwrite the
        // new axis bytes with the old ones.
        std::memcpy(copy, data_.Data(), kModeDataSize);
        CMouseButtonsDlg dialog(copy, this);
        if (dialog.exec() == QDialog::Accepted) std::memcpy(data_.Data(), copy, kModeDataSize);
    }
    T_PANELDATA data_;
    QComboBox* mode_;
    QAbstractButton *visible_, *floating_, *centered_;
    QSlider *move_, *turn_;
};

// ---- 256: mouse buttons and axes ---------------------------------------------------------------------

const char* const kMouseGroups[3] = {"No Buttons", "Button 1", "Button 2"};

// Edits two axis assignments for each of three button states, plus a Move or Select choice for two
// buttons. Unlike CMouseButtonsDlg it has no Absolute and Relative buttons, and its button choices
// live in the device's own bytes instead of the engine flags.
class CDeviceMousePanel : public DevicePanel {
public:
    CDeviceMousePanel(int16_t type, DevicePanelHost& host, QWidget* parent)
        : DevicePanel(PANEL_MOUSE, host, parent), type_(type) {
        data_ = LoadPanelData(type_, false);
        const uint8_t buttons = data_.Data()[MOUSEDATA_BUTTONS];
        for (int g = 0; g < 3; ++g) {
            QGridLayout* in;
            QGroupBox* box = AddGroup(kMouseGroups[g], g, 0, 2, &in);
            int row = 0;
            if (g > 0) {
                const int32_t move = g == 1 ? ID_LEFT_MOVE : ID_RIGHT_MOVE;
                auto* group = new QButtonGroup(box);
                for (int k = 0; k < 2; ++k) {
                    QAbstractButton* r = AddButton(box, in, move + k, k ? "Select" : "Move", Kind::Radio, row, k);
                    group->addButton(r);
                    QObject::connect(r, &QAbstractButton::clicked, this, [this] { ApplyEnables(); });
                }
                const bool moves = buttons & (g == 1 ? MOUSEBUTTON1_MOVES : MOUSEBUTTON2_MOVES);
                // Move and Select have adjacent ids, so move + 1 is the Select button.
                findChild<QAbstractButton*>(Ctl(moves ? move : move + 1))->setChecked(true);
                ++row;
            }
            // The axis bytes of the three states lie next to each other, in the order of the
            // groups: g = 0 is no button, 1 is button 1 and 2 is button 2.
            const T_AXISPAIR p = SplitAxisByte(data_.Data()[MOUSEDATA_AXES_NONE + g]);
            AddCombo(box, in, kAxisGroups[g].first.combo, kAxisItems, row, 0)
                ->setCurrentIndex(p.first < kAxisAssignments ? p.first : -1);
            AddCombo(box, in, kAxisGroups[g].second.combo, kAxisItems, row, 1)
                ->setCurrentIndex(p.second < kAxisAssignments ? p.second : -1);
        }
        QObject::connect(AddButton(this, grid_, ID_RESTORE, "&Restore", Kind::Push, 3, 0), &QAbstractButton::clicked, this,
                         [this] { ApplyEnables(); });
        ApplyEnables();
        Finish();
    }
    ~CDeviceMousePanel() override {
        if (!Committing()) return;
        uint8_t* d = data_.Data();
        for (int g = 0; g < 3; ++g) {
            T_AXISPAIR p;
            // As in CMouseButtonsDlg, a blank combo counts as item 0, "Move X".
            p.first = std::max(0, Combo(kAxisGroups[g].first.combo)->currentIndex());
            p.second = std::max(0, Combo(kAxisGroups[g].second.combo)->currentIndex());
            d[MOUSEDATA_AXES_NONE + g] = JoinAxisByte(p);
        }
        // Clears just the two move bits before setting them again, which preserves the byte's
        // other bits.
        uint8_t buttons = d[MOUSEDATA_BUTTONS] & uint8_t(~(MOUSEBUTTON1_MOVES | MOUSEBUTTON2_MOVES));
        if (Moves(ID_LEFT_MOVE)) buttons |= MOUSEBUTTON1_MOVES;
        if (Moves(ID_RIGHT_MOVE)) buttons |= MOUSEBUTTON2_MOVES;
        d[MOUSEDATA_BUTTONS] = buttons;
        StoreActiveDeviceData(type_, d, kMouseDataSize);
        gDirtyFlags |= CHUNKBIT_PREFERENCES;
    }

private:
    QComboBox* Combo(int32_t id) const { return findChild<QComboBox*>(Ctl(id)); }
    bool Moves(int32_t id) const { return findChild<QAbstractButton*>(Ctl(id))->isChecked(); }
    // Group 0 has no Move button and so is skipped; its combos remain enabled.
    void ApplyEnables() {
        for (int g = 1; g < 3; ++g) {
            const bool moves = Moves(g == 1 ? ID_LEFT_MOVE : ID_RIGHT_MOVE);
            Combo(kAxisGroups[g].first.combo)->setEnabled(moves);
            Combo(kAxisGroups[g].second.combo)->setEnabled(moves);
        }
    }
    int16_t type_;
    T_PANELDATA data_;
};

// ---- 248: serial tracker -----------------------------------------------------------------------------

constexpr int32_t kTrackerLeftCombos[3] = {1717, 1738, 1762};
constexpr int32_t kTrackerRightCombos[3] = {1711, 1733, 1757};

// Edits port, delay and three axis codes for each of two sides, and for types other than
// kTrackerTypeNoSync also the count and two flags. The constructor spreads the bytes over the
// controls; the destructor gathers them again and refreshes the engine's view type table.
class CDeviceTrackerPanel : public DevicePanel {
public:
    CDeviceTrackerPanel(int16_t type, DevicePanelHost& host, QWidget* parent)
        : DevicePanel(PANEL_TRACKER, host, parent), type_(type) {
        data_ = LoadPanelData(type_, false);
        const uint8_t* d = data_.Data();
        AddStatic(this, grid_, ID_NO_ID, "Port:", 0, 0);
        port_ = AddCombo(this, grid_, ID_SERIAL_PORT, kPorts, 0, 1);
        const int16_t port = LoadI16(d, TRACKERDATA_PORT);
        // A port outside the list is shown as "None", and a commit then stores 0 for it.
        port_->setCurrentIndex(port >= 0 && port < kSerialPortItems ? port : 0);
        count_ = AddCombo(this, grid_, ID_TRACKER_COUNT, kTrackerCounts, 0, 2);
        // The byte counts from 1 and the list from 0: a stored 2 selects item 1, "2 Birds". A
        // stored 0 would give -1 and is clamped to the first item.
        count_->setCurrentIndex(std::clamp(int(d[TRACKERDATA_COUNT]) - 1, 0, kTrackerCountMax - 1));
        const int16_t flags = LoadI16(d, TRACKERDATA_FLAGS);
        sync_ = AddButton(this, grid_, ID_TRACKER_CRT_SYNC, "CRT Sync", Kind::Check, 1, 1);
        // The sync setting is compared as a whole masked field, so the box is ticked for exactly
        // one value of those bits and not for just any bit set among them.
        sync_->setChecked((flags & TRACKER_CRT_SYNC_BITS) == TRACKER_CRT_SYNC);
        lock_ = AddButton(this, grid_, ID_TRACKER_LOCK, "Sudden Change Lock", Kind::Check, 1, 2);
        lock_->setChecked(flags & TRACKER_SUDDEN_CHANGE_LOCK);
        AddStatic(this, grid_, ID_NO_ID, "Delay:", 2, 0);
        delay_ = AddBar(this, grid_, ID_TRACKER_DELAY_BAR, kTrackerDelayMin, kTrackerDelayMax, 100, 2, 1);
        delayText_ = AddStatic(this, grid_, ID_TRACKER_DELAY_TEXT, "", 2, 2);
        QObject::connect(delay_, &QSlider::valueChanged, this,
                         [this](int v) { delayText_->setText(QString::number(v)); });
        delay_->setValue(std::clamp<int>(LoadI16(d, TRACKERDATA_DELAY), kTrackerDelayMin, kTrackerDelayMax));
        // The slider emits valueChanged only when its value differs from before. If the stored
        // delay equals the slider's starting position, no signal comes and the text would stay
        // empty without this line.
        delayText_->setText(QString::number(delay_->value()));
        for (int side = 0; side < 2; ++side) {
            auto* frame = new QFrame(this);
            frame->setObjectName(Ctl(side ? ID_TRACKER_FRAME_RIGHT : ID_TRACKER_FRAME_LEFT));
            frame->setFrameShape(QFrame::Box);
            frame->setMinimumSize(175, 98);
            auto* in = new QGridLayout(frame);
            const int32_t* ids = side ? kTrackerRightCombos : kTrackerLeftCombos;
            const int32_t at = side ? TRACKERDATA_RIGHT_AXES : TRACKERDATA_LEFT_AXES;
            for (int k = 0; k < 3; ++k) {
                const int32_t item = TrackerAxisItem(d[at + k]);
                AddCombo(frame, in, ids[k], kTrackerAxes, k, 0)->setCurrentIndex(item < 6 ? item : -1);
            }
            // The left frame takes columns 0 and 1 and the right one column 2: side 0 gives column
            // 0 with span 2, side 1 gives column 2 with span 1.
            grid_->addWidget(frame, 3, side * 2, 1, side ? 1 : 2);
        }
        // These controls do not apply to this type. The destructor tests the same type, so the
        // hidden values never reach its count and flags.
        if (type_ == kTrackerTypeNoSync)
            for (QWidget* w : std::initializer_list<QWidget*>{count_, sync_, lock_}) w->hide();
        Finish();
    }
    ~CDeviceTrackerPanel() override {
        if (!Committing()) return;
        uint8_t* d = data_.Data();
        StoreI16(d, TRACKERDATA_PORT, int16_t(std::max(0, port_->currentIndex())));
        StoreI16(d, TRACKERDATA_DELAY, int16_t(delay_->value()));
        for (int k = 0; k < 3; ++k) {
            d[TRACKERDATA_LEFT_AXES + k] = TrackerAxisCode(Combo(kTrackerLeftCombos[k])->currentIndex());
            d[TRACKERDATA_RIGHT_AXES + k] = TrackerAxisCode(Combo(kTrackerRightCombos[k])->currentIndex());
        }
        if (type_ != kTrackerTypeNoSync) {
            // Reverses the constructor's shift: item 1, "2 Birds", is stored as 2.
            d[TRACKERDATA_COUNT] = uint8_t(std::max(0, count_->currentIndex()) + 1);
            int16_t flags = LoadI16(d, TRACKERDATA_FLAGS);
            flags = lock_->isChecked() ? int16_t(flags | TRACKER_SUDDEN_CHANGE_LOCK)
                                       : int16_t(flags & ~TRACKER_SUDDEN_CHANGE_LOCK);
            // The whole field is cleared before the sync value goes in, so no bits of an earlier
            // setting mix with it, and an unticked box leaves the field zero.
            flags = int16_t(flags & ~TRACKER_CRT_SYNC_BITS);
            if (sync_->isChecked()) flags = int16_t(flags | TRACKER_CRT_SYNC);
            StoreI16(d, TRACKERDATA_FLAGS, flags);
        }
        StorePanelData(type_, data_);
        // Copies the view type part of the panel data back into the engine's table, provided that
        // table exists.
        if (gViewTypeTable) std::memcpy(gViewTypeTable, data_.viewType.data(), kPanelViewTypeCopySize);
    }

private:
    QComboBox* Combo(int32_t id) const { return findChild<QComboBox*>(Ctl(id)); }
    int16_t type_;
    T_PANELDATA data_;
    QComboBox *port_, *count_;
    QAbstractButton *sync_, *lock_;
    QSlider* delay_;
    QLabel* delayText_;
};

// ---- 260: network users --------------------------------------------------------------------------------

class CDeviceNetworkPanel : public DevicePanel {
public:
    // Edits the user number, the number of users and two timeouts held in settings_. The bars
    // count in units of kTimeoutStep while settings_ holds milliseconds, so values are divided on
    // the way in and multiplied on the way out.
    CDeviceNetworkPanel(DevicePanelHost& host, QWidget* parent) : DevicePanel(PANEL_NETWORK, host, parent) {
        settings_ = LoadUsersSettings();
        QGridLayout* users;
        AddGroup("User Information", 0, 0, 1, &users);
        AddStatic(this, users, ID_NO_ID, "User ID", 0, 0);
        userId_ = AddCombo(this, users, ID_NETWORK_USER_ID, {}, 0, 1);
        AddStatic(this, users, ID_NO_ID, "Total Users", 1, 0);
        QStringList totals;
        for (int i = 1; i <= kUsersMax; ++i) totals << QString::number(i);
        total_ = AddCombo(this, users, ID_NETWORK_TOTAL, totals, 1, 1);
        QGridLayout* times;
        AddGroup("Timouts", 1, 0, 1, &times);
        AddStatic(this, times, ID_NO_ID, "Long", 0, 0);
        long_ = AddBar(this, times, ID_NETWORK_LONG_BAR, kTimeoutBarMin, kTimeoutBarMax, 10, 0, 1);
        longText_ = AddStatic(this, times, ID_NETWORK_LONG_TEXT, "", 0, 2);
        AddStatic(this, times, ID_NO_ID, "Short", 1, 0);
        short_ = AddBar(this, times, ID_NETWORK_SHORT_BAR, kTimeoutBarMin, kTimeoutBarMax, 10, 1, 1);
        shortText_ = AddStatic(this, times, ID_NETWORK_SHORT_TEXT, "", 1, 2);
        for (auto [bar, text] : {std::pair{long_, longText_}, std::pair{short_, shortText_}})
            QObject::connect(bar, &QSlider::valueChanged, this, [text](int v) { text->setText(MsText(v * kTimeoutStep)); });
        long_->setValue(settings_.longTimeout / kTimeoutStep);
        short_->setValue(settings_.shortTimeout / kTimeoutStep);
        // The division above drops any remainder, and the bar's signal shows the rounded time.
        // Setting the texts afterwards shows the exact stored time until the bar is moved.
        longText_->setText(MsText(settings_.longTimeout));
        shortText_->setText(MsText(settings_.shortTimeout));
        const int total = std::clamp<int>(settings_.total, 1, kUsersMax);
        total_->setCurrentIndex(total - 1);
        // setCurrentIndex does not emit activated, so the first list of user ids is filled
        // directly.
        FillUserIds(total, settings_.userId);
        QObject::connect(total_, &QComboBox::activated, this, [this](int item) {
            // The current index is passed by value and so is read before FillUserIds clears the
            // combo. The chosen user survives a change of the total if it still fits.
            FillUserIds(item + 1, userId_->currentIndex());
        });
        Finish();
    }
    ~CDeviceNetworkPanel() override {
        if (!Committing()) return;
        // The total is stored counting from 1, while the user id on the next line is stored as the
        // list index, counting from 0: "User ID" 1 is saved as 0.
        settings_.total = int16_t(std::max(0, total_->currentIndex()) + 1);
        settings_.userId = int16_t(std::max(0, userId_->currentIndex()));
        settings_.longTimeout = long_->value() * kTimeoutStep;
        settings_.shortTimeout = short_->value() * kTimeoutStep;
        AppendUsersEntry(settings_);
    }

private:
    static QString MsText(int32_t ms) { return QStringLiteral("%1 ms").arg(ms); }
    // "User ID" lists 1 to total; an id at or above the total becomes total - 1.
    void FillUserIds(int total, int id) {
        userId_->clear();
        for (int i = 1; i <= total; ++i) userId_->addItem(QString::number(i));
        // With a total of 4 and index 3 chosen, lowering the total to 2 selects index 1, shown as
        // "2". A negative id, as from a blank combo, becomes index 0.
        userId_->setCurrentIndex(id >= total ? total - 1 : std::max(id, 0));
    }
    T_USERSSETTINGS settings_;
    QComboBox *total_, *userId_;
    QSlider *long_, *short_;
    QLabel *longText_, *shortText_;
};

// ---- 407: display driver --------------------------------------------------------------------------------

class CDeviceDisplayPanel : public DevicePanel {
public:
    CDeviceDisplayPanel(DevicePanelHost& host, QWidget* parent) : DevicePanel(PANEL_DISPLAY, host, parent) {
        QAbstractButton* full = AddButton(this, grid_, ID_DISPLAY_FULL_SCREEN, "&Full Screen ", Kind::Check, 0, 0);
        QComboBox* resolution = AddCombo(this, grid_, ID_DISPLAY_RESOLUTION, {}, 1, 0);
        // Both controls are created under their ids but disabled and hidden, so the driver list is
        // the one choice the user sees.
        for (QWidget* w : std::initializer_list<QWidget*>{full, resolution}) {
            w->setEnabled(false);
            w->hide();
        }
        AddStatic(this, grid_, ID_NO_ID, "Driver:", 2, 0);
        QComboBox* drivers = AddCombo(this, grid_, ID_DISPLAY_DRIVER, {}, 2, 1);
        const T_DISPLAYDRIVERS list = CurrentDisplayDrivers();
        drivers->setEnabled(!list.names.empty());
        // The names are taken as Latin-1 bytes, one character per byte.
        for (const std::string& n : list.names) drivers->addItem(QString::fromLatin1(n.c_str()));
        // With no drivers the combo is disabled and blank, and list.current is not used.
        drivers->setCurrentIndex(list.names.empty() ? -1 : list.current);
        Finish();
    }
};

}  // namespace

// Builds the panel for an id, taking the device type from the page's current row, so the row must
// be selected before the call. The parent owns the result. Each constructor has already called
// PlacePanel when this returns, so the host must not count on having the returned pointer by then.
// An unknown id gives null.
QWidget* CreateDevicePanel(int panelId, DevicePanelHost& host, QWidget* parent) {
    const int16_t type = host.RowType(host.CurrentRow());
    switch (panelId) {
        case PANEL_WINDOWS: return new CDeviceWindowsPanel(host, parent);
        case PANEL_SERIAL: return new CDeviceSerialPanel(type, host, parent);
        case PANEL_MOUSE_MODE: return new CDeviceModePanel(host, parent);
        case PANEL_MOUSE: return new CDeviceMousePanel(type, host, parent);
        case PANEL_TRACKER: return new CDeviceTrackerPanel(type, host, parent);
        case PANEL_NETWORK: return new CDeviceNetworkPanel(host, parent);
        case PANEL_DISPLAY: return new CDeviceDisplayPanel(host, parent);
        default: return nullptr;
    }
}
