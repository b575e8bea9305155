// Clip art that carries shared functions and dialogues, on worlds made here:
// the world root's program holds functions "AB" (index 0) and "C" (index 1);
// object 1's program calls function 1 and names the dialogue MENU. Saved, the
// file carries "C" alone, behind the top object's header, and the call is
// renumbered to 0; the dialogue goes in the resources member. Loaded into a
// world whose root declares its variables and then holds "Z", "C" joins
// behind it and the call becomes 1; a
// different MENU of the world makes the merged one take another name, and
// the program's text follows; loading again adds nothing to the root or the
// dialogues. A world without a root program gains one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/resource_text.h"
#include "editors/resource/resource_block.h"
#include "editors/world/world_clip_art.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_tree.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

const Bytes kFunctionAB = {10, 2, 0, 'A', 'B'};
const Bytes kFunctionC = {10, 1, 0, 'C'};
const Bytes kFunctionZ = {10, 1, 0, 'Z'};

// Calls function `index` (opcode 11), then names the dialogue in an inline
// text of 12 bytes' room (opcode 19); the code ends with 0.
Bytes CallingProgram(uint8_t index, const char* dialogue) {
    Bytes code = {11, index, 19, 12, 0};
    Bytes text(12, 0);
    std::memcpy(text.data(), dialogue, std::strlen(dialogue));
    code.insert(code.end(), text.begin(), text.end());
    code.push_back(0);
    return code;
}

const Bytes kNoDeclarations = {};
const Bytes kEmptyDeclarations = {15, 0, 0, 0};  // a declaration block of no variables

Bytes RootProgram(std::initializer_list<Bytes> functions, const Bytes& declarations = kNoDeclarations) {
    Bytes code = declarations;
    for (const Bytes& f : functions) code.insert(code.end(), f.begin(), f.end());
    code.push_back(0);
    return code;
}

Bytes ProgramCode(int n) {
    const uint8_t* r = GetObjectAttr(uint32_t(n), ATTR_PROGRAM);
    return r ? Bytes(r + 4, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes();
}

// The text of the object's inline-text instruction.
std::string InlineText(int n) {
    const Bytes code = ProgramCode(n);
    return code.size() > 5 ? std::string(reinterpret_cast<const char*>(code.data() + 5)) : "";
}

Bytes ReadFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::pair<int32_t, int32_t> Member(const Bytes& file, const char* name) {
    const int32_t count = LoadI16(file.data(), kContainerCountOffset);
    for (int32_t i = 0; i < count; ++i) {
        const size_t e = size_t(kContainerDirOffset + kContainerEntrySize * i);
        if (std::strcmp(reinterpret_cast<const char*>(file.data() + e + CONTENTRY_NAME), name) == 0)
            return {LoadI32(file.data(), e + CONTENTRY_OFFSET), LoadI32(file.data(), e + CONTENTRY_LENGTH)};
    }
    return {-1, -1};
}

void UseDialogues(const std::string& source) {
    Bytes chunk;
    std::string error;
    ASSERT_TRUE(CompileResources({{"test.dlg", source}}, &chunk, &error)) << error;
    if (gWorldResourceBlock) FreeMemory(gWorldResourceBlock);
    gWorldResourceBlock = static_cast<uint8_t*>(AllocMemory(int32_t(chunk.size())));
    std::memcpy(gWorldResourceBlock, chunk.data(), chunk.size());
    gWorldResourceBlockCapacity = gWorldResourceBlockUsed = int32_t(chunk.size());
}

int32_t DialogueCount() {
    int32_t n = 0;
    for (int32_t at = DIALRES_FIRST_BLOCK; at + 2 <= gWorldResourceBlockUsed && LoadI16(gWorldResourceBlock, size_t(at)) != -1;) {
        const int32_t len = DialogueBlockLength(gWorldResourceBlock + at, gWorldResourceBlockUsed - at);
        if (len <= 0) break;
        at += len;
        ++n;
    }
    return n;
}

struct ClipArtFunctions : ::testing::Test {
    Bytes header;
    TempDir dir;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        header.assign(gWorldBlock, gWorldBlock + 256);
        HeadlessClearAlerts();
    }
    void TearDown() override { RunExitRoutines(); }
    // A world of root (with the program when given) and objects 1 (the
    // calling program) with its child 2; a record list naming 1 and 2.
    void MakeWorld(const Bytes* rootProgram, bool caller) {
        std::vector<Bytes> rootAttrs;
        if (rootProgram) rootAttrs.push_back(Attr(ATTR_PROGRAM, *rootProgram));
        std::vector<Bytes> callerAttrs;
        if (caller) callerAttrs.push_back(Attr(ATTR_PROGRAM, CallingProgram(1, "MENU")));
        LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, rootAttrs,
                      {Obj{1, {1000, 0, 1000}, {500, 500, 500}, 0, callerAttrs, {Obj{2, {10, 10, 10}, {100, 100, 100}, 0}}}}});
        std::memcpy(gWorldBlock, header.data(), 256);
        StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
        Bytes list = {0xFF, 0xFF};
        for (int n : {1, 2}) {
            Bytes g(40, 0);
            StoreU16(g.data(), 2, 38);
            StoreI16(g.data(), 4, int16_t(n));
            std::memcpy(g.data() + 6, n == 1 ? "Caller" : "Child", n == 1 ? 6 : 5);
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
    }
};

}  // namespace

