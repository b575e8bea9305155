// The settings panels of the Devices page: each is made below a host of the
// test's own over a device list the test builds, edited through its widgets,
// and destroyed with the host's commit state 1 (the settings are written) or
// 2 (nothing is). Expected bytes are worked out by hand from the layouts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include <array>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/views.h"
#include "engine/shell_services.h"
#include "shell/core/device_panel_settings.h"
#include "shell/core/dialog_framework.h"
#include "shell/device_panels.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A panel asks this host for its row's type and, while it is being destroyed, for the commit
// state. The host therefore has to outlive the panel, and a test sets commit before it resets the
// panel.
class TestHost : public DevicePanelHost {
public:
    // Open() sets this before it creates a panel, so the panel finds the device type under test
    // from its first look.
    int16_t type = 0;
    // Starts at discard: a panel that goes out of scope without a test choosing otherwise leaves
    // the settings alone.
    int32_t commit = 2;
    QWidget* placed = nullptr;
    int16_t CurrentRow() const override { return 4; }
    // Row 4 is the one CurrentRow() names. A panel that asked about another row would get -99, a
    // type that no list in these tests holds.
    int16_t RowType(int16_t row) const override { return row == 4 ? type : -99; }
    int32_t CommitState() const override { return commit; }
    void PlacePanel(QWidget* panel) override { placed = panel; }
};

// The payload of one device record. In the built list it follows a 5-byte head, which is why the
// tests read settings at Record(type, n) + 5.
struct Record {
    int16_t type;
    Bytes data;
};

// A device list entry (type 33) with one block of class 5 holding the records,
// and a block of class 0 with a record of each type too (never a panel's).
Bytes DeviceListEntry(const std::vector<Record>& records) {
    // Six bytes of block head: the class in bytes 0 and 1, the block's length in 2 and 3 (filled
    // in at the end), the record count in 4 and 5.
    Bytes block = {5, 0, 0, 0, uint8_t(records.size()), 0};
    for (const Record& r : records) {
        const size_t at = block.size();
        // The record head is the type at +0, one byte at +2 and the data length at +3; the data
        // starts at +5. Two data bytes make a 7-byte record.
        block.resize(at + 5 + r.data.size());
        StoreI16(block.data(), at, r.type);
        block[at + 2] = 1;
        StoreI16(block.data(), at + 3, int16_t(r.data.size()));
        std::memcpy(block.data() + at + 5, r.data.data(), r.data.size());
    }
    // The length counts the head as well, so it can be stored only once the records are in.
    // Records with 2, 2 and 4 data bytes give 6 + 7 + 7 + 9 = 29.
    StoreU16(block.data(), 2, uint16_t(block.size()));
    // This block repeats the same types under class 0 and goes first in the entry. A lookup that
    // ignored the class would meet its 0x77 bytes before the real settings.
    Bytes other = {0, 0, 0, 0, uint8_t(records.size()), 0};
    for (const Record& r : records) {
        const size_t at = other.size();
        other.resize(at + 5 + 2);
        StoreI16(other.data(), at, r.type);
        StoreI16(other.data(), at + 3, 2);
        other[at + 5] = 0x77;
        other[at + 6] = 0x77;
    }
    StoreU16(other.data(), 2, uint16_t(other.size()));
    Bytes entry = {33, 0, 0, 0};
    entry.insert(entry.end(), other.begin(), other.end());
    entry.insert(entry.end(), block.begin(), block.end());
    // The end mark has the shape of a block head: class -1, length 6, no records.
    entry.insert(entry.end(), {0xFF, 0xFF, 6, 0, 0, 0});
    // The entry's length covers its own 4-byte head, both blocks and the end mark, so it is stored
    // last.
    StoreI16(entry.data(), 2, int16_t(entry.size()));
    return entry;
}

// Points the engine's globals at buffers the fixture owns and puts them back afterwards. A test
// usually goes UseList(), MakeActive() where active devices matter, Open(), edits through Ctl()
// and Choose(), then sets the commit state and destroys the panel, which is when the edits are
// written or dropped.
class DevicePanels : public ::testing::Test {
protected:
    void SetUp() override {
        savedList_ = gDeviceList;
        savedViewType_ = gViewTypeTable;
        savedFlags_ = gEngineStateFlags;
        // A pattern that differs from byte to byte, so a test can tell when a panel writes outside
        // its own part of the table. Byte 79, for example, holds 553 mod 256 = 41.
        for (size_t i = 0; i < viewType_.size(); ++i) viewType_[i] = uint8_t(i * 7);
        gViewTypeTable = viewType_.data();
        gDirtyFlags = 0;
    }
    void TearDown() override {
        gDeviceList = savedList_;
        gViewTypeTable = savedViewType_;
        gEngineStateFlags = savedFlags_;
        // MakeActive() counts upwards from this value and stores pointers into list_, so both the
        // count and the pointers are cleared before another test runs.
        gActiveDeviceCounts[DEVCLASS_PROPORTIONAL] = 0;
        for (uint8_t*& p : gDeviceSettings[DEVCLASS_PROPORTIONAL]) p = nullptr;
    }
    // The list the panels read.
    void UseList(const std::vector<Record>& records) {
        // Building a new list frees the old bytes. Pointers obtained from Record() or passed to
        // MakeActive() before this call are no longer valid.
        list_ = DeviceListEntry(records);
        // The engine's pointer goes past the entry head to the first block, so offsets into list_
        // are larger than offsets from gDeviceList by kConfigEntryHead.
        gDeviceList = list_.data() + kConfigEntryHead;
    }
    // The record is the active device d's (gDeviceSettings).
    void MakeActive(uint8_t* record, int16_t d) {
        // Active devices are listed densely by n, while their settings are found by the unit
        // number d. The first call with d = 3 puts 3 in unit slot 0 and the record in settings
        // slot 3.
        const int16_t n = gActiveDeviceCounts[DEVCLASS_PROPORTIONAL]++;
        gActiveDeviceUnits[DEVCLASS_PROPORTIONAL][n] = d;
        gDeviceSettings[DEVCLASS_PROPORTIONAL][d] = record;
    }
    // Gives the head of the nth record of a type in the class 5 block, counted from 0. The pointer
    // leads into list_, so it shows what a panel wrote; at() throws if there is no such record.
    static uint8_t* Record(int16_t type, size_t n) { return DeviceRecordsOfType(DEVCLASS_PROPORTIONAL, type).at(n); }

