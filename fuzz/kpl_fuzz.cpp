// Script byte code through the interpreter. The fuzzer's bytes steer a
// generator of programs: pure bytes, sequences of well-formed instructions
// (literals, jumps, loops, declarations and initialisers, tables, strings,
// calls, resume blocks, assignments through forged pointers), and byte flips
// of those, with the object built-ins among them; expressions as long as a
// program can hold (chains of operators either way, runs of unary operators,
// indexes of indexes); a generated root program serves the calls, alone or in
// a generated world of objects with records, where object 1's program may
// run through the scheduler, whose failure report lists the program.
// The engine runs on the shipped files, in the run-time view or outside it.
// Every run must end with a status of the interpreter's list and leave its
// stacks within their bounds, and give back every engine block it took;
// memory faults are the sanitizers' to report.
//
// Part of the inputs run with the source debugger on for every program: its
// stops are answered with presses and picks the fuzzer chooses (the debug,
// options and variable dialogs share the list), and after a number of stops
// with Off.
//
// The file and load built-ins get paths of a table as well, aimed at the
// built-in world's folder laden with symbolic links (dangling, to a file, a
// folder and a world outside it, to its own parent) and at the files outside
// it: every stream left open must be a file inside the folder, nothing
// outside may be made or changed, and no load may succeed (nothing loadable
// lies inside, so a load that keeps an engine block read a file outside).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/arena.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_debugger.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/shell_services.h"
#include "fuzz/fuzz_engine.h"
#include "platform/paths.h"
#include "shell/core/debug_dialogs.h"
#include "testkit/kpl_asm.h"

using namespace kplasm;

namespace {

FuzzSource* gSource;
constexpr int kExitProgramFunction = 62;

uint32_t Random() { return gSource->U32(); }
int Pick(int n) { return gSource->Pick(n); }
int32_t AnyInt() {
    switch (Pick(6)) {
        case 0: return Pick(5) - 2;
        case 1: return INT32_MIN + Pick(3);
        case 2: return INT32_MAX - Pick(3);
        case 3: return Pick(200) - 100;
        case 4: return Pick(0x10000) - 0x8000;
        default: return static_cast<int32_t>(Random());
    }
}

// ---- the built-in world's folder, laden with links ------------------------------------------
std::string gWorld, gOutside;
std::vector<std::string> gPaths;
const FuzzBytes kSecret{'s', 'e', 'c', 'r', 'e', 't'};

void Link(const std::string& target, const std::string& at) {
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) return;
    std::filesystem::remove_all(at, ec);
    std::filesystem::create_symlink(target, at, ec);
}

// The folder's links and the files outside, made again where a program
// removed or renamed them.
void LayLinks() {
    if (gWorld.empty()) {
        gWorld = DefaultWorldFolder();
        if (gWorld.empty()) std::abort();
        gWorld.pop_back();
        gOutside = std::filesystem::canonical(FuzzWorkDir()).string() + "/kpl outside";
        std::filesystem::create_directories(gOutside);
        std::filesystem::create_directories(gWorld + "/sub");
        for (const char* name : {"SYSTEM.MSG", "SYSTEM.SPR", "SYSTEM.FNT", "SYSTEM.RSC", "DEFAULT.KMX"})
            std::filesystem::copy_file(FuzzHomeDir() + "/" + name, gOutside + "/" + name);
        const std::string& home = FuzzHomeDir();
        gPaths = {"dangle", "DANGLE", "flink", "away", "away/SYSTEM.MSG", "away/new.txt", "sub/up/flink",
                  "sub/up/away/SYSTEM.FNT", "wlink.kmx", "../kpl outside/secret.txt", "note.txt", "sub\\note.txt",
                  "SYSTEM.MSG", "DEFAULT.KMX", gOutside + "/secret.txt", gOutside + "/SYSTEM.MSG", gOutside + "/new.txt",
                  gOutside + "/DEFAULT.KMX", home + "/SYSTEM.SPR", home + "/SYSTEM.RSC", gWorld + "/note.txt",
                  gWorld + "/flink", gWorld + "/away/SYSTEM.MSG", gWorld + "/sub/../flink", "file://" + gOutside + "/secret.txt",
                  "file://" + gWorld + "/dangle", ""};
    }
    std::error_code ec;
    std::filesystem::create_directories(gWorld + "/sub", ec);
    if (FuzzReadFile(gOutside + "/secret.txt") != kSecret) FuzzWriteFile("kpl outside/secret.txt", kSecret);
    Link(gOutside + "/made.txt", gWorld + "/dangle");
    Link(gOutside + "/secret.txt", gWorld + "/flink");
    Link(gOutside, gWorld + "/away");
    Link("..", gWorld + "/sub/up");
    Link(gOutside + "/DEFAULT.KMX", gWorld + "/wlink.kmx");
}

