// Hand assembly of script byte code for tests, benchmarks and fuzz drivers,
// straight from the encoding rules: opcodes, literals in the sizes the
// compiler chooses, labels for jumps, declaration and initialiser blocks,
// procedure headers, resume blocks. Plus a small harness that places code in
// an engine block, installs a world root program, and three extension
// handlers of the harness's own (slots kExtVar, kExtParam, kExtReturn) that
// hand-assembled code calls through the interpreter's extension slots for a
// local variable, an argument and a return with a value.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/shell_services.h"

namespace kplasm {

// Variable descriptor types: 0x60 + storage, arrays without 0x40.
constexpr uint8_t kChar = 0x60, kShort = 0x61, kAngle = 0x62, kLong = 0x63, kFixed = 0x64,
                  kFloat = 0x65, kObjnum = 0x66, kUnsigned = 0x08, kPointer = 0x80;

struct Var {
    uint8_t type;     // scalar descriptor type (kLong, kChar | kUnsigned, kLong | kPointer, ...)
    int32_t count;    // 0: scalar; else an array of count elements
};

// Extension slots the harness fills (see InstallTestExtensions).
constexpr int kExtVar = 0;     // (i) -> reference to local variable i
constexpr int kExtParam = 1;   // (i) -> reference to procedure argument i (0 = first)
constexpr int kExtReturn = 2;  // (v) -> leave the procedure with the integer v

class Asm {
public:
    std::vector<uint8_t> b;