    std::unique_ptr<QWidget> Open(int panelId, int16_t type) {
        host_.type = type;
        host_.placed = nullptr;
        // The panel is a child of page_ but owned by the returned pointer. Deleting it takes it
        // out of page_'s children, so page_ does not delete it again.
        std::unique_ptr<QWidget> panel(CreateDevicePanel(panelId, host_, &page_));
        EXPECT_NE(panel, nullptr);
        EXPECT_EQ(host_.placed, panel.get());
        return panel;
    }
    template <class W>
    static W* Ctl(QWidget* panel, int32_t id) {
        // Controls are found by object name, "ctl" and the number, so the same helper works on a
        // panel and on the dialog it opens. A missing control is reported and null is returned.
        W* w = panel->findChild<W*>(QStringLiteral("ctl%1").arg(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static void Choose(QWidget* panel, int32_t id, int item) {
        QComboBox* c = Ctl<QComboBox>(panel, id);
        c->setCurrentIndex(item);
        // Setting the index from code does not emit activated(), which Qt sends for a user's
        // choice. Emitting it here runs the panel's handlers, even when the item was already the
        // current one.
        emit c->activated(item);
    }

    TestHost host_;
    QWidget page_;
    Bytes list_;
    std::array<uint8_t, kViewTypeTableSize> viewType_{};
    uint8_t* savedList_ = nullptr;
    uint8_t* savedViewType_ = nullptr;
    uint32_t savedFlags_ = 0;
};

// Runs the same edit twice, first discarded and then committed, on a fresh list each time. Item
// numbers equal port numbers here: a stored 3 shows "COM3" and choosing item 1 stores 1.
TEST_F(DevicePanels, SerialPanelShowsTheLastRecordsPortAndWritesEveryMatchingRecordOnlyOnCommit) {
    for (int32_t commit : {2, 1}) {
        SCOPED_TRACE(commit);
        UseList({{5, {3, 0}}, {1, {2, 0}}, {5, {3, 0, 0xAA, 0xBB}}});
        std::unique_ptr<QWidget> panel = Open(PANEL_SERIAL, 5);
        QComboBox* port = Ctl<QComboBox>(panel.get(), ID_SERIAL_PORT);
        ASSERT_EQ(port->count(), 5);
        EXPECT_EQ(port->currentText(), "COM3");
        Choose(panel.get(), ID_SERIAL_PORT, 1);
        host_.commit = commit;
        panel.reset();
        const int16_t expected = commit == 1 ? 1 : 3;
        EXPECT_EQ(LoadI16(Record(5, 0) + 5, 0), expected);
        EXPECT_EQ(LoadI16(Record(5, 1) + 5, 0), expected);
        // Offset 7 is the 5-byte head plus the two port bytes. The panel must replace the port
        // alone, since records of one type can differ in length.
        EXPECT_EQ(Record(5, 1)[7], 0xAA);  // the longer record keeps its own further bytes
        EXPECT_EQ(Record(5, 1)[8], 0xBB);
        EXPECT_EQ(LoadI16(Record(1, 0) + 5, 0), 2);  // another type is not touched
        EXPECT_EQ((gDirtyFlags & CHUNKBIT_PREFERENCES) != 0, commit == 1);
        // Cleared for the next pass, which would otherwise see the bit this pass left.
        gDirtyFlags = 0;
    }
}

// The list holds a type 1 record alone, while the panels are opened for types 5 and 3. Both are
// committed, so the unchanged list shows that a commit without a matching record adds none.
TEST_F(DevicePanels, PanelsWithoutARecordShowDefaultsAndWriteNothing) {
    UseList({{1, {4, 0}}});
    const Bytes before = list_;
    std::unique_ptr<QWidget> serial = Open(PANEL_SERIAL, 5);
    EXPECT_EQ(Ctl<QComboBox>(serial.get(), ID_SERIAL_PORT)->currentText(), "None");
    std::unique_ptr<QWidget> tracker = Open(PANEL_TRACKER, 3);
    host_.commit = 1;
    serial.reset();
    tracker.reset();
    EXPECT_EQ(list_, before);
    // The view-type copy still goes back: only its device part is the panel's.
    EXPECT_EQ(viewType_[79], uint8_t(79 * 7));
    // The tracker's data starts at byte 80 of the view-type table, and its default delay arrives
    // there although no record received it.
    EXPECT_EQ(LoadI16(viewType_.data(), 80 + TRACKERDATA_DELAY), kTrackerDelayMin);
}

TEST_F(DevicePanels, ModePanelReadsAndWritesTheStateFlagsAndEveryMouseRecord) {
    // Flags: mode 101 (item 0), visible, floating, left button moves.
    gEngineStateFlags = 0x05 | 0x20 | 0x40 | 0x80;
    // The record's own flag word is 0, yet the panel below shows visible and floating as set: the
    // state shown comes from gEngineStateFlags, while the two sliders take the record's bytes 8
    // and 9.
    const Bytes data = {0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 30, 45};
    // Neither record is made active, and both are expected to change: this panel's commit goes by
    // record type.
    UseList({{6, data}, {6, data}});
    std::unique_ptr<QWidget> panel = Open(PANEL_MOUSE_MODE, 6);
    EXPECT_EQ(Ctl<QComboBox>(panel.get(), ID_MODE_COMBO)->currentIndex(), 0);
    EXPECT_EQ(Ctl<QSlider>(panel.get(), ID_MODE_MOVE_BAR)->value(), 30);
    EXPECT_EQ(Ctl<QSlider>(panel.get(), ID_MODE_TURN_BAR)->value(), 45);
    EXPECT_EQ(Ctl<QSlider>(panel.get(), ID_MODE_TURN_BAR)->maximum(), 90);
    QAbstractButton* visible = nullptr;
    QAbstractButton* floating = nullptr;
    // These two buttons are looked up by their text, with the & that marks the shortcut letter.
    // The assertion after the loop stops the test before a null pointer is used.
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>()) {
        if (b->text() == "&Visible") visible = b;
        if (b->text() == "&Floating") floating = b;
    }
    ASSERT_TRUE(visible && floating);
    EXPECT_TRUE(visible->isChecked());
    EXPECT_TRUE(floating->isChecked());
    visible->click();  // off: the placement choices are greyed
    EXPECT_FALSE(floating->isEnabled());
    Choose(panel.get(), ID_MODE_COMBO, 1);
    Ctl<QSlider>(panel.get(), ID_MODE_MOVE_BAR)->setValue(60);
    Ctl<QSlider>(panel.get(), ID_MODE_TURN_BAR)->setValue(90);
    host_.commit = 1;
    panel.reset();
    // Mode 001, visible cleared, floating kept (checked though greyed), 0x80 kept.
    EXPECT_EQ(gEngineStateFlags, 0x01u | 0x40 | 0x80);
    EXPECT_EQ(gSavedEngineStateFlags, gEngineStateFlags);
    for (size_t n = 0; n < 2; ++n) {
        const uint8_t* d = Record(6, n) + 5;
        // The flag word is the low part of the new engine flags: 0x01 | 0x40 | 0x80 = 0xC1. Bytes
        // 2 to 7, the axis settings among them, must come through unchanged.
        EXPECT_EQ(LoadU16(d, 0), 0xC1);
        EXPECT_EQ(Bytes(d + 2, d + 8), Bytes(data.begin() + 2, data.begin() + 8));
        EXPECT_EQ(d[8], 60);
        EXPECT_EQ(d[9], 90);
    }
}

// The low three bits of the flags hold the mode: 101 is item 0, 001 item 1 and 010 item 2. Reading
// tests bit 2 first, then bit 4, then bit 1, so 0x07 gives item 2 and 0x04 gives item 0; with none
// set there is no item, -1.
TEST_F(DevicePanels, PointerModeItemsAndTheirBits) {
    struct Case {
        uint32_t flags;
        int32_t item;
    };
    for (Case c : {Case{0x07, 2}, Case{0x02, 2}, Case{0x05, 0}, Case{0x04, 0}, Case{0x01, 1}, Case{0x00, -1}})
        EXPECT_EQ(PointerModeItem(c.flags), c.item) << c.flags;
    // Writing replaces the three mode bits and keeps the rest: 0xFF with item 0 loses bit 2 and
    // becomes 0xFD. Item -1 is written as mode 101 too, so 0xF8 also becomes 0xFD.
    EXPECT_EQ(WithPointerMode(0xF8, 1), 0xF9u);
    EXPECT_EQ(WithPointerMode(0xF8, 2), 0xFAu);
    EXPECT_EQ(WithPointerMode(0xFF, 0), 0xFDu);
    EXPECT_EQ(WithPointerMode(0xF8, -1), 0xFDu);
}

// The dialog writes when its OK is pressed, without waiting for the panel's commit. Each axis byte
// packs two rows: the low half is the first row's choice and the high half the second's, so 0x21
// shows items 1 and 2.
TEST_F(DevicePanels, FunctionsDialogGreysTheLeftButtonOnSelectAndWritesTheActiveMouseDevices) {
    gEngineStateFlags = 0x05 | 0x80 | 0x200;
    // Axis bytes: none 0x21 (Move Y / Move Z), left 0x43, right 0x05.
    const Bytes data = {0, 0, 0x21, 0x43, 0x05, 7, 8, 9, 10, 20};
    UseList({{6, data}});
    // The dialog's write goes to the settings of active devices, so the record has to be
    // registered as one.
    MakeActive(Record(6, 0), 3);
    std::unique_ptr<QWidget> panel = Open(PANEL_MOUSE_MODE, 6);
    bool checked = false;
    // The click that opens the dialog does not return until the dialog closes. The checks are
    // queued beforehand and run from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Ctl<QComboBox>(dialog, 1466)->currentIndex(), 1);
        EXPECT_EQ(Ctl<QComboBox>(dialog, 1469)->currentIndex(), 2);
        EXPECT_EQ(Ctl<QComboBox>(dialog, 1409)->currentIndex(), 3);
        EXPECT_EQ(Ctl<QComboBox>(dialog, 1412)->currentIndex(), 4);
        EXPECT_TRUE(Ctl<QAbstractButton>(dialog, 1468)->isChecked());  // "Relative"
        Ctl<QAbstractButton>(dialog, ID_LEFT_SELECT)->click();
        // Controls 1409 to 1414 belong to the left button, which no longer moves anything once it
        // selects. The right button's 1557 stays enabled.
        for (int32_t id = 1409; id <= 1414; ++id) EXPECT_FALSE(Ctl<QWidget>(dialog, id)->isEnabled()) << id;
        EXPECT_TRUE(Ctl<QWidget>(dialog, 1557)->isEnabled());
        Ctl<QComboBox>(dialog, 1466)->setCurrentIndex(5);
        Ctl<QAbstractButton>(dialog, 1470)->click();  // the second row of "No Mouse Buttons" absolute
        // Set before OK is clicked, as OK ends the dialog. If the lambda stopped early or did not
        // run, the assertion after the click fails.
        checked = true;
        Ctl<QAbstractButton>(dialog, IDOK)->click();
    });
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
        if (b->text() == "&Functions") b->click();
    ASSERT_TRUE(checked);
    // OK wrote at once: flag 0x80 cleared, the axis byte 5 | 2 << 4 | 0x80.
    EXPECT_EQ(gEngineStateFlags, 0x05u | 0x200);
    EXPECT_EQ(gSavedEngineStateFlags, gEngineStateFlags);
    const uint8_t* d = Record(6, 0) + 5;
    // The flags were 0x285; choosing select for the left button removes 0x80, leaving 0x205 here
    // and in the engine's flags.
    EXPECT_EQ(LoadU16(d, 0), 0x205);
    // First row item 5, second row still item 2, and 0x80 for the second row's absolute setting:
    // 0x05 + 0x20 + 0x80 = 0xA5.
    EXPECT_EQ(d[2], 0xA5);
    // Greyed controls keep their values: the left button's axis byte is written back as it was.
    EXPECT_EQ(d[3], 0x43);
    EXPECT_TRUE(gDirtyFlags & CHUNKBIT_PREFERENCES);
    host_.commit = 2;
}

