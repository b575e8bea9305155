// The world database: objects of the WRLD chunk as runs of typed attribute
// records, the run-time object index over them, the reset that puts every
// object back into its initial state, the viewpoint tables with their paths,
// and the look-up of numbered records in typed-record lists.
//
// World records are read and written through the byte helpers. The header's
// run-time parent and attribute-array fields hold Ref32 values (the world
// block and the attribute pool are engine blocks).
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kMaxObjects = 32700;
constexpr uint16_t kNoObject = 0xFFFF;
constexpr int32_t kAttrTypeCount = 35;

// ---- attribute types ----------------------------------------------------------------------
enum : int16_t {
    ATTR_STANDARD = 0,
    ATTR_CURRENT_COLOURS = 1,
    ATTR_INITIAL_COLOURS = 2,
    ATTR_ROTATIONS = 3,
    ATTR_DISTANCE_INSTANCE = 4,
    ATTR_ANGULAR_VELOCITY = 5,
    ATTR_PROGRAM = 6,
    ATTR_ANIMATIONS = 7,
    ATTR_LOCAL_TRIGGER_PROGRAM = 8,
    ATTR_GLOBAL_TRIGGER_PROGRAM = 9,
    ATTR_ANIMATED_COLOURS = 10,
    ATTR_ATTACHMENTS = 11,
    ATTR_SHOOT = 12,
    ATTR_TEXT = 13,
    ATTR_LIGHT_SOURCE = 14,
    ATTR_INITIAL_SIZE = 15,
    ATTR_BENDING = 16,
    ATTR_VIEWPOINTS = 17,
    ATTR_SPEECH_BUBBLE = 18,
    ATTR_CTR = 19,
    ATTR_COLLISION_CUBOIDS = 20,
    ATTR_INITIAL_POSITION = 21,
    ATTR_DYNAMICS = 22,
    ATTR_LIT_COLOURS = 23,
    ATTR_INITIAL_LIT_COLOURS = 24,
    ATTR_TRA = 25,
    ATTR_TEXTURE = 26,
    ATTR_SORTING_CUBOID = 27,
    ATTR_TEXTURES_USED = 28,
    ATTR_SOUNDS_USED = 29,
    ATTR_PROPERTIES = 31,
    ATTR_TEXTURE_MAPPING = 32,
    ATTR_AUTOSOUNDS = 34,
};
extern const int16_t gAttrMinLength[kAttrTypeCount];
// Earlier versions made the current-colours record of a one-facet object one
// byte short (the head and one colour byte); worlds saved so still open.
// Every record made now has at least the type's least length.
constexpr int32_t kShortOneFacetColoursLength = 5;
extern const char* const gAttrDialogueNames[kAttrTypeCount];  // "" for types 30 to 33

