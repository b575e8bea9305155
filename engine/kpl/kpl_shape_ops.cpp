// The shape built-ins (opcodes 608 to 639): the stack side of each, taking
// its integer arguments and pushing its result; the work is the shape
// editor's (engine/shape_editor_services.h). References point at single
// fields of the edit buffer and are handed out as engine fields, so that a
// write through one reaches only that field.
#include <array>
#include <utility>

#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/shape_editor_services.h"

namespace {

// What a shape built-in leaves on the stack.
enum ShapeResult : uint8_t { kNothing, kInteger, kShortRef, kByteRef, kUnsignedByteRef };
// Bit of a null reference's tag beside the tag of its kind.
constexpr int16_t kNullReferenceBit = 0x10;

struct ShapeBuiltin {
    uint8_t arguments;
    ShapeResult result;
};

// Per opcode from 608: arguments and result.
constexpr std::array<ShapeBuiltin, kShapeBuiltinCount> kShapeBuiltins = {{
    {1, kInteger},          // 608 _gettype
    {0, kInteger},          // 609 _1stsel
    {1, kInteger},          // 610 _nextsel
    {1, kNothing},          // 611 _select
    {1, kNothing},          // 612 _deselec
    {1, kNothing},          // 613 _obeyshp
    {2, kShortRef},         // 614 _relx
    {2, kShortRef},         // 615 _rely
    {2, kShortRef},         // 616 _relz
    {2, kShortRef},         // 617 _geomp1
    {2, kShortRef},         // 618 _geomp2
    {2, kByteRef},          // 619 _geommul
    {2, kByteRef},          // 620 _geomshf
    {0, kNothing},          // 621 _newrel
    {0, kNothing},          // 622 _newgeom
    {0, kInteger},          // 623 _newfac
    {2, kNothing},          // 624 _mkdyn
    {0, kNothing},          // 625 _mkstat
    {0, kNothing},          // 626 _gtor
    {0, kNothing},          // 627 _clrsel
    {0, kNothing},          // 628 _redraw
    {1, kByteRef},          // 629 _shpcol
    {0, kNothing},          // 630 _clrshp
    {1, kInteger},          // 631 _meshfac
    {1, kUnsignedByteRef},  // 632 _facattr
    {1, kNothing},          // 633 _setcel
    {0, kInteger},          // 634 _cel
    {0, kInteger},          // 635 _numcels
    {0, kInteger},          // 636 _1stfac
    {1, kInteger},          // 637 _nextfac
    {1, kInteger},          // 638 _numpts
    {2, kInteger},          // 639 _facpnt
}};

int16_t ReferenceTag(ShapeResult r) {
    switch (r) {
        case kShortRef: return KPLREF_RW_SHORT;
        case kByteRef: return KPLREF_RW_CHAR;
        default: return KPLREF_RW_UCHAR;
    }
}

template <int32_t Opcode>
void OpShape() {
    constexpr ShapeBuiltin b = kShapeBuiltins[Opcode - kShapeBuiltinFirst];
    int32_t args[2] = {0, 0};
    for (int32_t i = b.arguments - 1; i >= 0; --i) args[i] = KplPopInt();
    if (gKplStatus < 0 || gKplUnderflow) return;
    void* field = nullptr;
    int32_t size = 0;
    const int32_t r = RunShapeBuiltin(Opcode, args, &field, &size);
    if (gKplStatus < 0) return;
    switch (b.result) {
        case kNothing: return;
        case kInteger: return KplPushInt(r);
        default: {
            const int16_t tag = ReferenceTag(b.result);
            if (field == nullptr) return KplPush(int16_t(tag | kNullReferenceBit), 0);
            return PushKplFieldReference(field, size, tag);
        }
    }
}

template <size_t... I>
void InstallAll(KplHandler* t, std::index_sequence<I...>) {
    ((t[kShapeBuiltinFirst + int32_t(I)] = OpShape<kShapeBuiltinFirst + int32_t(I)>), ...);
}

}  // namespace

void InstallKplShapeBuiltins(KplHandler* t) { InstallAll(t, std::make_index_sequence<kShapeBuiltinCount>{}); }
