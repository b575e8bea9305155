/*
 * Runs the device setup sheet as a modal dialogue: one tab lists the devices with a settings panel
 * below the list, the other edits pointer, movement and drawing options. Each page fills its
 * widgets the first time it is shown, and OK and Apply skip a page that has not been. Device
 * changes gather in the Devices page's row table and in the open panel, display changes in the
 * Display page's logic object and check boxes, until OnOK stores them. A panel writes back or
 * drops its settings while it is being deleted, so the page sets its commit state before closing
 * one. RunDeviceSetupSheet brackets the whole run with BeginDeviceSetup and EndDeviceSetup.
 */
#include "shell/device_setup_sheet.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/core/display_device.h"
#include "engine/core/device_library.h"
#include "engine/shell_services.h"
#include "platform/engine_text.h"
#include "shell/core/device_install.h"
#include "shell/fixed_pitch_font.h"
#include "shell/main_frame.h"

CSetup* gDeviceSetupSheet = nullptr;

namespace {

// Used once at the sides and bottom of the panel frame and twice at the top.
constexpr int kPanelMargin = 10;
constexpr int kPanelFrameHeight = 190;

// Gives the widget the object name "ctl" plus its id and hands it back, so creation and naming fit
// in one expression. The names matter at run time: CDevicesPage::OnOK finds the display driver box
// inside the panel by the same pattern.
template <typename W>
W* Named(W* w, int32_t id) {
    w->setObjectName(QStringLiteral("ctl%1").arg(id));
    return w;
}

}  // namespace

// ---- the sheet ---------------------------------------------------------------------------------------

CSetup::CSetup(QWidget* parent, int firstPage)
    : CPropertySheetWithQuestionMark(QString::fromLatin1(kDeviceSetupCaption), parent, firstPage) {
    setObjectName(QStringLiteral("CSetup"));
    devicesPage = new CDevicesPage(this);
    displayPage = new CDisplayPage(this);
    AddPage(devicesPage, QStringLiteral("Devices"));
    AddPage(displayPage, QStringLiteral("Display"));
    previousTab_ = firstPage;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl2"));
    buttons->button(QDialogButtonBox::Apply)->setObjectName(QStringLiteral("ctl12321"));
    layout()->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSetup::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSetup::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { ApplyPages(); });
    // Leaving the Display page checks its values first.
    connect(Tabs(), &QTabWidget::currentChanged, this, [this](int index) {
        // The signal arrives after the tab has already changed, so a refusal has to switch back.
        // Blocking the signals keeps that switch from running this check again, and previousTab_
        // still says Display, so the next attempt to leave is checked too.
        if (previousTab_ == kDisplayPageIndex && index != kDisplayPageIndex && displayPage->Initialised() &&
            !displayPage->OnKillActive()) {
            QSignalBlocker block(Tabs());
            Tabs()->setCurrentIndex(kDisplayPageIndex);
            return;
        }
        previousTab_ = index;
    });
}

// Both pages carry their own box for this one flag. Ticking either lands here through its toggled
// signal; with signals blocked, the other box follows without calling back in.
void CSetup::SetSaveSettings(int32_t flag) {
    saveSettings_ = flag;
    for (QCheckBox* box : {devicesPage->saveSettings, displayPage->saveSettings}) {
        QSignalBlocker block(box);
        box->setChecked(flag != 0);
    }
}

bool CSetup::ApplyPages() {
    // The check runs before either page stores anything, so a refusal leaves both unsaved. It is
    // needed only while Display is in front, because leaving that tab has already made the same
    // check.
    if (Tabs()->currentIndex() == kDisplayPageIndex && displayPage->Initialised() && !displayPage->OnKillActive())
        return false;
    // A page that was never shown has not loaded its values, so storing from it would write
    // unloaded defaults over the real settings.
    if (devicesPage->Initialised()) devicesPage->OnOK();
    if (displayPage->Initialised()) displayPage->OnOK();
    return true;
}