// ---- T_ATTRHEAD / T_OBJHEADER field offsets -------------------------------------------
enum : int32_t {
    ATTRHEAD_TYPE = 0,      // int16, negative ends the object's run
    ATTRHEAD_LENGTH = 2,    // uint16, including the head
    OBJ_RUN_LENGTH = 4,     // uint16 total length: the records and the end mark (run-time)
    OBJ_NUMBER = 6,         // int16
    OBJ_CHILD = 8,          // int32 offset to the first child's header, 0 = none
    OBJ_SIBLING = 12,       // int32 offset to the next sibling's header, 0 = last
    OBJ_PARENT = 16,        // Ref32 parent header (run-time)
    OBJ_ATTRS = 20,         // Ref32 attribute-pointer array (run-time)
    OBJ_TOP_TYPE = 24,      // int16 highest attribute type (run-time)
    OBJ_SIZE = 26,          // int32 x3
    OBJ_POSITION = 38,      // int32 x3
    OBJ_RESERVED = 50,
    OBJ_SHAPE = 54,         // int16, -1 none
    OBJ_LAYER = 56,         // int16
    OBJ_FLAGS_A = 58,       // uint32
    OBJ_FLAGS_B = 62,       // uint32
    OBJ_RUNTIME_WORD = 66,  // int16
    OBJ_HEADER_SIZE = 68,
};
// Flags A (OBJ_FLAGS_A).
constexpr uint32_t kFlagsAFramePending = 0x8000;      // the frame-triggered program runs whatever its mask
constexpr uint32_t kFlagsAEventPending = 0x10000;     // the event-triggered program runs whatever its mask
constexpr uint32_t kFlagsAHoldsNone = 0x200000;       // the world editor puts no object into its box
constexpr uint32_t FLAGA_HAS_ROTATIONS = 0x800000;    // set while the object has an ATTR_ROTATIONS record; its boxes follow the turn
constexpr uint32_t kFlagsABoxesColour7 = 0x1000000;   // its collision boxes are drawn in colour 7
constexpr uint32_t kFlagsANeverCulled = 0x4000000;    // drawn even when its box lies outside the view
constexpr uint32_t kFlagsAFacetColours = 0x8000000;
constexpr uint32_t kFlagsANotDrawn = 0x10000000;      // neither it nor its children are drawn
constexpr uint32_t kFlagsAForceBit31 = 0x10000000;    // the same bit: the world reset sets flags B's invisible bit
constexpr uint32_t kFlagsAMovable = 0x20000000;
constexpr uint32_t FLAGA_OPEN_GROUP = 0x40000000;     // the renderer does not take it as the group of its descendants
constexpr uint32_t kFlagsAGroupBoxes = FLAGA_OPEN_GROUP;  // the motion step: its collision boxes stand for its children's
constexpr uint32_t kFlagsAChildrenUnsorted = 0x80000000u;  // the drawing order leaves its children's chain as drawn
// Flags B (OBJ_FLAGS_B). Bits 11, 13, 17, 23, 26 and 30 are initial bits that
// the world reset copies into the current bits one above them.
constexpr uint32_t kFlagsBDebug = 0x40000;            // debug this object's programs
constexpr uint32_t kFlagsBProgramsOff = 0x400000;     // the object's programs do not run
constexpr uint32_t kFlagsBDistancePassed = 0x2000000;  // the eye is beyond this instance
constexpr uint32_t kFlagsBKilled = 0x20000000;        // the object and its subtree are left out
constexpr uint32_t kFlagsBInitialMask = 0x44822800;   // bits 11, 13, 17, 23, 26, 30
// Flags B read by the motion step.
enum : uint32_t {
    MOVEB_NO_HIT_RECORD = 0x1000,     // contacts are not recorded, support not tested
    MOVEB_TANGIBLE = 0x4000,          // with bit 31: tangible while invisible
    MOVEB_ANGULAR_OFF = 0x200000,
    MOVEB_WORLD_AXES = 0x1000000,     // velocity not turned by the reference object
    MOVEB_ANIMATIONS_RUN = 0x8000000,
    MOVEB_DYNAMICS_OFF = 0x10000000,
    MOVEB_STOPPED = 0x20000000,       // no motion of any kind in the subtree
    MOVEB_INVISIBLE = 0x80000000u,
};
constexpr uint32_t kFlagsBInvisible = MOVEB_INVISIBLE;  // currently invisible

