// The device setup sheet (caption "3D Fablewick Setup") with its Devices
// page (dialog 179) and Display page (dialog 252): the widgets over the
// logic of shell/core/device_setup.h. RunDeviceSetupSheet is the view's
// device-setup command.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

#include "shell/core/device_setup.h"
#include "shell/device_panels.h"
#include "shell/qt_dialog_bases.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;
class CDevicesPage;
class CDisplayPage;

class CSetup : public CPropertySheetWithQuestionMark {
    Q_OBJECT
public:
    CSetup(QWidget* parent, int firstPage);
    // Stores the flag and sets the "Save settings" box of every page shown.
    void SetSaveSettings(int32_t flag);
    int32_t SaveSettings() const { return saveSettings_; }

    int16_t currentPage = 0;
    CDevicesPage* devicesPage = nullptr;
    CDisplayPage* displayPage = nullptr;

    // OK and Apply: every page that was shown takes its changes; false when
    // a page may not be left.
    bool ApplyPages();

protected:
    void accept() override;
    void reject() override;

private:
    int32_t saveSettings_ = 0;
    int previousTab_ = 0;
};

class CDevicesPage : public CPropertyPageWithHelp, public DevicePanelHost {
    Q_OBJECT
public:
    explicit CDevicesPage(CSetup* sheet);
    ~CDevicesPage() override;

    // DevicePanelHost
    int16_t CurrentRow() const override { return currentRow; }
    int16_t RowType(int16_t row) const override;
    int32_t CommitState() const override { return commitState; }
    void PlacePanel(QWidget* panel) override;

    void OnInitDialog();
    void OnOK();
    void OnCancel();
    bool Initialised() const { return initialised_; }
    void OpenPanelForRow(int16_t row, bool open);
    void ClosePanel();
    void SelectionChanged(int row);
    void EnableRow();
    void DisableRow();
    void ResetRow();
    void InstallDeviceFromInf();

    T_DEVICEROWS rows;
    QWidget* panel = nullptr;
    int32_t panelId = PANEL_NONE;
    int16_t currentRow = 0;
    int32_t commitState = kPanelDiscards;
    int32_t deviceAdded = 0;
    bool modified = false;

    QListWidget* list = nullptr;
    QPushButton* enableButton = nullptr;
    QPushButton* disableButton = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* addButton = nullptr;
    QLabel* panelFrame = nullptr;
    QCheckBox* saveSettings = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Relist();
    void UpdateButtons();
    void ChangeRowState(int32_t (*next)(int32_t));
    int16_t SelectedRow() const;
    CSetup* sheet_;
    bool initialised_ = false;
};

class CDisplayPage : public CPropertyPageWithHelp {
    Q_OBJECT
public:
    explicit CDisplayPage(CSetup* sheet);

    void OnInitDialog();
    bool OnKillActive();
    void OnOK();
    bool Initialised() const { return initialised_; }

    DisplayPageLogic logic;
    bool modified = false;
    QRadioButton* mouse = nullptr;
    QRadioButton* crosshair = nullptr;
    QCheckBox* crosshairVisible = nullptr;
    QCheckBox* lockX = nullptr;
    QCheckBox* lockY = nullptr;
    QCheckBox* lockZ = nullptr;
    std::array<QScrollBar*, DISPBAR_COUNT> bars{};
    std::array<QLineEdit*, DISPBAR_COUNT> edits{};
    QComboBox* background = nullptr;
    QCheckBox* saveSettings = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void BarAction(T_DISPLAYBAR bar, int action);
    CSetup* sheet_;
    bool initialised_ = false;
};

// Runs the sheet modally on `page` (0..10, else the last page shown) around
// the device list's bookkeeping (BeginDeviceSetup / EndDeviceSetup).
void RunDeviceSetupSheet(int32_t page);
// The sheet while it runs (null otherwise), for tests.
extern CSetup* gDeviceSetupSheet;
