#include "engine/run/draw_order.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/display.h"
#include "engine/run/renderer.h"
#include "engine/shell_services.h"

T_SORTRECORD* gSortRecords;
int32_t gSortRecordCapacity;
uint8_t* gPlacedMarks;
int32_t gPlacedMarkCapacity;
int32_t gSortEyeX, gSortEyeY, gSortEyeZ;
int16_t gSortAllForDepth;
int16_t gSortHintsPresent;

// The eye the chains are sorted against; nested frames move it into their
// rotated frame for the time their chain is sorted.
static int32_t sEye[3];

static inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

static uint8_t* Link(const uint8_t* entry, int32_t field) { return static_cast<uint8_t*>(PtrOf(LoadU32(entry, field))); }
static void SetLink(uint8_t* entry, int32_t field, const uint8_t* target) { StoreU32(entry, field, RefOf(target)); }
static void AddOrder(uint8_t* entry, int16_t bits) {
    StoreI16(entry, DLE_ORDER, static_cast<int16_t>(LoadI16(entry, DLE_ORDER) | bits));
}

static int32_t DepthMode() { return gEnvironment ? static_cast<int32_t>(LoadU32(gEnvironment, ENV_OPTIONS) & kEnvDepthModeBits) : 0; }
static bool DeviceHasDepthBuffer() { return (CurrentScreenFlags() & SCREEN_DEPTH_BUFFER) != 0; }

// The object's record of `type` through its header's attribute array.
static uint8_t* HeaderAttr(const uint8_t* header, int32_t type) {
    if (!header || LoadI16(header, OBJ_TOP_TYPE) < type) return nullptr;
    auto* attrs = static_cast<uint8_t* const*>(PtrOf(LoadU32(header, OBJ_ATTRS)));
    return attrs ? attrs[type] : nullptr;
}

static bool HasTurn(const uint8_t* rotations) {
    return rotations && (LoadI16(rotations, 4) | LoadI16(rotations, 6) | LoadI16(rotations, 8)) != 0;
}

uint8_t* SortDrawingList() {
    uint8_t* list = gDrawListBuffers[0];
    if (!list) return list;
    uint8_t* first = Link(list, DLE_FIRST_CHILD);
    if ((CurrentScreenFlags() & SCREEN_NO_ORDER) || !first) return list;
    gSortAllForDepth = DepthMode() == 1 ? 1 : 0;
    for (int i = 0; i < 3; ++i) sEye[i] = LoadI32(gCurrentView, 54 + 4 * i);
    SortEntryChain(first, nullptr);
    return list;
}

// Makes sure the placed marks hold n bytes.
static bool EnsureMarks(int32_t n) {
    if (n <= gPlacedMarkCapacity) return true;
    int32_t want = n + n / 2 + 1;
    void* grown = ReallocMemory(gPlacedMarks, want);
    if (!grown) return false;
    gPlacedMarks = static_cast<uint8_t*>(grown);
    gPlacedMarkCapacity = want;
    return true;
}

