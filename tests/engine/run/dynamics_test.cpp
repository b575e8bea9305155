#include "engine/run/dynamics.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using V3 = std::array<int32_t, 3>;

// The initial fields of a DYNAMICS record (the world reset makes them current).
struct Motion {
    uint32_t flags = DYNF_ACTIVE;
    int16_t gravity = 0;
    int16_t stepHeight = 0;
    V3 velocity{}, acceleration{}, maximum{};
    std::array<int16_t, 3> friction{}, bounce{};
    int16_t reference = -1;
};

Bytes DynamicsRecord(const Motion& m) {
    Bytes p(254, 0);
    auto at = [&](int field) { return p.data() + field - 4; };
    StoreU32(at(DYN_INITIAL_FLAGS), 0, m.flags);
    StoreI16(at(DYN_REFERENCE), 0, m.reference);
    StoreI16(at(DYN_INITIAL_GRAVITY), 0, m.gravity);
    StoreI16(at(DYN_STEP_HEIGHT + 2), 0, m.stepHeight);
    for (int i = 0; i < 3; ++i) {
        StoreI32(at(DYN_VELOCITY + 12 + 4 * i), 0, m.velocity[i]);
        StoreI32(at(DYN_ACCELERATION + 12 + 4 * i), 0, m.acceleration[i]);
        StoreI32(at(DYN_MAX_SPEED + 12 + 4 * i), 0, m.maximum[i]);
        StoreI16(at(DYN_FRICTION + 6 + 2 * i), 0, m.friction[i]);
        StoreI16(at(DYN_BOUNCE + 6 + 2 * i), 0, m.bounce[i]);
    }
    return Attr(ATTR_DYNAMICS, p);
}

// ANGULAR_VELOCITY: current and initial angles.
Bytes AngularVelocity(int x, int y, int z) { return Attr(ATTR_ANGULAR_VELOCITY, I16s({x, y, z, x, y, z})); }

uint8_t* Header(int n) { return GetObjectHeader(uint32_t(n)); }
uint8_t* Dyn(int n) { return GetObjectAttr(uint32_t(n), ATTR_DYNAMICS); }
V3 Position(int n) {
    const uint8_t* h = Header(n);
    return {LoadI32(h, OBJ_POSITION), LoadI32(h, OBJ_POSITION + 4), LoadI32(h, OBJ_POSITION + 8)};
}
void SetFlagsB(int n, uint32_t bits) { StoreU32(Header(n), OBJ_FLAGS_B, LoadU32(Header(n), OBJ_FLAGS_B) | bits); }

void Frames(uint8_t* root, int n) {
    for (int i = 0; i < n; ++i) RunDynamics(root);
}

}  // namespace

TEST(Dynamics, AFallingObjectLandsOnTheGroundAndRests) {
    Motion fall;
    fall.gravity = 300;
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {0, 100, 0}, {100, 100, 100}, -1, {DynamicsRecord(fall)}}}});
    // Frame 1: the fall speed becomes -300; the ground stops the box with its
    // bottom at 0: a landing with no bounce, so gravity ends and it rests.
    Frames(root, 1);
    EXPECT_EQ(Position(1), (V3{0, 0, 0}));
    const uint8_t* d = Dyn(1);
    EXPECT_EQ(LoadI16(d, DYN_FALL_SPEED), 0);
    EXPECT_EQ(LoadI16(d, DYN_GRAVITY), 0);
    EXPECT_EQ(LoadI16(d, DYN_LAST_HIT), 0);  // the ground
    EXPECT_EQ(LoadI16(d, DYN_LAST_BOX), 1);
    EXPECT_EQ(LoadI16(d, DYN_STANDING_ON), 0);
    EXPECT_EQ(LoadU16(Header(1), OBJ_RUNTIME_WORD), kRuntimeCollided | kRuntimeLandedFalling);
    Frames(root, 20);
    EXPECT_EQ(Position(1), (V3{0, 0, 0}));
    EXPECT_EQ(LoadI16(Dyn(1), DYN_FALL_SPEED), 0);
}