// ---- fields of the attribute records ---------------------------------------------------------
// Offsets from the record's start, its head included. A counted record holds
// a uint16 count at +4 and its entries from +6. The world reset copies each
// initial field into the current one it follows.
enum : int32_t {
    ATTRREC_DATA = 4,     // the first byte after the head
    ATTRREC_COUNT = 4,    // uint16, counted records
    ATTRREC_ENTRIES = 6,  // the first entry of a counted record
};
// ATTR_STANDARD: the object's name, NUL-ended unless it fills its bytes.
enum : int32_t {
    STD_NAME = 6,
    STD_NAME_SIZE = 32,
};
// The triggered programs (frame, event, local and global trigger): the mask
// of events they wait for, then their code.
enum : int32_t {
    TRIGPROG_EVENTS = 4,  // uint16
    TRIGPROG_CODE = 6,
};
// ATTR_ROTATIONS and ATTR_ANGULAR_VELOCITY.
enum : int32_t {
    ROT_ANGLES = 4,   // int16 x, y, z current (angular velocities: per frame)
    ROT_INITIAL = 10, // int16 x, y, z initial
    ROT_PIVOT = 18,   // int32 x, y, z
    ROT_MIN_LENGTH = 30,
};
// ATTR_ANIMATED_COLOURS: colours per cel, cels, then the cels' colours.
enum : int32_t {
    ANIMCOL_PER_CEL = 4,
    ANIMCOL_CELS = 6,
    ANIMCOL_FIRST = 8,
};
// ATTR_ANIMATIONS entries (14 bytes from ATTRREC_ENTRIES).
enum : int32_t {
    ANIM_FIRST_CELL = 0,         // uint8
    ANIM_LAST_CELL = 1,          // uint8
    ANIM_POSITION = 2,           // uint16 cell x 256 + fraction
    ANIM_INITIAL_POSITION = 4,
    ANIM_STEP = 6,               // int16 per frame
    ANIM_INITIAL_STEP = 8,
    ANIM_MODE = 10,              // uint8
    ANIM_INITIAL_MODE = 11,
    ANIM_STATE = 12,             // uint8
    ANIM_INITIAL_STATE = 13,
    kAnimEntrySize = 14,
};
// ATTR_AUTOSOUNDS: int16 number of entries at ATTRREC_COUNT, 16-byte entries
// from ATTRREC_ENTRIES.
enum : int32_t {
    AUTOSND_FLAGS = 0,         // uint16 (AUTOSNDF_)
    AUTOSND_SOUND = 2,         // int16 entry number in the object's ATTR_SOUNDS_USED, from 1
    AUTOSND_PITCH = 4,         // int16 MIDI note (the low byte is sent)
    AUTOSND_CHANNEL = 6,       // uint8 MIDI channel 0-15
    AUTOSND_PLAYING_NOTE = 7,  // uint8 note of the sound now playing
    AUTOSND_LEVEL = 8,         // int32 1-127, negative: follows the distance
    AUTOSND_HANDLE = 12,       // int32 handle of the playing sound, -1 none
    kAutosoundEntrySize = 16,
};
enum : uint16_t {
    AUTOSNDF_START_ON_CLICK = 0x0001,
    AUTOSNDF_TRIGGER_KIND = 0x0007,  // bits 0-2: what starts the sound
    AUTOSNDF_DESCENDANTS = 0x0010,   // a click on a descendant counts
};
// ATTR_ATTACHMENTS entries (6 bytes from ATTRREC_ENTRIES).
enum : int32_t {
    ATTACH_FACET = 0,   // uint16 facet number of the host
    ATTACH_OBJECT = 2,  // uint16 attached object
    kAttachEntrySize = 6,
};
// ATTR_LIGHT_SOURCE.
enum : int32_t {
    LIGHT_RANGE = 4,             // int32
    LIGHT_INITIAL_RANGE = 8,
    LIGHT_FLAGS = 12,            // uint16
    LIGHT_POSITION = 14,         // int32 x3
    LIGHT_INITIAL_POSITION = 26,
    LIGHT_ANGLES = 38,           // ANGLE16 x3
    LIGHT_INITIAL_ANGLES = 44,
    LIGHT_SPOT_EXPONENT = 50,    // uint16, hundredths
    LIGHT_INITIAL_SPOT_EXPONENT = 52,
    LIGHT_FALLOFF = 54,          // uint16, hundredths
    LIGHT_INITIAL_FALLOFF = 56,
    LIGHT_COLOUR = 58,           // uint8 x3
    LIGHT_INITIAL_COLOUR = 61,
    LIGHT_SPOT_GAIN = 64,        // uint16, hundredths
    LIGHT_INITIAL_SPOT_GAIN = 66,
    LIGHT_MIN_LENGTH = 66,       // what the renderer reads
};
enum : uint16_t {
    LIGHT_FROM_OBJECT = 0x400,
    LIGHT_ONE_SIDED = 0x800,
    LIGHT_ONCE_PER_OBJECT = 0x1000,  // cleared by the world reset
    LIGHT_DIRECTIONAL = 0x2000,
    LIGHT_INITIAL_ON = 0x4000,       // becomes LIGHT_ON at the world reset
    LIGHT_ON = 0x8000,
};
// ATTR_BENDING entries (18 bytes from ATTRREC_ENTRIES): a turn of the shape
// points first .. last about the pivot point.
enum : int32_t {
    BEND_ANGLES = 0,         // ANGLE16 x3
    BEND_INITIAL_ANGLES = 6,
    BEND_FIRST_POINT = 12,   // uint16 point numbers
    BEND_LAST_POINT = 14,
    BEND_PIVOT_POINT = 16,
    kBendEntrySize = 18,
};
// ATTR_SHOOT: pairs {uint16 from point, uint16 to point} from ATTRREC_ENTRIES.
enum : int32_t {
    SHOOT_FROM = 0,
    SHOOT_TO = 2,
    kShootPairSize = 4,
};
// ATTR_SPEECH_BUBBLE. Places are offsets from the centre of the object's
// box on the screen.
enum : int32_t {
    BUBBLE_IMAGE_X = 4,   // int16
    BUBBLE_IMAGE_Y = 6,
    BUBBLE_IMAGE = 8,     // int16 index into the textures-used list
    BUBBLE_TEXT_X = 10,   // int16
    BUBBLE_TEXT_Y = 12,
    BUBBLE_TEXT = 14,     // Ref32 of the world message's text (run-time)
    BUBBLE_MESSAGE = 18,  // uint16 world message number, 0xFFFF none
    BUBBLE_BACKGROUND = 20,   // uint8 colour behind the text
    BUBBLE_TEXT_COLOUR = 21,  // uint8
    BUBBLE_MIN_LENGTH = 22,
};
// ATTR_DISTANCE_INSTANCE: the object gives way to its next instance beyond a
// distance from the eye; an instance passed already stays passed down to a
// nearer distance, so that the choice does not flicker at the boundary.
enum : int32_t {
    DISTINST_KEEP_PASSED = 4,  // int32
    DISTINST_PASS = 8,         // int32
    DISTINST_NEXT = 12,        // int16 the next instance's object number
};
// ATTR_COLLISION_CUBOIDS entries (48 bytes from ATTRREC_ENTRIES).
enum : int32_t {
    CUBOID_SIZE = 0,             // int32 x3
    CUBOID_OFFSET = 12,          // int32 x3 in the object's space
    CUBOID_INITIAL_SIZE = 24,
    CUBOID_INITIAL_OFFSET = 36,
    kCuboidEntrySize = 48,
};
// ATTR_SORTING_CUBOID.
enum : int32_t {
    SORTBOX_OFFSET = 4,  // int32 x3 from the object's position
    SORTBOX_SIZE = 16,   // int32 x3
    SORTBOX_MIN_LENGTH = 28,
};
// ATTR_TEXTURE entries are T_SHAPETEXTURE records (26 bytes from
// ATTRREC_ENTRIES; engine/shape/shape_data.h).
// ATTR_TEXTURE_MAPPING (T_TEXMAPRECORD): uint16 count at +4, flags at +6,
// then T_TEXMAPENTRY entries of 20 + 8 x n bytes from +8.
enum : int32_t {
    TEXMAP_FLAGS = 6,
    TEXMAP_ENTRIES = 8,
};
enum : int32_t {
    TEXMAPENT_FACET = 0,           // uint16
    TEXMAPENT_VERTICES = 2,        // uint16 n
    TEXMAPENT_IMAGE = 4,           // uint16 index into the textures-used list
    TEXMAPENT_INITIAL_IMAGE = 6,
    TEXMAPENT_PIXEL_SIZE = 8,      // uint16
    TEXMAPENT_INITIAL_PIXEL_SIZE = 10,
    TEXMAPENT_SCALE_X = 12,        // int16, 256 = 1.0
    TEXMAPENT_SCALE_Y = 14,
    TEXMAPENT_OFFSET_X = 16,       // uint16, 1/256 of the image
    TEXMAPENT_OFFSET_Y = 18,
    TEXMAPENT_COORDS = 20,         // n x (f32 u, f32 v)
};