// Two records hold the same bytes but one belongs to an active device, so the first must stay as
// it was even on commit. The 0xE and 0xF values mark bytes and bits that the panel has to carry
// through.
TEST_F(DevicePanels, MousePanelWritesItsAxesAndButtonsToTheActiveDevicesOnCommit) {
    const Bytes data = {0xE1, 0xE2, 0xF1, 0x21, 0x43, 0x05, 0xE6, 0xE7, 0xE8};
    for (int32_t commit : {2, 1}) {
        SCOPED_TRACE(commit);
        UseList({{2, data}, {2, data}});
        MakeActive(Record(2, 1), 4);  // only the second record's device is active
        std::unique_ptr<QWidget> panel = Open(PANEL_MOUSE, 2);
        EXPECT_EQ(Ctl<QComboBox>(panel.get(), 1409)->currentIndex(), 3);
        EXPECT_EQ(Ctl<QComboBox>(panel.get(), 1557)->currentIndex(), 5);
        EXPECT_TRUE(Ctl<QAbstractButton>(panel.get(), ID_LEFT_MOVE)->isChecked());
        EXPECT_TRUE(Ctl<QAbstractButton>(panel.get(), ID_RIGHT_SELECT)->isChecked());
        // The right button starts as select, so its axis choices are greyed until it is switched
        // to move.
        EXPECT_FALSE(Ctl<QWidget>(panel.get(), 1557)->isEnabled());
        EXPECT_FALSE(Ctl<QWidget>(panel.get(), 1560)->isEnabled());
        Ctl<QAbstractButton>(panel.get(), ID_RIGHT_MOVE)->click();
        EXPECT_TRUE(Ctl<QWidget>(panel.get(), 1557)->isEnabled());
        Ctl<QAbstractButton>(panel.get(), ID_LEFT_SELECT)->click();
        EXPECT_FALSE(Ctl<QWidget>(panel.get(), 1409)->isEnabled());
        Ctl<QComboBox>(panel.get(), 1557)->setCurrentIndex(2);
        Ctl<QComboBox>(panel.get(), 1560)->setCurrentIndex(4);
        host_.commit = commit;
        panel.reset();
        EXPECT_EQ(Bytes(Record(2, 0) + 5, Record(2, 0) + 14), data);
        // In byte 2, bit 1 stands for the left button moving and bit 2 for the right: 0xF1 becomes
        // 0xF2 after both are switched, with the upper half kept. Byte 5 takes the right button's
        // new items, 2 | 4 << 4 = 0x42.
        const Bytes written = {0xE1, 0xE2, 0xF2, 0x21, 0x43, 0x42, 0xE6, 0xE7, 0xE8};
        EXPECT_EQ(Bytes(Record(2, 1) + 5, Record(2, 1) + 14), commit == 1 ? written : data);
        // Resets the active device count and pointers, so the second pass registers its device in
        // slot 0 again. The call after the test restores the same saved values once more.
        TearDown();
    }
}