void CSetup::accept() {
    // When a value is refused the sheet stays open with the page's contents intact.
    if (!ApplyPages()) return;
    CPropertySheetWithQuestionMark::accept();
}

void CSetup::reject() {
    if (devicesPage->Initialised()) devicesPage->OnCancel();
    CPropertySheetWithQuestionMark::reject();
}

// ---- the Devices page -------------------------------------------------------------------------------------

CDevicesPage::CDevicesPage(CSetup* sheet) : CPropertyPageWithHelp(IDD_DEVICES_PAGE, QStringLiteral("Devices")), sheet_(sheet) {
    auto* layout = new QVBoxLayout(this);
    list = Named(new QListWidget(this), IDC_DEVICE_LIST);
    list->setFont(FixedPitchFont());
    list->setMinimumWidth(460);
    list->setMinimumHeight(150);
    layout->addWidget(list);
    auto* row = new QHBoxLayout;
    enableButton = Named(new QPushButton(QStringLiteral("&Enable"), this), IDC_DEVICE_ENABLE);
    disableButton = Named(new QPushButton(QStringLiteral("&Disable"), this), IDC_DEVICE_DISABLE);
    resetButton = Named(new QPushButton(QStringLiteral("&Reset"), this), IDC_DEVICE_RESET);
    addButton = Named(new QPushButton(QStringLiteral("&Add"), this), IDC_DEVICE_ADD);
    for (QPushButton* b : {enableButton, disableButton, resetButton, addButton}) {
        // Push buttons in a dialogue are auto-default in Qt, so without this Enter could press one
        // of these instead of OK.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    layout->addLayout(row);
    panelFrame = Named(new QLabel(this), IDC_DEVICE_PANEL_FRAME);
    panelFrame->setFrameShape(QFrame::StyledPanel);
    panelFrame->setMinimumHeight(kPanelFrameHeight);
    layout->addWidget(panelFrame);
    saveSettings = Named(new QCheckBox(QStringLiteral("&Save settings"), this), IDC_SAVE_SETTINGS);
    layout->addWidget(saveSettings);
    connect(list, &QListWidget::currentRowChanged, this, [this](int r) {
        // The row is -1 when the list has no current item, which must not count as a choice.
        if (initialised_ && r >= 0) SelectionChanged(r);
    });
    connect(enableButton, &QPushButton::clicked, this, &CDevicesPage::EnableRow);
    connect(disableButton, &QPushButton::clicked, this, &CDevicesPage::DisableRow);
    connect(resetButton, &QPushButton::clicked, this, &CDevicesPage::ResetRow);
    connect(addButton, &QPushButton::clicked, this, &CDevicesPage::InstallDeviceFromInf);
    connect(saveSettings, &QCheckBox::toggled, this, [this](bool on) { sheet_->SetSaveSettings(on ? 1 : 0); });
}

// The panel is a child widget, so the QWidget destructor would delete it anyway, but only after
// the host part of this object is gone. A closing panel asks the host for its commit state, so it
// is deleted here, while the page is still whole, with discarding set.
CDevicesPage::~CDevicesPage() {
    commitState = kPanelDiscards;
    ClosePanel();
}

// A row outside the table gives -1: with five rows, 0 to 4 are looked up and 5 is not.
int16_t CDevicesPage::RowType(int16_t row) const { return row >= 0 && row < rows.rowCount ? rows.rowType[row] : int16_t(-1); }

void CDevicesPage::showEvent(QShowEvent* e) {
    CPropertyPageWithHelp::showEvent(e);
    // Show events come again on each tab change and when the sheet returns after a device's own
    // dialogue; loading the rows again then would lose pending changes.
    if (!initialised_) OnInitDialog();
    sheet_->currentPage = kDevicesPageIndex;
}

void CDevicesPage::OnInitDialog() {
    // Set before anything else because opening the panel below may hide and show the sheet, and
    // that nested show event must not initialise the page a second time.
    initialised_ = true;
    sheet_->currentPage = kDevicesPageIndex;
    {
        QSignalBlocker block(saveSettings);
        saveSettings->setChecked(sheet_->SaveSettings() != 0);
    }
    BuildDeviceRows(rows, true);
    Relist();
    panel = nullptr;
    panelId = PANEL_NONE;
    // The row kept by the last OnOK or OnCancel. It may lie past the end of the present list;
    // OpenPanelForRow then does nothing and no row is selected.
    currentRow = int16_t(gLastDeviceRow);
    deviceAdded = 0;
    commitState = kPanelDiscards;
    // A remembered row beyond kLastRowShownAtOnce is selected without its panel, which then opens
    // only on a later selection.
    OpenPanelForRow(currentRow, currentRow <= kLastRowShownAtOnce);
    {
        // Selecting with signals on would go through SelectionChanged, opening the panel a second
        // time and marking the page modified.
        QSignalBlocker block(list);
        list->setCurrentRow(currentRow < rows.rowCount ? currentRow : -1);
    }
    UpdateButtons();
}

// Clearing the list also drops its selection, so callers must set the current row again
// afterwards. Signals are blocked so that the refill does not look like a choice by the user.
void CDevicesPage::Relist() {
    QSignalBlocker block(list);
    list->clear();
    for (int16_t i = 0; i < rows.rowCount; ++i) list->addItem(FromEngineText(DeviceRowLabel(rows, i)));
}

// Reads the list widget rather than currentRow, which can hold a remembered row that no longer
// exists; -1 means nothing usable is selected.
int16_t CDevicesPage::SelectedRow() const {
    const int r = list->currentRow();
    return r >= 0 && r < rows.rowCount ? int16_t(r) : int16_t(-1);
}

void CDevicesPage::UpdateButtons() {
    const T_DEVICEBUTTONS b = DeviceRowButtons(rows, SelectedRow());
    enableButton->setEnabled(b.enable);
    disableButton->setEnabled(b.disable);
    resetButton->setEnabled(b.reset);
}

void CDevicesPage::SelectionChanged(int row) {
    currentRow = int16_t(row);
    // Must come before OpenPanelForRow: that call deletes the previous row's panel, which writes
    // its settings back only in this state.
    commitState = kPanelCommits;
    OpenPanelForRow(currentRow, true);
    UpdateButtons();
    modified = true;
}

void CDevicesPage::EnableRow() { ChangeRowState(EnabledState); }
void CDevicesPage::DisableRow() { ChangeRowState(DisabledState); }

// Enable and Disable: the selected row's new state (nothing for an offline
// row), the list again, the page modified; the device list changes at OK.
void CDevicesPage::ChangeRowState(int32_t (*next)(int32_t)) {
    const int16_t r = SelectedRow();
    if (r < 0 || rows.rowState[r] == kRowOffline) return;
    rows.rowState[r] = next(rows.rowState[r]);
    BuildDeviceRows(rows, false);
    Relist();
    {
        // Relist dropped the selection. Restoring it with signals blocked leaves the open panel
        // alone instead of replacing it through SelectionChanged.
        QSignalBlocker block(list);
        list->setCurrentRow(currentRow);
    }
    UpdateButtons();
    modified = true;
    list->setFocus();
}

// Acts only on a proportional device that is not offline, and marks the page modified only when
// ResetInputDevice reports success. The keyboard focus returns to the list either way.
void CDevicesPage::ResetRow() {
    const int16_t r = SelectedRow();
    if (r >= 0 && rows.rowClass[r] == DEVCLASS_PROPORTIONAL && rows.rowState[r] != kRowOffline) {
        currentRow = r;
        if (ResetInputDevice(rows.rowType[r])) modified = true;
    }
    list->setFocus();
}

void CDevicesPage::InstallDeviceFromInf() {
    QFileDialog dialog(this, QString(), QString(), QStringLiteral("Device information files (*.inf)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("INF"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        bool copied = false;
        InstallDeviceFromInfFile(QFile::encodeName(dialog.selectedFiles().first()).toStdString(), &copied);
        // Remembered until OnOK, which passes it to ApplyDeviceListChanges; the rows shown are not
        // rebuilt here.
        if (copied) deviceAdded = 1;
    }
    modified = true;
    list->setFocus();
}

// Replaces the open panel with the one the row's class and type call for. A row outside the table,
// or open being false, leaves the present panel untouched.
void CDevicesPage::OpenPanelForRow(int16_t row, bool open) {
    if (row < 0 || row >= rows.rowCount) return;
    const int32_t chosen = PanelForRow(rows.rowClass[row], rows.rowType[row]);
    if (!open) return;
    if (chosen == PANEL_OWN_SETUP_DIALOGUE) {
        // The old panel goes first, writing back or discarding as commitState says, before the
        // device's own dialogue starts.
        ClosePanel();
        sheet_->hide();
        // Lets the hide take effect on screen before the dialogue takes over the view.
        QApplication::processEvents();
        if (gMainFrame) gMainFrame->raise();
        RunOwnDeviceSetupDialogue(rows.rowType[row], rows.rowSlot[row]);
        sheet_->show();
        return;
    }
    // Moving between two rows that both use this panel keeps the same widget, so nothing is
    // written back in between. Other panels are rebuilt even when the number is the same.
    if (chosen == PANEL_WINDOWS && panelId == PANEL_WINDOWS && panel) return;
    ClosePanel();
    if (chosen == PANEL_NONE) return;
    panel = CreateDevicePanel(chosen, *this, this);
    // The factory may return null; recording PANEL_NONE then keeps panelId in step with panel.
    panelId = panel ? chosen : PANEL_NONE;
}

// Deleting the panel is what makes it save or drop its settings, so commitState must be set before
// the call. With no panel open this does nothing harmful, since deleting null is allowed.
void CDevicesPage::ClosePanel() {
    delete panel;
    panel = nullptr;
    panelId = PANEL_NONE;
}

// Works on its argument, not on the panel member, which is still unset if the new panel calls this
// from within CreateDevicePanel.
void CDevicesPage::PlacePanel(QWidget* p) {
    // The frame's geometry is in page coordinates, which suit a panel that is a child of the page.
    // A frame 480 wide and 190 high leaves 460 by 160 inside: 10 off each side, 20 off the top and
    // 10 off the bottom.
    QRect inner = panelFrame->geometry().adjusted(kPanelMargin, kPanelMargin + kPanelMargin, -kPanelMargin, -kPanelMargin);
    p->hide();
    // Centred across the frame at its own width (no wider than the frame), the frame's height.
    const int width = std::min(p->width(), inner.width());
    // With 460 inside starting at x 10, a panel 400 wide is placed at 10 + 30 = 40, and one 600
    // wide is cut to 460 and starts at 10.
    p->setGeometry(inner.left() + (inner.width() - width) / 2, inner.top(), width, inner.height());
    p->show();
}

// Serves both OK and Apply, so the page must stay usable afterwards. The order counts: the panel
// writes its settings back as it closes, then the rows are written, and only then are the device
// list changes applied.
void CDevicesPage::OnOK() {
    commitState = kPanelCommits;
    if (panel) {
        {
            QSignalBlocker block(list);
            list->setCurrentRow(currentRow);
        }
        if (panelId == PANEL_DISPLAY) {
            // Read now because ClosePanel destroys the box. The index stays -1 when the box is not
            // found, and is also -1 when it has no selection.
            int32_t index = -1;
            const QString driverName = QStringLiteral("ctl%1").arg(ID_DISPLAY_DRIVER);
            if (auto* drivers = panel->findChild<QComboBox*>(driverName)) index = drivers->currentIndex();
            CallDisplayOp(DISPOP_CONFIGURATION, &index);
        }
        gLastDeviceRow = currentRow;
        ClosePanel();
    }
    WriteBackDeviceRows(rows);
    // The writing back is over, so a panel closed from here on discards unless a new selection
    // sets the state again.
    commitState = kPanelDiscards;
    ApplyDeviceListChanges(deviceAdded != 0);
    {
        QSignalBlocker block(list);
        list->setCurrentRow(currentRow < rows.rowCount ? currentRow : -1);
    }
    list->setFocus();
}

// Row changes live only in this page's table, so leaving out WriteBackDeviceRows is enough to drop
// them. The open panel must be told to discard before it is deleted. The current row is still
// remembered for the next run.
void CDevicesPage::OnCancel() {
    commitState = kPanelDiscards;
    gLastDeviceRow = currentRow;
    ClosePanel();
}

// ---- the Display page --------------------------------------------------------------------------------------

namespace {

// These three tables are indexed by T_DISPLAYBAR and must keep its order, as one loop builds each
// label, bar and edit from the same index.
const int32_t kBarIds[DISPBAR_COUNT] = {IDC_MOVE_BAR, IDC_ANGLE_BAR, IDC_DETAIL_BAR, IDC_ZOOM_BAR};
const int32_t kEditIds[DISPBAR_COUNT] = {IDC_MOVE_EDIT, IDC_ANGLE_EDIT, IDC_DETAIL_EDIT, IDC_ZOOM_EDIT};
const char* const kBarLabels[DISPBAR_COUNT] = {"&Movement Step", "&Angular Step", "&Detail Level", "Zoom &Ratio"};

}  // namespace

CDisplayPage::CDisplayPage(CSetup* sheet) : CPropertyPageWithHelp(IDD_DISPLAY_PAGE, QStringLiteral("Display")), sheet_(sheet) {
    auto* layout = new QVBoxLayout(this);
    auto* activation = new QGroupBox(QStringLiteral("Object Activation"), this);
    auto* a = new QHBoxLayout(activation);
    mouse = Named(new QRadioButton(QStringLiteral("Mou&se"), activation), IDC_POINTER_MOUSE);
    crosshair = Named(new QRadioButton(QStringLiteral("Cr&osshair"), activation), IDC_POINTER_CROSSHAIR);
    crosshairVisible = Named(new QCheckBox(QStringLiteral("&Crosshair Visible"), activation), IDC_CROSSHAIR_VISIBLE);
    a->addWidget(mouse);
    a->addWidget(crosshair);
    a->addWidget(crosshairVisible);
    layout->addWidget(activation);
    auto* movement = new QGroupBox(QStringLiteral("Viewpoint Movement"), this);
    auto* m = new QGridLayout(movement);
    auto* drawing = new QGroupBox(QStringLiteral("Drawing Options"), this);
    auto* d = new QGridLayout(drawing);
    for (int i = 0; i < DISPBAR_COUNT; ++i) {
        const auto bar = T_DISPLAYBAR(i);
        QGridLayout* grid = bar <= DISPBAR_ANGLE ? m : d;
        QWidget* box = bar <= DISPBAR_ANGLE ? movement : drawing;
        const int line = bar <= DISPBAR_ANGLE ? i : i - DISPBAR_DETAIL;
        auto* label = new QLabel(QString::fromLatin1(kBarLabels[i]), box);
        bars[size_t(i)] = Named(new QScrollBar(Qt::Horizontal, box), kBarIds[i]);
        edits[size_t(i)] = Named(new QLineEdit(box), kEditIds[i]);
        label->setBuddy(edits[size_t(i)]);
        const T_BARRANGE r = DisplayBarRange(bar);
        bars[size_t(i)]->setRange(r.lo, r.hi);
        bars[size_t(i)]->setPageStep(r.page);
        bars[size_t(i)]->setMinimumWidth(180);
        grid->addWidget(label, line, 0);
        grid->addWidget(bars[size_t(i)], line, 1);
        grid->addWidget(edits[size_t(i)], line, 2);
        // This signal reports user actions and is not sent by setValue, so moving a bar from code
        // does not come back through BarAction.
        connect(bars[size_t(i)], &QScrollBar::actionTriggered, this, [this, bar](int action) { BarAction(bar, action); });
        connect(edits[size_t(i)], &QLineEdit::textChanged, this, [this, bar](const QString& text) {
            // textChanged also fires for text set by code. The ready flag, set in paintEvent,
            // keeps the filling of the page from being taken for typing.
            if (!logic.ready) return;
            if (logic.EditChanged(bar, ToEngineText(text))) {
                QSignalBlocker block(bars[size_t(bar)]);
                bars[size_t(bar)]->setValue(logic.BarPosition(bar));
                modified = true;
            }
        });
    }
    lockX = Named(new QCheckBox(QStringLiteral("&X axis"), movement), IDC_LOCK_X);
    lockY = Named(new QCheckBox(QStringLiteral("&Y axis"), movement), IDC_LOCK_Y);
    lockZ = Named(new QCheckBox(QStringLiteral("&Z axis"), movement), IDC_LOCK_Z);
    auto* locks = new QHBoxLayout;
    // The label's mnemonic takes the first lock's box.
    auto* locksLabel = new QLabel(QStringLiteral("&Viewpoint Locks"), movement);
    locksLabel->setBuddy(lockX);
    locks->addWidget(locksLabel);
    for (QCheckBox* c : {lockX, lockY, lockZ}) locks->addWidget(c);
    m->addLayout(locks, 2, 0, 1, 3);
    background = Named(new QComboBox(drawing), IDC_BACKGROUND);
    for (const char* choice : kBackgroundChoices) background->addItem(QString::fromLatin1(choice));
    auto* backgroundLabel = new QLabel(QStringLiteral("&Background"), drawing);
    backgroundLabel->setBuddy(background);
    d->addWidget(backgroundLabel, 2, 0);
    d->addWidget(background, 2, 1);
    layout->addWidget(movement);
    layout->addWidget(drawing);
    saveSettings = Named(new QCheckBox(QStringLiteral("Save settings"), this), IDC_SAVE_SETTINGS);
    layout->addWidget(saveSettings);
    layout->addStretch();
    // activated is sent only for a choice by the user, so setting the index in OnInitDialog does
    // not alter the stored value.
    connect(background, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) logic.background = uint8_t(index);
    });
    connect(saveSettings, &QCheckBox::toggled, this, [this](bool on) { sheet_->SetSaveSettings(on ? 1 : 0); });
}