void Escaped(const std::string& what) {
    std::fprintf(stderr, "kpl_fuzz: %s\n", what.c_str());
    std::abort();
}

// Every open stream is a file inside the folder, and outside all is as laid.
void CheckConfined() {
    for (int32_t slot = 0; slot < kKplFileSlots; ++slot) {
        if (!gKplFiles[slot]) continue;
        char real[4096] = {};
        int fd = ::fileno(static_cast<FILE*>(gKplFiles[slot]));
        ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), real, sizeof real - 1);
        if (n <= 0 || std::string(real).rfind(gWorld + "/", 0) != 0) Escaped(std::string("a stream reads ") + real);
    }
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(gOutside)) {
        (void)e;
        ++entries;
    }
    if (entries != 6 || FuzzReadFile(gOutside + "/secret.txt") != kSecret) Escaped("a file outside was made or changed");
}

// A file or load built-in with paths of the table (or junk) and small numbers.
void EmitPathBuiltin(Asm& a) {
    auto path = [&] {
        if (Pick(8) == 0) a.str(std::string(size_t(Pick(6)), char('a' + Pick(26))));
        else a.str(gPaths[size_t(Pick(int(gPaths.size())))]);
    };
    static const char* const kModes[] = {"r", "w", "a", "r+", "w+", "rb", "ab", "ru", "U", "x", ""};
    switch (Pick(12)) {
        case 0: path(), a.str(kModes[Pick(11)]), a.op(384); break;  // fopen
        case 1: path(), a.op(394); break;                            // remove
        case 2: path(), path(), a.op(395); break;                    // rename
        case 3: path(), a.lit(Pick(2)), a.op(512); break;            // loadimg
        case 4: path(), a.lit(Pick(34) - 1), a.lit(Pick(3)), a.op(515); break;  // loadpic
        case 5: path(), a.lit(Pick(2)), a.op(519); break;            // display
        case 6: path(), a.op(688); break;                            // loadkmx
        default: path(), a.op(513 + (Pick(6) == 0 ? 0 : Pick(2) ? 1 : 3 + Pick(3))); break;  // loadmsg, pal, rsc, snd, fnt
    }
}

