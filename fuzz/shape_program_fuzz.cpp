// Shape programs: the bytes steer a generator of byte code made of the shape
// built-ins (opcodes 608 to 639, all but the one that runs editor commands)
// with integer arguments of every size, assignments through the references
// they hand out, drops and built-ins short of values, run as
// Rebuild from KPL runs a shape's program: in the shape editor on object 1
// of the built-in world, with the editor's script mode set. Every run must
// end with a status of the interpreter's list and leave the edit buffer's
// used length within the buffer; a write outside the edit buffer or a read
// past a section is the sanitizers' to report. The editor is left without
// committing, so that every run starts on the same shape.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editors/shape/shape_editor.h"
#include "editors/world/world_tree.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo_journal.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_values.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "fuzz/fuzz_engine.h"
#include "testkit/kpl_asm.h"

using namespace kplasm;

namespace {

constexpr int kObeyOpcode = 613;
constexpr int kAssign = 66;
constexpr int kDrop = 33;
constexpr int kMaxInstructions = 400;
constexpr int kSpareValues = 24;

int32_t AnyArgument(FuzzSource& s) {
    switch (s.Pick(5)) {
        case 0: return s.Pick(16) - 2;       // corners, stored points, cells, facets
        case 1: return 8 + s.Pick(24);        // the first stored points
        case 2: return s.Pick(0x10000) - 0x8000;
        case 3: return int32_t(s.U32());
        default: return 2040 + s.Pick(16);    // around the point limits
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSource source(data, size);
    FuzzStartEngine();
    SetCurrentObject(1);
    if (!gSelectedObject || EnterShapeEditor() != 0) {
        FuzzEndRun();
        return 0;
    }
    Asm a;
    // Values to spare, so that most runs go on past a built-in short of arguments.
    for (int i = 0; i < kSpareValues; ++i) a.lit(AnyArgument(source));
    for (int i = 0; i < kMaxInstructions && !source.empty(); ++i) {
        switch (source.Pick(6)) {
            case 0:
            case 1: {  // a built-in, mostly with two values before it (the extra ones stay on the stack)
                int op = kShapeBuiltinFirst + source.Pick(kShapeBuiltinCount);
                if (op == kObeyOpcode) op = kShapeBuiltinFirst;
                if (source.Pick(4) != 0) a.lit(AnyArgument(source)).lit(AnyArgument(source));
                a.op(op);
                break;
            }
            case 2: a.lit(AnyArgument(source)); break;
            case 3: a.lit(AnyArgument(source)); break;
            case 4: a.op(kDrop); break;
            default: {  // a reference built-in with both arguments, then a store through it
                const int op = 614 + source.Pick(7);
                a.lit(AnyArgument(source)).lit(AnyArgument(source)).op(op).lit(AnyArgument(source)).op(kAssign).op(kDrop);
                break;
            }
        }
    }
    a.op(KPLOP_END);
    auto* code = static_cast<uint8_t*>(AllocMemory(int32_t(a.b.size())));
    std::memcpy(code, a.b.data(), a.b.size());
    gShapeScriptMode = 1;
    const int16_t status = RunKplProgram(code, int32_t(a.b.size()));
    gShapeScriptMode = 0;
    FreeMemory(code);
    if (std::getenv("FW_FUZZ_VERBOSE"))
        std::fprintf(stderr, "shape program: %zu bytes, status %d, edit buffer %d bytes\n", a.b.size(), status, gShapeEditUsed);
    if (status > 0 || status < -49) std::abort();
    FuzzReached();
    if (gShapeEditBuffer && (gShapeEditUsed < 2 || gShapeEditUsed > kShapeEditBufferSize)) std::abort();
    gShapeEditModified = 0;
    ExitShapeEditor();
    FuzzEndRun();
    return 0;
}
