/*
 * Shows a modal four-page sheet that edits the proportional control settings held in one byte
 * block. LaunchPropSetup fetches the block, builds the pages over it and runs the sheet, leaving
 * the outcome in gDialogueResult. Pages read the block in Load, and the tab handler calls
 * OnKillActive on the page being left before OnSetActive on the next. Only the Response page
 * writes typed values back; the other pages show assignments, and their buttons end the sheet with
 * a code that names the entry to pick. The pages share the current device through the block, so
 * each one compares its combo with it when shown.
 */
#include "shell/prop_setup_sheet.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>

#include "engine/shell_services.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/prop_setup.h"
#include "shell/core/shell_state.h"

// Points at the sheet only while its exec() runs and is null otherwise; PostEnd sends its event
// here.
CProportionalControlSetupSheet* gPropSetupSheet;

namespace {

// Control 2584 gets the object name "ctl2584". Make sets these names and the findChild calls look
// them up, so both must go through this function.
QString Ctl(int32_t id) { return QStringLiteral("ctl%1").arg(id); }

constexpr int32_t ID_TYPE_EDIT = 2579;
constexpr int32_t ID_RESPONSE_SELECT = 2580;
constexpr int32_t ID_DEVICE_COMBO = 2582;
constexpr int32_t ID_AXES_COMBO = 2583;
constexpr int32_t ID_BUTTONS_DEVICE_COMBO = 2607;
// These tables are indexed by axis in the order of kAxisNames. The ids do not run in sequence
// (2599 is followed by 2646, then 2645), so a control must be found through its table and not by
// adding to the first id.
constexpr int32_t kSensitivityBars[kPropAxes] = {2596, 2597, 2598, 2599, 2646, 2645};
constexpr int32_t kSensitivityEdits[kPropAxes] = {2584, 2585, 2586, 2587, 2588, 2589};
constexpr int32_t kDeadZoneBars[kPropAxes] = {2600, 2647, 2648, 2649, 2651, 2650};
constexpr int32_t kDeadZoneEdits[kPropAxes] = {2590, 2591, 2592, 2593, 2594, 2595};
const char* const kAxisNames[kPropAxes] = {"X Trans", "Y Trans", "Z Trans", "X Rot", "Y Rot", "Z Rot"};
// Per direction (X+, X-, Y+, Y-, Z+, Z-): text, "Select", "KPL".
constexpr int32_t kDirectionIds[kPropAxes][3] = {{2601, 2602, 2603}, {2652, 2604, 2605}, {2653, 2606, 2634},
                                                 {2654, 2635, 2636}, {2655, 2637, 2638}, {2656, 2639, 2640}};
const char* const kDirectionNames[kPropAxes] = {"X+", "X-", "Y+", "Y-", "Z+", "Z-"};
// Per button: number label, text, "Select", "KPL".
constexpr int32_t kButtonIds[kPropButtons][4] = {{2608, 2609, 2610, 2611}, {2612, 2613, 2614, 2615},
                                                 {2616, 2617, 2618, 2619}, {2620, 2621, 2622, 2623},
                                                 {2624, 2625, 2626, 2627}, {2628, 2629, 2630, 2631},
                                                 {2632, 2657, 2641, 2642}, {2633, 2658, 2643, 2644}};
// These numbers are also the positions in the pages vector and of the tabs, so the order in
// LaunchPropSetup must agree with them.
constexpr int32_t kPageResponse = 0, kPageTranslation = 1, kPageRotation = 2, kPageButtons = 3;

void PostEnd(uint32_t code) {
    if (!gPropSetupSheet) return;
    // The event is posted, not sent, so the button's click handler returns before the sheet
    // closes.
    auto* e = new QEvent(CProportionalControlSetupSheet::EndEventType());
    // The bare event carries no data, so the code travels as a property of the sheet, which the
    // event handler reads back.
    gPropSetupSheet->setProperty("endCode", QVariant::fromValue(code));
    QCoreApplication::postEvent(gPropSetupSheet, e);
}

template <class W>
W* Make(QWidget* in, int32_t id) {
    // The parent widget owns the new control and deletes it.
    auto* w = new W(in);
    w->setObjectName(Ctl(id));
    return w;
}

// A page of the sheet: its device combo follows the state byte's device.
class PropPage : public CPropertyPageWithHelp {
public:
    PropPage(int32_t templateId, const QString& caption, uint8_t* block, int32_t pageIndex)
        : CPropertyPageWithHelp(templateId, caption), block_(block), pageIndex_(pageIndex) {}
    // The page becomes the one shown.
    void OnSetActive() {
        // Another page may have changed the device since this one was last shown; the values are
        // then read again for the new device.
        if (combo_->currentIndex() != PropDevice(block_)) {
            // Setting the index from code does not emit activated, so the handler that stores and
            // switches devices does not run here.
            combo_->setCurrentIndex(PropDevice(block_));
            Load();
        }
        SetPropPageBit(block_, PropPageBitOf(pageIndex_));
    }
    // The page is left (another page, OK): false keeps the user on it.
    virtual bool OnKillActive() { return true; }
    // Fills the controls from the block for the current device. The derived constructors call it
    // last, once the controls exist, because the base constructor could not reach the override.
    virtual void Load() = 0;

protected:
    // The device combo: a choice stores the page (the Response page only),
    // puts the new device into the state byte and reloads the page.
    void MakeDeviceCombo(QGridLayout* g, int32_t id, const QStringList& items) {
        combo_ = Make<QComboBox>(this, id);
        combo_->addItems(items);
        combo_->setCurrentIndex(PropDevice(block_));
        g->addWidget(combo_, 0, 1, 1, 2);
        QObject::connect(combo_, &QComboBox::activated, this, [this](int item) {
            // Must come before SetPropDevice: Store writes to the device the state byte names,
            // which here is still the old one. The other way round, the old device's values would
            // land in the new device.
            BeforeDeviceChange();
            SetPropDevice(block_, item);
            Load();
        });
    }
    virtual void BeforeDeviceChange() {}
    // Help: the control's topic (a page may map it).
    virtual int32_t HelpTopic(int32_t id) const { return id; }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WhatsThis) {
            auto* help = static_cast<QHelpEvent*>(e);
            const QWidget* child = childAt(mapFromGlobal(help->globalPos()));
            const int32_t id = child ? ControlIdOf(child) : -1;
            // A control gives kControlHelpBase plus its topic; empty space or a child without an
            // id gives context 0.
            WinHelpContext(id >= 0 ? kControlHelpBase + uint32_t(HelpTopic(id)) : 0);
            return true;
        }
        return CPropertyPageWithHelp::event(e);
    }
    uint8_t* block_;
    int32_t pageIndex_;
    QComboBox* combo_ = nullptr;
};