// The six axis items run + X, + Y, + Z, - X, - Y, - Z, but the stored codes are 0, 1, 2, 4, 5, 6.
// Items from 3 upwards are therefore stored as the item plus one.
TEST_F(DevicePanels, TrackerPanelShowsAndStoresAxisCodesAndPutsTheViewTypeCopyBack) {
    // Port 2, delay 2500, flags lock | CRT sync, left codes 0, 3, 6, right 1, 4, 2, two trackers.
    const Bytes data = {2, 0, 0xC4, 0x09, 0x06, 0x00, 0, 3, 6, 1, 4, 2, 2};
    UseList({{3, data}});
    std::unique_ptr<QWidget> panel = Open(PANEL_TRACKER, 3);
    QWidget* p = panel.get();
    EXPECT_EQ(Ctl<QComboBox>(p, ID_SERIAL_PORT)->currentText(), "COM2");
    EXPECT_EQ(Ctl<QComboBox>(p, ID_TRACKER_COUNT)->currentText(), "2 Birds");
    EXPECT_EQ(Ctl<QSlider>(p, ID_TRACKER_DELAY_BAR)->value(), 2500);
    EXPECT_EQ(Ctl<QLabel>(p, ID_TRACKER_DELAY_TEXT)->text(), "2500");
    EXPECT_TRUE(Ctl<QAbstractButton>(p, ID_TRACKER_CRT_SYNC)->isChecked());
    EXPECT_TRUE(Ctl<QAbstractButton>(p, ID_TRACKER_LOCK)->isChecked());
    const char* left[3] = {"+ X", "- X", "- Z"};  // a stored 3 shows "- X" too
    const int32_t leftIds[3] = {1717, 1738, 1762};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Ctl<QComboBox>(p, leftIds[k])->currentText(), left[k]) << k;
    EXPECT_EQ(Ctl<QComboBox>(p, 1711)->currentText(), "+ Y");
    EXPECT_EQ(Ctl<QComboBox>(p, 1733)->currentText(), "- X");

    Ctl<QSlider>(p, ID_TRACKER_DELAY_BAR)->setValue(9000);  // kept inside 1000..5000
    EXPECT_EQ(Ctl<QLabel>(p, ID_TRACKER_DELAY_TEXT)->text(), "5000");
    Ctl<QComboBox>(p, 1717)->setCurrentIndex(3);  // "- X"
    Ctl<QComboBox>(p, 1757)->setCurrentIndex(4);  // "- Y"
    Ctl<QAbstractButton>(p, ID_TRACKER_CRT_SYNC)->click();
    Ctl<QComboBox>(p, ID_TRACKER_COUNT)->setCurrentIndex(2);
    host_.commit = 1;
    panel.reset();
    // The delay 5000 is 0x1388, and without CRT sync the flags fall from 6 to 4. The left codes
    // become 4, 4, 6: item 3 is written as 4, and the untouched 3, shown as "- X", is rewritten as
    // 4 as well. Item 4 gives the last right code, 5, and item 2 a count of 3.
    const Bytes expected = {2, 0, 0x88, 0x13, 0x04, 0x00, 4, 4, 6, 1, 4, 5, 3};
    EXPECT_EQ(Bytes(Record(3, 0) + 5, Record(3, 0) + 18), expected);
    // The same 13 bytes go to bytes 80 to 92 of the view-type table. Bytes 79 and 276 still hold
    // the fill pattern, so the copy did not spill over to them.
    EXPECT_EQ(Bytes(viewType_.begin() + 80, viewType_.begin() + 93), expected);
    EXPECT_EQ(viewType_[79], uint8_t(79 * 7));
    EXPECT_EQ(viewType_[276], uint8_t(276 * 7));
}

