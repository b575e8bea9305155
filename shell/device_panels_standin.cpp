#include "shell/device_panels.h"

// Stand-in until the settings panels are built: no number names a panel.
QWidget* CreateDevicePanel(int, DevicePanelHost&, QWidget*) { return nullptr; }
