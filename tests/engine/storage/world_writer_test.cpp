#include "engine/storage/world_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_open.h"
#include "engine/storage/zql_stream.h"
#include "host/headless/headless_host.h"
#include "platform/settings.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

struct Engine {
    ShippedHome home;
    TempDir work;
    Engine() {
        EXPECT_EQ(InitEngine(nullptr), 0);
    }
    ~Engine() { RunExitRoutines(); }
};

struct Container {
    Bytes bytes;
    std::vector<std::pair<std::string, Bytes>> members;
    const Bytes& operator[](const std::string& name) const {
        for (const auto& m : members)
            if (m.first == name) return m.second;
        static const Bytes none;
        return none;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& m : members) n.push_back(m.first);
        return n;
    }
};

Container Read(const std::string& stream) {
    Container c;
    c.bytes = ExpandedContainer(stream);
    c.members = ContainerMembers(c.bytes);
    return c;
}

// The records of a configuration chunk: {type, name or payload}.
std::vector<std::pair<int, std::string>> Records(const Bytes& cfg) {
    std::vector<std::pair<int, std::string>> r;
    for (size_t at = 256; at + 4 <= cfg.size() && LoadI16(cfg.data(), at) >= 0; at += size_t(LoadI16(cfg.data(), at + 2))) {
        const char* text = reinterpret_cast<const char*>(cfg.data() + at + 4);
        r.push_back({LoadI16(cfg.data(), at), std::string(text, strnlen(text, size_t(LoadI16(cfg.data(), at + 2) - 4)))});
    }
    return r;
}

std::vector<std::string> NamesOfType(const Bytes& cfg, int type) {
    std::vector<std::string> n;
    for (const auto& r : Records(cfg))
        if (r.first == type) n.push_back(r.second);
    return n;
}

uint8_t* Block(const Bytes& bytes) {
    auto* b = static_cast<uint8_t*>(AllocMemory(int32_t(bytes.size())));
    std::memcpy(b, bytes.data(), bytes.size());
    return b;
}

// A world message chunk with one text.
Bytes MessageChunk() {
    Bytes c(256, 0);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    std::memcpy(c.data() + CHUNK_TAG, "MESS", 4);
    c[CHUNK_VERSION_MAJOR] = 5;
    c[CHUNK_VERSION_MINOR] = 10;
    StoreI32(c.data(), CHUNK_COUNTER, 41);
    Bytes rec = {1, 0, 10, 0, 'h', 'e', 'l', 'l', 'o', 0, 0xFF, 0xFF};
    c.insert(c.end(), rec.begin(), rec.end());
    return c;
}

// Adds a record in front of the layout block's terminator.
void AddLayoutRecord(int16_t type, const std::string& name) {
    size_t at = 256;
    while (LoadI16(gLayoutBlock, at) >= 0) at += size_t(LoadI16(gLayoutBlock, at + 2));
    std::memmove(gLayoutBlock + at + 84, gLayoutBlock + at, size_t(gLayoutBlockUsed) - at);
    std::memset(gLayoutBlock + at, 0, 84);
    StoreI16(gLayoutBlock, at, type);
    StoreI16(gLayoutBlock, at + 2, 84);
    std::memcpy(gLayoutBlock + at + 4, name.data(), name.size());
    gLayoutBlockUsed += 84;
}

}  // namespace

// The configuration member names the members of the new container, gains the
// records the stored parts need, and the container's save counter follows
// the chunks'.
TEST(WorldWriter, RebuildsTheConfigurationForTheContainer) {
    Engine e;
    gWorldMessageBlock = Block(MessageChunk());
    gWorldMessageBlockUsed = gWorldMessageBlockCapacity = int32_t(MessageChunk().size());
    for (int slot : {0, 4}) {
        gDataSlots[slot] = Block(Bytes(10, uint8_t('a' + slot)));
        gDataSlotLength[slot] = gDataSlotCapacity[slot] = 10;
    }
    gDataSlotName[0] = "ALPHA.DAT";
    gDataSlotName[4] = "BETA.TXT";
    AddLayoutRecord(CFG_DATA_SLOT, "OLD.BIN");

    std::string target = e.work.file("city.zql");
    int32_t total = SaveWorldContainer(target.c_str(), CHUNKBIT_WHOLE_WORLD, 0);
    Container c = Read(target);
    EXPECT_EQ(total, int32_t(c.bytes.size()));
    EXPECT_EQ(c.names(), (std::vector<std::string>{"CITY.CFG", "CITY.WLD", "CITY.SHP", "CITY.PAL", "CITY.MSG",
                                                   "ALPHA.BIN", "BETA.BIN"}));

    const Bytes& cfg = c["CITY.CFG"];
    EXPECT_EQ(NamesOfType(cfg, CFG_WORLD), std::vector<std::string>{"CITY.WLD"});
    EXPECT_EQ(NamesOfType(cfg, CFG_SHAPES), std::vector<std::string>{"CITY.SHP"});
    EXPECT_EQ(NamesOfType(cfg, CFG_PALETTE), std::vector<std::string>{"CITY.PAL"});
    EXPECT_EQ(NamesOfType(cfg, CFG_WORLD_MESSAGES), std::vector<std::string>{"CITY.MSG"});
    std::vector<std::string> slots = NamesOfType(cfg, CFG_DATA_SLOT);
    ASSERT_EQ(slots.size(), 5u);
    EXPECT_EQ(slots[0], "ALPHA.BIN");
    EXPECT_EQ(slots[4], "BETA.BIN");
    EXPECT_EQ(NamesOfType(cfg, CFG_ENVIRONMENT).size(), 1u);
    for (const auto& r : Records(cfg)) {
        if (r.first == CFG_WORLD_MESSAGES) {
            EXPECT_EQ(r.second.size(), 8u);
        }
    }
    // Every record of the member lies inside it, ended by the terminator.
    EXPECT_GE(CheckConfigEntries(cfg.data(), int32_t(cfg.size())), 0);
    EXPECT_EQ(c["ALPHA.BIN"], Bytes(10, 'a'));

    // The container's counter is that of its newest chunk.
    uint32_t newest = 0;
    for (const auto& m : c.members)
        if (m.first.find(".BIN") == std::string::npos) newest = std::max(newest, LoadU32(m.second.data(), CHUNK_COUNTER));
    EXPECT_EQ(LoadU32(c.bytes.data(), CHUNK_COUNTER), newest);
    EXPECT_EQ(LoadU32(c["CITY.MSG"].data(), CHUNK_COUNTER), 42u);
    EXPECT_EQ(std::memcmp(c.bytes.data() + CHUNK_TAG, ".KMX", 4), 0);
}