// ATTR_DYNAMICS, 258 bytes at least (the world reset copies the initial
// fields into the current ones):
//   +4   uint32 flags (DYNF_ below); +8 the initial flags
//   +20  int16  object last collided with (-1 none)
//   +22  int16  the mover's collision box (1-based) of the last collision
//   +26  int16  reference object whose rotation turns the velocity
//   +28  int16  gravity, added to the fall speed each frame
//   +30  int16  initial gravity, restored when the object leaves the ground
//   +32  int16  step height: the largest rise the object climbs over
//   +36  int32 x3 velocity (world units per frame)
//   +60  int32 x3 acceleration
//   +84  int32 x3 maximum speed (0 = 0x3fffffff)
//   +108 int16 x3 friction, 2.14 fraction removed per frame
//   +144 int16 x3 bounce factor, 2.14
//   +156 int32 x3 this frame's displacement
//   +184 int32  (the y field of the block from +180; its sum with +160 marks
//               a landing that comes down)
//   +248 int16  object the mover stands on (0 ground, -1 none)
//   +250 int16  fall speed (negative downwards)
// The fields the world reset alone touches keep the names of their offsets.
enum : int32_t {
    DYN_FLAGS = 4,
    DYN_INITIAL_FLAGS = 8,
    DYN_FIELD12 = 12,            // uint32
    DYN_INITIAL_FIELD12 = 16,
    DYN_LAST_HIT = 20,
    DYN_LAST_BOX = 22,
    DYN_FIELD24 = 24,            // uint16; bit 15 set by the reset when resting
    DYN_REFERENCE = 26,
    DYN_GRAVITY = 28,
    DYN_INITIAL_GRAVITY = 30,
    DYN_STEP_HEIGHT = 32,
    DYN_INITIAL_STEP_HEIGHT = 34,
    DYN_VELOCITY = 36,
    DYN_INITIAL_VELOCITY = 48,
    DYN_ACCELERATION = 60,
    DYN_INITIAL_ACCELERATION = 72,
    DYN_MAX_SPEED = 84,
    DYN_INITIAL_MAX_SPEED = 96,
    DYN_FRICTION = 108,          // x, then y and z
    DYN_FRICTION_Y = 110,
    DYN_FRICTION_Z = 112,
    DYN_INITIAL_FRICTION = 114,
    DYN_INITIAL_FRICTION_Y = 116,
    DYN_INITIAL_FRICTION_Z = 118,
    DYN_BOUNCE = 144,            // x, then y and z
    DYN_BOUNCE_Y = 146,
    DYN_BOUNCE_Z = 148,
    DYN_INITIAL_BOUNCE = 150,
    DYN_INITIAL_BOUNCE_Y = 152,
    DYN_INITIAL_BOUNCE_Z = 154,
    DYN_DISPLACEMENT = 156,
    DYN_INITIAL_DISPLACEMENT = 168,
    DYN_LANDING = 180,           // int32 x3
    DYN_LANDING_Y = 184,
    DYN_INITIAL_LANDING = 192,
    DYN_FIELD246 = 246,          // int16, -1 after the reset of an active record
    DYN_STANDING_ON = 248,
    DYN_FALL_SPEED = 250,
    DYN_MIN_LENGTH = 252,
};
enum : uint32_t {
    DYNF_EVENT_MASK = 0xF,         // event number raised on the object that is hit
    DYNF_NO_COLLISION = 0x10,      // moves without collision tests
    DYNF_CLEAR_VELOCITY = 0x20,    // velocity cleared at each move
    DYNF_RESTING = 0x40,           // no gravity
    DYNF_TAKES_PUSHES = 0x80,
    DYNF_NO_PUSH = 0x200,          // does not push what it hits
    DYNF_NO_ROLLING = 0x400,       // no rolling children
    DYNF_ONE_FRAME_ACCEL = 0x1000, // accelerations act for one frame only
    DYNF_ACTIVE = 0x80000000u,
};
// The compiled code of a program record (from ATTRREC_DATA), as far as the
// reset reads it; it is the script language's encoding (engine/kpl/kpl_values.h,
// whose build checks that the two agree). A suspend point holds its resume
// offset; a declaration block its variable count and descriptors {uint8
// storage type, int16 data offset from the block's +4}; an initial-value
// block its switch (1 once a declaration block precedes it), its entry count
// and entries {uint8 variable, value bytes}.
enum : uint8_t {
    PROGOP_SUSPEND = 14,
    PROGOP_DECLARATIONS = 15,
    PROGOP_INITIAL_VALUES = 16,
};
enum : int32_t {
    SUSPEND_RESUME = 1,      // int32 resume offset
    DECL_COUNT = 1,          // uint8
    DECL_LENGTH = 2,         // int16 bytes after this field (descriptors, then storage)
    DECL_DESCRIPTORS = 4,
    DECLDESC_STORAGE = 0,    // uint8; arrays lack kStorageScalar
    DECLDESC_OFFSET = 1,     // int16
    kDeclDescriptorSize = 3,
    INITVAL_SWITCH = 1,      // uint8
    INITVAL_LENGTH = 2,      // int16 bytes after this field (count, then entries)
    INITVAL_COUNT = 4,       // uint8
    INITVAL_ENTRIES = 5,
};
constexpr uint8_t kStorageScalar = 0x40;
constexpr uint8_t kStorageSizeBits = 0x87;  // the bits that give the element size