TEST_F(ClipArtFunctions, FunctionsAndDialoguesTravelWithTheObjects) {
    const Bytes source = RootProgram({kFunctionAB, kFunctionC});
    MakeWorld(&source, true);
    UseDialogues("dialogue MENU menu\n    item 1 text\n        label \"one\"\n");
    const std::string path = dir.file("CALLER.VCA");
    std::string why;
    ASSERT_EQ(SaveClipArtFile(1, path.c_str(), &why), 0) << why;
    EXPECT_EQ(ProgramCode(0), source);  // the world is as it was

    // The file: the carrier {6, 9, "C", 0} behind the top header, the call
    // renumbered to 0, and the dialogue in its member.
    const Bytes file = ReadFile(path);
    const auto world = Member(file, "CLIPART.WLD");
    ASSERT_GT(world.second, 256);
    const uint8_t* top = file.data() + world.first + 256;
    const uint8_t* carrier = top + LoadU16(top, ATTRHEAD_LENGTH);
    EXPECT_EQ(Bytes(carrier, carrier + 9), (Bytes{6, 0, 9, 0, 10, 1, 0, 'C', 0}));
    const uint8_t* program = carrier + 9;
    ASSERT_EQ(LoadI16(program, ATTRHEAD_TYPE), ATTR_PROGRAM);
    EXPECT_EQ(program[4], 11);
    EXPECT_EQ(program[5], 0);
    const auto resources = Member(file, "CLIPART.RSC");
    ASSERT_GT(resources.second, DIALRES_EMPTY_SIZE);
    EXPECT_NE(FindDialogueInBlock(const_cast<uint8_t*>(file.data()) + resources.first, resources.second, "MENU"), nullptr);

    // A world whose root declares its variables, then holds "Z", and whose
    // MENU is another dialogue.
    const Bytes other = RootProgram({kFunctionZ}, kEmptyDeclarations);
    MakeWorld(&other, false);
    UseDialogues("dialogue MENU dialog\n    item 4 text\n");
    ASSERT_EQ(LoadClipArt(path.c_str(), 0, &why), 3) << why;
    EXPECT_EQ(ProgramCode(0), RootProgram({kFunctionZ, kFunctionC}, kEmptyDeclarations));
    const Bytes code = ProgramCode(3);
    ASSERT_GE(code.size(), 2u);
    EXPECT_EQ(code[0], 11);
    EXPECT_EQ(code[1], 1);
    const std::string renamed = InlineText(3);
    EXPECT_NE(renamed, "MENU");
    EXPECT_NE(FindDialogueInBlock(gWorldResourceBlock, gWorldResourceBlockUsed, renamed.c_str()), nullptr) << renamed;
    EXPECT_EQ(DialogueCount(), 2);
    std::string fault;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &fault), 0) << fault;
    // Again: the root and the dialogues stay; the call is the same.
    ASSERT_EQ(LoadClipArt(path.c_str(), 0, &why), 5) << why;
    EXPECT_EQ(ProgramCode(0), RootProgram({kFunctionZ, kFunctionC}, kEmptyDeclarations));
    EXPECT_EQ(ProgramCode(5)[1], 1);
    EXPECT_EQ(InlineText(5), renamed);
    EXPECT_EQ(DialogueCount(), 2);

    // A world without a root program gains one holding "C"; the call is 0.
    MakeWorld(nullptr, false);
    UseDialogues("dialogue OTHER dialog\n    item 4 text\n");
    ASSERT_EQ(LoadClipArt(path.c_str(), 0, &why), 3) << why;
    EXPECT_EQ(ProgramCode(0), RootProgram({kFunctionC}));
    EXPECT_EQ(ProgramCode(3)[1], 0);
    EXPECT_EQ(InlineText(3), "MENU");
    EXPECT_NE(FindDialogueInBlock(gWorldResourceBlock, gWorldResourceBlockUsed, "MENU"), nullptr);
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &fault), 0) << fault;
}

// A carrier whose entries run past it is refused and the world stays.
TEST_F(ClipArtFunctions, ADamagedCarrierIsRefused) {
    const Bytes source = RootProgram({kFunctionAB, kFunctionC});
    MakeWorld(&source, true);
    const std::string path = dir.file("CALLER.VCA");
    std::string why;
    ASSERT_EQ(SaveClipArtFile(1, path.c_str(), &why), 0) << why;
    Bytes file = ReadFile(path);
    const auto world = Member(file, "CLIPART.WLD");
    uint8_t* top = file.data() + world.first + 256;
    StoreU16(top + LoadU16(top, ATTRHEAD_LENGTH) + 5, 0, 40);  // the entry's length
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    const Bytes before(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    EXPECT_EQ(LoadClipArt(path.c_str(), CLIPLOAD_QUIET, &why), -1);
    EXPECT_NE(why.find("shared functions"), std::string::npos) << why;
    EXPECT_EQ(Bytes(gWorldBlock, gWorldBlock + gWorldBlockUsed), before);
}
