#pragma once

#include <cstdint>

class QWidget;

// What a device settings panel reads from the Devices page below whose
// list it sits.
class DevicePanelHost {
public:
    virtual ~DevicePanelHost() = default;
    // The row whose panel is open.
    virtual int16_t CurrentRow() const = 0;
    // The device type id of a row.
    virtual int16_t RowType(int16_t row) const = 0;
    // 1 while a closing panel writes its settings back, 2 while it does not.
    virtual int32_t CommitState() const = 0;
    // Puts a panel into the page's panel frame; every panel calls it once
    // it is built.
    virtual void PlacePanel(QWidget* panel) = 0;
};

// Makes the settings panel with the given dialog number (248, 256, 260,
// 261, 263, 272 or 407) as a child of parent. The panel writes its device's
// settings back when it is destroyed while the host's commit state is 1.
// Returns null for a number that names no panel.
QWidget* CreateDevicePanel(int panelId, DevicePanelHost& host, QWidget* parent);