// The hidden controls are operated from code on purpose: the flags 0x05 and the count 3 must
// survive that, while the port, which is visible for this type, changes from 1 to 4.
TEST_F(DevicePanels, TrackerOfTypeFourHidesCountSyncAndLockAndKeepsTheirBytes) {
    const Bytes data = {1, 0, 0xE8, 0x03, 0x05, 0x00, 0, 1, 2, 0, 1, 2, 3};
    UseList({{4, data}});
    std::unique_ptr<QWidget> panel = Open(PANEL_TRACKER, 4);
    for (int32_t id : {ID_TRACKER_COUNT, ID_TRACKER_CRT_SYNC, ID_TRACKER_LOCK})
        EXPECT_TRUE(Ctl<QWidget>(panel.get(), id)->isHidden()) << id;
    Ctl<QAbstractButton>(panel.get(), ID_TRACKER_CRT_SYNC)->click();
    Ctl<QComboBox>(panel.get(), ID_TRACKER_COUNT)->setCurrentIndex(0);
    Choose(panel.get(), ID_SERIAL_PORT, 4);
    host_.commit = 1;
    panel.reset();
    const Bytes expected = {4, 0, 0xE8, 0x03, 0x05, 0x00, 0, 1, 2, 0, 1, 2, 3};
    EXPECT_EQ(Bytes(Record(4, 0) + 5, Record(4, 0) + 18), expected);
}