void SortEntryChain(uint8_t* first, uint8_t* parent) {
    if (!first) return;
    // The link that holds the chain's first entry: the parent's nested
    // pointer, or the list header's at the top level.
    uint8_t* holder = parent ? parent : gDrawListBuffers[0];
    int32_t n = 0;
    for (uint8_t* e = first; e; e = Link(e, DLE_NEXT)) {
        ++n;
        if (gSortAllForDepth == 1) AddOrder(e, ORDER_DEPTH_RESOLVE);
    }
    bool marks = EnsureMarks(n);
    if (marks) std::memset(gPlacedMarks, 0, static_cast<size_t>(n));
    int32_t saveOrigin[3] = {gObjectOriginX, gObjectOriginY, gObjectOriginZ};
    gSortEyeX = Wrap32(int64_t(sEye[0]) - saveOrigin[0]);
    gSortEyeY = Wrap32(int64_t(sEye[1]) - saveOrigin[1]);
    gSortEyeZ = Wrap32(int64_t(sEye[2]) - saveOrigin[2]);

    if (marks && BuildSortRecords(first)) {
        const bool depthDevice = DepthMode() != 3 && DeviceHasDepthBuffer();
        uint8_t* cursor = first;
        int32_t start = 0;
        for (int32_t pass = 0; pass < n && cursor; ++pass) {
            uint8_t* a = cursor;
            int32_t j = start;
            while (a && (gPlacedMarks[j] & 1)) {
                a = Link(a, DLE_NEXT);
                ++j;
            }
            if (!a) break;
            uint8_t* firstMoved = nullptr;
            int32_t firstMovedAt = 0;
            int32_t k = j + 1;
            for (uint8_t* b = Link(a, DLE_NEXT); b; ++k) {
                uint8_t* after = Link(b, DLE_NEXT);
                int16_t r = CompareEntryOrder(a, b);
                int16_t fa = LoadI16(a, DLE_ORDER), fb = LoadI16(b, DLE_ORDER);
                if (r & 2) {
                    AddOrder(a, ORDER_DEPTH_RESOLVE);
                    AddOrder(b, ORDER_DEPTH_RESOLVE);
                } else if ((fa & ORDER_DEPTH_RESOLVE) && (fb & ORDER_DEPTH_RESOLVE) && !(fa & ORDER_BY_DISTANCE) &&
                           !(fb & ORDER_BY_DISTANCE)) {
                    r = 0;
                }
                if (r & 1) {
                    if (gPlacedMarks[k] & 1) {
                        if (depthDevice) {
                            AddOrder(a, ORDER_DEPTH_RESOLVE);
                            AddOrder(b, ORDER_DEPTH_RESOLVE);
                        }
                    } else {
                        // Unlink b, then link it in directly before a.
                        uint8_t* bPrev = Link(b, DLE_PREV);
                        if (bPrev) SetLink(bPrev, DLE_NEXT, after);
                        if (after) SetLink(after, DLE_PREV, bPrev);
                        uint8_t* aPrev = Link(a, DLE_PREV);
                        SetLink(b, DLE_PREV, aPrev);
                        SetLink(b, DLE_NEXT, a);
                        SetLink(a, DLE_PREV, b);
                        if (aPrev) {
                            SetLink(aPrev, DLE_NEXT, b);
                        } else {
                            first = b;
                            SetLink(holder, DLE_FIRST_CHILD, b);
                        }
                        uint8_t mark = gPlacedMarks[k];
                        std::memmove(gPlacedMarks + j + 1, gPlacedMarks + j, static_cast<size_t>(k - j));
                        gPlacedMarks[j] = mark;
                        if (!firstMoved) {
                            firstMoved = b;
                            firstMovedAt = j;
                        }
                        ++j;
                    }
                }
                b = after;
            }
            gPlacedMarks[j] |= 1;
            if (!firstMoved) {
                cursor = Link(a, DLE_NEXT);
                start = j + 1;
            } else {
                cursor = firstMoved;
                start = firstMovedAt;
            }
        }
        RestoreEntryNumbers(first, n);
    }

    // Nested chains, each in its parent's frame.
    for (uint8_t* e = first; e; e = Link(e, DLE_NEXT)) {
        uint8_t* nested = Link(e, DLE_FIRST_CHILD);
        if (!nested) continue;
        int32_t eye[3] = {sEye[0], sEye[1], sEye[2]};
        int32_t origin[3] = {gObjectOriginX, gObjectOriginY, gObjectOriginZ};
        uint8_t* header = Link(e, DLE_HEADER);
        uint32_t flagsA = header ? LoadU32(header, OBJ_FLAGS_A) : 0;
        if (header) {
            int32_t position[3] = {LoadI32(header, OBJ_POSITION), LoadI32(header, OBJ_POSITION + 4),
                                   LoadI32(header, OBJ_POSITION + 8)};
            int32_t* o[3] = {&gObjectOriginX, &gObjectOriginY, &gObjectOriginZ};
            if (uint8_t* rotations = HeaderAttr(header, ATTR_ROTATIONS)) {
                int32_t base[3];
                int32_t v[3];
                for (int i = 0; i < 3; ++i) {
                    *o[i] = Wrap32(int64_t(*o[i]) + position[i]);
                    base[i] = Wrap32(int64_t(*o[i]) + LoadI32(rotations, 18 + 4 * i));
                    v[i] = Wrap32(int64_t(sEye[i]) - base[i]);
                }
                int32_t s = 0;
                while (std::max({std::llabs(int64_t(v[0])), std::llabs(int64_t(v[1])), std::llabs(int64_t(v[2]))}) >= 18689) {
                    for (int32_t& c : v) c >>= 1;
                    ++s;
                }
                T_MATRIX3 m;
                int16_t code = Mat3FromAnglesZXY(static_cast<ANGLE16>(-LoadI16(rotations, 4)),
                                                 static_cast<ANGLE16>(-LoadI16(rotations, 6)),
                                                 static_cast<ANGLE16>(-LoadI16(rotations, 8)), &m);
                int16_t p[4] = {static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), 0, static_cast<int16_t>(v[2])};
                RotateVector16(p, &m, code);
                const int16_t r[3] = {p[0], p[1], p[3]};
                for (int i = 0; i < 3; ++i) sEye[i] = Wrap32(int64_t(base[i]) + int64_t(r[i]) * (int64_t(1) << s));
            } else if (flagsA & kFlagsAMovable) {
                for (int i = 0; i < 3; ++i) *o[i] = position[i];
            } else {
                for (int i = 0; i < 3; ++i) *o[i] = Wrap32(int64_t(*o[i]) + position[i]);
            }
        }
        if (!(flagsA & 0x80000000u)) {
            int16_t keep = gSortAllForDepth;
            if (LoadI16(e, DLE_ORDER) & ORDER_DEPTH_RESOLVE) gSortAllForDepth = 1;
            SortEntryChain(nested, e);
            gSortAllForDepth = keep;
        }
        for (int i = 0; i < 3; ++i) sEye[i] = eye[i];
        gObjectOriginX = origin[0];
        gObjectOriginY = origin[1];
        gObjectOriginZ = origin[2];
    }
}