TEST(Dynamics, AFallingObjectLandsOnAnotherObjectsBox) {
    Motion fall;
    fall.gravity = 100;
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {},
                                  {Obj{1, {50, 200, 50}, {50, 50, 50}, -1, {DynamicsRecord(fall)}},
                                   Obj{2, {0, 0, 0}, {200, 50, 200}}}});
    // Fall speeds -100 (to y 100), then -200: the table's top (50) is met a
    // quarter of the way down.
    Frames(root, 2);
    EXPECT_EQ(Position(1), (V3{50, 50, 50}));
    EXPECT_EQ(LoadI16(Dyn(1), DYN_LAST_HIT), 2);
    EXPECT_EQ(LoadI16(Dyn(1), DYN_STANDING_ON), 2);
    Frames(root, 10);
    EXPECT_EQ(Position(1), (V3{50, 50, 50}));
}

TEST(Dynamics, ObjectsCollideRaiseTheNamedEventsAndBounceBack) {
    Motion mover;
    mover.flags = DYNF_ACTIVE | DYNF_RESTING | 5;  // event 5 on what it hits
    mover.velocity = {300, 0, 0};
    mover.bounce = {0x4000, 0, 0};
    Motion wall;
    wall.flags = 6;  // not moving itself; event 6 on what hits it
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {},
                                  {Obj{1, {0, 0, 0}, {100, 100, 100}, -1, {DynamicsRecord(mover)}},
                                   Obj{2, {500, 0, 0}, {100, 100, 100}, -1, {DynamicsRecord(wall)}}}});
    Frames(root, 1);
    EXPECT_EQ(Position(1), (V3{300, 0, 0}));
    EXPECT_EQ(LoadI16(Dyn(1), DYN_LAST_HIT), 0);  // nothing hit yet
    // Frame 2: 300 asked, the wall's face met after 100.
    Frames(root, 1);
    EXPECT_EQ(Position(1), (V3{400, 0, 0}));
    EXPECT_EQ(LoadI16(Dyn(1), DYN_LAST_HIT), 2);
    EXPECT_EQ(LoadI16(Dyn(1), DYN_LAST_BOX), 1);
    EXPECT_EQ(LoadI16(Dyn(2), DYN_LAST_HIT), 1);
    EXPECT_EQ(LoadI16(Dyn(2), DYN_LAST_BOX), 1);
    EXPECT_EQ(LoadU16(Header(2), OBJ_RUNTIME_WORD), kRuntimeCollided | (1 << 5));
    EXPECT_EQ(LoadU16(Header(1), OBJ_RUNTIME_WORD), kRuntimeCollided | (1 << 6));
    // The bounce: this frame's displacement times the bounce factor, turned
    // round on the hit axis; velocity and displacement cleared.
    EXPECT_EQ(LoadI32(Dyn(1), DYN_ACCELERATION), -300);
    EXPECT_EQ(LoadI32(Dyn(1), DYN_VELOCITY), 0);
    EXPECT_EQ(Position(2), (V3{500, 0, 0}));
    Frames(root, 1);
    EXPECT_EQ(Position(1), (V3{100, 0, 0}));
}

TEST(Dynamics, FrictionStopsASlidingObject) {
    // An object resting on the ground with an acceleration: each frame the
    // acceleration loses the friction's fraction (2.14, floored); when that
    // leaves it unchanged it moves one unit towards 0.
    struct Case {
        int32_t acceleration;
        int16_t friction;
        std::vector<int32_t> steps;  // x displacement per frame until it stops
    } cases[] = {
        {1000, 0x2000, {500, 250, 125, 62, 31, 15, 7, 3, 1}},
        {-1000, 0x2000, {-500, -250, -125, -63, -32, -16, -8, -4, -2, -1}},
        {3, 1, {2, 1}},
        {1000, 0x4000, {}},
    };
    for (const Case& c : cases) {
        Motion slide;
        slide.flags = DYNF_ACTIVE | DYNF_RESTING;
        slide.acceleration = {c.acceleration, 0, 0};
        slide.friction = {c.friction, 0, 0};
        uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {0, 0, 0}, {10, 10, 10}, -1, {DynamicsRecord(slide)}}}});
        int32_t x = 0;
        for (int32_t step : c.steps) {
            Frames(root, 1);
            x += step;
            ASSERT_EQ(Position(1)[0], x) << c.acceleration << " friction " << c.friction;
        }
        Frames(root, 5);
        EXPECT_EQ(Position(1)[0], x) << c.acceleration;
        EXPECT_EQ(LoadI32(Dyn(1), DYN_ACCELERATION), 0);
    }
}

