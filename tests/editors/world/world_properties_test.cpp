// Object properties on a small world made here: the record of a hand-built
// list, byte for byte; damaged records refused; the property form's checks
// in their order; values typed into the list; the record stored into an
// object as one undo step, removed by an empty list, saved with the world and
// read back after a restart; and the Properties command's answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/world/world_editor.h"
#include "editors/world/world_properties.h"
#include "editors/world/world_tree.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

std::unique_ptr<PropertyItem> Item(const char* name, std::unique_ptr<PropertyValue> value) {
    auto item = std::make_unique<PropertyItem>();
    item->name = name;
    item->value = std::move(value);
    return item;
}

// "Speed" long 5 (no minimum, maximum 10), "Mass" float 1.5 (no limits),
// "Colour" string "red" of length 8 with choices red and blue, "Lit" true.
PropertyList SampleList() {
    PropertyList list;
    auto speed = std::make_unique<LongProperty>();
    speed->value = 5;
    speed->maximum = 10;
    list.push_back(Item("Speed", std::move(speed)));
    auto mass = std::make_unique<FloatProperty>();
    mass->value = 1.5f;
    list.push_back(Item("Mass", std::move(mass)));
    auto colour = std::make_unique<StringProperty>();
    colour->maxLength = 8;
    colour->text = "red";
    colour->choices = {"red", "blue"};
    list.push_back(Item("Colour", std::move(colour)));
    auto lit = std::make_unique<BooleanProperty>();
    lit->value = 1;
    list.push_back(Item("Lit", std::move(lit)));
    return list;
}

// The record of SampleList worked by hand: 8 + 4 x 46 = 192 bytes of head
// and entries, the string field of 8 bytes at 192, the choices at 200
// ("red", "blue", the empty text): 210 bytes.
Bytes SampleRecord() {
    Bytes r(210, 0);
    StoreI16(r.data(), 0, 31);
    StoreU16(r.data(), 2, 210);
    StoreI16(r.data(), 4, 4);
    StoreI16(r.data(), 6, 1);
    uint8_t* e = r.data() + 8;
    StoreI16(e, 0, 0);
    std::memcpy(e + 2, "Speed", 5);
    StoreI32(e, 34, 5);
    StoreU32(e, 38, 0x80000000u);
    StoreI32(e, 42, 10);
    e += 46;
    StoreI16(e, 0, 2);
    std::memcpy(e + 2, "Mass", 4);
    StoreU32(e, 34, 0x3FC00000u);  // 1.5
    StoreU32(e, 38, 0xFF7FFFFFu);
    StoreU32(e, 42, 0x7F7FFFFFu);
    e += 46;
    StoreI16(e, 0, 1);
    std::memcpy(e + 2, "Colour", 6);
    StoreI32(e, 34, 192);
    StoreI32(e, 38, 8);
    StoreI32(e, 42, 200);
    e += 46;
    StoreI16(e, 0, 3);
    std::memcpy(e + 2, "Lit", 3);
    StoreI16(e, 34, 1);
    std::memcpy(r.data() + 192, "red", 3);
    std::memcpy(r.data() + 200, "red\0blue\0", 9);
    return r;
}

struct Properties : ::testing::Test {
    // Root 0 with objects 1 and 2, behind the default world's header, with a
    // record list naming them, as a world opened from a file is.
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        HeadlessClearAlerts();
        const Bytes header(gWorldBlock, gWorldBlock + 256);
        LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                      {Obj{1, {1000, 0, 1000}, {500, 500, 500}, 0}, Obj{2, {5000, 0, 5000}, {500, 500, 500}, 0}}});
        std::memcpy(gWorldBlock, header.data(), 256);
        StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
        Bytes list = {0xFF, 0xFF};
        for (int n : {1, 2}) {
            Bytes g(40, 0);
            StoreU16(g.data(), 2, 38);
            StoreI16(g.data(), 4, int16_t(n));
            std::memcpy(g.data() + 6, n == 1 ? "One" : "Two", 3);
            StoreU16(g.data(), 38, 0xFFFF);
            list.insert(list.end(), g.begin(), g.end());
        }
        list.push_back(0xFF), list.push_back(0xFF);
        const int32_t used = gWorldBlockUsed, spare = 1 << 16;
        gWorldBlock = static_cast<uint8_t*>(ReallocMemory(gWorldBlock, used + int32_t(list.size()) + spare));
        std::memcpy(gWorldBlock + used, list.data(), list.size());
        gWorldBlockUsed = used + int32_t(list.size());
        gWorldBlockCapacity = gWorldBlockUsed + spare;
        gWorldRecordList = gWorldBlock + used;
        StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, used);
        ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
        RebuildObjectTables();
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
    }
    void TearDown() override { RunExitRoutines(); }
    static Bytes WorldBytes() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static Bytes RecordOf(int n) {
        const uint8_t* r = ObjectPropertyRecord(int16_t(n));
        return r ? Bytes(r, r + LoadU16(r, 2)) : Bytes();
    }
};

}  // namespace