// The viewpoint record (the entries of ATTR_VIEWPOINTS, gViewpointTable).
enum : int32_t {
    VP_LENGTH = 0,        // uint16 record length
    VP_OBJECT = 2,        // uint16 the object the path is relative to
    VP_FRAME = 14,        // uint16 current frame
    VP_FRAMES = 16,       // uint16 path length
    VP_KEYS = 18,         // uint16 position keys (bits 0-11)
    VP_ANGLE_SWITCH = 20, // uint16 orientation keys
    VP_SCALE = 22,        // uint16 default scale
    VP_LOCKS = 24,        // uint8 locks (bits 0-2), preset view (bits 5-7)
    VP_VIEW_TYPE = 25,    // uint8
    VP_FIRST_KEY = 26,    // position keys of VP_KEY_SIZE bytes
    VP_KEY_SIZE = 16,
};
// A position key: uint16 frame, then int32 x, y, z from +4.
enum : int32_t {
    VPKEY_FRAME = 0,
    VPKEY_POSITION = 4,
};
// Orientation keys follow the position keys (VP_ANGLE_SWITCH of them, 12
// bytes each): uint16 frame, int16 target object (kVpTurnNoTarget: the angles
// apply), ANGLE16 x3, int16 scale.
enum : int32_t {
    VPTURN_FRAME = 0,
    VPTURN_TARGET = 2,
    VPTURN_ANGLES = 4,
    VPTURN_SCALE = 10,
    kVpTurnSize = 12,
};
constexpr uint16_t kVpTurnNoTarget = 0x8000;