TEST(Dynamics, ExtremeValuesStayInsideTheirFields) {
    Motion m;
    m.gravity = 32767;
    m.acceleration = {INT32_MAX, 0, 0};
    m.friction = {-0x4000, 0, 0};  // a factor of 0x8000
    m.velocity = {0, 0, INT32_MIN};  // maximum 0: held at 0x3fffffff
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {0, 2000000000, 0}, {10, 10, 10}, -1, {DynamicsRecord(m)}}}});
    Frames(root, 1);
    // 0x3fffffff x 0x8000 >> 14; the fall speed -32767.
    EXPECT_EQ(LoadI32(Dyn(1), DYN_ACCELERATION), 0x7FFFFFFE);
    EXPECT_EQ(Position(1), (V3{0x7FFFFFFE, 2000000000 - 32767, -0x3FFFFFFF}));
    Frames(root, 2);
    // Positions saturate; the fall speed stops at the end of its 16 bits.
    EXPECT_EQ(LoadI16(Dyn(1), DYN_FALL_SPEED), -32768);
    EXPECT_EQ(Position(1), (V3{INT32_MAX, 2000000000 - 32767 - 2 * 32768, INT32_MIN}));
    EXPECT_EQ(LoadI32(Dyn(1), DYN_VELOCITY + 8), -0x3FFFFFFF);
}

TEST(Dynamics, VelocityIsClampedAndTurnedByTheReferenceObject) {
    Motion m;
    m.flags = DYNF_ACTIVE | DYNF_RESTING;
    m.velocity = {-70000, 0, 1000};
    m.maximum = {50000, 0, 0};  // 0: no limit
    m.reference = 2;
    Obj turner{2, {0, 0, 0}, {}, -1, {Rotations(0, 0x4000, 0)}};
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {0, 0, 0}, {10, 10, 10}, -1, {DynamicsRecord(m)}}, turner}});
    // (-50000, 0, 1000) turned a quarter turn about y: (x, z) -> (z, -x).
    Frames(root, 1);
    EXPECT_EQ(LoadI32(Dyn(1), DYN_VELOCITY), -50000);
    EXPECT_EQ(LoadI32(Dyn(1), DYN_VELOCITY + 8), 1000);
    EXPECT_EQ(Position(1), (V3{1000, 0, 50000}));
    // In world axes the velocity is not turned.
    SetFlagsB(1, MOVEB_WORLD_AXES);
    Frames(root, 1);
    EXPECT_EQ(Position(1), (V3{-49000, 0, 51000}));
}

TEST(Dynamics, AngularVelocityTurnsByItsAnglesEachFrame) {
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {},
                                  {Obj{1, {}, {10, 10, 10}, -1, {Rotations(0, 0xFF80, 0x10), AngularVelocity(0x40, 0x100, 0)}},
                                   Obj{2, {}, {10, 10, 10}, -1, {Rotations(0, 0, 0), AngularVelocity(0x40, 0, 0)}}}});
    SetFlagsB(2, MOVEB_ANGULAR_OFF);
    Frames(root, 3);
    const uint8_t* r1 = GetObjectAttr(1, ATTR_ROTATIONS);
    EXPECT_EQ(LoadU16(r1, 4), 0xC0);
    EXPECT_EQ(LoadU16(r1, 6), 0x280);  // 0xFF80 + 3 x 0x100, wrapping
    EXPECT_EQ(LoadU16(r1, 8), 0x10);
    EXPECT_EQ(LoadU16(GetObjectAttr(2, ATTR_ROTATIONS), 4), 0);
}

