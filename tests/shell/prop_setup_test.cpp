// The proportional control setup as the engine reaches it: the dialogue
// EDIT_D_SBALL through the bridge, over a block the test lays out by hand;
// the test acts on the sheet's widgets while it runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/prop_setup.h"
#include "shell/prop_setup_sheet.h"

namespace {

// Lays out a setup block in memory, points gDialogueData at it and drives the sheet through the
// bridge, so each test can compare the block's bytes and the result code after the sheet has
// closed.
class PropSetup : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPropSetupSheet();
        // The state byte lies two bytes ahead of the block, at bytes_[0], so the buffer starts two
        // bytes early. block_ points into the vector, which must not be resized after this.
        bytes_.assign(2 + kPropSetupSize, 0);
        block_ = bytes_.data() + 2;
        std::memcpy(block_ + PROPSETUP_TYPE_NAME, "Puck", 5);
        // Device 2's response: sensitivities 1..6, dead zones 10..15, 3 axes.
        for (int a = 0; a < 6; ++a) {
            // A response record is 13 bytes: six sensitivities, six dead zones, then the axis
            // count. Device 2 has index 1, so its record starts at 13.
            block_[PROPSETUP_RESPONSES + 13 + a] = uint8_t(1 + a);
            block_[PROPSETUP_RESPONSES + 13 + 6 + a] = uint8_t(10 + a);
        }
        block_[PROPSETUP_RESPONSES + 13 + 12] = 3;
        // Every entry: a display text "entry k" and a plain event code; a few mark functions.
        for (int k = 0; k < kPropAssignCount; ++k) {
            // An entry is 8 bytes, the event code first and a 32-bit reference to its text at
            // offset 4. The text comes from AllocMemory because the block holds a RefOf value, not
            // a pointer; texts_ keeps the pointers for TearDown to free.
            const std::string text = "entry " + std::to_string(k);
            auto* t = static_cast<char*>(AllocMemory(int32_t(text.size()) + 1));
            std::memcpy(t, text.c_str(), text.size() + 1);
            texts_.push_back(t);
            StoreU32(block_, size_t(PROPSETUP_ASSIGNS + 8 * k + 4), RefOf(t));
            StoreU32(block_, size_t(PROPSETUP_ASSIGNS + 8 * k), 0x46000010);
        }
        // Entries 0 to 23 are three banks of eight buttons. Then come twelve per device, six
        // translations and six rotations, so 55 = 24 + 2 * 12 + 6 + 1 is the second rotation of
        // device 3.
        StoreU32(block_, PROPSETUP_ASSIGNS + 8 * 55, 0x46008000);  // rotation X- of device 3
        StoreU32(block_, PROPSETUP_ASSIGNS + 8 * 19, 0x4600807F);  // button 4 of "17 - 24"
        StoreU32(block_, PROPSETUP_ASSIGNS + 8 * 20, 0x46008080);  // one above the range
        gDialogueData = block_;
    }
    void TearDown() override {
        gDialogueData = nullptr;
        for (char* t : texts_) FreeMemory(t);
    }
    // Bits 0-1 hold the device or button bank counted from 0. Bits 2-5 mark the page: 1 Response,
    // 2 Translation, 4 Rotation, 8 Buttons, each shifted left by 2. The sheet leaves bits 6-7 as
    // they were.
    void SetState(uint8_t state) { block_[PROPSETUP_STATE] = state; }
    uint8_t State() const { return block_[PROPSETUP_STATE]; }

    // Runs the dialogue with `act` on the sheet once it shows; the result handed out.
    int32_t Run(std::function<void(QWidget*)> act) {
        bool acted = false;
        // MfcDialogueForName blocks until the sheet closes, so the timer is set first and fires
        // inside the sheet's own event loop. `act` has to end the sheet, or the call doesn't
        // return.
        QTimer::singleShot(0, [&] {
            QWidget* sheet = QApplication::activeModalWidget();
            // A failed assertion leaves only this lambda; `acted` then stays false and the check
            // after the dialogue fails too.
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->windowTitle(), "Proportional Control Setup");
            acted = true;
            act(sheet);
        });
        int32_t result = 0;
        EXPECT_EQ(MfcDialogueForName("EDIT_D_SBALL", &result), 1);
        EXPECT_TRUE(acted);
        return result;
    }
    template <class W>
    static W* Ctl(QWidget* in, int32_t id) {
        // The pages share control numbers: the one on the page shown.
        QWidget* page = in->findChild<QTabWidget*>()->currentWidget();
        W* w = page->findChild<W*>(QStringLiteral("ctl%1").arg(id));
        // Falls back to the whole sheet for controls that aren't on the current page. A number
        // that exists only on a hidden page is found this way too.
        if (!w) w = in->findChild<W*>(QStringLiteral("ctl%1").arg(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static void Type(QLineEdit* edit, const char* text) {
        // With the old text selected, the first key replaces it; each key then reaches the field
        // as the user's typing would.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static int Page(QWidget* sheet) { return sheet->findChild<QTabWidget*>()->currentIndex(); }

    std::vector<uint8_t> bytes_;
    uint8_t* block_ = nullptr;
    std::vector<char*> texts_;
};

TEST_F(PropSetup, ResponsePageWritesSensitivityDeadZoneAxesAndTypeOnOk) {
    SetState(0xC0 | 1 << 2 | 1);  // device 2, Response, bits 6-7 set
    const int32_t result = Run([](QWidget* sheet) {
        EXPECT_EQ(Page(sheet), 0);
        EXPECT_EQ(Ctl<QComboBox>(sheet, 2582)->currentText(), "Device 2");
        EXPECT_EQ(Ctl<QLineEdit>(sheet, 2579)->text(), "Puck");
        EXPECT_EQ(Ctl<QLineEdit>(sheet, 2589)->text(), "6");  // Z Rot sensitivity
        EXPECT_EQ(Ctl<QSlider>(sheet, 2645)->value(), 6);
        EXPECT_EQ(Ctl<QSlider>(sheet, 2650)->value(), 15);  // Z Rot dead zone
        EXPECT_EQ(Ctl<QComboBox>(sheet, 2583)->currentText(), "3");
        Type(Ctl<QLineEdit>(sheet, 2584), "12");  // X Trans sensitivity
        EXPECT_EQ(Ctl<QSlider>(sheet, 2596)->value(), 12);
        Ctl<QSlider>(sheet, 2651)->setValue(40);  // Y Rot dead zone bar
        EXPECT_EQ(Ctl<QLineEdit>(sheet, 2594)->text(), "40");
        // The index is the axis count itself: 6 here is the 6 expected in the record's last byte.
        Ctl<QComboBox>(sheet, 2583)->setCurrentIndex(6);
        Type(Ctl<QLineEdit>(sheet, 2579), "A very long type name");
        Ctl<QAbstractButton>(sheet, 1)->click();
    });
    EXPECT_EQ(uint32_t(result), RESULT_OK);
    const uint8_t* r = block_ + PROPSETUP_RESPONSES + 13;
    // Three bytes differ from SetUp: the X Trans sensitivity 1 became 12, the Y Rot dead zone 14
    // became 40, and the axis count 3 became 6.
    const std::vector<uint8_t> expected = {12, 2, 3, 4, 5, 6, 10, 11, 12, 13, 40, 15, 6};
    EXPECT_EQ(std::vector<uint8_t>(r, r + 13), expected);
    // The name field keeps 15 characters and a terminating zero, so the longer text is cut after
    // "typ".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block_ + PROPSETUP_TYPE_NAME)), "A very long typ");
    EXPECT_EQ(block_[PROPSETUP_TYPE_NAME + 15], 0);
    EXPECT_EQ(block_[PROPSETUP_RESPONSES], 0);  // device 1 untouched
    EXPECT_EQ(State(), 0xC0 | 1 << 2 | 1);
}

TEST_F(PropSetup, AnOutOfRangeDeadZoneKeepsTheUserOnThePageAndCancelWritesNothing) {
    SetState(0);  // no page bit: Response
    const std::vector<uint8_t> before = bytes_;
    bool stayed = false;
    const int32_t result = Run([&](QWidget* sheet) {
        EXPECT_EQ(Page(sheet), 0);
        Type(Ctl<QLineEdit>(sheet, 2591), "99");  // Y Trans dead zone
        // The bar stops at its maximum of 63 while the field still holds 99.
        EXPECT_EQ(Ctl<QSlider>(sheet, 2647)->value(), 63);
        sheet->findChild<QTabWidget*>()->setCurrentIndex(1);
        stayed = Page(sheet) == 0;
        // The message box is found right after the refused page change, so it doesn't block; it is
        // closed before Cancel is clicked.
        auto* message = sheet->findChild<QMessageBox*>("rangeMessage");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), "Please enter an integer between 0 and 63.");
        message->close();
        // Cancel ends the sheet although the field still holds the refused 99.
        Ctl<QAbstractButton>(sheet, 2)->click();
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(uint32_t(result), RESULT_CANCEL);
    std::vector<uint8_t> after = bytes_;
    after[0] = before[0];  // the state byte records the page shown
    EXPECT_EQ(after, before);
    // Even after Cancel the Response bit is set, with device index 0: the state went from 0 to 4.
    EXPECT_EQ(State(), 1 << 2);
}

TEST_F(PropSetup, PickButtonsEndTheSheetWithTheirEntrysCode) {
    struct Case {
        uint8_t state;  // device and page
        int32_t control;
        uint32_t code;
        int32_t textControl;  // shows the entry's text (0: none)
        const char* text;
    };
    // Select on entry k gives 0x54000008 + 2 * k and KPL one more. Entry 19 gives 8 + 38 = 0x2E,
    // entry 26 gives 8 + 52 = 0x3C, and KPL on entry 55 gives 8 + 110 + 1 = 0x77.
    const Case cases[] = {
        {uint8_t(2 | 4 << 2), 2605, 0x54000077, 2652, "entry 55"},   // Rotation, device 3, KPL of X-
        {uint8_t(2 | 8 << 2), 2622, 0x5400002E, 2621, "entry 19"},   // Buttons "17 - 24", Select of button 4
        {uint8_t(0 | 2 << 2), 2606, 0x5400003C, 2653, "entry 26"},   // Translation, device 1, Select of Y+
        {uint8_t(1 | 1 << 2), 2580, 0x54000003, 0, nullptr},          // Response "Se&lect"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        SetState(c.state);
        const int32_t result = Run([&](QWidget* sheet) {
            if (c.textControl) EXPECT_EQ(Ctl<QLineEdit>(sheet, c.textControl)->text(), c.text);
            Ctl<QAbstractButton>(sheet, c.control)->click();
        });
        EXPECT_EQ(uint32_t(result), c.code);
    }
}

TEST_F(PropSetup, KplIsOfferedOnlyForMarkFunctionsAndButtonLabelsFollowTheBank) {
    SetState(uint8_t(2 | 8 << 2));
    Run([](QWidget* sheet) {
        EXPECT_EQ(Ctl<QLabel>(sheet, 2608)->text(), "17");
        EXPECT_EQ(Ctl<QLabel>(sheet, 2633)->text(), "24");
        // Codes up to 0x4600807F count as mark functions, so this is the last one that offers KPL
        // and the next entry's code just misses it.
        EXPECT_TRUE(Ctl<QWidget>(sheet, 2623)->isEnabled());   // entry 19: 0x4600807F
        EXPECT_FALSE(Ctl<QWidget>(sheet, 2627)->isEnabled());  // entry 20: 0x46008080
        EXPECT_FALSE(Ctl<QWidget>(sheet, 2611)->isEnabled());  // entry 16: a plain code
        Ctl<QAbstractButton>(sheet, 2)->click();
    });
}

TEST_F(PropSetup, ReopensOnThePageAndDeviceLastShown) {
    SetState(0x80);
    Run([](QWidget* sheet) {
        sheet->findChild<QTabWidget*>()->setCurrentIndex(3);
        QComboBox* bank = Ctl<QComboBox>(sheet, 2607);
        bank->setCurrentIndex(1);
        // setCurrentIndex doesn't emit activated, which Qt keeps for the user's own choice, so the
        // test emits it to make the sheet change banks.
        emit bank->activated(1);
        EXPECT_EQ(Ctl<QLineEdit>(sheet, 2609)->text(), "entry 8");
        Ctl<QAbstractButton>(sheet, 2)->click();
    });
    EXPECT_EQ(State(), 0x80 | 8 << 2 | 1);
    Run([](QWidget* sheet) {
        EXPECT_EQ(Page(sheet), 3);
        EXPECT_EQ(Ctl<QComboBox>(sheet, 2607)->currentText(), "9 - 16");
        // Pages share the index in bits 0-1, so bank "9 - 16", index 1, turns into Device 2 here.
        sheet->findChild<QTabWidget*>()->setCurrentIndex(2);  // Rotation follows the device
        EXPECT_EQ(Ctl<QComboBox>(sheet, 2582)->currentText(), "Device 2");
        EXPECT_EQ(Ctl<QLineEdit>(sheet, 2601)->text(), "entry 42");  // 24 + 12 + 6
        Ctl<QAbstractButton>(sheet, 2)->click();
    });
    // The page bit went from 8 to 4 while index 1 and bit 7 stayed.
    EXPECT_EQ(State(), 0x80 | 4 << 2 | 1);
}

TEST_F(PropSetup, RotationPageHelpTopics) {
    struct Case {
        int32_t control, topic;
    };
    // Calls the mapping directly, without a sheet. The + and - controls of an axis have topics of
    // their own, as 2601 and 2652 show, and 2583 comes back as its own number.
    for (Case c : {Case{2582, 2664}, Case{2601, 2665}, Case{2652, 2666}, Case{2656, 2670}, Case{2602, 2671},
                   Case{2639, 2676}, Case{2603, 2677}, Case{2640, 2682}, Case{2583, 2583}})
        EXPECT_EQ(RotationHelpTopic(c.control), c.topic) << c.control;
}

}  // namespace