// ---- Response -----------------------------------------------------------------------------

class CPropResponsePage : public PropPage {
public:
    explicit CPropResponsePage(uint8_t* block) : PropPage(456, "Response", block, kPageResponse) {
        auto* g = new QGridLayout(this);
        g->addWidget(new QLabel("Type:", this), 0, 3);
        type_ = Make<QLineEdit>(this, ID_TYPE_EDIT);
        type_->setMaxLength(kPropTypeNameSize - 1);
        g->addWidget(type_, 0, 4);
        auto* select = Make<QPushButton>(this, ID_RESPONSE_SELECT);
        select->setText("Se&lect");
        // Otherwise the dialog could take this as its default button, and Enter in an edit would
        // press it and end the sheet.
        select->setAutoDefault(false);
        g->addWidget(select, 0, 5);
        QObject::connect(select, &QPushButton::clicked, this, [] { PostEnd(kPropPickResponse); });
        g->addWidget(new QLabel("Device:", this), 0, 0);
        MakeDeviceCombo(g, ID_DEVICE_COMBO, {"Device 1", "Device 2", "Device 3"});
        g->addWidget(new QLabel("No. of Simultaneous Axes", this), 1, 0, 1, 2);
        axes_ = Make<QComboBox>(this, ID_AXES_COMBO);
        // The item's index equals the number it shows, so Load and Store use the index as the
        // value. The top value is included.
        for (int i = 0; i <= kSimultaneousAxesTop; ++i) axes_->addItem(QString::number(i));
        g->addWidget(axes_, 1, 2);
        g->addWidget(new QLabel("Sensitivity", this), 2, 1, 1, 2);
        g->addWidget(new QLabel("Dead Zone", this), 2, 3, 1, 2);
        for (int a = 0; a < kPropAxes; ++a) {
            g->addWidget(new QLabel(kAxisNames[a], this), 3 + a, 0);
            AddPair(g, 3 + a, 1, kSensitivityBars[a], kSensitivityEdits[a], kSensitivityTop, 1);
            // The dead zone bar moves by 6 for a page step, the sensitivity bar by 1.
            AddPair(g, 3 + a, 3, kDeadZoneBars[a], kDeadZoneEdits[a], kDeadZoneTop, 6);
        }
        Load();
    }
    void Load() override {
        const T_PROPRESPONSE r = LoadPropResponse(block_, PropDevice(block_));
        type_->setText(QString::fromLatin1(PropTypeName(block_).c_str()));
        // A stored count outside the list shows as no selection; Store then turns the index -1
        // into 0.
        axes_->setCurrentIndex(r.axes >= 0 && r.axes <= kSimultaneousAxesTop ? r.axes : -1);
        for (int a = 0; a < kPropAxes; ++a) {
            SetPair(kSensitivityBars[a], kSensitivityEdits[a], r.sensitivity[a]);
            SetPair(kDeadZoneBars[a], kDeadZoneEdits[a], r.deadZone[a]);
        }
    }
    // Leaving the page or pressing OK stores it; a bad edit shows the message and keeps the user
    // here.
    bool OnKillActive() override { return Store(true); }

private:
    void AddPair(QGridLayout* g, int row, int col, int32_t barId, int32_t editId, int top, int page) {
        auto* bar = Make<QSlider>(this, barId);
        bar->setOrientation(Qt::Horizontal);
        bar->setRange(0, top);
        bar->setSingleStep(1);
        bar->setPageStep(page);
        auto* edit = Make<QLineEdit>(this, editId);
        edit->setMaximumWidth(40);
        g->addWidget(bar, row, col);
        g->addWidget(edit, row, col + 1);
        // A bar that moves writes its position into the edit; typing moves the bar.
        QObject::connect(bar, &QSlider::valueChanged, this, [this, edit](int v) {
            // While the user types, the bar must not write back: typing "007" would turn into "7",
            // and a number above the top would be replaced by the top.
            if (!typing_) edit->setText(QString::number(v));
        });
        QObject::connect(edit, &QLineEdit::textEdited, this, [this, bar, top](const QString& text) {
            // Lenient on purpose of following the typing: "12x" gives 12 and text without digits
            // gives 0, while "-1" wraps to a huge number and so lands on the top. The strict check
            // is in EditValue.
            const unsigned long v = std::strtoul(text.toLatin1().constData(), nullptr, 10);
            typing_ = true;
            bar->setValue(int(std::min<unsigned long>(v, unsigned(top))));
            typing_ = false;
        });
    }
    void SetPair(int32_t barId, int32_t editId, int value) {
        // The bar goes first. If it moves, its signal writes the bar's limited position into the
        // edit, and the next line then puts the stored number there. A value above the top
        // therefore shows in full in the edit while the bar stands at its end. setText does not
        // emit textEdited, so nothing comes back to the bar.
        findChild<QSlider*>(Ctl(barId))->setValue(value);
        findChild<QLineEdit*>(Ctl(editId))->setText(QString::number(value));
    }
    // The edit's value when it is an integer in 0..top; else the range
    // message (when `report`), the focus on the edit and false.
    bool EditValue(int32_t editId, int top, bool report, int32_t* out) {
        QLineEdit* edit = findChild<QLineEdit*>(Ctl(editId));
        bool ok = false;
        // Empty text, trailing letters and numbers too large for an int clear ok and get the
        // second message; a readable number outside the range gets the first.
        const int v = edit->text().trimmed().toInt(&ok);
        if (ok && v >= 0 && v <= top) {
            *out = v;
            return true;
        }
        if (report) {
            auto* box = new QMessageBox(QMessageBox::Warning, "Proportional Control Setup",
                                        ok ? QStringLiteral("Please enter an integer between 0 and %1.").arg(top)
                                           : QStringLiteral("Please enter an integer."),
                                        QMessageBox::Ok, this);
            box->setObjectName("rangeMessage");
            box->setAttribute(Qt::WA_DeleteOnClose);
            // open() returns at once, so the caller gets false while the message is still showing.
            // The box deletes itself when closed.
            box->open();
            edit->setFocus();
            edit->selectAll();
        }
        return false;
    }
    // Writes the page into the block; false (nothing written) when an edit fails its check.
    bool Store(bool report) {
        // Values are gathered here and written only after the last check, so a bad edit on the
        // sixth axis leaves the block as it was. The first failure ends the loop, so at most one
        // message appears.
        T_PROPRESPONSE r;
        r.axes = std::max(0, axes_->currentIndex());
        for (int a = 0; a < kPropAxes; ++a) {
            if (!EditValue(kSensitivityEdits[a], kSensitivityTop, report, &r.sensitivity[a])) return false;
            if (!EditValue(kDeadZoneEdits[a], kDeadZoneTop, report, &r.deadZone[a])) return false;
        }
        StorePropResponse(block_, PropDevice(block_), type_->text().toLatin1().toStdString(), r);
        return true;
    }
    // A failed check on a device change drops the page's edits.
    void BeforeDeviceChange() override { Store(false); }