TEST(Dynamics, AnimationsStepThroughTheirCellsByMode) {
    struct Case {
        int first, last, position, step, mode;
        std::vector<int> positions;  // after frames 1 to 6
        int finalMode;
    } cases[] = {
        {2, 4, 512, 256, ANIM_CYCLE, {768, 1024, 512, 768, 1024, 512}, ANIM_CYCLE},
        {2, 4, 512, -256, ANIM_CYCLE, {1024, 768, 512, 1024, 768, 512}, ANIM_CYCLE},
        {2, 4, 1024, 256, ANIM_BACK_AND_FORTH, {1024, 768, 512, 512, 768, 1024}, ANIM_BACK_AND_FORTH},
        {2, 4, 512, 256, ANIM_CYCLE_ONE_FRAME, {768, 768, 768, 768, 768, 768}, ANIM_STOPPED},
        // One cycle: stops in the last cell once a step would leave the range.
        {2, 4, 1024, 128, ANIM_ONE_CYCLE, {1152, 1152, 1152, 1152, 1152, 1152}, ANIM_STOPPED},
        {2, 3, 512, 256, ANIM_THERE_AND_BACK, {768, 768, 512, 512, 512, 512}, ANIM_STOPPED},
        {2, 4, 512, 256, ANIM_TO_FIRST_TURN, {768, 1024, 1024, 1024, 1024, 1024}, ANIM_STOPPED},
        // Reflection at h = hi - 256 = 1024 and at lo = 512.
        {2, 4, 900, 200, ANIM_REFLECT, {948, 748, 548, 676, 876, 972}, ANIM_REFLECT},
        {2, 4, 900, 200, ANIM_REFLECT_ONCE, {948, 948, 948, 948, 948, 948}, ANIM_STOPPED},
    };
    Bytes entries = I16s({int(std::size(cases))});
    for (const Case& c : cases) {
        Bytes e(14, 0);
        e[0] = uint8_t(c.first);
        e[1] = uint8_t(c.last);
        StoreI16(e.data(), 4, int16_t(c.position));  // initial position, step, mode
        StoreI16(e.data(), 8, int16_t(c.step));
        e[11] = uint8_t(c.mode);
        entries = Cat({entries, e});
    }
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {}, {10, 10, 10}, -1, {Attr(ATTR_ANIMATIONS, entries)}}}});
    SetFlagsB(1, MOVEB_ANIMATIONS_RUN);
    for (int frame = 0; frame < 6; ++frame) {
        Frames(root, 1);
        const uint8_t* rec = GetObjectAttr(1, ATTR_ANIMATIONS);
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(LoadU16(rec, 6 + 14 * i + 2), cases[i].positions[size_t(frame)]) << "entry " << i << " frame " << frame + 1;
    }
    const uint8_t* rec = GetObjectAttr(1, ATTR_ANIMATIONS);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(rec[6 + 14 * i + 10], cases[i].finalMode) << "entry " << i;
    // Without the animation bit nothing steps.
    StoreU32(Header(1), OBJ_FLAGS_B, 0);
    Frames(root, 1);
    EXPECT_EQ(LoadU16(GetObjectAttr(1, ATTR_ANIMATIONS), 6 + 2), 512);
}

TEST(Dynamics, AStoppedSubtreeDoesNotMove) {
    Motion fall;
    fall.gravity = 50;
    auto faller = [&](int n, std::vector<Obj> children = {}) {
        return Obj{n, {0, 1000, 0}, {10, 10, 10}, -1, {DynamicsRecord(fall), Rotations(0, 0, 0), AngularVelocity(0, 0x100, 0)}, children};
    };
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {faller(1, {faller(2)}), faller(3), faller(4)}});
    SetFlagsB(1, MOVEB_STOPPED);
    SetFlagsB(4, MOVEB_DYNAMICS_OFF);  // turns, but does not fall
    Frames(root, 2);
    for (int n : {1, 2}) {
        EXPECT_EQ(Position(n), (V3{0, 1000, 0})) << n;
        EXPECT_EQ(LoadU16(GetObjectAttr(uint32_t(n), ATTR_ROTATIONS), 6), 0) << n;
    }
    EXPECT_EQ(Position(3), (V3{0, 1000 - 50 - 100, 0}));
    EXPECT_EQ(LoadU16(GetObjectAttr(3, ATTR_ROTATIONS), 6), 0x200);
    EXPECT_EQ(Position(4), (V3{0, 1000, 0}));
    EXPECT_EQ(LoadU16(GetObjectAttr(4, ATTR_ROTATIONS), 6), 0x200);
}

TEST(Dynamics, ADamagedChainCannotHangTheWalk) {
    uint8_t* root = LoadWorld(Obj{0, {}, {}, -1, {}, {Obj{1, {}, {10, 10, 10}, -1, {Rotations(0, 0, 0), AngularVelocity(0, 1, 0)}}}});
    // Object 1's sibling offset points back at the root: the walk goes round
    // and round until its budget (one visit per possible object) is spent.
    uint8_t* one = Header(1);
    StoreI32(one, OBJ_SIBLING, int32_t(root - one));
    Frames(root, 1);
    EXPECT_GT(LoadU16(GetObjectAttr(1, ATTR_ROTATIONS), 6), 1);
    EXPECT_LE(LoadU16(GetObjectAttr(1, ATTR_ROTATIONS), 6), kMaxObjects);
}
