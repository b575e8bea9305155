#include "engine/kpl/kpl_builtins.h"

#include "engine/core/world_db.h"
#include "engine/kpl/kpl_local.h"

uint8_t* ObjectArgumentNumbered(int32_t type, int32_t* object) {
    int32_t n = KplConvertValue(KplPopRaw(), KPLTYPE_OBJNUM);
    *object = gKplStatus > 0 && n >= 0 && n < kMaxObjects ? n : -1;
    if (*object < 0) return nullptr;
    return GetObjectAttr(uint32_t(n), type);
}

uint8_t* ObjectArgument(int32_t type) {
    int32_t object;
    return ObjectArgumentNumbered(type, &object);
}

void PushKplFieldReference(void* field, int32_t size, int16_t tag) {
    if (field == nullptr) return KplPush(tag, 0);
    KplNoteEngineField(field, size, tag & kKplTagReferenceBit);
    KplPush(tag, static_cast<int32_t>(RefOf(field)));
}

void KplAssignInteger(int16_t refTag, int32_t ref, int32_t value) {
    int16_t depth = gKplStackDepth;
    KplPush(refTag, ref);
    KplPush(KPLTYPE_INT, value);
    KplAssignTop();
    gKplStackDepth = depth;  // the assignment's result is not wanted
}