    QLineEdit* type_;
    QComboBox* axes_;
    // True only while typed text is moving a bar, which keeps the bar's handler from rewriting
    // that text.
    bool typing_ = false;
};

// ---- Translation and Rotation -----------------------------------------------------------------

void EnableKpl(QWidget* page, int32_t kplId, uint32_t code) {
    // KPL can be pressed only while IsMarkFunctionCode accepts the entry's code. The Load
    // functions call this for each row, so the buttons follow a change of device.
    page->findChild<QPushButton*>(Ctl(kplId))->setEnabled(IsMarkFunctionCode(code));
}

QPushButton* PickButton(QWidget* page, int32_t id, const char* text) {
    auto* b = Make<QPushButton>(page, id);
    b->setText(text);
    b->setAutoDefault(false);
    return b;
}

// One class serves two pages: rotation_ selects the caption, the page index, the entries that
// Entry returns and the help topics. The control ids are the same on both pages, so lookups have
// to start from the page and not from the sheet.
class CPropTranslationPage : public PropPage {
public:
    CPropTranslationPage(uint8_t* block, int32_t rotation)
        : PropPage(458, rotation ? "Rotation" : "Translation", block, rotation ? kPageRotation : kPageTranslation),
          rotation_(rotation) {
        auto* g = new QGridLayout(this);
        g->addWidget(new QLabel("Device:", this), 0, 0);
        MakeDeviceCombo(g, ID_DEVICE_COMBO, {"Device 1", "Device 2", "Device 3"});
        for (int j = 0; j < kPropAxes; ++j) {
            g->addWidget(new QLabel(kDirectionNames[j], this), 1 + j, 0);
            auto* text = Make<QLineEdit>(this, kDirectionIds[j][0]);
            // An assignment is not typed in; Select and KPL end the sheet with the code of the
            // entry concerned.
            text->setReadOnly(true);
            g->addWidget(text, 1 + j, 1);
            QPushButton* select = PickButton(this, kDirectionIds[j][1], "Select");
            QPushButton* kpl = PickButton(this, kDirectionIds[j][2], "KPL");
            g->addWidget(select, 1 + j, 2);
            g->addWidget(kpl, 1 + j, 3);
            // Entry is worked out at the click, not when the page is built, so the code names the
            // device chosen at that moment. The row is captured by value because the loop variable
            // is gone by then.
            QObject::connect(select, &QPushButton::clicked, this, [this, j] { PostEnd(PropSelectCode(Entry(j))); });
            QObject::connect(kpl, &QPushButton::clicked, this, [this, j] { PostEnd(PropKplCode(Entry(j))); });
        }
        Load();
    }
    void Load() override {
        for (int j = 0; j < kPropAxes; ++j) {
            findChild<QLineEdit*>(Ctl(kDirectionIds[j][0]))
                ->setText(QString::fromLatin1(PropAssignText(block_, Entry(j)).c_str()));
            EnableKpl(this, kDirectionIds[j][2], PropAssignCode(block_, Entry(j)));
        }
    }

private:
    int32_t Entry(int j) const { return PropDirectionEntry(PropDevice(block_), rotation_, j); }
    int32_t HelpTopic(int32_t id) const override { return rotation_ ? RotationHelpTopic(id) : id; }
    int32_t rotation_;
};