    Asm& u8(int v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
    Asm& u16(int v) { u8(v & 0xFF); return u8((v >> 8) & 0xFF); }
    Asm& i32(int32_t v) {
        for (int k = 0; k < 4; ++k) u8((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
        return *this;
    }
    Asm& bytes(std::initializer_list<int> list) {
        for (int v : list) u8(v);
        return *this;
    }

    // Opcode k: one byte below 256, two bytes for 256..767, 255 n for 1024 + n.
    Asm& op(int k) {
        if (k >= 1024) return u8(255).u8(k - 1024);
        if (k >= 256) return u8((k >> 8) + 251).u8(k & 0xFF);
        return u8(k);
    }
    Asm& ext(int n) { return u8(255).u8(n); }

    // An integer literal as the compiler sizes it.
    Asm& lit(int32_t v) {
        switch (v) {
            case 0: return u8(40);
            case 1: return u8(41);
            case 2: return u8(42);
            case -1: return u8(43);
            case -2: return u8(44);
        }
        int size = (v >= -128 && v <= 127) ? 1 : (v >= -32767 && v <= 32767) ? 2 : (v >= -524288 && v <= 524287) ? 3 : 4;
        return litSized(v, size, 240);
    }
    // A literal of `size` bytes in the notation starting at `base` (240, 244, 248).
    Asm& litSized(int32_t v, int size, int base) {
        u8(base + size - 1);
        for (int k = 0; k < size; ++k) u8((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
        return *this;
    }
    Asm& fixed(double v) { return u8(238).i32(static_cast<int32_t>(v * 65536.0)); }
    Asm& fixedRaw(int32_t raw) { return u8(238).i32(raw); }
    Asm& flt(float f) {
        int32_t bits;
        std::memcpy(&bits, &f, 4);
        return u8(236).i32(bits);
    }
    Asm& obj(int n) { return u8(239).u16(n); }
    Asm& str(const std::string& s) {
        u8(19).u16(static_cast<int>(s.size()) + 1);
        for (char c : s) u8(static_cast<uint8_t>(c));
        return u8(0);
    }
    Asm& alloc(int n) {
        u8(21).u16(n);
        for (int k = 0; k < n; ++k) u8(0);
        return *this;
    }
    Asm& table(const std::vector<int32_t>& entries) {
        u8(17).u8(static_cast<int>(entries.size()));
        for (int32_t e : entries) i32(e);
        return *this;
    }

    // Labels: jumps are int16 from the byte after the operand; switch and
    // case displacements are uint16 forward.
    int label() {
        labels_.push_back(-1);
        return static_cast<int>(labels_.size()) - 1;
    }
    Asm& here(int l) {
        labels_[l] = static_cast<int>(b.size());
        return *this;
    }
    Asm& jump(int opcode, int l) {
        u8(opcode);
        fixups_.push_back({static_cast<int>(b.size()), l});
        return u16(0);
    }
    Asm& switchTo(int endLabel) { return jump(12, endLabel); }
    Asm& caseOf(int32_t value, int nextLabel) { return jump(13, nextLabel).i32(value); }

    // Reference to local variable i, and its value.
    Asm& var(int i) { return lit(i).ext(kExtVar); }
    Asm& get(int i) { return var(i).op(113); }
    Asm& param(int i) { return lit(i).ext(kExtParam); }
    // var(i) = <value pushed by `value`>; drops the result.
    template <typename F>
    Asm& set(int i, F value) {
        var(i);
        value(*this);
        return op(66).op(33);
    }

    // Declaration block: descriptors then storage, all zero.
    Asm& defvar(const std::vector<Var>& vars) {
        std::vector<uint8_t> desc, storage;
        int n = static_cast<int>(vars.size());
        for (const Var& v : vars) {
            uint8_t type = v.count ? static_cast<uint8_t>(v.type & ~0x40) : v.type;
            int offset = 3 * n + static_cast<int>(storage.size());
            desc.push_back(type);
            desc.push_back(offset & 0xFF);
            desc.push_back((offset >> 8) & 0xFF);
            int element = (v.type & 0x80) ? 4 : ((v.type & 7) == 0 ? 1 : ((v.type & 7) == 1 || (v.type & 7) == 2 || (v.type & 7) == 6) ? 2 : 4);
            if (v.count) {
                storage.push_back(v.count & 0xFF);
                storage.push_back((v.count >> 8) & 0xFF);
            }
            storage.insert(storage.end(), static_cast<size_t>(element * (v.count ? v.count : 1)), 0);
        }
        u8(15).u8(n).u16(static_cast<int>(desc.size() + storage.size()));
        b.insert(b.end(), desc.begin(), desc.end());
        b.insert(b.end(), storage.begin(), storage.end());
        return *this;
    }
    // Initialiser block: {variable number, initial bytes}.
    Asm& init(const std::vector<std::pair<int, std::vector<uint8_t>>>& entries) {
        std::vector<uint8_t> body{static_cast<uint8_t>(entries.size())};
        for (const auto& e : entries) {
            body.push_back(static_cast<uint8_t>(e.first));
            body.insert(body.end(), e.second.begin(), e.second.end());
        }
        u8(16).u8(0).u16(static_cast<int>(body.size()));
        b.insert(b.end(), body.begin(), body.end());
        return *this;
    }
    Asm& resume(int n, int m) {
        u8(14).i32(0).u8(n).u8(m);
        for (int k = 0; k < 6 * n + 4 * m; ++k) u8(0);
        return *this;
    }
    // Procedure header; its length is filled in by the next header or finish().
    Asm& proc(const char* name, int results, int args) {
        closeProc();
        procAt_ = static_cast<int>(b.size());
        u8(10).u16(0);
        char n[8] = {};
        std::strncpy(n, name, 8);
        for (char c : n) u8(static_cast<uint8_t>(c));
        return u8((args << 4) | results);
    }
    // Call of world procedure `index` taking `args` arguments (opcode 22).
    Asm& call(int index, int args, int results = 1) {
        u8(22).u16(index).u8((args << 4) | results).u8(0);
        for (int k = 0; k < args; ++k) u8(0);
        return *this;
    }

    // The program with its final end.
    std::vector<uint8_t> finish() {
        closeProc();
        u8(0);
        for (const auto& f : fixups_) {
            int target = labels_[f.second];
            int disp = target - (f.first + 2);
            b[f.first] = static_cast<uint8_t>(disp & 0xFF);
            b[f.first + 1] = static_cast<uint8_t>((disp >> 8) & 0xFF);
        }
        return b;
    }

private:
    std::vector<int> labels_;
    std::vector<std::pair<int, int>> fixups_;
    int procAt_ = -1;
    void closeProc() {
        if (procAt_ < 0) return;
        int rest = static_cast<int>(b.size()) - (procAt_ + 3);
        b[procAt_ + 1] = static_cast<uint8_t>(rest & 0xFF);
        b[procAt_ + 2] = static_cast<uint8_t>((rest >> 8) & 0xFF);
        procAt_ = -1;
    }
};

// ---- harness ----------------------------------------------------------------------------------
// `var`: the local variable i of the running frame, as the variable built-in
// hands it out: a scalar's descriptor type is already a reference tag; an
// array is referenced at its first element.
inline void TestVarExtension() {
    int32_t i = PopKplValue(0);
    uint8_t* frame = gKplLocalFrame;
    if (!frame || i < 0 || i >= frame[-3]) {
        gKplStatus = KPLERR_BAD_VARIABLE;
        return;
    }
    uint8_t tag = frame[3 * i];
    uint8_t* at = frame + LoadI16(frame, 3 * i + 1);
    if (tag & 0x40)
        PushKplPointer(tag, RefOf(at));
    else
        PushKplPointer(static_cast<int16_t>(tag | 0x40), RefOf(at + 2));
}
inline void TestParamExtension() {
    int32_t i = PopKplValue(0);
    PushKplPointer(0x63, RefOf(gKplStackValues + gKplFrameBase + i));
}
inline void TestReturnExtension() {
    int32_t v = PopKplValue(0);
    if (!KplReturnFromCall()) {
        gKplStatus = 0;
        return;
    }
    PushKplValue(0, v);
}
inline void InstallTestExtensions() {
    gKplExtensions[kExtVar] = TestVarExtension;
    gKplExtensions[kExtParam] = TestParamExtension;
    gKplExtensions[kExtReturn] = TestReturnExtension;
}

// Copies code into an engine block (code lives in engine memory, so pointers
// into it are Ref32 values).
inline uint8_t* PlaceCode(const std::vector<uint8_t>& code) {
    auto* block = static_cast<uint8_t*>(AllocMemory(static_cast<int32_t>(code.size())));
    std::memcpy(block, code.data(), code.size());
    return block;
}

// A world holding only the root object with `rootProgram` as its program.
inline void InstallRootProgram(const std::vector<uint8_t>& rootProgram) {
    int32_t recLen = 4 + static_cast<int32_t>(rootProgram.size());
    int32_t used = 256 + OBJ_HEADER_SIZE + recLen + 2;
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(used + 256));
    gWorldBlockCapacity = used + 256;
    gWorldBlockUsed = used;
    uint8_t* obj = gWorldBlock + 256;
    StoreI16(obj, ATTRHEAD_TYPE, ATTR_STANDARD);
    StoreU16(obj, ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI16(obj, OBJ_NUMBER, 0);
    StoreI16(obj, OBJ_SHAPE, -1);
    uint8_t* rec = obj + OBJ_HEADER_SIZE;
    StoreI16(rec, ATTRHEAD_TYPE, ATTR_PROGRAM);
    StoreU16(rec, ATTRHEAD_LENGTH, static_cast<uint16_t>(recLen));
    std::memcpy(rec + 4, rootProgram.data(), rootProgram.size());
    StoreI16(rec + recLen, 0, -1);
    for (int16_t& top : gObjectAttrTop) top = -1;
    GrowAttributePool();
    gAttrPoolCursor = 0;
    BuildObjectIndex(obj, nullptr);
}

struct KplRun {
    int16_t status = 0;
    uint8_t* code = nullptr;
    int32_t length = 0;
};
inline KplRun RunCode(const std::vector<uint8_t>& code) {
    InstallTestExtensions();
    KplRun r;
    r.code = PlaceCode(code);
    r.length = static_cast<int32_t>(code.size());
    r.status = RunKplProgram(r.code, r.length);
    return r;
}
inline int16_t Rerun(const KplRun& r) { return RunKplProgram(r.code, r.length); }

// The value-stack entry `fromTop` below the top after a run.
inline int16_t TagAt(int fromTop = 0) { return gKplStackTypes[gKplStackDepth - 1 - fromTop]; }
inline int32_t ValueAt(int fromTop = 0) { return gKplStackValues[gKplStackDepth - 1 - fromTop]; }
inline float FloatAt(int fromTop = 0) {
    float f;
    int32_t v = ValueAt(fromTop);
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace kplasm