void CDisplayPage::showEvent(QShowEvent* e) {
    CPropertyPageWithHelp::showEvent(e);
    if (!initialised_) OnInitDialog();
    sheet_->currentPage = kDisplayPageIndex;
}

void CDisplayPage::paintEvent(QPaintEvent* e) {
    // Typing counts from the first paint after the page has loaded its values.
    logic.ready = initialised_;
    CPropertyPageWithHelp::paintEvent(e);
}

void CDisplayPage::OnInitDialog() {
    initialised_ = true;
    sheet_->currentPage = kDisplayPageIndex;
    {
        QSignalBlocker block(saveSettings);
        saveSettings->setChecked(sheet_->SaveSettings() != 0);
    }
    // Must precede the lines below, which copy the loaded values into the widgets.
    logic.Load();
    lockX->setChecked(logic.locks & VIEWLOCK_X);
    lockY->setChecked(logic.locks & VIEWLOCK_Y);
    lockZ->setChecked(logic.locks & VIEWLOCK_Z);
    for (int i = 0; i < DISPBAR_COUNT; ++i) {
        edits[size_t(i)]->setText(FromEngineText(logic.EditText(T_DISPLAYBAR(i))));
        QSignalBlocker block(bars[size_t(i)]);
        bars[size_t(i)]->setValue(logic.BarPosition(T_DISPLAYBAR(i)));
    }
    crosshairVisible->setChecked(logic.crosshairVisible);
    mouse->setChecked(!logic.pickAtCrosshair);
    crosshair->setChecked(logic.pickAtCrosshair);
    // A stored value of 3 selects the fourth choice; 4 or more shows an empty box and stays in the
    // logic until the user picks something.
    background->setCurrentIndex(logic.background < 4 ? logic.background : -1);
}