// ---- network ------------------------------------------------------------------------------------

class NetworkPanel : public DevicePanels {
protected:
    // The base fixture goes first. The block is made with AllocMemory because a commit can replace
    // it with a larger one, so no test may hold gConfigBlock's address across a commit.
    void SetUp() override {
        DevicePanels::SetUp();
        saved_ = {gConfigBlock, gConfigBlockCapacity, gConfigBlockUsed, gConfigFromFile};
        // A preferences block: the header, a type-26 entry {4 users, id 6,
        // 12000, 7000, 0x12345678} and the end mark, with no byte to spare.
        Bytes entries = {26, 0, 20, 0, 4, 0, 6, 0};
        entries.resize(20);
        StoreI32(entries.data(), 8, 12000);
        StoreI32(entries.data(), 12, 7000);
        StoreI32(entries.data(), 16, 0x12345678);
        entries.insert(entries.end(), {0xFF, 0xFF, 4, 0});
        const int32_t used = 256 + int32_t(entries.size());
        gConfigBlock = static_cast<uint8_t*>(AllocMemory(used));
        ASSERT_NE(gConfigBlock, nullptr);
        std::memset(gConfigBlock, 0, 256);
        std::memcpy(gConfigBlock + 256, entries.data(), entries.size());
        // Used and capacity are both 256 + 20 + 4 = 280, so the first appended entry already needs
        // more room.
        gConfigBlockCapacity = gConfigBlockUsed = used;
        gConfigFromFile = 0;
    }
    void TearDown() override {
        // Frees whatever block gConfigBlock names now, grown or not, before the saved pointer
        // returns. In the other order the saved block would be freed and this one lost.
        FreeMemory(gConfigBlock);
        std::tie(gConfigBlock, gConfigBlockCapacity, gConfigBlockUsed, gConfigFromFile) = saved_;
        DevicePanels::TearDown();
    }
    // Counts the users entries in the preferences block. A commit adds an entry instead of
    // changing the old one, so the count tells how many commits were written.
    static int UsersEntries() {
        int n = 0;
        for (uint8_t* e = ConfigFirstEntry(gConfigBlock, gConfigBlockUsed); e;
             e = ConfigNextEntry(gConfigBlock, gConfigBlockUsed, e))
            n += ConfigEntryType(e) == CFG_USERS;
        return n;
    }
    std::tuple<uint8_t*, int32_t, int32_t, int32_t> saved_;
};

// User ids are stored from 0 and shown from 1, and timeouts are stored in milliseconds and shown
// in steps of 500, so 12000 puts the slider at 24. The last users entry is the one that counts.
TEST_F(NetworkPanel, ShowsTheLastEntryClampsTheUserIdAndAppendsAnEntryOnEveryCommit) {
    std::unique_ptr<QWidget> panel = Open(PANEL_NETWORK, 1);
    QWidget* p = panel.get();
    EXPECT_EQ(Ctl<QComboBox>(p, ID_NETWORK_TOTAL)->count(), 32);
    EXPECT_EQ(Ctl<QComboBox>(p, ID_NETWORK_TOTAL)->currentText(), "4");
    EXPECT_EQ(Ctl<QComboBox>(p, ID_NETWORK_USER_ID)->count(), 4);
    EXPECT_EQ(Ctl<QComboBox>(p, ID_NETWORK_USER_ID)->currentText(), "4");  // id 6 is beyond 4 users
    Choose(p, ID_NETWORK_TOTAL, 3);
    EXPECT_EQ(Ctl<QComboBox>(p, ID_NETWORK_USER_ID)->currentText(), "4");
    EXPECT_EQ(Ctl<QSlider>(p, ID_NETWORK_LONG_BAR)->value(), 24);
    EXPECT_EQ(Ctl<QSlider>(p, ID_NETWORK_SHORT_BAR)->value(), 14);
    EXPECT_EQ(Ctl<QLabel>(p, ID_NETWORK_LONG_TEXT)->text(), "12000 ms");
    Ctl<QSlider>(p, ID_NETWORK_SHORT_BAR)->setValue(0);  // kept inside 1..60
    EXPECT_EQ(Ctl<QLabel>(p, ID_NETWORK_SHORT_TEXT)->text(), "500 ms");
    host_.commit = 2;
    panel.reset();
    // The discarded panel added nothing, so the next one opens with the original entry and its
    // short timeout of 7000.
    EXPECT_EQ(UsersEntries(), 1);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        panel = Open(PANEL_NETWORK, 1);
        // Shows that the panel reads the newest entry: round 1 finds the 10 stored by round 0, and
        // round 2 finds 11.
        if (round > 0) EXPECT_EQ(Ctl<QSlider>(panel.get(), ID_NETWORK_LONG_BAR)->value(), 10 + round - 1);
        Ctl<QSlider>(panel.get(), ID_NETWORK_LONG_BAR)->setValue(10 + round);
        Choose(panel.get(), ID_NETWORK_TOTAL, 1);  // two users: the id becomes 1 (the second)
        host_.commit = 1;
        gDirtyFlags = 0;
        panel.reset();
        EXPECT_EQ(UsersEntries(), 2 + round);
        EXPECT_TRUE(gDirtyFlags & CHUNKBIT_PREFERENCES);
    }
    // The last entry: 2 users, id 1, 12 x 500, 14 x 500, the further value carried.
    uint8_t* last = nullptr;
    for (uint8_t* e = ConfigFirstEntry(gConfigBlock, gConfigBlockUsed); e; e = ConfigNextEntry(gConfigBlock, gConfigBlockUsed, e))
        if (ConfigEntryType(e) == CFG_USERS) last = e;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(ConfigEntryLength(last), 20);
    EXPECT_EQ(LoadI16(last, 4), 2);
    EXPECT_EQ(LoadI16(last, 6), 1);
    EXPECT_EQ(LoadI32(last, 8), 6000);
    EXPECT_EQ(LoadI32(last, 12), 7000);
    EXPECT_EQ(LoadI32(last, 16), 0x12345678);
    // The original 24 bytes of entries and end mark, plus three new entries of 20: 340 in all. The
    // end mark has moved behind them and takes up the last four bytes.
    EXPECT_EQ(gConfigBlockUsed, 256 + 24 + 3 * 20);
    EXPECT_EQ(LoadI16(gConfigBlock, size_t(gConfigBlockUsed - 4)), -1);
}