// The list gives the hand-worked record and the record gives the list back.
TEST(PropertyRecord, BuildsTheHandWorkedRecordAndReadsItBack) {
    const Bytes record = BuildPropertyRecord(SampleList());
    EXPECT_EQ(record, SampleRecord());
    PropertyList back;
    std::string why;
    ASSERT_TRUE(ReadPropertyRecord(record.data(), int32_t(record.size()), &back, &why)) << why;
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0]->name, "Speed");
    const auto& speed = static_cast<const LongProperty&>(*back[0]->value);
    EXPECT_EQ(speed.value, 5);
    EXPECT_EQ(speed.minimum, INT32_MIN);
    EXPECT_EQ(speed.maximum, 10);
    const auto& colour = static_cast<const StringProperty&>(*back[2]->value);
    EXPECT_EQ(colour.text, "red");
    EXPECT_EQ(colour.maxLength, 8);
    EXPECT_EQ(colour.choices, (std::vector<std::string>{"red", "blue"}));
    EXPECT_EQ(PropertyValueText(back[1]->value.get()), "1.5");
    EXPECT_EQ(PropertyValueText(back[3]->value.get()), "true");
    EXPECT_EQ(BuildPropertyRecord(back), record);
    // An item without a value, or a record past 32,752 bytes, gives nothing.
    PropertyList bare;
    bare.push_back(std::make_unique<PropertyItem>());
    EXPECT_TRUE(BuildPropertyRecord(bare).empty());
    PropertyList big;
    auto huge = std::make_unique<StringProperty>();
    huge->maxLength = 32752;
    big.push_back(Item("Big", std::move(huge)));
    EXPECT_TRUE(BuildPropertyRecord(big).empty());
}