// ---- Buttons ------------------------------------------------------------------------------------

class CPropButtonsPage : public PropPage {
public:
    explicit CPropButtonsPage(uint8_t* block) : PropPage(460, "Buttons", block, kPageButtons) {
        auto* g = new QGridLayout(this);
        g->addWidget(new QLabel("Buttons:", this), 0, 0);
        // The device index here picks a group of eight buttons; it is the same state the other
        // pages show as Device 1 to 3.
        MakeDeviceCombo(g, ID_BUTTONS_DEVICE_COMBO, {"1 - 8", "9 - 16", "17 - 24"});
        for (int i = 0; i < kPropButtons; ++i) {
            g->addWidget(Make<QLabel>(this, kButtonIds[i][0]), 1 + i, 0);
            auto* text = Make<QLineEdit>(this, kButtonIds[i][1]);
            text->setReadOnly(true);
            g->addWidget(text, 1 + i, 1);
            QPushButton* select = PickButton(this, kButtonIds[i][2], "Select");
            QPushButton* kpl = PickButton(this, kButtonIds[i][3], "KPL");
            g->addWidget(select, 1 + i, 2);
            g->addWidget(kpl, 1 + i, 3);
            QObject::connect(select, &QPushButton::clicked, this, [this, i] { PostEnd(PropSelectCode(Entry(i))); });
            QObject::connect(kpl, &QPushButton::clicked, this, [this, i] { PostEnd(PropKplCode(Entry(i))); });
        }
        Load();
    }
    void Load() override {
        for (int i = 0; i < kPropButtons; ++i) {
            // Entries count from 0 and labels from 1, so entry 16 reads 17. The labels are set in
            // Load because they change with the group.
            findChild<QLabel*>(Ctl(kButtonIds[i][0]))->setText(QString::number(Entry(i) + 1));
            findChild<QLineEdit*>(Ctl(kButtonIds[i][1]))
                ->setText(QString::fromLatin1(PropAssignText(block_, Entry(i)).c_str()));
            EnableKpl(this, kButtonIds[i][3], PropAssignCode(block_, Entry(i)));
        }
    }

private:
    int32_t Entry(int i) const { return PropButtonEntry(PropDevice(block_), i); }
    // A number label gives the topic of the text that follows it.
    int32_t HelpTopic(int32_t id) const override {
        // For the first row, label 2608 gives topic 2609; an id that is no label keeps its own
        // topic.
        for (const auto& row : kButtonIds)
            if (id == row[0]) return row[1];
        return id;
    }
};

}  // namespace