// One random but well-formed instruction (or a short group of them).
void EmitInstruction(Asm& a, int depth) {
    switch (Pick(25)) {
        case 0: a.lit(AnyInt()); break;
        case 1: a.fixedRaw(AnyInt()); break;
        case 2: {
            static const float kOdd[] = {NAN, INFINITY, -0.0f, 3e38f};
            a.flt(Pick(2) ? kOdd[Pick(4)] : static_cast<float>(AnyInt()) / 7.0f);
            break;
        }
        case 3: a.obj(Pick(0x10000)); break;
        case 4: a.op(Pick(128)); break;                       // any core opcode, bare
        case 5: a.op(40 + Pick(88)); break;                   // operators mostly
        case 6: a.var(Pick(6)); break;
        case 7: a.param(Pick(4) - 1); break;
        case 8: a.lit(AnyInt()).ext(kExtReturn); break;
        case 9: a.str(std::string(static_cast<size_t>(Pick(6)), 'x')); break;
        case 10: a.alloc(Pick(12)); break;
        case 11: {
            std::vector<int32_t> t(static_cast<size_t>(Pick(5)));
            for (int32_t& e : t) e = AnyInt();
            a.table(t);
            break;
        }
        case 12: a.call(Pick(4), Pick(3)); break;
        case 13: a.u8(11).u8(Pick(4)); break;
        case 14: {  // a jump over or back by a few bytes
            static const int kJumps[] = {1, 2, 5, 6, 7, 9, 13, 18, 23};
            a.u8(kJumps[Pick(9)]).u16(Pick(40) - 20);
            break;
        }
        case 15: {  // repeat with a body
            if (depth > 3) break;
            int body = a.label();
            a.lit(Pick(5) - 1).op(8).here(body);
            for (int k = Pick(4); k > 0; --k) EmitInstruction(a, depth + 1);
            a.jump(9, body);
            break;
        }
        case 16: {  // if with a body
            if (depth > 3) break;
            int end = a.label();
            a.lit(Pick(2)).jump(1, end);
            for (int k = Pick(4); k > 0; --k) EmitInstruction(a, depth + 1);
            a.here(end).op(3);
            break;
        }
        case 17: {  // declarations, maybe with an initialiser
            std::vector<Var> vars;
            static const uint8_t kTypes[] = {kChar, kShort, kAngle, kLong, kFixed, kFloat, kObjnum,
                                             kLong | kPointer, kChar | kUnsigned, 0x67};
            for (int k = Pick(4) + 1; k > 0; --k) vars.push_back({kTypes[Pick(10)], Pick(3) ? 0 : Pick(5)});
            a.defvar(vars);
            if (Pick(2)) a.init({{Pick(4), {1, 2, 3, 4}}});
            break;
        }
        case 18: a.resume(Pick(3), Pick(3)); break;
        case 19: {  // a pointer forged with settype
            a.lit(AnyInt()).lit(0x40 + Pick(0x50)).op(127);
            break;
        }
        case 20: {  // switch over two cases
            int end = a.label(), c2 = a.label(), last = a.label();
            a.lit(Pick(3)).switchTo(end).caseOf(1, c2).lit(10).here(c2).caseOf(2, last).lit(20);
            a.here(last).here(end).op(3);
            break;
        }
        case 22: {  // an object built-in (geometry, attributes, bends, textures, lights, motion, names, messages)
                    // with a few arguments
            static const int kRanges[][2] = {{256, 283}, {288, 294}, {296, 297}, {299, 322}, {328, 349},
                                             {362, 365}, {373, 376}, {379, 383}, {403, 403}, {416, 447},
                                             {449, 470}, {472, 475}, {574, 604}, {723, 726}, {731, 734}, {737, 742},
                                             {193, 193}, {286, 286}, {295, 295}, {314, 314}, {396, 396}, {404, 407},
                                             {480, 511}, {524, 529}, {541, 554}, {560, 563}};
            const int* r = kRanges[Pick(static_cast<int>(sizeof kRanges / sizeof kRanges[0]))];
            for (int k = Pick(7); k > 0; --k) {
                switch (Pick(4)) {
                    case 0: a.obj(Pick(12)); break;
                    case 1: a.var(Pick(4)); break;  // a variable reference, for the assigning built-ins
                    default: a.lit(Pick(3) ? Pick(12) - 2 : AnyInt()); break;
                }
            }
            a.op(r[0] + Pick(r[1] - r[0] + 1));
            if (Pick(2)) a.lit(Pick(2) ? Pick(300) : AnyInt()).op(66);  // an assignment through the result
            break;
        }
        case 21: {  // a built-in of program control, state, time, sound, display, console, strings, queries,
                    // files, firing, alerts, dialogues, the mouse, keys, users, floating point or the pointer
            static const int kBuiltins[] = {128, 129, 130, 131, 132, 133, 136, 137, 138, 139, 140, 141, 142, 143, 144,
                                            145, 146, 150, 168, 169, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205,
                                            206, 207, 208, 214, 216, 217, 220, 224, 229, 230, 231, 232, 233, 234, 235,
                                            323, 324, 334, 368, 369, 370, 371, 372, 699, 701, 754,
                                            147, 148, 149, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162,
                                            163, 164, 165, 166, 167, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179,
                                            180, 183, 186, 189, 192, 194, 195, 570, 703, 727, 728, 729, 735, 736,
                                            640, 641, 642, 643, 644, 648, 652, 655, 656, 657, 658, 659, 660, 661, 662,
                                            666, 667, 668, 669, 670, 671, 672, 673, 674, 675, 676, 677, 678, 679, 680,
                                            681, 682, 683, 684, 712, 722, 744, 745, 746, 747, 748, 749, 750, 751, 752,
                                            753, 757, 758, 759, 760, 761, 762, 763,
                                            384, 385, 386, 387, 388, 389, 390, 391, 392, 393, 394, 395,
                                            400, 401, 402, 408, 409, 410,
                                            284, 285, 287, 352, 353, 354, 355, 356, 357, 358, 359, 360, 361, 366, 367,
                                            476, 477, 478, 568, 569, 694, 695, 696, 697, 698, 702};
            for (int k = Pick(5); k > 0; --k) {
                if (Pick(3) == 0)
                    a.obj(Pick(6));
                else
                    a.lit(Pick(2) ? Pick(300) - 20 : AnyInt());
            }
            a.op(kBuiltins[Pick(static_cast<int>(sizeof kBuiltins / sizeof kBuiltins[0]))]);
            break;
        }
        case 23: EmitPathBuiltin(a); break;
        default: a.u8(Pick(256)); break;  // any byte at all
    }
}