TEST_F(NetworkPanel, AConfigurationFileEntryWinsAndReceivesTheNewEntry) {
    // The users entry lies at 256 to 275 and the end mark at 276 to 279. The four bytes after it
    // are not counted as used.
    Bytes layout(256 + 24 + 4, 0);
    StoreI16(layout.data(), 256, 26);
    StoreI16(layout.data(), 258, 20);
    StoreI16(layout.data(), 260, 9);
    StoreI16(layout.data(), 262, 2);
    StoreI32(layout.data(), 264, 1500);
    StoreI32(layout.data(), 268, 3000);
    StoreI16(layout.data(), 276, -1);
    StoreI16(layout.data(), 278, 4);
    uint8_t* savedLayout = gLayoutBlock;
    const int32_t savedUsed = gLayoutBlockUsed, savedCapacity = gLayoutBlockCapacity;
    gLayoutBlock = static_cast<uint8_t*>(AllocMemory(int32_t(layout.size()) + 100));
    std::memcpy(gLayoutBlock, layout.data(), layout.size());
    gLayoutBlockUsed = 256 + 24;
    // Leaves 104 bytes free for a 20-byte entry; the test after this one covers a block without
    // room.
    gLayoutBlockCapacity = int32_t(layout.size()) + 100;
    gConfigFromFile = 1;
    const int32_t prefsUsed = gConfigBlockUsed;
    std::unique_ptr<QWidget> panel = Open(PANEL_NETWORK, 1);
    EXPECT_EQ(Ctl<QComboBox>(panel.get(), ID_NETWORK_TOTAL)->currentText(), "9");
    EXPECT_EQ(Ctl<QComboBox>(panel.get(), ID_NETWORK_USER_ID)->currentText(), "3");
    EXPECT_EQ(Ctl<QSlider>(panel.get(), ID_NETWORK_LONG_BAR)->value(), 3);
    host_.commit = 1;
    gDirtyFlags = 0;
    panel.reset();
    EXPECT_EQ(gConfigBlockUsed, prefsUsed);
    // The new entry takes the place where the end mark stood, at 276, and the mark moves up by 20,
    // so 280 used bytes become 300.
    EXPECT_EQ(gLayoutBlockUsed, 256 + 44);
    EXPECT_EQ(LoadI16(gLayoutBlock, 276), 26);
    // Compared as a whole, so a commit that also marked the preferences as changed would fail
    // here.
    EXPECT_EQ(gDirtyFlags, uint32_t(CHUNKBIT_CONFIG));
    FreeMemory(gLayoutBlock);
    gLayoutBlock = savedLayout;
    gLayoutBlockUsed = savedUsed;
    gLayoutBlockCapacity = savedCapacity;
}

// A configuration file's block with no room left moves when the entry goes
// in; the engine's pointers into it (here the current view record) follow.
TEST_F(NetworkPanel, AGrownConfigurationBlockTakesTheViewPointersAlong) {
    // A users entry padded to 240 bytes: the block's rounded size is full.
    constexpr int kEntry = 240, kUsed = 256 + kEntry + 4;
    Bytes layout(kUsed + 4, 0);
    StoreI16(layout.data(), 256, 26);
    StoreI16(layout.data(), 258, kEntry);
    StoreI16(layout.data(), 260, 9);
    StoreI16(layout.data(), 262, 2);
    StoreI16(layout.data(), 256 + kEntry, -1);
    StoreI16(layout.data(), 256 + kEntry + 2, 4);
    uint8_t* savedLayout = gLayoutBlock;
    const int32_t savedUsed = gLayoutBlockUsed, savedCapacity = gLayoutBlockCapacity;
    uint8_t* const savedEntry = gCurrentViewEntry;
    uint8_t* const savedView0 = gViewTable[0];
    gLayoutBlock = static_cast<uint8_t*>(AllocMemory(int32_t(layout.size())));
    void* behind = AllocMemory(16);  // the block cannot grow where it lies
    std::memcpy(gLayoutBlock, layout.data(), layout.size());
    gLayoutBlockUsed = kUsed;
    gLayoutBlockCapacity = int32_t(layout.size());
    gConfigFromFile = 1;
    const uint8_t* const before = gLayoutBlock;
    // Pointers at the users entry's count field, as a view record would be held.
    gCurrentViewEntry = gViewTable[0] = gLayoutBlock + 260;
    std::unique_ptr<QWidget> panel = Open(PANEL_NETWORK, 1);
    host_.commit = 1;
    panel.reset();
    EXPECT_EQ(gLayoutBlockUsed, kUsed + 20);
    EXPECT_NE(gLayoutBlock, before) << "the block moved";
    // The pointers must keep their offset of 260 within the new block. Reading 9, the user count,
    // through one of them shows that it leads to the copied data.
    EXPECT_EQ(gCurrentViewEntry, gLayoutBlock + 260);
    EXPECT_EQ(gViewTable[0], gLayoutBlock + 260);
    EXPECT_EQ(LoadI16(gCurrentViewEntry, 0), 9);
    FreeMemory(behind);
    FreeMemory(gLayoutBlock);
    gLayoutBlock = savedLayout;
    gLayoutBlockUsed = savedUsed;
    gLayoutBlockCapacity = savedCapacity;
    gCurrentViewEntry = savedEntry;
    gViewTable[0] = savedView0;
}