// ---- the sheet ------------------------------------------------------------------------------------

CProportionalControlSetupSheet::CProportionalControlSetupSheet(int firstPage)
    : CPropertySheetWithQuestionMark("Proportional Control Setup", nullptr, firstPage) {}

QEvent::Type CProportionalControlSetupSheet::EndEventType() {
    // Registered once, on the first call. Qt hands out the number asked for only if it is free, so
    // the type must be taken from this function and not computed again.
    static const int type = QEvent::registerEventType(QEvent::User + int(WM_PROPSETUP_END));
    return QEvent::Type(type);
}

bool CProportionalControlSetupSheet::event(QEvent* e) {
    if (e->type() == EndEventType()) {
        // This path passes by the button box's handlers, so nothing overwrites the code with
        // RESULT_OK or RESULT_CANCEL.
        gDialogueResult = int32_t(property("endCode").toUInt());
        done(0);
        return true;
    }
    return CPropertySheetWithQuestionMark::event(e);
}

namespace {

// Runs the sheet modally over the block; the outcome is in gDialogueResult.
void LaunchPropSetup(const char*) {
    uint8_t* block = PropSetupBlock();
    // With no block there is nothing to edit, and the caller sees the same result as a cancel.
    if (!block) {
        gDialogueResult = int32_t(RESULT_CANCEL);
        return;
    }
    CProportionalControlSetupSheet sheet(PropStartPage(block));
    std::vector<PropPage*> pages = {new CPropResponsePage(block), new CPropTranslationPage(block, 0),
                                    new CPropTranslationPage(block, 1), new CPropButtonsPage(block)};
    for (PropPage* p : pages) sheet.AddPage(p, p->Caption());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(Ctl(1));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(Ctl(2));
    sheet.layout()->addWidget(buttons);
    QTabWidget* tabs = sheet.Tabs();
    int shown = PropStartPage(block);
    // The first page is activated by hand, since currentChanged reports only later changes.
    pages[size_t(shown)]->OnSetActive();
    QObject::connect(tabs, &QTabWidget::currentChanged, &sheet, [&](int index) {
        // An index below 0 means no tab is current and would not be a valid position in pages.
        if (index == shown || index < 0) return;
        if (!pages[size_t(shown)]->OnKillActive()) {
            // The tab has already changed when the signal arrives, so a refusal must switch it
            // back. Blocking the signals keeps that switch from calling this handler again.
            const QSignalBlocker hold(tabs);
            tabs->setCurrentIndex(shown);
            return;
        }
        shown = index;
        pages[size_t(index)]->OnSetActive();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, [&] {
        // Checking the shown page is enough, because the others were checked when they were left.
        if (!pages[size_t(shown)]->OnKillActive()) return;
        gDialogueResult = int32_t(RESULT_OK);
        sheet.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, [&] {
        gDialogueResult = int32_t(RESULT_CANCEL);
        sheet.reject();
    });
    gDialogueResult = int32_t(RESULT_CANCEL);  // the close box cancels
    gPropSetupSheet = &sheet;
    sheet.exec();
    // Cleared before the sheet goes out of scope, so PostEnd cannot reach a destroyed object.
    gPropSetupSheet = nullptr;
}

}  // namespace

void RegisterPropSetupSheet() {
    // The bridge gets only the launcher under this name; the sheet is built anew at each launch,
    // from the block as it then stands.
    RegisterBridgeDialog({"CProportionalControlSetupSheet", nullptr, nullptr, LaunchPropSetup});
}