// ---- T_OBJECTINDEX ------------------------------------------------------------------------
extern uint8_t** gObjectAttrTable[kMaxObjects];  // attribute-pointer array per object
extern int16_t gObjectAttrTop[kMaxObjects];      // highest type, -1 = number free
extern uint8_t gObjectShapeDirty[kMaxObjects];   // 255 after reset
// The pool the arrays are carved from (an engine block of pointers).
extern uint8_t** gAttrPointerPool;
extern int32_t gAttributePoolCapacity;  // in pointers (5000 at start)
extern int32_t gAttrPoolCursor;         // next free cell
// Each object takes (its highest record type + 1) cells, and the pool keeps
// kAttributePoolSpare more. Record types are 16-bit, so a world may ask for a
// billion cells; the pool stops at kMaxAttributePoolCells (64 MiB of pointers,
// a sixteenth of the engine arena), eight times what the largest world the
// editors make needs (kMaxObjects objects of every known type). A world that
// needs more is refused as damaged before it is loaded (CheckWorldChunk).
constexpr int32_t kAttributePoolSpare = 48;
constexpr int32_t kMaxAttributePoolCells = 8 * 1024 * 1024;

// The object's record of `type`, or null (number out of range, type above
// the object's highest, or absent).
uint8_t* GetObjectAttr(uint32_t object, int32_t type);
// The object's header (its type-0 record), or null.
inline uint8_t* GetObjectHeader(uint32_t object) { return GetObjectAttr(object, ATTR_STANDARD); }