int16_t BuildSortRecords(uint8_t* first) {
    gSortHintsPresent = 0;
    int32_t i = 0;
    for (uint8_t* e = first; e; e = Link(e, DLE_NEXT), ++i) {
        if (i >= gSortRecordCapacity) {
            void* grown = ReallocMemory(gSortRecords, (gSortRecordCapacity + 80) * static_cast<int32_t>(sizeof(T_SORTRECORD)));
            if (!grown) {
                RestoreEntryNumbers(first, gSortRecordCapacity);
                return 0;
            }
            gSortRecords = static_cast<T_SORTRECORD*>(grown);
            gSortRecordCapacity += 80;
        }
        T_SORTRECORD& r = gSortRecords[i];
        r = T_SORTRECORD{};
        r.object = LoadI16(e, DLE_OBJECT);
        StoreI16(e, DLE_OBJECT, static_cast<int16_t>(i));
        if (uint8_t* header = Link(e, DLE_HEADER)) ComputeSortBox(r.object, header, &r);
        // The entry's first attachment record.
        uint32_t at = LoadU16(e, DLE_HEADER_LENGTH);
        for (int guard = 0; guard < 100000; ++guard) {
            int16_t kind = LoadI16(e, at);
            if (kind == -1) break;
            uint16_t length = LoadU16(e, at + 2);
            if (kind == DRAWREC_ATTACHMENTS) {
                gSortHintsPresent = 1;
                r.attachments = RefOf(e + at);
                break;
            }
            if (length < 4) break;
            at += length;
        }
    }
    return 1;
}