// Every offset and count of a damaged record is caught.
TEST(PropertyRecord, RefusesDamagedRecords) {
    const Bytes good = SampleRecord();
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"cut short", [](Bytes& r) { r.resize(6); }},
        {"a length beyond the bytes", [](Bytes& r) { StoreU16(r.data(), 2, 400); }},
        {"a count beyond the record", [](Bytes& r) { StoreI16(r.data(), 4, 5); }},
        {"a negative count", [](Bytes& r) { StoreI16(r.data(), 4, -1); }},
        {"an unknown type", [](Bytes& r) { StoreI16(r.data(), 8 + 46, 7); }},
        {"a string field past the end", [](Bytes& r) { StoreI32(r.data(), 8 + 92 + 34, 205); }},
        {"a string field among the entries", [](Bytes& r) { StoreI32(r.data(), 8 + 92 + 34, 20); }},
        {"a length of 0", [](Bytes& r) { StoreI32(r.data(), 8 + 92 + 38, 0); }},
        {"choices past the end", [](Bytes& r) { StoreI32(r.data(), 8 + 92 + 42, 400); }},
        {"choices without their end", [](Bytes& r) { r[208] = 'x', r[209] = 'y'; }},
    };
    for (const Case& c : cases) {
        Bytes r = good;
        c.damage(r);
        PropertyList list;
        std::string why;
        EXPECT_FALSE(ReadPropertyRecord(r.data(), int32_t(r.size()), &list, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

// The form's checks, in their order, and the values it gives.
TEST(PropertyForm, ChecksInOrderAndGivesTheValue) {
    InitEngine(nullptr);
    struct Case {
        PropertyForm form;
        int message;  // 0: accepted
    } cases[] = {
        {{"", PROPTYPE_LONG, "x", "", ""}, MSG_PROP_EMPTY_NAME},
        {{"a", PROPTYPE_NONE, "1", "", ""}, MSG_PROP_NO_TYPE},
        {{"a", PROPTYPE_LONG, "x", "y", "z"}, MSG_PROP_MAX_NOT_NUMBER},
        {{"a", PROPTYPE_LONG, "x", "y", "9"}, MSG_PROP_MIN_NOT_NUMBER},
        {{"a", PROPTYPE_LONG, "x", "1", "9"}, MSG_PROP_VALUE_NOT_NUMBER},
        {{"a", PROPTYPE_LONG, "10", "1", "9"}, MSG_PROP_OUT_OF_RANGE},
        {{"a", PROPTYPE_LONG, "-2147483648", "", ""}, 0},
        {{"a", PROPTYPE_LONG, "2147483648", "", ""}, MSG_PROP_OUT_OF_RANGE},
        {{"a", PROPTYPE_FLOAT, "0.5", "1", ""}, MSG_PROP_OUT_OF_RANGE},
        {{"a", PROPTYPE_FLOAT, "q", "", ""}, MSG_PROP_VALUE_NOT_NUMBER},
        {{"a", PROPTYPE_STRING, "abc", "", "", "x"}, MSG_PROP_LENGTH_NOT_NUMBER},
        {{"a", PROPTYPE_STRING, std::string(31, 'a'), "", "", "32"}, 0},
        {{"a", PROPTYPE_STRING, std::string(32, 'a'), "", "", "32"}, MSG_PROP_STRING_TOO_LONG},
        {{"a", PROPTYPE_STRING, "ab", "", "", "3", "ok\r\nlong"}, MSG_PROP_STRING_TOO_LONG},
        {{"a", PROPTYPE_BOOLEAN, "yes", "", ""}, MSG_PROP_BOOLEAN_NOT_NUMBER},
        {{"a", PROPTYPE_BOOLEAN, "7", "", ""}, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PropertyValue> value;
        const std::string why = CheckPropertyForm(c.form, &value);
        EXPECT_EQ(why, c.message ? std::string(Msg(c.message)) : std::string()) << c.form.name << " " << c.form.value;
        EXPECT_EQ(value != nullptr, c.message == 0);
    }
    // Empty limits are the extremes; choices split at runs of CR and LF and end at an empty line.
    std::unique_ptr<PropertyValue> v;
    ASSERT_EQ(CheckPropertyForm({"n", PROPTYPE_LONG, "-7", "", ""}, &v), "");
    EXPECT_EQ(static_cast<LongProperty&>(*v).minimum, INT32_MIN);
    EXPECT_EQ(static_cast<LongProperty&>(*v).maximum, INT32_MAX);
    ASSERT_EQ(CheckPropertyForm({"s", PROPTYPE_STRING, "b", "", "", "4", "a\r\n\r\nb\nc\r\n"}, &v), "");
    EXPECT_EQ(static_cast<StringProperty&>(*v).choices, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(CheckPropertyForm({"b", PROPTYPE_BOOLEAN, "7", "", ""}, &v), "");
    EXPECT_EQ(static_cast<BooleanProperty&>(*v).value, 1);
    // The form of an item, and a change of type.
    PropertyItem item{"Speed", nullptr};
    item.value = std::make_unique<LongProperty>();
    static_cast<LongProperty&>(*item.value).maximum = 10;
    PropertyForm f = PropertyFormOf(item);
    EXPECT_EQ(f.value, "0");
    EXPECT_EQ(f.minimum, "");
    EXPECT_EQ(f.maximum, "10");
    ResetPropertyForm(&f, PROPTYPE_STRING);
    EXPECT_EQ(f.value, "");
    EXPECT_EQ(f.length, "32");
    EXPECT_EQ(f.maximum, "");
    ResetPropertyForm(&f, PROPTYPE_FLOAT);
    EXPECT_EQ(f.value, "0.0");
    EXPECT_EQ(f.length, "");
    // A duplicate name, its own row excluded.
    const PropertyList list = SampleList();
    EXPECT_EQ(DuplicatePropertyName(list, "Mass", -1), "Duplicate name \"Mass\"");
    EXPECT_EQ(DuplicatePropertyName(list, "Mass", 1), "");
    RunExitRoutines();
}

// Values typed into the list: a long within its limits or the range message.
TEST(PropertyForm, TypedValuesKeepTheirLimits) {
    InitEngine(nullptr);
    PropertyList list = SampleList();
    EXPECT_EQ(StoreTypedPropertyValue(list[0]->value.get(), "11"), "Value must be between -2147483648 and 10");
    EXPECT_EQ(static_cast<LongProperty&>(*list[0]->value).value, 5);
    EXPECT_EQ(StoreTypedPropertyValue(list[0]->value.get(), "-3"), "");
    EXPECT_EQ(static_cast<LongProperty&>(*list[0]->value).value, -3);
    EXPECT_EQ(StoreTypedPropertyValue(list[1]->value.get(), "2.25"), "");
    EXPECT_EQ(PropertyValueText(list[1]->value.get()), "2.25");
    EXPECT_EQ(StoreTypedPropertyValue(list[2]->value.get(), "a long text"), "");
    EXPECT_EQ(PropertyValueText(list[2]->value.get()), "a long ");  // 7 characters fit a field of 8
    EXPECT_EQ(StoreTypedPropertyValue(list[3]->value.get(), "false"), "");
    EXPECT_EQ(PropertyValueText(list[3]->value.get()), "false");
    RunExitRoutines();
}

// Stored as one undo step behind the header; values set in place; an empty
// list removes the record and the command then has nothing to show; the
// record survives a save and a restart.
TEST_F(Properties, StoredUndoneSavedAndReadBack) {
    const Bytes before = WorldBytes();
    EXPECT_EQ(PropertiesDialogAnswer(1, false, false, false), PropertiesAnswer::NoProperties);
    EXPECT_EQ(PropertiesDialogAnswer(1, true, false, false), PropertiesAnswer::Nothing);
    ASSERT_EQ(StoreObjectProperties(1, SampleList()), 0);
    EXPECT_EQ(RecordOf(1), SampleRecord());
    const uint8_t* h = GetObjectHeader(1);
    EXPECT_EQ(h + LoadU16(h, ATTRHEAD_LENGTH), ObjectPropertyRecord(1));  // right behind the header
    std::string fault;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &fault), 0) << fault;
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(WorldBytes(), before);
    ASSERT_EQ(StoreObjectProperties(1, SampleList()), 0);

    // Values: a long out of range names the entry and stores nothing.
    const Bytes stored = RecordOf(1);
    int32_t bad = -1;
    EXPECT_EQ(StoreObjectPropertyValues(1, {"12", "1.5", "red", "1"}, &bad), "Value must be between -2147483648 and 10");
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(RecordOf(1), stored);
    EXPECT_EQ(StoreObjectPropertyValues(1, {"-4", "0.25", "blue", "0"}, &bad), "");
    Bytes expected = SampleRecord();
    StoreI32(expected.data(), 8 + 34, -4);
    StoreU32(expected.data(), 8 + 46 + 34, 0x3E800000u);  // 0.25
    std::memcpy(expected.data() + 192, "blue", 4);
    StoreI16(expected.data(), 8 + 138 + 34, 0);
    EXPECT_EQ(RecordOf(1), expected);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(RecordOf(1), stored);
    StoreObjectPropertyValues(1, {"-4", "0.25", "blue", "0"}, &bad);

    EXPECT_EQ(PropertiesDialogAnswer(1, false, false, false), PropertiesAnswer::ShowDialog);
    EXPECT_EQ(PropertiesDialogAnswer(1, true, true, false), PropertiesAnswer::Nothing);
    EXPECT_EQ(PropertiesDialogAnswer(1, true, true, true), PropertiesAnswer::ShowDialog);
    EXPECT_EQ(PropertiesDialogAnswer(1, false, true, false), PropertiesAnswer::ShowDialog);

    // Object 2 gets one and loses it again.
    PropertyList one;
    one.push_back(Item("Only", std::make_unique<BooleanProperty>()));
    ASSERT_EQ(StoreObjectProperties(2, one), 0);
    EXPECT_EQ(ObjectPropertyCount(2), 1);
    ASSERT_EQ(StoreObjectProperties(2, PropertyList{}), 0);
    EXPECT_EQ(ObjectPropertyRecord(2), nullptr);
    EXPECT_EQ(PropertiesDialogAnswer(2, false, false, false), PropertiesAnswer::NoProperties);

    // Saved and read back after a restart.
    TempDir dir;
    const std::string path = dir.file("PROPS.ZQL");
    gDirtyFlags |= CHUNKBIT_WORLD;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
    ASSERT_EQ(InitEngine(nullptr), 0);
    ASSERT_EQ(OpenWorldFile(path.c_str()), 0);
    EXPECT_EQ(RecordOf(1), expected);
    EXPECT_EQ(ObjectPropertyRecord(2), nullptr);
}