// ---- reset and index ------------------------------------------------------------------------
// Every world reset (ResetWorldForRun, engine/core/world_reset.h) counts
// here, so code that ran something which may have replaced the world (a
// function code, a load) can tell.
extern uint32_t gWorldResetCount;
// Indexes the tree from `object` (entries, parent pointers, highest types,
// walk order) and resets each record for a run; with `resetRecords` false the
// records are only indexed, as the world editor's rebuild after an edit
// needs (the objects' run state, program variables and suspended programs
// stay as they are).
void BuildObjectIndex(uint8_t* object, uint8_t* parent, bool resetRecords = true);
int32_t CountAttributeSlots(const uint8_t* object);
// Marks every indexed object whose shape number is n for a rebuild.
void MarkObjectsUsingShape(int32_t n);
// Makes the pool hold the world's cells and the spare (growing it by half
// again, up to kMaxAttributePoolCells): 0, or -1 after the no-memory alert
// (the world needs more than the limit, or no memory), the pool unchanged.
int32_t GrowAttributePool();
// The compiled program starts 4 bytes into the record; `length` is the
// record's length (-1: the attribute length at +2).
void ResetProgramVariables(uint8_t* record, int32_t length = -1);
// Length of one compiled instruction, supplied by the script module once it
// is linked in; while it is null program variables are left as they are.
extern int32_t (*gKplInstructionLength)(const uint8_t* instruction);
void BuildViewpointTables(uint8_t* record);
void ComputeSplineCoefficients(float p0, float p1, float p2, float p3, float out[4]);
float EvaluateSpline(float t, const float c[4]);

// ---- viewpoints -------------------------------------------------------------------------------
// A viewpoint record (an entry of the root's VIEWPOINTS record): uint16
// length, the object it is attached to (0xFFFF: not defined), the object its
// user controls, the projectile, gun object and point pair it fires, the
// path frame and frame count, the key word (bits 0-11 keys, 12-15 plan-view
// shift), the angle-record switch, the zoom, locks and preset byte (bits 0-2
// locks, 5-7 plan or elevation view + 1), the view type, then the keys.
enum : int32_t {
    VPENT_LENGTH = 0,
    VPENT_OBJECT = 2,
    VPENT_CONTROLLED = 4,
    VPENT_PROJECTILE = 6,
    VPENT_GUN = 8,
    VPENT_SHOT_PAIR = 10,
    VPENT_FRAME = 14,
    VPENT_FRAMES = 16,
    VPENT_KEYS = 18,
    VPENT_ANGLE_SWITCH = 20,
    VPENT_SCALE = 22,
    VPENT_LOCKS = 24,
    VPENT_VIEW_TYPE = 25,
    VPENT_FIRST_KEY = 26,
    VPENT_KEY_SIZE = 16,
};
constexpr int32_t kMaxViewpoints = 100;
extern uint8_t* gViewpointTable[kMaxViewpoints];   // viewpoint records
extern uint8_t* gViewpointPoints[kMaxViewpoints];  // path points {int32 x, y, z} per frame
extern uint8_t* gViewPathData;
extern int32_t gViewPathDataSize;