// A world's messages go with the engine that held them: the engine started
// again in the same process saves the default world without them, and the
// saved world opens.
TEST(WorldWriter, TheNextRunSavesNoneOfTheLastRunsMessages) {
    {
        Engine e;
        gWorldMessageBlock = Block(MessageChunk());
        gWorldMessageBlockUsed = gWorldMessageBlockCapacity = int32_t(MessageChunk().size());
        std::string first = e.work.file("FIRST.ZQL");
        ASSERT_GT(SaveWorldContainer(first.c_str(), CHUNKBIT_WHOLE_WORLD, 0), 0);
        EXPECT_EQ(Read(first).names(), (std::vector<std::string>{"FIRST.CFG", "FIRST.WLD", "FIRST.SHP", "FIRST.PAL", "FIRST.MSG"}));
    }
    Engine e;
    std::string target = e.work.file("CITY.ZQL");
    ASSERT_GT(SaveWorldContainer(target.c_str(), CHUNKBIT_WHOLE_WORLD, 0), 0);
    EXPECT_EQ(Read(target).names(), (std::vector<std::string>{"CITY.CFG", "CITY.WLD", "CITY.SHP", "CITY.PAL"}));
    EXPECT_EQ(OpenWorldFile(target.c_str()), 0);
}

TEST(WorldWriter, PartialSelectionsAndRefusals) {
    Engine e;
    // Without the configuration bit: no configuration member, names from the target.
    std::string town = e.work.file("TOWN.ZQL");
    ASSERT_GT(SaveWorldContainer(town.c_str(), CHUNKBIT_WORLD | CHUNKBIT_SHAPES, 0), 0);
    EXPECT_EQ(Read(town).names(), (std::vector<std::string>{"TOWN.WLD", "TOWN.SHP"}));

    std::string other = e.work.file("OTHER.ZQL");
    HeadlessClearAlerts();
    EXPECT_EQ(SaveWorldContainer(other.c_str(), 0, 1), -1);
    EXPECT_TRUE(HeadlessAlerts().empty());

    // A part the world's stamp protects is not saved.
    gChunkAccessFlags[2] = 0x02;
    EXPECT_EQ(SaveWorldContainer(other.c_str(), CHUNKBIT_WHOLE_WORLD, 1), -1);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_FALSE(FileExists(other));
    // The shapes alone are still allowed.
    EXPECT_GT(SaveWorldContainer(other.c_str(), CHUNKBIT_SHAPES, 1), 0);
}

// Device libraries never travel inside a world, yet the world still names the
// devices it runs with: their records stay in the saved configuration as they
// were (type and name), no member is written for them, and the saved world
// loads them again from the program's own libraries when opened.
TEST(WorldWriter, KeepsTheDeviceRecordsOfTheWorld) {
    Engine e;
    AddLayoutRecord(CFG_WORLD_DEVICE, "FWSOUND.DEV");
    AddLayoutRecord(CFG_DEVICE_SLOT, "FWTIME.DEV");
    AddLayoutRecord(CFG_WORLD_DEVICE_8, "FWPOINT.DEV");
    std::string target = e.work.file("CITY.ZQL");
    ASSERT_GT(SaveWorldContainer(target.c_str(), CHUNKBIT_WHOLE_WORLD, 0), 0);
    Container c = Read(target);
    for (const std::string& name : c.names()) EXPECT_EQ(name.find(".DEV"), std::string::npos) << name;
    std::vector<std::pair<int, std::string>> devices;
    for (const auto& r : Records(c["CITY.CFG"]))
        if (r.first == CFG_WORLD_DEVICE || r.first == CFG_DEVICE_SLOT || r.first == CFG_WORLD_DEVICE_8)
            devices.push_back(r);
    EXPECT_EQ(devices, (std::vector<std::pair<int, std::string>>{{CFG_WORLD_DEVICE, "FWSOUND.DEV"},
                                                                 {CFG_DEVICE_SLOT, "FWTIME.DEV"},
                                                                 {CFG_WORLD_DEVICE_8, "FWPOINT.DEV"}}));

    ASSERT_EQ(OpenWorldFile(target.c_str()), 0);
    int worldSlots = 0;
    for (const T_DEVICESLOT& slot : gDeviceLibraries)
        if (slot.module != 0 && !(slot.flags & 1)) ++worldSlots;
    EXPECT_EQ(worldSlots, 3);
}
