// The object filter of the object pick lists on a hand-built world and list:
// the rows in force narrow the list as worked out under OR and under AND,
// rows on the reference object count only while there is one, and the
// filter dialog played by the headless host's scripted user: rows chosen and
// OK, All then Cancel, Reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/world/world_editor.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_pick_filter.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_routines.h"
#include "engine/core/world_db.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/object_filter_dialog.h"
#include "shell/core/world_dialogs.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

struct PickFilter : ::testing::Test {
    std::vector<T_PICKENTRY> list;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        LoadShapes({Cat({Section(SHAPE_SECTION_COLOURS, {1, 2})})});
        // 2: shape 0, current colours, Movable; 3: no shape, killed; 4: shape 0, rotations.
        LoadWorld(Obj{0, {}, {}, -1, {}, {
                          Obj{2, {}, {}, 0, {Attr(ATTR_CURRENT_COLOURS, {1, 2})}, {}, 0x20000000u},
                          Obj{3, {}, {}, -1, {}, {}},
                          Obj{4, {}, {}, 0, {Rotations(0, 0, 0)}, {}}}});
        StoreU32(GetObjectHeader(3), OBJ_FLAGS_B, 0x20000000u);
        ASSERT_EQ(EnterWorldEditor(), 0);
        RegisterWorldEditorDialogs();
        HeadlessDialogs().ClearRuns();
        ASSERT_TRUE(PreparePickFilter());
        ShowReference(-1);
        list = {{"two", 2, 0}, {"three", 3, 0}, {"four", 4, 0}, {"missing", 9, 0}, {nullptr, 0, 0}};
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    // The status fields show object n as current (-1: none).
    static void ShowReference(int32_t n) {
        if (n < 0) gWorldMenuBlock[WMENU_STATUS] |= WMSTATUS_NO_OBJECT;
        else gWorldMenuBlock[WMENU_STATUS] &= uint8_t(~WMSTATUS_NO_OBJECT);
        StoreI32(gWorldMenuBlock, WMENU_OBJECT_NUMBER, n);
    }
    // The row of that kind and parameter, wherever the sort put it.
    static int32_t RowOf(int16_t kind, uint32_t parameter) {
        for (int32_t i = 0; i < kFilterRows; ++i) {
            const uint8_t* r = gPickFilterBlock + PICKFILT_ROWS + kFilterRowSize * i;
            if (LoadI16(r, FILTROW_KIND) == kind && LoadU32(r, FILTROW_PARAMETER) == parameter) return i;
        }
        ADD_FAILURE() << "no row " << kind << " " << parameter;
        return 0;
    }
    static void Set(int16_t combination, std::vector<int32_t> active) {
        StoreI16(gPickFilterBlock, PICKFILT_COMBINATION, combination);
        for (int32_t i = 0; i < kFilterRows; ++i) gPickFilterBlock[PICKFILT_ROWS + kFilterRowSize * i + FILTROW_STATE] = FILTSTATE_OFF;
        for (int32_t i : active) gPickFilterBlock[PICKFILT_ROWS + kFilterRowSize * i + FILTROW_STATE] = FILTSTATE_ACTIVE;
    }
    std::string Shown() const {
        std::string out;
        for (const T_PICKENTRY& e : list)
            if (e.text && !(e.flags & PICKENTRY_CALLER_MARK)) out += std::string(out.empty() ? "" : " ") + e.text;
        return out;
    }
    void ClearMarks() {
        for (T_PICKENTRY& e : list) e.flags = 0;
    }
};

TEST_F(PickFilter, RowsNarrowTheListAsWorkedOut) {
    struct Case {
        const char* what;
        int16_t combination;
        std::vector<int32_t> rows;
        int32_t reference;
        const char* shown;
    };
    const int32_t rotations = RowOf(FILTKIND_RECORD, ATTR_ROTATIONS);
    const int32_t noShape = RowOf(FILTKIND_NO_SHAPE, 0);
    const int32_t current = RowOf(FILTKIND_RECORD, ATTR_CURRENT_COLOURS);
    const int32_t movable = RowOf(FILTKIND_FLAGS_A, 0x20000000u);
    const int32_t killed = RowOf(FILTKIND_FLAGS_B, 0x20000000u);
    const int32_t sameShape = RowOf(FILTKIND_SAME_SHAPE, 0);
    const int32_t sameRecords = RowOf(FILTKIND_SAME_RECORDS, 0);
    const Case cases[] = {
        {"OR: rotations or no shape", FILTCOMB_OR, {rotations, noShape}, -1, "three four"},
        {"AND: current colours and Movable", FILTCOMB_AND, {current, movable}, -1, "two"},
        {"AND: killed and no shape", FILTCOMB_AND, {killed, noShape}, -1, "three"},
        {"OR with no row in force hides all", FILTCOMB_OR, {}, -1, ""},
        {"AND with no row in force shows all", FILTCOMB_AND, {}, -1, "two three four missing"},
        {"OR: the reference object's shape", FILTCOMB_OR, {sameShape}, 2, "two four"},
        {"OR: every record the reference has", FILTCOMB_OR, {sameRecords}, 4, "four"},
        {"AND: reference rows without a reference do not count", FILTCOMB_AND, {sameShape, noShape}, -1, "three"},
    };
    for (const Case& c : cases) {
        ClearMarks();
        Set(c.combination, c.rows);
        ShowReference(c.reference);
        ApplyPickFilter(list.data());
        EXPECT_EQ(Shown(), c.shown) << c.what;
    }
    // An entry already left out stays out.
    ClearMarks();
    list[0].flags = PICKENTRY_CALLER_MARK;
    Set(FILTCOMB_AND, {});
    ApplyPickFilter(list.data());
    EXPECT_EQ(Shown(), "three four missing");
}

// The dialog: the "No Shape" row chosen, OR, OK; then All (the dialog opens
// again with every row chosen) and Cancel, which leaves the list; then Reset,
// which shows every entry again with no row in force.
TEST_F(PickFilter, TheDialogChoosesRowsAndResets) {
    const int32_t noShape = RowOf(FILTKIND_NO_SHAPE, 0);
    StoreI16(gPickFilterBlock, PICKFILT_COMBINATION, FILTCOMB_AND);
    HeadlessDialogs().Queue({DialogSelect(IDC_FILTER_LIST, noShape), DialogPress(IDC_FILTER_OR), DialogPress(IDOK)});
    EXPECT_EQ(FilterObjectPickList(list.data()), list.data());
    EXPECT_EQ(Shown(), "three");
    EXPECT_EQ(LoadI16(gPickFilterBlock, PICKFILT_COMBINATION), FILTCOMB_OR);

    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogPress(IDC_FILTER_ALL)});
    HeadlessDialogs().Queue({DialogPress(IDCANCEL)});
    FilterObjectPickList(list.data());
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 2u);
    for (const T_SCRIPTEDCONTROL& c : HeadlessDialogs().Runs()[1].controls)
        if (c.control.id == IDC_FILTER_LIST) EXPECT_EQ(c.chosen.size(), size_t(kFilterRows));
    EXPECT_EQ(Shown(), "three");

    HeadlessDialogs().Queue({DialogPress(IDC_FILTER_RESET)});
    FilterObjectPickList(list.data());
    EXPECT_EQ(Shown(), "two three four missing");
    for (int32_t i = 0; i < kFilterRows; ++i)
        EXPECT_EQ(gPickFilterBlock[PICKFILT_ROWS + kFilterRowSize * i + FILTROW_STATE], FILTSTATE_OFF);
}

}  // namespace