// ---- display and the rest -------------------------------------------------------------------------

TEST_F(DevicePanels, DisplayPanelListsTheDriversOfATypeFourDisplay) {
    const char* names[] = {"Software", "Fast"};
    T_SCREENDESC screen{};
    screen.configCount = 2;
    // Counted from 0, so the panel should show the second name, "Fast".
    screen.currentConfig = 1;
    screen.configNames = names;
    const int16_t savedCurrent = gCurrentDisplayDevice;
    T_SCREENDESC* savedScreen = gScreenTable[2];
    const uint8_t savedType = gDeviceTypes[DEVCLASS_DISPLAY][2];
    gCurrentDisplayDevice = 2;
    gScreenTable[2] = &screen;
    for (uint8_t type : {4, 3}) {
        SCOPED_TRACE(type);
        gDeviceTypes[DEVCLASS_DISPLAY][2] = type;
        std::unique_ptr<QWidget> panel = Open(PANEL_DISPLAY, type);
        QComboBox* drivers = Ctl<QComboBox>(panel.get(), ID_DISPLAY_DRIVER);
        EXPECT_EQ(drivers->isEnabled(), type == 4);
        EXPECT_EQ(drivers->count(), type == 4 ? 2 : 0);
        if (type == 4) EXPECT_EQ(drivers->currentText(), "Fast");
        for (int32_t id : {ID_DISPLAY_FULL_SCREEN, ID_DISPLAY_RESOLUTION}) {
            EXPECT_TRUE(Ctl<QWidget>(panel.get(), id)->isHidden());
            EXPECT_FALSE(Ctl<QWidget>(panel.get(), id)->isEnabled());
        }
    }
    gCurrentDisplayDevice = savedCurrent;
    gScreenTable[2] = savedScreen;
    gDeviceTypes[DEVCLASS_DISPLAY][2] = savedType;
}

// The panel of a device the desktop sets up says so in this system's words.
TEST_F(DevicePanels, WindowsPanelShowsItsNoticeAndOtherNumbersMakeNoPanel) {
    std::unique_ptr<QWidget> panel = Open(PANEL_WINDOWS, 0);
    bool notice = false;
    for (QLabel* l : panel->findChildren<QLabel*>()) {
        notice |= l->text() == "The desktop sets this device up. Change its settings in the desktop's own settings.";
        EXPECT_FALSE(l->text().contains(QStringLiteral("Windows"))) << l->text().toStdString();
    }
    EXPECT_TRUE(notice);
    EXPECT_EQ(panel->parentWidget(), &page_);
    EXPECT_FALSE(panel->isWindow());
    // Calls CreateDevicePanel() directly, since Open() treats a null panel as a failure.
    for (int id : {0, 259, 262, 999}) EXPECT_EQ(CreateDevicePanel(id, host_, &page_), nullptr) << id;
}

TEST_F(DevicePanels, ADamagedListGivesNoRecords) {
    // A record that claims more data than its block holds ends the walk.
    UseList({{5, {1, 0}}, {5, {2, 0}}});
    // Skips the entry head, the class 0 block of 6 + 2 x 7 bytes, the class 5 head and its first
    // record of 7, then the 3 bytes before the length field.
    const size_t secondLength = kConfigEntryHead + 6 + 2 * 7 + 6 + 7 + 3;  // the second class-5 record's length field
    StoreI16(list_.data(), secondLength, 500);
    // The record ahead of the damaged one is still returned; the walk stops at the bad length
    // without giving up what it had found.
    EXPECT_EQ(DeviceRecordsOfType(DEVCLASS_PROPORTIONAL, 5).size(), 1u);
    // 0xFFF0 is 65520 unsigned and -16 signed. Taken either way it is no usable block length, so
    // the block's first record is not returned any more.
    StoreU16(list_.data(), kConfigEntryHead + 6 + 2 * 7 + 2, 0xFFF0);  // class 5's block length beyond the list
    EXPECT_EQ(DeviceRecordsOfType(DEVCLASS_PROPORTIONAL, 5).size(), 0u);
}

}  // namespace