std::vector<uint8_t> RandomProgram() {
    std::vector<uint8_t> code;
    int kind = Pick(4);
    if (kind == 0) {
        code.resize(static_cast<size_t>(1 + Pick(300)));
        for (uint8_t& b : code) b = gSource->Byte();
        return code;
    }
    Asm a;
    if (Pick(2)) a.defvar({{kLong, 0}, {kShort, 4}, {kLong | kPointer, 0}, {kChar, 8}});
    for (int k = 1 + Pick(30); k > 0; --k) EmitInstruction(a, 0);
    code = a.finish();
    if (kind == 3) {  // flip a few bytes
        for (int k = 1 + Pick(4); k > 0; --k) code[static_cast<size_t>(Pick(static_cast<int>(code.size())))] ^= static_cast<uint8_t>(1 + Pick(255));
    }
    if (Pick(8) == 0) code.resize(static_cast<size_t>(1 + Pick(static_cast<int>(code.size()))));  // cut short
    return code;
}

// The most a record holds (a program's code, say): its length field is 16
// bits and counts the record's 4-byte head.
constexpr size_t kRecordHead = 4;
constexpr size_t kRecordRoom = 0xFFFF - kRecordHead;
constexpr size_t kNoRoomLimit = SIZE_MAX;

// An expression of up to 20,000 operators assigned to variable 0, and now and
// then a division by zero after it, so that the run fails past it; no longer
// than `room` bytes (operators stop where one more would not fit). Shapes:
// each operator the left operand of the next (as the compiler writes a + b +
// c), the right operand (as no source can be written), a run of unary
// operators, an index of indexes, and a random mix.
std::vector<uint8_t> LongExpression(size_t room) {
    static const int kBinary[] = {48, 49, 50, 51, 52, 54, 55, 80, 81, 82, 83, 84, 85, 96, 97, 98, 104, 105, 107};
    static const int kUnary[] = {68, 86, 99, 106};
    auto binary = [] { return kBinary[Pick(int(sizeof kBinary / sizeof kBinary[0]))]; };
    auto unary = [] { return kUnary[Pick(int(sizeof kUnary / sizeof kUnary[0]))]; };
    auto leaf = [](Asm& a) {
        if (Pick(3))
            a.lit(Pick(3) ? Pick(9) - 2 : AnyInt());
        else
            a.lit(Pick(2)).op(142).op(113);  // a variable's value
    };
    int n = Pick(16) ? Pick(200) : Pick(20000);  // the longest are slow: now and then
    Asm a;
    // No room for one more leaf and its operator (at most 6 bytes), the
    // `pending` operators still to close the expression, and the tail (the
    // last operator of an index, the assignment, a division by zero and the
    // end: 13 bytes, 16 kept).
    constexpr size_t kStep = 6, kTail = 16;
    auto full = [&](size_t pending) { return a.b.size() + kStep + pending + kTail > room; };
    a.defvar({{kLong, 0}, {kLong, 4}});
    a.lit(0).op(142);
    switch (Pick(5)) {
        case 0:
            leaf(a);
            for (int k = 0; k < n && !full(0); ++k) {
                leaf(a);
                a.op(binary());
            }
            break;
        case 1: {
            int leaves = 0;
            for (; leaves <= n && !full(size_t(leaves)); ++leaves) leaf(a);
            for (int k = 1; k < leaves; ++k) a.op(binary());
            break;
        }
        case 2:
            leaf(a);
            for (int k = 0; k < n && !full(0); ++k) a.op(unary());
            break;
        case 3:
            a.lit(1).op(142);
            for (int k = 0; k < n && !full(0); ++k) a.lit(Pick(6) - 1).op(111);
            a.op(113);
            break;
        default: {
            int depth = 0;
            for (int k = 0; k < n && !full(size_t(depth)); ++k) {
                if (depth < 1 || Pick(3) == 0) {
                    leaf(a);
                    ++depth;
                } else if (Pick(4) == 0) {
                    a.op(unary());
                } else if (depth >= 2) {
                    a.op(binary());
                    --depth;
                }
            }
            if (depth == 0) leaf(a), ++depth;
            for (; depth > 1; --depth) a.op(binary());
            break;
        }
    }
    a.op(66).op(33);
    if (Pick(2)) a.lit(0).op(142).lit(0).op(142).op(113).lit(0).op(51).op(66).op(33);
    return a.finish();
}