// Turns a Qt slider action into the logic's scroll action and lets the logic decide the resulting
// position. An action with no counterpart is passed on as End.
void CDisplayPage::BarAction(T_DISPLAYBAR bar, int action) {
    QScrollBar* b = bars[size_t(bar)];
    T_SCROLLACTION a = T_SCROLLACTION::End;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: a = T_SCROLLACTION::LineLeft; break;
        case QAbstractSlider::SliderSingleStepAdd: a = T_SCROLLACTION::LineRight; break;
        case QAbstractSlider::SliderPageStepSub: a = T_SCROLLACTION::PageLeft; break;
        case QAbstractSlider::SliderPageStepAdd: a = T_SCROLLACTION::PageRight; break;
        case QAbstractSlider::SliderMove: a = T_SCROLLACTION::Thumb; break;
        case QAbstractSlider::SliderToMinimum: a = T_SCROLLACTION::Left; break;
        case QAbstractSlider::SliderToMaximum: a = T_SCROLLACTION::Right; break;
        default: break;
    }
    bool moved = false;
    // Qt has already moved the slider position when it reports the action, but has not yet taken
    // it over as the bar's value.
    const int position = logic.Scroll(bar, a, b->sliderPosition(), &moved);
    {
        // Blocked so that the new text is not parsed again as typing and does not move the bar in
        // turn.
        QSignalBlocker block(edits[size_t(bar)]);
        edits[size_t(bar)]->setText(FromEngineText(logic.EditText(bar)));
    }
    if (moved) modified = true;
    // Replaces the position Qt worked out with the logic's own; Qt takes this one as the bar's
    // value once the handler returns.
    b->setSliderPosition(position);
}

