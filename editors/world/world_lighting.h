// Lighting, ambient light, fog and shape type of the world editor.
//
// Object Lighting bakes a directional editor light into the lit colours of
// the current object and its descendants, with a live preview steered in the
// light tool EDIT_LIGHTOBJ; the colour records it needs are first added as
// the user chooses in EDIT_LIGHTOPTS. Ambient Light sets the world's current
// and initial ambient levels (EDIT_W_AMBIENT, in percent). Fog edits the
// world's environment record live (EDIT_W_FOG). Set Shape Type gives the
// current object another shape and its colour records the new shape's length.
//
// The EDIT_LIGHTOPTS / EDIT_LIGHTOBJ block (unaligned):
//   +0 u8 option bits (LIGHTOPT_), +1 ANGLE16 elevation, +3 i16 brightness,
//   +5 u8 ambient level 0..255, +6 ANGLE16 azimuth.
// The EDIT_W_AMBIENT block: +0 u8 current level in percent, +1 u8 initial
// level in percent.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint8_t {
    LIGHTOPT_ADD_CURRENT = 0x01,  // objects without current colours get their shape's
    LIGHTOPT_ADD_LIT = 0x02,      // objects without lit colours get them
    kLightOptionsInitial = 3,
};
enum : int32_t {
    LIGHTOBJ_OPTIONS = 0,
    LIGHTOBJ_ELEVATION = 1,
    LIGHTOBJ_BRIGHTNESS = 3,
    LIGHTOBJ_AMBIENT = 5,
    LIGHTOBJ_AZIMUTH = 6,
    kLightObjectBlockSize = 8,
    AMBIENTBLOCK_CURRENT = 0,
    AMBIENTBLOCK_INITIAL = 1,
    kAmbientBlockSize = 2,
};
constexpr const char* kLightOptionsDialogue = "EDIT_LIGHTOPTS";
constexpr const char* kLightObjectDialogue = "EDIT_LIGHTOBJ";
constexpr const char* kAmbientDialogue = "EDIT_W_AMBIENT";
constexpr const char* kFogDialogue = "EDIT_W_FOG";

// The editor light: a 68-byte light-source record used only for the preview.
// Its fields besides the ordinary light-source ones: +30 (i32) the length of
// the light vector the preview aims.
enum : int32_t {
    kEditorLightRecordSize = 68,
    EDITORLIGHT_VECTOR_LENGTH = 30,
    kEditorLightBrightness = 3000,
    kEditorLightVectorLength = 4000,
    kEditorLightFalloff = 200,  // hundredths
};
constexpr uint16_t kEditorLightFlags = 0xE000;  // on, initially on, parallel
constexpr int32_t kEditorLightColour = 58, kEditorLightColourBytes = 6;

// The editor lighting state kept between uses (not stored in the world).
extern int16_t gEditorLightElevation;  // initial 8192 (45 degrees up)
extern uint16_t gEditorLightAzimuth;   // initial 0
extern uint8_t gEditorAmbient;         // initial 64
extern uint8_t gEditorLightRecord[kEditorLightRecordSize];
// Back to the state the program starts with (the record made afresh).
void ResetEditorLighting();

// The light vector for elevation e and azimuth a with length L, worked in
// 16-bit fixed point: y = sin e L >> 14, h = cos e L >> 14, x = cos a h >> 14,
// z = sin a h >> 14.
void EditorLightVector(uint16_t elevation, uint16_t azimuth, int32_t length, int32_t out[3]);

// Ambient levels 0..255 and percentages.
inline int32_t AmbientPercent(int32_t level) { return (level * 100 + 99) / 255; }
inline int32_t AmbientLevel(int32_t percent) { return percent * 255 / 100; }

// The undo step code of Set Shape Type.
constexpr int32_t kUndoStepShapeType = 29;

// Adds the colour records the option bits ask for to the object and its
// descendants (depth 0), or also to its following siblings (depth 1 and
// more); the existing records are saved for undo. Returns how far the world
// block moved (0 when it did not, or after an out-of-memory failure).
ptrdiff_t ApplyLightingOptions(uint8_t* header, uint8_t bits, int32_t depth);
// Copies the current colours into the current cell of the animated colours,
// for the object, its descendants and its following siblings.
void CopyColoursToAnimationCell(uint8_t* header);
// Gives the current object shape `shape` and its colour records the new
// shape's length (one undo step); false when there is no current object.
bool SetObjectShapeType(int16_t shape);
// Relights the object's subtree by the editor light alone (its siblings and
// the root's light source left out), as the light tool's preview does.
void RelightObjectByEditorLight(int16_t object);

void WorldCmd_SetShapeType();
void WorldCmd_ObjectLighting();
void WorldCmd_AmbientLight();
void WorldCmd_Fog();