// A world for the object built-ins: the root with `rootProgram`, objects 1 to
// 9 under it (some nested, 8 and 9 movable at the top level), each with a
// few records of the kinds the built-ins reach, of random lengths and
// contents (counts that overrun their records included); object 1 with
// `program` as its program when that is not empty.
void InstallRandomWorld(const std::vector<uint8_t>& rootProgram, const std::vector<uint8_t>& program) {
    static const int16_t kTypes[] = {1, 2, 3, 4, 5, 7, 10, 14, 15, 16, 18, 20, 21, 22, 26, 27, 28, 32};
    auto header = [](int number, uint32_t flagsA) {
        std::vector<uint8_t> h(OBJ_HEADER_SIZE, 0);
        StoreU16(h.data(), ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
        StoreI16(h.data(), OBJ_NUMBER, static_cast<int16_t>(number));
        StoreI16(h.data(), OBJ_SHAPE, -1);
        for (int i = 0; i < 3; ++i) {
            StoreI32(h.data(), static_cast<size_t>(OBJ_SIZE + 4 * i), Pick(400));
            StoreI32(h.data(), static_cast<size_t>(OBJ_POSITION + 4 * i), Pick(800) - 100);
        }
        StoreU32(h.data(), OBJ_FLAGS_A, flagsA);
        return h;
    };
    auto record = [](std::vector<uint8_t>& o, int16_t type, const std::vector<uint8_t>& payload) {
        if (payload.size() > kRecordRoom) {  // its length would wrap: the generator's own fault
            std::fprintf(stderr, "kpl_fuzz: a record of %zu bytes does not fit its length\n", payload.size());
            std::abort();
        }
        size_t at = o.size();
        o.resize(at + kRecordHead);
        StoreI16(o.data() + at, 0, type);
        StoreU16(o.data() + at, 2, static_cast<uint16_t>(kRecordHead + payload.size()));
        o.insert(o.end(), payload.begin(), payload.end());
    };
    auto end = [](std::vector<uint8_t>& o) { o.push_back(0xFF), o.push_back(0xFF); };
    std::vector<uint8_t> world(256, 0);
    std::vector<uint8_t> root = header(0, 0);
    for (int i = 0; i < 3; ++i) StoreI32(root.data(), static_cast<size_t>(OBJ_SIZE + 4 * i), 1000);
    record(root, ATTR_PROGRAM, rootProgram);
    end(root);
    StoreI32(root.data(), OBJ_CHILD, static_cast<int32_t>(root.size()));
    world.insert(world.end(), root.begin(), root.end());
    size_t previous = 256;  // the object built last (offset in `world`)
    for (int n = 1; n <= 9; ++n) {
        std::vector<uint8_t> o = header(n, n >= 8 ? kFlagsAMovable : 0);
        if (n == 1 && !program.empty()) record(o, ATTR_PROGRAM, program);
        for (int k = Pick(5); k > 0; --k) {
            int16_t type = kTypes[Pick(static_cast<int>(sizeof kTypes / sizeof kTypes[0]))];
            std::vector<uint8_t> payload(static_cast<size_t>(Pick(5) ? gAttrMinLength[type] - 4 + Pick(40) : Pick(12)));
            for (uint8_t& b : payload) b = static_cast<uint8_t>(Pick(3) ? Pick(6) : static_cast<int>(Random()));
            record(o, type, payload);
        }
        end(o);
        size_t at = world.size();
        // 1 is the root's first child; 2 to 7 follow as a child or the next
        // sibling of the one before; 8 and 9 make the top level after the root.
        if (n == 8)
            StoreI32(world.data() + 256, OBJ_SIBLING, static_cast<int32_t>(at - 256));
        else if (n > 1)
            StoreI32(world.data() + previous, n < 8 && Pick(3) == 0 ? OBJ_CHILD : OBJ_SIBLING,
                     static_cast<int32_t>(at - previous));
        world.insert(world.end(), o.begin(), o.end());
        previous = at;
    }
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(static_cast<int32_t>(world.size() + 256)));
    std::memcpy(gWorldBlock, world.data(), world.size());
    gWorldBlockCapacity = static_cast<int32_t>(world.size() + 256);
    gWorldBlockUsed = static_cast<int32_t>(world.size());
    ResetWorldForRun(gWorldBlock + 256, nullptr);
}