void RotatedBoxBounds(uint8_t* header, const int32_t lo[3], const int32_t size[3], int32_t mn[3], int32_t mx[3]) {
    // The minimum corner and the three corners one size step along each
    // axis, through the object's own rotation and position.
    int32_t c[4][3];
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i) c[k][i] = lo[i];
        if (k > 0) c[k][k - 1] = Wrap32(int64_t(lo[k - 1]) + size[k - 1]);
    }
    uint32_t parent = LoadU32(header, OBJ_PARENT);
    StoreU32(header, OBJ_PARENT, 0);
    uint32_t number = static_cast<uint16_t>(LoadI16(header, OBJ_NUMBER));
    for (auto& p : c) LocalToWorldPosition(&p[0], &p[1], &p[2], number, 0, nullptr);
    StoreU32(header, OBJ_PARENT, parent);
    for (int i = 0; i < 3; ++i) {
        int64_t dx = int64_t(c[1][i]) - c[0][i], dy = int64_t(c[2][i]) - c[0][i], dz = int64_t(c[3][i]) - c[0][i];
        int64_t corner[8];
        for (int k = 0; k < 8; ++k)
            corner[k] = c[0][i] + ((k & 4) ? dx : 0) + ((k & 2) ? dy : 0) + ((k & 1) ? dz : 0);
        int64_t a = corner[0], b = corner[0];
        for (int64_t v : corner) {
            a = std::min(a, v);
            b = std::max(b, v);
        }
        mn[i] = Wrap32(a);
        mx[i] = Wrap32(b);
    }
}

void ComputeSortBox(int16_t, uint8_t* header, T_SORTRECORD* record) {
    const uint8_t* cuboid = HeaderAttr(header, ATTR_SORTING_CUBOID);
    int32_t lo[3], size[3];
    for (int i = 0; i < 3; ++i) {
        lo[i] = cuboid ? LoadI32(cuboid, 4 + 4 * i) : 0;
        size[i] = cuboid ? LoadI32(cuboid, 16 + 4 * i) : LoadI32(header, OBJ_SIZE + 4 * i);
    }
    uint32_t flagsA = LoadU32(header, OBJ_FLAGS_A);
    bool movable = (flagsA & kFlagsAMovable) != 0;
    const int32_t origin[3] = {gObjectOriginX, gObjectOriginY, gObjectOriginZ};
    int32_t mn[3], mx[3];
    const uint8_t* rotations = HeaderAttr(header, ATTR_ROTATIONS);
    if ((flagsA & 0x800000) && HasTurn(rotations)) {
        RotatedBoxBounds(header, lo, size, mn, mx);
    } else {
        for (int i = 0; i < 3; ++i) {
            int32_t position = LoadI32(header, OBJ_POSITION + 4 * i);
            mn[i] = Wrap32(int64_t(position) + (cuboid ? lo[i] : 0));
            mx[i] = Wrap32(int64_t(mn[i]) + size[i]);
        }
    }
    const int32_t eye[3] = {gSortEyeX, gSortEyeY, gSortEyeZ};
    for (int i = 0; i < 3; ++i) {
        if (movable) {
            mn[i] = Wrap32(int64_t(mn[i]) - origin[i]);
            mx[i] = Wrap32(int64_t(mx[i]) - origin[i]);
        }
        mn[i] = Wrap32(int64_t(mn[i]) - eye[i]);
        mx[i] = Wrap32(int64_t(mx[i]) - eye[i]);
    }
    record->minX = mn[0];
    record->maxX = mx[0];
    record->minY = mn[1];
    record->maxY = mx[1];
    record->minZ = mn[2];
    record->maxZ = mx[2];
}

void RestoreEntryNumbers(uint8_t* first, int32_t count) {
    uint8_t* e = first;
    for (int32_t i = 0; i < count && e; ++i, e = Link(e, DLE_NEXT)) {
        int16_t w = LoadI16(e, DLE_OBJECT);
        if (w >= 0 && w < gSortRecordCapacity)
            StoreI16(e, DLE_OBJECT, gSortRecords[w].object);
        else if (w < 0)
            StoreI16(e, DLE_OBJECT, static_cast<int16_t>(-w));
    }
}