// Asked on leaving the tab and again by OK and Apply. A false result obliges the caller to keep
// the page in front.
bool CDisplayPage::OnKillActive() {
    if (logic.MayLeave()) return true;
    AlertBox(kValuesOutOfRangeText, ALERT_WARNING, ALERT_BUTTONS_OK);
    return false;
}

void CDisplayPage::OnOK() {
    // The locks and pointer options are read from their boxes only here, whereas the bars, edits
    // and background have already updated the logic. An unchecked crosshair button means the mouse
    // is used.
    logic.Store(lockX->isChecked(), lockY->isChecked(), lockZ->isChecked(), crosshairVisible->isChecked(),
                crosshair->isChecked());
}

// ---- the command ---------------------------------------------------------------------------------------------

void RunDeviceSetupSheet(int32_t page) {
    const T_DEVICESETUPRUN run = BeginDeviceSetup();
    CSetup sheet(gMainFrame, DeviceSetupFirstPage(page));
    // Points at a local object, so it has to be cleared again before this function returns.
    gDeviceSetupSheet = &sheet;
    // A loop of its own rather than exec(): the sheet hides while a device's
    // own setup dialogue runs in the view, and hiding ends an exec() loop.
    QEventLoop loop;
    // finished is sent for both accepting and rejecting, so either one ends the loop.
    QObject::connect(&sheet, &QDialog::finished, &loop, &QEventLoop::quit);
    sheet.setWindowModality(Qt::ApplicationModal);
    sheet.show();
    loop.exec();
    gDeviceSetupSheet = nullptr;
    // The closed sheet is only hidden and lives until the end of this function, so its page and
    // save flag can still be read.
    gLastDeviceSetupPage = sheet.currentPage;
    EndDeviceSetup(run, sheet.SaveSettings() != 0);
}