std::vector<uint8_t> RandomRoot() {
    Asm r;
    if (Pick(2)) r.defvar({{kLong, 0}, {kLong, 3}});
    for (int p = Pick(4) + 1; p > 0; --p) {
        r.proc("p", Pick(2), Pick(3));
        for (int k = Pick(8); k > 0; --k) EmitInstruction(r, 0);
    }
    std::vector<uint8_t> code = r.finish();
    if (Pick(4) == 0) code[static_cast<size_t>(Pick(static_cast<int>(code.size())))] = static_cast<uint8_t>(Random());
    return code;
}

// Answers every dialog the debugger opens with a script of the fuzzer's
// choice; once the stops are used up, with Off (and OK for the others).
class DebugAnswers : public DialogRunner {
public:
    int32_t stopsLeft = 0;
    int32_t RunModal(const T_DLGTEMPLATE& tmpl, DialogModel& model) override {
        static const int32_t kIds[] = {IDC_DBG_STEP, IDC_DBG_LINE, IDC_DBG_PREVIOUS, IDC_DBG_NEXT, IDC_DBG_OPTIONS,
                                       IDC_DBG_CONTINUE, IDC_DBG_GO_TO, IDC_DBG_RUN, IDC_DBG_OFF, IDCANCEL,
                                       IDC_DBGOPT_ALL, IDC_DBGOPT_SOME, IDC_DBGOPT_NONE, IDC_DBGOPT_HEX,
                                       IDC_DBGOPT_DECIMAL, IDC_DBGOPT_ASCII, IDC_DBGOPT_NUMBERS, IDC_DBGOPT_STRINGS,
                                       IDC_DBGOPT_POINTERS, IDOK};
        std::vector<T_DIALOGACTION> script;
        if (--stopsLeft > 0) {
            for (int k = 1 + Pick(3); k > 0; --k) {
                switch (Pick(4)) {
                    case 0: script.push_back(DialogSelect(IDC_DBG_LISTING, Pick(40))); break;
                    case 1: script.push_back(DialogSelect(IDC_DBG_VARIABLES, Pick(12))); break;
                    default: script.push_back(DialogPress(kIds[Pick(int(sizeof kIds / sizeof kIds[0]))])); break;
                }
            }
        }
        script.push_back(DialogPress(IDC_DBG_OFF));
        script.push_back(DialogPress(IDOK));
        inner_.Queue(script);
        int32_t r = inner_.RunModal(tmpl, model);
        inner_.ClearRuns();
        return r;
    }

private:
    ScriptedDialogRunner inner_;
};
DebugAnswers gDebugAnswers;