// The bit-15 flag of `object` in an attachment record, or -1 when absent.
static int32_t AttachmentFlag(Ref32 record, int16_t object) {
    const uint8_t* r = static_cast<const uint8_t*>(PtrOf(record));
    if (!r) return -1;
    int32_t count = (static_cast<int32_t>(LoadU16(r, 2)) - 4) / 2;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t v = LoadU16(r, 4 + 2 * i);
        if ((v & 0x7FFF) == (static_cast<uint16_t>(object) & 0x7FFF)) return v >> 15;
    }
    return -1;
}

static int64_t Distance(const T_SORTRECORD& r) {
    return std::llabs((int64_t(r.minX) + r.maxX) >> 1) + std::llabs((int64_t(r.minY) + r.maxY) >> 1) +
           std::llabs((int64_t(r.minZ) + r.maxZ) >> 1);
}

static bool Straddles(int32_t mn, int32_t mx) { return (mn < 0) != (mx < 0); }

// The vote of one axis on which the boxes are apart.
static int32_t AxisVote(int32_t aMin, int32_t aMax, int32_t bMin, int32_t bMax) {
    if (Straddles(aMin, aMax)) return 1;
    if (Straddles(bMin, bMax)) return 0;
    if (aMax < 0) {  // a on the negative side
        if (bMax >= 0) return 8;
        if (aMax != bMax) return aMax > bMax ? 1 : 0;
        return aMin > bMin ? 1 : 0;
    }
    if (bMax < 0) return 8;
    if (aMin != bMin) return aMin < bMin ? 1 : 0;
    return aMax < bMax ? 1 : 0;
}

int16_t CompareEntryOrder(uint8_t* a, uint8_t* b) {
    int16_t ia = LoadI16(a, DLE_OBJECT), ib = LoadI16(b, DLE_OBJECT);
    if (ia < 0 || ib < 0 || ia >= gSortRecordCapacity || ib >= gSortRecordCapacity) return 0;
    const T_SORTRECORD& ra = gSortRecords[ia];
    const T_SORTRECORD& rb = gSortRecords[ib];
    if (ra.object == rb.object) return 0;
    if (!LoadU32(a, DLE_HEADER)) return 0;
    if (!LoadU32(b, DLE_HEADER)) return 1;
    if (gSortHintsPresent) {
        int32_t f = AttachmentFlag(ra.attachments, rb.object);
        if (f >= 0) return static_cast<int16_t>(f);
        f = AttachmentFlag(rb.attachments, ra.object);
        if (f >= 0) return static_cast<int16_t>(f ^ 1);
    }
    int32_t t = 0;
    if (ra.minX < rb.maxX && rb.minX < ra.maxX) t |= 4;
    if (ra.minY < rb.maxY && rb.minY < ra.maxY) t |= 2;
    if (ra.minZ < rb.maxZ && rb.minZ < ra.maxZ) t |= 1;
    int32_t d = t ^ 7;
    if (d == 0) {
        int16_t farther = Distance(rb) > Distance(ra) ? 1 : 0;
        if (DepthMode() != 3 && DeviceHasDepthBuffer()) {
            int16_t fa = LoadI16(a, DLE_ORDER), fb = LoadI16(b, DLE_ORDER);
            if (!(fa & ORDER_BY_DISTANCE)) return 2;
            if (!(fb & ORDER_BY_DISTANCE)) return 3;
            return static_cast<int16_t>(2 + farther);
        }
        return farther;
    }
    int32_t sum = 0;
    if (d & 4) sum += AxisVote(ra.minX, ra.maxX, rb.minX, rb.maxX) * 4;
    if (d & 2) sum += AxisVote(ra.minY, ra.maxY, rb.minY, rb.maxY) * 2;
    if (d & 1) sum += AxisVote(ra.minZ, ra.maxZ, rb.minZ, rb.maxZ);
    if ((sum & 7) != d) return 0;
    return TestAngularOverlap(&ra, &rb);
}

