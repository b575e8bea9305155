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
extern const char* const gAttrDialogueNames[kAttrTypeCount];  // "" for types 30 to 33

// ---- T_ATTRHEAD / T_OBJHEADER field offsets -------------------------------------------
enum : int32_t {
    ATTRHEAD_TYPE = 0,      // int16, negative ends the object's run
    ATTRHEAD_LENGTH = 2,    // uint16, including the head
    OBJ_RUN_LENGTH = 4,     // int16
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
constexpr uint32_t kFlagsAFacetColours = 0x8000000;
constexpr uint32_t kFlagsAForceBit31 = 0x10000000;
constexpr uint32_t kFlagsAMovable = 0x20000000;
constexpr uint32_t kFlagsBInitialMask = 0x44822800;  // bits 11, 13, 17, 23, 26, 30

// ---- T_OBJECTINDEX ------------------------------------------------------------------------
extern uint8_t** gObjectAttrTable[kMaxObjects];  // attribute-pointer array per object
extern int16_t gObjectAttrTop[kMaxObjects];      // highest type, -1 = number free
extern uint8_t gObjectShapeDirty[kMaxObjects];   // 255 after reset
// The pool the arrays are carved from (an engine block of pointers).
extern uint8_t** gAttrPointerPool;
extern int32_t gAttributePoolCapacity;  // in pointers (5000 at start)
extern int32_t gAttrPoolCursor;         // next free cell

// The object's record of `type`, or null (number out of range, type above
// the object's highest, or absent).
uint8_t* GetObjectAttr(uint32_t object, int32_t type);
// The object's header (its type-0 record), or null.
inline uint8_t* GetObjectHeader(uint32_t object) { return GetObjectAttr(object, ATTR_STANDARD); }

// ---- reset and index ------------------------------------------------------------------------
// worldData = world block + 256, shapeData = shape block + 256. Every reset
// counts in gWorldResetCount, so code that ran something which may have
// replaced the world (a function code, a load) can tell.
extern uint32_t gWorldResetCount;
void ResetWorldForRun(uint8_t* worldData, uint8_t* shapeData);
void BuildObjectIndex(uint8_t* object, uint8_t* parent);
int32_t CountAttributeSlots(const uint8_t* object);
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
extern uint8_t gHorizonSetting1, gHorizonSetting2;
extern uint8_t& gHorizonGroundColour;
extern uint8_t gHorizonSetting4, gHorizonSetting5;
extern uint8_t& gInitialAmbientLight;
extern uint8_t& gAmbientLight;
extern uint32_t gLayerVisibility[8];  // a set bit n hides layer n
extern int32_t gCameraOrbitStale;
// The script flags and counters lie on the arena's static page, so that script
// references to them are Ref32 values like any other.
extern uint8_t (&gKplFlags)[256];
extern uint8_t (&gCounters)[256];  // 64 int32 counters
extern uint32_t gFrameEvents;
extern uint32_t gPendingFrameEvents;
constexpr int32_t kInstrumentCount = 100;
extern uint32_t (&gInstrumentStyles)[kInstrumentCount];
extern uint32_t (&gInstrumentVariables)[kInstrumentCount];
constexpr int32_t kViewSlots = 25;
extern int16_t gViewViewpoints[kViewSlots];
extern int16_t gCurrentUser;
extern int16_t gCurrentViewpoint;
// The script message queue: 256 nodes of 12 bytes, the last 4 linking the next.
constexpr int32_t kKplMessageNodes = 256;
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
// lists) hold the entries they count. The typed-record list at header +240,
// when its offset lies inside the chunk, runs to its end inside it.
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