bool KnownStatus(int16_t s) {
    static const int16_t kStatuses[] = {0, -1, -2, -3, -5, -6, -7, -8, -9, -10, -11, -12, -14, -15, -16, -17, -18,
                                        -30, -32768};
    for (int16_t k : kStatuses)
        if (s == k) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The engine runs on the shipped files, so that the built-ins find the
    // palettes, views, messages and the display they act on.
    FuzzStartEngine();
    // Both shift keys held: every run stops at its first message pump, so a
    // program that loops forever ends after 10001 jumps.
    static T_KEYBOARDSTATE keys{};
    keys.modifiers = 3;
    gKeyboardState = &keys;
    InstallTestExtensions();
    // Function code 62 ends the program (after asking to save): the driver
    // must live on, so here it does nothing.
    gFunctionTable[kExitProgramFunction] = DoNothing;
    // The tables a world reset makes once and keeps for the whole run are
    // made before the first run, so that only what a run keeps itself is
    // counted below.
    static const bool warmed = [] {
        InstallRootProgram({0});
        ResetWorldForRun(gWorldBlock + 256, nullptr);
        FreeMemory(gWorldBlock);
        gWorldBlock = nullptr;
        return true;
    }();
    (void)warmed;

    LayLinks();
    FuzzSource source(data, size);
    gSource = &source;
    // Object 1's program, run by the scheduler in the world.
    std::vector<uint8_t> listed;
    if (Pick(2)) {
        InstallRootProgram(RandomRoot());
    } else {
        if (Pick(3) == 0) listed = Pick(3) ? LongExpression(kRecordRoom) : RandomProgram();
        InstallRandomWorld(RandomRoot(), listed);
    }
    gEditorKind = Pick(2) ? EDITOR_BEHOLDER : EDITOR_NONE;  // the run-time view, where the console built-ins act
    DialogRunner* runner = CurrentDialogRunner();
    const bool debugging = Pick(4) == 0;
    if (debugging) {
        SetDialogRunner(&gDebugAnswers);
        gDebugAnswers.stopsLeft = 1 + Pick(40);
        gKplDebugFlags = KPLDEBUG_ALL | (Random() & (KPLDEBUG_STRINGS | KPLDEBUG_CHARS | KPLDEBUG_HEX));
        gKplDebugMode = int16_t(Pick(4));
        gKplDebugSkip = int16_t(Pick(3));
        gKplDebugStackScroll = int16_t(Pick(3) ? 0 : AnyInt());
        gKplDebugVarScroll = int16_t(Pick(3) ? 0 : AnyInt());
    }
    for (int runs = 1 + Pick(4); runs > 0; --runs) {
        std::vector<uint8_t> code = Pick(8) ? RandomProgram() : LongExpression(kNoRoomLimit);
        uint8_t* block = PlaceCode(code);
        gCurrentObjectNumber = static_cast<uint16_t>(Pick(4));
        if (debugging) gKplDebugFlags |= KPLDEBUG_STEP;
        int16_t status = RunKplProgram(block, static_cast<int32_t>(code.size()));
        if (Pick(4) == 0 && KnownStatus(status)) status = RunKplProgram(block, static_cast<int32_t>(code.size()));
        if (!KnownStatus(status) || gKplStackDepth < 0 || gKplLoopDepth < 0 || gKplLoopDepth > kKplLoopStackSize ||
            gKplOwnerDepth < 0 || gKplOwnerDepth > kKplOwnerStackSize) {
            std::fprintf(stderr, "kpl_fuzz: status %d, stack %d, loops %d, calls %d\ncode:", status, gKplStackDepth,
                         gKplLoopDepth, gKplOwnerDepth);
            for (uint8_t b : code) std::fprintf(stderr, " %02X", b);
            std::fprintf(stderr, "\n");
            std::abort();
        }
        FreeMemory(block);
        CheckConfined();
    }
    FuzzReached();
    if (!listed.empty()) {
        // A failure is reported with the lines of the program around it.
        gKplErrorTextReady = 0;
        if (uint8_t* one = GetObjectHeader(1)) RunProgramsOnTree(one, 1);
        if (strnlen(gKplErrorReport, kKplErrorReportSize) == size_t(kKplErrorReportSize)) {
            std::fprintf(stderr, "kpl_fuzz: the failure report has no end inside its room\n");
            std::abort();
        }
        gKplErrorTextReady = 0;
    }
    if (debugging) {
        SetDialogRunner(runner);
        gKplDebugFlags = 0;
        gKplDebugRunTo = nullptr;
        gKplDebugMode = KPLDBGMODE_STOP;
    }
    ResetKplFiles();
    FreeMemory(gWorldBlock);
    gWorldBlock = nullptr;
    // Nothing may stay from one run to the next but the attribute pool, which
    // grows to fit the largest world a reset has indexed (a record type as
    // high as 32767 asks for that many cells) and stays that large.
    const size_t held = ArenaBytesInUse() - ArenaBlockSize(gAttrPointerPool);
    static const size_t baseline = held;
    if (held > baseline) {
        std::fprintf(stderr, "kpl_fuzz: a run kept %zu bytes of engine memory\n", held - baseline);
        std::abort();
    }
    return 0;
}