int16_t TestAngularOverlap(const T_SORTRECORD* a, const T_SORTRECORD* b) {
    int32_t s = (Straddles(a->minX, a->maxX) ? 1 : 0) | (Straddles(a->minY, a->maxY) ? 2 : 0) |
                (Straddles(a->minZ, a->maxZ) ? 4 : 0);
    if (s == 7) return 1;
    if ((s & 5) != 5 &&
        !PlaneAngularOverlap(a->minX, a->maxX, a->minZ, a->maxZ, b->minX, b->maxX, b->minZ, b->maxZ))
        return 0;
    if ((s & 6) != 6 &&
        !PlaneAngularOverlap(a->minY, a->maxY, a->minZ, a->maxZ, b->minY, b->maxY, b->minZ, b->maxZ))
        return 0;
    if ((s & 3) != 3 &&
        !PlaneAngularOverlap(a->minY, a->maxY, a->minX, a->maxX, b->minY, b->maxY, b->minX, b->maxX))
        return 0;
    return 1;
}

// Halves both values until neither magnitude passes 32767.
static void Reduce(int64_t& p, int64_t& q) {
    while ((std::llabs(p) | std::llabs(q)) > 32767) {
        p >>= 1;
        q >>= 1;
    }
}

int16_t PlaneAngularOverlap(int32_t ia0, int32_t ia1, int32_t ic0, int32_t ic1, int32_t ib0, int32_t ib1,
                            int32_t id0, int32_t id1) {
    // Wide integers: the same results as 32-bit arithmetic wherever that does
    // not overflow, and defined where it would.
    int64_t a0 = ia0, a1 = ia1, c0 = ic0, c1 = ic1, b0 = ib0, b1 = ib1, d0 = id0, d1 = id1;
    int64_t o, l, m;
    bool flag = d0 < 0;
    if (a1 > 0) {
        if (a0 >= 0) {
            if (b0 < 0) b0 = 0;
            o = flag ? b0 : b1;
            l = (c1 < 0) ? a1 : a0;
            m = (c0 < 0) ? a0 : a1;
            if (d1 >= 0) b1 = b0;
        } else if (c1 > 0) {
            int64_t r = flag ? 0 : d0;
            o = (b0 < 0) ? r : d1;
            d0 = b0;
            l = c0;
            m = c0;
            c0 = a0;
            c1 = a1;
            if (b1 < 0) {
                std::swap(b1, d1);
            } else {
                d1 = b1;
                b1 = r;
            }
        } else {
            int64_t mn = std::min<int64_t>(d1, 0);
            l = -c1;
            d1 = b1;
            o = -((b0 < 0) ? mn : d0);
            b1 = -((b1 < 0) ? d0 : mn);
            d0 = b0;
            c0 = a0;
            m = l;
            c1 = a1;
        }
    } else {
        int64_t mn = std::min<int64_t>(b1, 0);
        o = -(flag ? mn : b0);
        b1 = -((d1 < 0) ? b0 : mn);
        l = -((c1 < 0) ? a0 : a1);
        m = -((c0 < 0) ? a1 : a0);
    }
    if (m < 0) {
        c0 = -c0;
        m = -m;
    }
    if (o < 0) {
        d0 = -d0;
        o = -o;
    }
    if (l < 0) {
        l = -l;
        c1 = -c1;
    }
    if (b1 < 0) {
        d1 = -d1;
        b1 = -b1;
    }
    Reduce(c0, d1);
    Reduce(m, b1);
    Reduce(c1, d0);
    Reduce(o, l);
    if (d1 * m < c0 * b1 || c1 * o < d0 * l) return 0;
    return 1;
}