// ---- state that the reset restores -------------------------------------------------------
// The sky and ground colours, the ambient light levels, the instrument
// variables and styles lie on the arena's static page, so that script
// references to them are Ref32 values.
extern uint8_t& gHorizonSkyColour;
extern uint8_t gHorizonSkyBands, gHorizonSkyBandStep;
extern uint8_t& gHorizonGroundColour;
extern uint8_t gHorizonGroundBands, gHorizonGroundBandStep;
extern uint8_t& gInitialAmbientLight;
extern uint8_t& gAmbientLight;
extern uint32_t gLayerVisibility[8];  // a set bit n hides layer n
extern int32_t gCameraOrbitStale;
// The script flags and counters lie on the arena's static page, so that script
// references to them are Ref32 values like any other.
extern uint8_t (&gKplFlags)[256];
extern uint8_t (&gCounters)[256];  // 64 int32 counters
constexpr int32_t kViewSlots = 25;
extern int16_t gViewViewpoints[kViewSlots];
extern int16_t gCurrentUser;
extern int16_t gCurrentViewpoint;
// The script message queue: 256 nodes of 12 bytes, the last 4 linking the next.
constexpr int32_t kKplMessageNodes = 256;
constexpr int32_t kKplMessageNodeSize = 12;
constexpr int32_t kKplMessageLink = 8;  // Ref32 of the next node
extern uint8_t* gKplMessageNodes;  // an engine block, so the links can be Ref32
extern uint8_t* gKplMessageFree;
extern uint8_t* gKplMessageHead;

// ---- checking and following the tree ------------------------------------------------------
// The deepest tree a world may hold: the object walks recurse once per level.
constexpr int32_t kMaxTreeDepth = 1000;

// Checks a WRLD chunk of `used` bytes before it is loaded, the way the object
// walks will read it. From byte 256 every object the links reach is a whole
// header (type 0, at least 68 bytes) followed by records that lie inside the
// data, each at least as long as its type's minimum, ended by a negative
// type; a link is 0 or points to another header of the data outside the
// linking object's records (backward too: a re-parented object keeps its
// place in the block); no object is reached twice (a link that leads back
// round is refused as a number seen twice); no two objects overlap or share
// a number; numbers lie
// below 32700 and the tree is at most kMaxTreeDepth levels deep; counted
// records (animations, animated colours, attachments, bending, viewpoints,
// collision cuboids, texture records, texture mappings, texture and sound
// lists) hold the entries they count; the objects' attribute cells fit the
// pool's limit. The typed-record list at header +240, when its offset lies
// inside the chunk, runs to its end inside it.
// 0, or -1 with a short description of the first fault in *why.
int32_t CheckWorldChunk(const uint8_t* chunk, int32_t used, std::string* why);

// The header the link `field` (OBJ_CHILD or OBJ_SIBLING) of `header` leads
// to; null for no link, a link that leaves the world block or reaches a
// place the object index does not hold as its object's header, and a link
// to an object that does not come after this one in the walk order of the
// tree (so that no walk goes round in a circle). The object walks follow
// links only through this.
uint8_t* FollowObjectLink(const uint8_t* header, int32_t field);
// Renews the walk order after links were changed without a new index (an
// object re-parented while programs run): the order in which a walk from
// the root along the present links meets the indexed objects.
void RenumberObjectTree();

// ---- typed-record lists -----------------------------------------------------------------
// The first record of `kind` in a group whose number is `number`; null when
// none or when the list is null.
uint8_t* FindNumberedRecord(uint32_t number, uint32_t kind, uint8_t* list);
uint8_t* FindObjectRecord(uint32_t number, uint32_t kind);  // in gWorldRecordList
uint8_t* FindShapeRecord(uint32_t number, uint32_t kind);   // in gShapeNameTable
// The layer record (kLayerRecordType, in the world list's leading records):
// a uint16 count, then the layers {uint16 number, char name[34]}.
constexpr int16_t kLayerRecordType = 4;
enum : int32_t {
    LAYERREC_COUNT = 4,
    LAYERREC_ENTRIES = 6,
    LAYER_NUMBER = 0,
    LAYER_NAME = 2,
    kLayerNameSize = 34,
    kLayerEntry = 36,
};
