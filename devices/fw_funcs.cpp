// "FWFUNCS.DEV", the editing-functions library. It fills the command
// fallback cell and serves one code there: the Export VRML command, which
// writes the loaded world as a VRML 2.0 (VRML97) scene.
//
// The export asks its options through the named dialogue "VRML_Options"
// (block: int32 world units per metre, uint32 bits: 0x2 levels of detail,
// 0x1 comments), the file through the engine's file selector, and shows its
// progress through "VRML_EXPORT" (block: int16 object being written, int16
// state, 0 while writing and 1 once done), polled until the user closes it.
//
// What is written: every object that the renderer would draw (the root's
// children and, after them, the Movable objects of the top level, which the
// world keeps in the root's sibling chain), as a Transform
// (its position, its rotation about its pivot) holding its shape and its
// children; a shape as an IndexedFaceSet whose faces take, one colour a face,
// the colour the palette shows for the facet's colour (the mean of the four
// shades the colour is dithered from); an object with distance instances, when
// levels of detail are asked for, as a LOD whose levels are the object and
// its instances and whose ranges are their distances. Axes and units: the
// world's x, y and z become the scene's x, y and -z (the world is left-handed
// with y up, the scene right-handed with y up), divided by the world units per
// metre.
//
// A textured facet (a mapping entry with coordinates per vertex, else an
// older scale-and-offset entry of the object or its shape, through the
// textures-used list to a world picture) goes into a Shape of its own picture:
// an ImageTexture whose url is the picture written as PNG beside the scene
// (named after the scene and the picture's number, in the chosen folder
// only; a link there is never written through) and a TextureCoordinate per
// corner that gives the image position the renderer draws there: with
// coordinates per vertex, (u x scale + offset, v x scale + offset); with the
// older entries, the facet's first three corners stand for image positions
// (offset), (offset + scale down) and (offset + scale across and down), and
// every corner takes the position of its place in that plane. Image rows run
// down from the top, the scene's t up from the bottom: t = 1 - v. The PNG's
// pixels are the palette's colours of the picture's pixels, written by the
// image codec's save entry.
//
// The text is written here rather than through the scene library the import
// reader uses: that library's writer cannot place comments, and the nodes
// written are few and plain. The reader reads the result back in the tests.
//
// Built against devices/device_api.h, and the arena's reference resolver
// (engine/core/arena.h) for the pixels of a world picture, which the table
// holds as references: everything it reads of the world comes through the
// service table, and every record is checked against the block it lies in
// before it is read.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "devices/device_api.h"
#include "engine/core/arena.h"

namespace {

// ---- the records read (offsets from the record's start) ----------------------------------------
enum : int32_t {
    kAttrType = 0,       // int16
    kAttrLength = 2,     // uint16, the head included
    kHeadNumber = 6,     // int16 object number
    kHeadChild = 8,      // int32 offset of the first child's header, 0 none
    kHeadSibling = 12,   // int32 offset of the next sibling's header, 0 none
    kHeadSize = 26,      // int32 x3 the object's box
    kHeadPosition = 38,  // int32 x3
    kHeadShape = 54,     // int16, -1 none
    kHeadFlagsA = 58,    // uint32
    kHeadFlagsB = 62,    // uint32
    kHeadBytes = 68,
};
constexpr uint32_t kFlagsANotDrawn = 0x10000000u;
constexpr uint32_t kFlagsBKilled = 0x20000000u;
constexpr uint32_t kFlagsBInvisible = 0x80000000u;
// Attribute types.
enum : int32_t {
    kAttrHeader = 0,
    kAttrColours = 1,
    kAttrRotations = 3,
    kAttrDistance = 4,
    kAttrTexture = 26,
    kAttrTexturesUsed = 28,
    kAttrTextureMapping = 32,
};
enum : int32_t { kRecordData = 4 };
// Rotations: int16 angles x, y, z; int32 pivot x, y, z.
enum : int32_t { kRotAngles = 4, kRotPivot = 18, kRotMinLength = 30 };
// Distance instance: int32 distance beyond which the next instance is shown, int16 next.
enum : int32_t { kDistPass = 8, kDistNext = 12, kDistMinLength = 14 };
// Object name record: uint16 length at +2, text from +6.
enum : int32_t { kNameLength = 2, kNameText = 6, kNameMax = 32 };

// Shapes: sections {int16 type, uint16 length, data} ended by type -1.
enum : int16_t {
    kSectionPoints = 0,
    kSectionEdges = 1,
    kSectionFacets = 2,
    kSectionColours = 3,
    kSectionTextures = 9,
    kSectionTextureList = 10,
    kSectionEnd = -1,
};
enum : int32_t { kSectionHead = 4, kSectionCount = 4, kSectionRecords = 6 };
constexpr int32_t kCornerPoints = 8;  // points 0..7 are the box corners
constexpr int32_t kEdgeSize = 4;      // uint16 point a, uint16 point b
// Facets: byte corner count n, byte attributes, uint16 number from 1, n edge references.
enum : int32_t { kFacetCorners = 0, kFacetAttributes = 1, kFacetNumber = 2, kFacetRefs = 4 };
constexpr uint8_t kFacetHole = 0x08, kFacetMeshHead = 0x10;
constexpr uint16_t kEdgeReversed = 0x8000, kEdgeIndex = 0x7FFF;

// Counted records (the texture attributes and shape sections alike): uint16
// count at +4, entries from +6.
enum : int32_t { kCountedCount = 4, kCountedEntries = 6 };
// Older texture entries, 26 bytes: uint16 facet, int16 textures-used index,
// int16 scale x, y (256 = 1.0), uint16 offset x, y (low byte: 1/256 of the
// image), int16 pixel size.
enum : int32_t {
    kOldFacet = 0,
    kOldImage = 2,
    kOldScaleX = 4,
    kOldScaleY = 6,
    kOldOffsetX = 8,
    kOldOffsetY = 10,
    kOldPixelSize = 12,
    kOldSize = 26,
};
constexpr int32_t kMaxPixelSize = 3;
// The mapping record: uint16 count at +4, flags at +6, entries from +8 of 20
// + 8 x n bytes: uint16 facet, n, textures-used index, its initial value,
// pixel size, its initial value, int16 scale x, y, uint16 offset x, y, then n
// x (float u, float v).
enum : int32_t {
    kMapEntries = 8,
    kMapFacet = 0,
    kMapVertices = 2,
    kMapImage = 4,
    kMapPixelSize = 8,
    kMapScaleX = 12,
    kMapScaleY = 14,
    kMapOffsetX = 16,
    kMapOffsetY = 18,
    kMapCoords = 20,
    kMapCoordSize = 8,
};
constexpr double kScaleOne = 256.0;
constexpr uint16_t kOffsetFraction = 0xFF;
constexpr double kMaxTextureCoordinate = 1.0e6;
// The world's pictures: a chunk head, int16 count at +256, 8-byte records
// from +258 {uint16 width, uint16 height (bits 0-13 the size), uint32
// reference of the pixels}.
enum : int32_t { kPicturesCount = 256, kPicturesRecords = 258, kPictureRecordSize = 8, kPictureWidth = 0,
                 kPictureHeight = 2, kPicturePixels = 4 };
constexpr uint16_t kPictureSizeMask = 0x3FFF;
// The image codec's picture record and its PNG form.
struct CodecPicture {
    uint8_t* pixels;   // rows of `stride` bytes, top first
    uint8_t* palette;  // 768 RGB bytes, or null
    int16_t width;
    int16_t height;
    int16_t stride;
    uint8_t bitsPerPixel;
    uint8_t prepared;
};
constexpr int32_t kCodecPng = 1;
constexpr int32_t kPaletteBytes = 768;
typedef int32_t (*CodecSave)(const char* path, void* record, int32_t format);

// Palette: 256 RGB triples, each value up to 255.
constexpr int32_t kRgbSize = 3;
constexpr double kRgbMost = 255.0;
// A facet of this many corners is a line.
constexpr int32_t kLineCorners = 2;

// ---- the dialogues' blocks, in the engine's work buffer ------------------------------------------
enum : int32_t {
    kOptionsUnits = 0,  // int32
    kOptionsFlags = 4,  // uint32
    kProgressAt = 8,    // the progress block:
    kProgressObject = 0,  // int16
    kProgressState = 2,   // int16
    kBlocksSize = 12,
};
constexpr uint32_t kOptionComments = 0x1, kOptionLods = 0x2;
constexpr int16_t kStateWriting = 0, kStateDone = 1;
constexpr int32_t kDefaultUnitsPerMetre = 1000;
// What the progress dialogue answers while its window stays open.
constexpr int32_t kDialogueStillOpen = -1;
constexpr int kPollsPerObject = 2;

constexpr int32_t kMaxObjects = 32700;
constexpr int32_t kMaxDepth = 256;
constexpr uint32_t kVrmlFileType = 0x4000000;
constexpr int32_t kAlertError = 3, kAlertButtonsOk = 1;
constexpr double kAngleSteps = 65536.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kUnitVector = 1 << 20;  // the length of the axis vectors turned by the engine

// The information the library publishes: asked kFallbackServes with a
// pointer to a code, its function answers non-null for the codes the
// fallback serves (the editors ask it before they offer a command).
constexpr const char* kInfoName = "FWFUNCS";
constexpr uint32_t kFallbackServes = 1;
// The code the fallback receives for the Export VRML command (function code 0xE000).
constexpr uint32_t kExportVrmlCode = 0x4600E000u;

constexpr const char* kOptionsDialogue = "VRML_Options";
constexpr const char* kProgressDialogue = "VRML_EXPORT";
constexpr const char* kFileTitle = "Export VRML File";
constexpr const char* kFileDefault = ".WRL";
constexpr const char* kBadUnits = "The VRML file was not written: the KMX units per meter must be a number above 0.";
constexpr const char* kNoWorld = "The VRML file was not written: the world cannot be read.";
constexpr const char* kWriteFailed = "The VRML file could not be written.";
constexpr const char* kNoBuffer = "The VRML export has no work buffer for its dialogues.";
constexpr const char* kDotLeftOut =
    " facet of one corner (a dot) was left out of the VRML file, which has no node for a single point.";
constexpr const char* kDotsLeftOut =
    " facets of one corner (dots) were left out of the VRML file, which has no node for a single point.";
constexpr const char* kPictureFailed = "A picture of the VRML export could not be written; its facets are written untextured: ";

void** gCells;
int16_t gStatus;
// The options as the user last left them while the library stays loaded;
// each load starts with the defaults, as a library's data does.
constexpr uint32_t kDefaultOptions = kOptionLods;
int32_t gUnits = kDefaultUnitsPerMetre;
uint32_t gFlags = kDefaultOptions;

template <typename F>
F Service(int cell) {
    return reinterpret_cast<F>(gCells[cell]);
}
template <typename T>
T& Data(int cell) {
    return *static_cast<T*>(gCells[cell]);
}

int16_t I16(const uint8_t* p, int32_t at) {
    int16_t v;
    std::memcpy(&v, p + at, 2);
    return v;
}
uint16_t U16(const uint8_t* p, int32_t at) { return uint16_t(I16(p, at)); }
int32_t I32(const uint8_t* p, int32_t at) {
    int32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}
uint32_t U32(const uint8_t* p, int32_t at) { return uint32_t(I32(p, at)); }
void Put16(uint8_t* p, int32_t at, int16_t v) { std::memcpy(p + at, &v, 2); }
void Put32(uint8_t* p, int32_t at, uint32_t v) { std::memcpy(p + at, &v, 4); }

void Alert(const char* text) { Service<FWAPI_AlertBox>(APICELL_ALERT_BOX)(text, kAlertError, kAlertButtonsOk); }

uint8_t* Attr(int32_t object, int32_t type) {
    return Service<FWAPI_GetObjectAttr>(APICELL_GET_OBJECT_ATTR)(uint32_t(object), type);
}
// A counted record of `type` at least `need` bytes long, or null.
const uint8_t* AttrAtLeast(int32_t object, int32_t type, int32_t need) {
    const uint8_t* a = Attr(object, type);
    return a && U16(a, kAttrLength) >= need ? a : nullptr;
}

// ---- numbers as text -------------------------------------------------------------------------------
std::string Num(double v) {
    if (std::fabs(v) < 1e-9) v = 0;
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// A name fit for a comment: printable characters only.
std::string CommentText(const std::string& s) {
    std::string out;
    for (char c : s) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    return out;
}

// ---- the export ------------------------------------------------------------------------------------

struct Matrix {
    double m[3][3];  // m[i][j]: component i of the turned axis j
};

class Exporter {
public:
    // `path`: the scene's file; its pictures go beside it.
    Exporter(int32_t units, bool lods, bool comments, uint8_t* progress, const std::string& path)
        : scale_(1.0 / units), lods_(lods), comments_(comments), progress_(progress) {
        const size_t slash = path.rfind('/');
        folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
        // Letters, digits, '-' and '_' alone: nothing of the name leaves the folder.
        for (char c : name) {
            const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
            stem_.push_back(safe ? c : '_');
        }
        if (stem_.empty()) stem_ = "scene";
    }

    // The facets of one corner the last run left out.
    int32_t Dots() const { return dots_; }

    // The scene's text; false when the user closed the progress window
    // (nothing is to be written) or the world cannot be read.
    bool Run(std::string& out, bool& closed) {
        worldStart_ = Data<uint8_t*>(APICELL_WORLD_BLOCK);
        worldEnd_ = worldStart_ ? worldStart_ + Data<int32_t>(APICELL_WORLD_BLOCK_USED) : nullptr;
        shapeStart_ = Data<uint8_t*>(APICELL_SHAPE_BLOCK);
        shapeEnd_ = shapeStart_ ? shapeStart_ + Data<int32_t>(APICELL_SHAPE_BLOCK_USED) : nullptr;
        rgb_ = Data<uint8_t*>(APICELL_PALETTE_RGB);
        const uint8_t* root = Header(0);
        if (!root || !worldStart_) return false;
        out = "#VRML V2.0 utf8\n";
        if (comments_) {
            const char* world = static_cast<const char*>(gCells[APICELL_WORLD_FILE_NAME]);
            std::string name = world ? std::string(world, strnlen(world, APIPATH_TEXT_SIZE)) : std::string();
            out += "# World " + CommentText(name) + "\n";
            out += "# One unit is a metre of " + Num(1.0 / scale_) + " world units; z is the world's -z.\n";
        }
        // The top level as the renderer draws it: the root's children, then
        // the Movable objects, which follow the root in its sibling chain
        // (the root itself is drawn by no walk).
        seen_.insert(root);
        for (const std::vector<const uint8_t*>& top : {Children(root), Chain(Follow(root, kHeadSibling))}) {
            for (const uint8_t* h : top) {
                if (!WriteWalked(h, top, 0, out)) {
                    closed = true;
                    return false;
                }
            }
        }
        return true;
    }

private:
    // The header of `object` when the index holds it inside the world block.
    const uint8_t* Header(int32_t object) const {
        const uint8_t* h = Attr(object, kAttrHeader);
        if (!h || h < worldStart_ || h + kHeadBytes > worldEnd_ || I16(h, kHeadNumber) != object) return nullptr;
        return h;
    }

    // The header a link field leads to, when it is one the index holds.
    const uint8_t* Follow(const uint8_t* h, int32_t field) const {
        const int32_t off = I32(h, field);
        if (off == 0) return nullptr;
        const int64_t at = int64_t(h - worldStart_) + off;
        if (at < 0 || at + kHeadBytes > worldEnd_ - worldStart_) return nullptr;
        const uint8_t* next = h + off;
        return Header(I16(next, kHeadNumber)) == next ? next : nullptr;
    }

    // The sibling chain from `first`, each object once over the whole walk.
    std::vector<const uint8_t*> Chain(const uint8_t* first) {
        std::vector<const uint8_t*> list;
        for (const uint8_t* c = first; c && list.size() < size_t(kMaxObjects); c = Follow(c, kHeadSibling)) {
            if (!seen_.insert(c).second) break;
            list.push_back(c);
        }
        return list;
    }
    std::vector<const uint8_t*> Children(const uint8_t* h) { return Chain(Follow(h, kHeadChild)); }

    // Tells the progress window which object is being written; false when
    // the user closed it.
    bool Report(int32_t object) {
        Put16(progress_, kProgressObject, int16_t(object));
        Put16(progress_, kProgressState, kStateWriting);
        // The first poll may only open the window; the next one shows the name.
        for (int poll = 0; poll < kPollsPerObject; ++poll)
            if (Service<FWAPI_NameCall>(APICELL_RUN_DIALOGUE)(kProgressDialogue) == FWAPI_RESULT_OK) return false;
        return true;
    }

    // An object met in the walk of its parent's children (`siblings`): left
    // out as the renderer leaves it out, else written, as the first level of
    // a LOD when it has distance instances and levels are asked for.
    bool WriteWalked(const uint8_t* h, const std::vector<const uint8_t*>& siblings, int32_t depth, std::string& out) {
        if ((U32(h, kHeadFlagsA) & kFlagsANotDrawn) || (U32(h, kHeadFlagsB) & (kFlagsBKilled | kFlagsBInvisible)))
            return true;
        std::vector<const uint8_t*> levels{h};
        std::vector<double> ranges;
        if (lods_) Levels(h, siblings, levels, ranges);
        if (levels.size() == 1) return WriteObject(h, depth, out);
        const std::string pad(size_t(depth) * 2, ' ');
        if (comments_)
            out += pad + "# Distance levels of object " + std::to_string(I16(h, kHeadNumber)) + ": " +
                   std::to_string(levels.size()) + " levels\n";
        double centre[3];
        BoxCentre(h, centre);
        out += pad + "LOD {\n" + pad + "  center " + Point(centre) + "\n" + pad + "  range [";
        for (size_t k = 0; k < ranges.size(); ++k) out += (k ? ", " : " ") + Num(ranges[k] * scale_);
        out += " ]\n" + pad + "  level [\n";
        for (const uint8_t* level : levels)
            if (!WriteObject(level, depth + 2, out)) return false;
        out += pad + "  ]\n" + pad + "}\n";
        return true;
    }

    // The chain of distance instances from `h` that the renderer follows:
    // each the next one's sibling, each farther than the last.
    void Levels(const uint8_t* h, const std::vector<const uint8_t*>& siblings, std::vector<const uint8_t*>& levels,
                std::vector<double>& ranges) {
        for (const uint8_t* inst = h; levels.size() < size_t(kMaxObjects);) {
            const int32_t number = I16(inst, kHeadNumber);
            const uint8_t* d = AttrAtLeast(number, kAttrDistance, kDistMinLength);
            if (!d) break;
            const int32_t next = I16(d, kDistNext), pass = I32(d, kDistPass);
            if (next <= 0 || next == number) break;
            const uint8_t* nh = Header(next);
            bool sibling = false;
            for (const uint8_t* s : siblings) sibling = sibling || s == nh;
            bool again = false;
            for (const uint8_t* l : levels) again = again || l == nh;
            if (!nh || !sibling || again || pass < 0 || (!ranges.empty() && pass <= ranges.back())) break;
            ranges.push_back(pass);
            levels.push_back(nh);
            inst = nh;
        }
    }

    // The object as a Transform holding its shape and its children.
    bool WriteObject(const uint8_t* h, int32_t depth, std::string& out) {
        if (depth > kMaxDepth) return true;
        const int32_t number = I16(h, kHeadNumber);
        if (!Report(number)) return false;
        const std::string pad(size_t(depth) * 2, ' ');
        if (comments_) out += pad + "# Object " + std::to_string(number) + " \"" + CommentText(Name(number)) + "\"\n";
        double position[3];
        for (int a = 0; a < 3; ++a) position[a] = I32(h, kHeadPosition + 4 * a);
        out += pad + "Transform {\n";
        Matrix r;
        double pivot[3];
        const bool turned = Rotation(number, r, pivot);
        if (turned) {
            // The world turns a point p about the pivot c: position + c + R(p - c).
            out += pad + "  translation " + Point(position) + "\n";
            out += pad + "  center " + Point(pivot) + "\n";
            out += pad + "  rotation " + AxisAngle(r) + "\n";
        } else {
            out += pad + "  translation " + Point(position) + "\n";
        }
        out += pad + "  children [\n";
        WriteShape(h, number, depth + 2, out);
        std::vector<const uint8_t*> children = Children(h);
        for (const uint8_t* c : children)
            if (!WriteWalked(c, children, depth + 2, out)) return false;
        out += pad + "  ]\n" + pad + "}\n";
        return true;
    }

    std::string Name(int32_t number) {
        const uint8_t* rec = Service<FWAPI_FindRecord>(APICELL_FIND_OBJECT_RECORD)(uint32_t(number), 0);
        if (!rec) return "";
        const int32_t length = U16(rec, kNameLength);
        std::string name;
        for (int32_t k = 0; k < kNameMax && kNameText + k < length && rec[kNameText + k]; ++k)
            name.push_back(char(rec[kNameText + k]));
        return name;
    }

    // The object's turn as the engine makes it, when it has one.
    bool Rotation(int32_t number, Matrix& r, double pivot[3]) {
        const uint8_t* rec = AttrAtLeast(number, kAttrRotations, kRotMinLength);
        if (!rec) return false;
        const uint16_t ax = U16(rec, kRotAngles), ay = U16(rec, kRotAngles + 2), az = U16(rec, kRotAngles + 4);
        if (ax == 0 && ay == 0 && az == 0) return false;
        FWAPI_MATRIX3 m;
        const int16_t code = Service<FWAPI_Mat3FromAnglesYXZ>(APICELL_MAT3_FROM_ANGLES_YXZ)(ax, ay, az, &m);
        for (int j = 0; j < 3; ++j) {
            int32_t v[3] = {0, 0, 0};
            v[j] = kUnitVector;
            Service<FWAPI_RotateVector32>(APICELL_ROTATE_VECTOR32)(v, &m, code);
            for (int i = 0; i < 3; ++i) r.m[i][j] = double(v[i]) / kUnitVector;
        }
        for (int a = 0; a < 3; ++a) pivot[a] = I32(rec, kRotPivot + 4 * a);
        return true;
    }

    // The middle of the object's box where the parent sees it.
    void BoxCentre(const uint8_t* h, double out[3]) {
        double c[3], pivot[3] = {0, 0, 0};
        for (int a = 0; a < 3; ++a) c[a] = I32(h, kHeadSize + 4 * a) / 2.0;
        Matrix r;
        if (Rotation(I16(h, kHeadNumber), r, pivot)) {
            double turned[3];
            for (int i = 0; i < 3; ++i) {
                turned[i] = pivot[i];
                for (int j = 0; j < 3; ++j) turned[i] += r.m[i][j] * (c[j] - pivot[j]);
            }
            for (int a = 0; a < 3; ++a) c[a] = turned[a];
        }
        for (int a = 0; a < 3; ++a) out[a] = c[a] + I32(h, kHeadPosition + 4 * a);
    }

    // A world point in the scene's axes and units.
    std::string Point(const double p[3]) const {
        return Num(p[0] * scale_) + " " + Num(p[1] * scale_) + " " + Num(-p[2] * scale_);
    }

    // A world turn in the scene's axes (mirrored in z) as axis and angle.
    static std::string AxisAngle(const Matrix& world) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = world.m[i][j] * ((i == 2) != (j == 2) ? -1.0 : 1.0);
        double w, x, y, z;
        const double t = m[0][0] + m[1][1] + m[2][2];
        if (t > 0) {
            const double s = std::sqrt(t + 1.0) * 2;
            w = s / 4, x = (m[2][1] - m[1][2]) / s, y = (m[0][2] - m[2][0]) / s, z = (m[1][0] - m[0][1]) / s;
        } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
            const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2;
            w = (m[2][1] - m[1][2]) / s, x = s / 4, y = (m[0][1] + m[1][0]) / s, z = (m[0][2] + m[2][0]) / s;
        } else if (m[1][1] > m[2][2]) {
            const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2;
            w = (m[0][2] - m[2][0]) / s, x = (m[0][1] + m[1][0]) / s, y = s / 4, z = (m[1][2] + m[2][1]) / s;
        } else {
            const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2;
            w = (m[1][0] - m[0][1]) / s, x = (m[0][2] + m[2][0]) / s, y = (m[1][2] + m[2][1]) / s, z = s / 4;
        }
        const double n = std::sqrt(w * w + x * x + y * y + z * z);
        if (!(n > 0)) return "0 0 1 0";
        w /= n, x /= n, y /= n, z /= n;
        if (w < 0) w = -w, x = -x, y = -y, z = -z;
        const double angle = 2 * std::acos(std::fmin(1.0, w));
        const double s = std::sqrt(std::fmax(0.0, 1 - w * w));
        if (s < 1e-9) return "0 0 1 0";
        return Num(x / s) + " " + Num(y / s) + " " + Num(z / s) + " " + Num(angle);
    }

    // The sections of the object's shape, checked against the shape block.
    struct Sections {
        const uint8_t* points = nullptr;
        const uint8_t* edges = nullptr;
        const uint8_t* facets = nullptr;
        const uint8_t* colours = nullptr;
        const uint8_t* textures = nullptr;
        const uint8_t* textureList = nullptr;
    };
    bool ShapeSections(int32_t shape, Sections& s) const {
        if (shape < -1 || shape > APISHAPE_LAST_NUMBER || !shapeStart_ || !gCells[APICELL_SHAPE_RECORD_INDEX])
            return false;
        const uint8_t* at = static_cast<uint8_t**>(gCells[APICELL_SHAPE_RECORD_INDEX])[shape];
        if (!at || at < shapeStart_ || at >= shapeEnd_) return false;
        while (at + kSectionHead <= shapeEnd_) {
            const int16_t type = I16(at, kAttrType);
            // A shape of box corners alone has no points section.
            if (type == kSectionEnd) return s.edges && s.facets;
            const uint16_t length = U16(at, kAttrLength);
            if (length < kSectionHead || at + length > shapeEnd_) return false;
            const bool counted = type == kSectionPoints || type == kSectionEdges || type == kSectionFacets;
            if (counted && length < kSectionRecords) return false;
            const uint8_t** slot = type == kSectionPoints    ? &s.points
                                   : type == kSectionEdges   ? &s.edges
                                   : type == kSectionFacets  ? &s.facets
                                   : type == kSectionColours ? &s.colours
                                   : type == kSectionTextures    ? &s.textures
                                   : type == kSectionTextureList ? &s.textureList
                                                                 : nullptr;
            if (slot && !*slot) *slot = at;
            at += length;
        }
        return false;
    }

    // The colour of palette entry c, which a facet of colour c shows.
    void Rgb(uint8_t c, double out[3]) const {
        for (int a = 0; a < 3; ++a) out[a] = rgb_ ? rgb_[kRgbSize * c + a] / kRgbMost : 0;
    }

    // What textures an object's facets: its mapping record, else its older
    // entries or its shape's, through its textures-used list or its shape's.
    struct Texturing {
        const uint8_t* map = nullptr;  // the mapping record
        int32_t mapLength = 0, mapCount = 0;
        const uint8_t* old = nullptr;  // the first older entry
        int32_t oldCount = 0;
        const uint8_t* list = nullptr;  // the first textures-used entry
        int32_t listCount = 0;
    };
    void FindTexturing(int32_t number, const Sections& s, Texturing& t) const {
        if (const uint8_t* m = Attr(number, kAttrTextureMapping);
            m && U16(m, kAttrLength) >= kMapEntries && U16(m, kCountedCount) > 0) {
            t.map = m;
            t.mapLength = U16(m, kAttrLength);
            t.mapCount = U16(m, kCountedCount);
        } else {
            const uint8_t* old = Attr(number, kAttrTexture);
            if (!old) old = s.textures;
            if (old && U16(old, kAttrLength) >= kCountedEntries) {
                t.old = old + kCountedEntries;
                t.oldCount = std::min<int32_t>(U16(old, kCountedCount), (U16(old, kAttrLength) - kCountedEntries) / kOldSize);
            }
        }
        const uint8_t* list = Attr(number, kAttrTexturesUsed);
        if (!list) list = s.textureList;
        if (list && U16(list, kAttrLength) >= kCountedEntries) {
            t.list = list + kCountedEntries;
            t.listCount = std::min<int32_t>(U16(list, kCountedCount), (U16(list, kAttrLength) - kCountedEntries) / 2);
        }
    }

    // The world picture a textures-used index leads to, or -1.
    int32_t PictureOf(const Texturing& t, int32_t image) const {
        if (image <= 0) return -1;  // none, or an interface image
        int32_t world = image;
        if (t.list) {
            if (image >= t.listCount) return -1;
            world = I16(t.list, 2 * image);
        }
        return world > 0 && Picture(world, nullptr, nullptr) ? world : -1;
    }

    // The size and pixels of world picture `m`, when they lie in the picture block.
    bool Picture(int32_t m, int32_t* width, const uint8_t** pixels, int32_t* height = nullptr) const {
        const uint8_t* block = Data<uint8_t*>(APICELL_IMAGE_BLOCK);
        const int32_t used = Data<int32_t>(APICELL_IMAGE_BLOCK_USED);
        if (!block || m < 0 || used < kPicturesRecords || m >= I16(block, kPicturesCount) ||
            kPicturesRecords + int64_t(kPictureRecordSize) * (m + 1) > used)
            return false;
        const uint8_t* rec = block + kPicturesRecords + kPictureRecordSize * m;
        const int32_t w = U16(rec, kPictureWidth) & kPictureSizeMask, h = U16(rec, kPictureHeight) & kPictureSizeMask;
        const uint32_t ref = U32(rec, kPicturePixels);
        if (w <= 0 || h <= 0 || ref == 0) return false;
        const auto* p = static_cast<const uint8_t*>(PtrOf(ref));
        if (!p || p < block || p - block + int64_t(w) * h > used) return false;
        if (width) *width = w;
        if (height) *height = h;
        if (pixels) *pixels = p;
        return true;
    }

    // The image positions (s, t) of a facet's corners and its picture, or -1
    // when the renderer draws it plain.
    int32_t Mapping(const Texturing& t, uint16_t facetNumber, int32_t number, const std::vector<int32_t>& points,
                    std::vector<std::array<double, 2>>& st) const {
        const int32_t n = int32_t(points.size());
        st.clear();
        if (t.map) {
            int32_t at = kMapEntries;
            for (int32_t i = 0; i < t.mapCount; ++i) {
                if (t.mapLength - at < kMapCoords) return -1;
                const uint8_t* e = t.map + at;
                const int32_t count = U16(e, kMapVertices);
                if (kMapCoords + kMapCoordSize * count > t.mapLength - at) return -1;
                at += kMapCoords + kMapCoordSize * count;
                if (U16(e, kMapFacet) != facetNumber) continue;
                if (count != n || n < 3 || I16(e, kMapPixelSize) < 0 || I16(e, kMapPixelSize) > kMaxPixelSize) return -1;
                const int32_t picture = PictureOf(t, U16(e, kMapImage));
                if (picture < 0) return -1;
                const double su = I16(e, kMapScaleX) / kScaleOne, sv = I16(e, kMapScaleY) / kScaleOne;
                const double ou = (U16(e, kMapOffsetX) & kOffsetFraction) / kScaleOne;
                const double ov = (U16(e, kMapOffsetY) & kOffsetFraction) / kScaleOne;
                for (int32_t v = 0; v < n; ++v) {
                    float u, w;
                    std::memcpy(&u, e + kMapCoords + kMapCoordSize * v, 4);
                    std::memcpy(&w, e + kMapCoords + kMapCoordSize * v + 4, 4);
                    if (!std::isfinite(u) || !std::isfinite(w) || std::fabs(u) > kMaxTextureCoordinate ||
                        std::fabs(w) > kMaxTextureCoordinate)
                        return -1;
                    st.push_back({u * su + ou, 1.0 - (w * sv + ov)});
                }
                // The renderer lays the picture by the first three corners' positions.
                const double d1u = st[1][0] - st[0][0], d1v = st[1][1] - st[0][1];
                const double d2u = st[2][0] - st[0][0], d2v = st[2][1] - st[0][1];
                if (std::fabs(d1u * d2v - d2u * d1v) < 1e-12) return -1;
                return picture;
            }
            return -1;
        }
        for (int32_t i = 0; i < t.oldCount; ++i) {
            const uint8_t* m = t.old + kOldSize * i;
            if (U16(m, kOldFacet) != facetNumber) continue;
            if (n < 3 || I16(m, kOldPixelSize) > kMaxPixelSize) return -1;
            const int32_t picture = PictureOf(t, I16(m, kOldImage));
            if (picture < 0) return -1;
            const double su = I16(m, kOldScaleX) / kScaleOne, sv = I16(m, kOldScaleY) / kScaleOne;
            const double ou = (U16(m, kOldOffsetX) & kOffsetFraction) / kScaleOne;
            const double ov = (U16(m, kOldOffsetY) & kOffsetFraction) / kScaleOne;
            double p[3][3];
            for (int32_t v = 0; v < 3; ++v) Corner(number, points[size_t(v)], p[v]);
            // A point P of the plane is p0 + a (p2 - p1) + b (p1 - p0); it shows
            // the image at (a su + ou, b sv + ov).
            double e1[3], e0[3];
            for (int i = 0; i < 3; ++i) e1[i] = p[2][i] - p[1][i], e0[i] = p[1][i] - p[0][i];
            const double g11 = Dot(e1, e1), g10 = Dot(e1, e0), g00 = Dot(e0, e0);
            const double det = g11 * g00 - g10 * g10;
            if (!(std::fabs(det) > 1e-9)) return -1;
            for (int32_t v = 0; v < n; ++v) {
                double q[3];
                Corner(number, points[size_t(v)], q);
                for (int i = 0; i < 3; ++i) q[i] -= p[0][i];
                const double r1 = Dot(e1, q), r0 = Dot(e0, q);
                const double a = (r1 * g00 - r0 * g10) / det, b = (g11 * r0 - g10 * r1) / det;
                st.push_back({a * su + ou, 1.0 - (b * sv + ov)});
            }
            return picture;
        }
        return -1;
    }
    static double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
    void Corner(int32_t number, int32_t p, double out[3]) const {
        int32_t x = 0, y = 0, z = 0;
        Service<FWAPI_GetObjectPoint>(APICELL_GET_OBJECT_POINT)(uint32_t(number), uint32_t(p), &x, &y, &z);
        out[0] = x, out[1] = y, out[2] = z;
    }

    // The file name of world picture m's PNG, beside the scene.
    std::string PictureFile(int32_t m) const { return stem_ + "_picture" + std::to_string(m) + ".png"; }

    // Writes world picture m as PNG once per export; false when it cannot be.
    bool WritePicture(int32_t m) {
        if (const auto it = pictures_.find(m); it != pictures_.end()) return it->second;
        bool ok = false;
        const std::string path = folder_ + PictureFile(m);
        int32_t w = 0, h = 0;
        const uint8_t* pixels = nullptr;
        struct stat st;
        // A link standing where the picture goes is never written through.
        const bool link = lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
        if (!gCells[APICELL_IMAGE_CODEC_SAVE] && gCells[APICELL_LOAD_IMAGE_CODEC_LIBRARY])
            Service<FWAPI_ReturnZero>(APICELL_LOAD_IMAGE_CODEC_LIBRARY)();
        if (!link && rgb_ && gCells[APICELL_IMAGE_CODEC_SAVE] && Picture(m, &w, &pixels, &h)) {
            std::vector<uint8_t> copy(pixels, pixels + size_t(w) * size_t(h));
            std::vector<uint8_t> palette(rgb_, rgb_ + kPaletteBytes);
            CodecPicture record{copy.data(), palette.data(), int16_t(w), int16_t(h), int16_t(w), 8, 0};
            ok = Service<CodecSave>(APICELL_IMAGE_CODEC_SAVE)(path.c_str(), &record, kCodecPng) == 0;
        }
        if (!ok) Alert((std::string(kPictureFailed) + PictureFile(m)).c_str());
        pictures_[m] = ok;
        return ok;
    }

    // A facet as written: its shape points, colour and, when textured, picture and image positions.
    struct Face {
        std::vector<int32_t> points;
        double rgb[3];
        int32_t picture = -1;
        std::vector<std::array<double, 2>> st;
    };

    void WriteShape(const uint8_t* h, int32_t number, int32_t depth, std::string& out) {
        Sections s;
        if (!ShapeSections(I16(h, kHeadShape), s)) return;
        const int32_t pointCount = kCornerPoints + (s.points ? U16(s.points, kSectionCount) : 0);
        const int32_t edgeCount = std::min<int32_t>(U16(s.edges, kSectionCount),
                                                    (U16(s.edges, kAttrLength) - kSectionRecords) / kEdgeSize);
        // The facets' colours: the object's own, else the shape's.
        const uint8_t* colours = nullptr;
        int32_t colourCount = 0;
        if (const uint8_t* c = Attr(number, kAttrColours)) {
            colours = c + kRecordData;
            colourCount = U16(c, kAttrLength) - kRecordData;
        } else if (s.colours) {
            colours = s.colours + kSectionHead;
            colourCount = U16(s.colours, kAttrLength) - kSectionHead;
        }
        Texturing texturing;
        FindTexturing(number, s, texturing);
        std::vector<Face> faces;
        const uint8_t* end = s.facets + U16(s.facets, kAttrLength);
        const uint8_t* f = s.facets + kSectionRecords;
        for (int32_t k = 0; k < U16(s.facets, kSectionCount) && f + kFacetRefs <= end; ++k) {
            const int32_t n = f[kFacetCorners];
            const uint8_t attributes = f[kFacetAttributes];
            const uint16_t facetNumber = U16(f, kFacetNumber);
            if (f + kFacetRefs + 2 * n > end) break;
            const uint8_t* facet = f;
            f += kFacetRefs + 2 * n;
            if (attributes & (kFacetHole | kFacetMeshHead)) continue;
            // A facet of one corner (a dot) has no node of its own in a scene.
            if (n < kLineCorners) {
                if (n > 0) ++dots_;
                continue;
            }
            Face face;
            for (int32_t v = 0; v < n; ++v) {
                const uint16_t ref = U16(facet, kFacetRefs + 2 * v);
                const int32_t e = ref & kEdgeIndex;
                if (e >= edgeCount) break;
                const int32_t p = U16(s.edges, kSectionRecords + e * kEdgeSize + ((ref & kEdgeReversed) ? 2 : 0));
                if (p >= pointCount) break;
                face.points.push_back(p);
            }
            if (face.points.size() != size_t(n)) continue;
            const int32_t at = facetNumber == 0 ? 0 : facetNumber - 1;
            Rgb(colours && at < colourCount ? colours[at] : 0, face.rgb);
            face.picture = Mapping(texturing, facetNumber, number, face.points, face.st);
            if (face.picture >= 0 && !WritePicture(face.picture)) face.picture = -1;
            faces.push_back(std::move(face));
        }
        // One Shape for the plain facets, one for each picture, one for the lines.
        std::set<int32_t> groups;
        bool lines = false;
        for (const Face& face : faces) {
            if (face.points.size() == size_t(kLineCorners)) lines = true;
            else groups.insert(face.picture);
        }
        for (int32_t picture : groups) WriteFaces(h, number, depth, faces, picture, false, out);
        if (lines) WriteFaces(h, number, depth, faces, -1, true, out);
    }

    // The facets of `faces` with picture `picture` (-1 none) as an
    // IndexedFaceSet, or with `lines` the two-corner facets (lines) as an
    // IndexedLineSet; each in its own colour.
    void WriteFaces(const uint8_t* h, int32_t number, int32_t depth, const std::vector<Face>& faces, int32_t picture,
                    bool lines, std::string& out) {
        std::map<int32_t, int32_t> index;
        std::vector<int32_t> used;
        std::string coordIndex, faceColours, texPoints, texIndex;
        int32_t faceCount = 0, corner = 0;
        for (const Face& face : faces) {
            if (face.picture != picture || (face.points.size() == size_t(kLineCorners)) != lines) continue;
            for (size_t v = 0; v < face.points.size(); ++v) {
                const int32_t p = face.points[v];
                auto [it, added] = index.emplace(p, int32_t(used.size()));
                if (added) used.push_back(p);
                coordIndex += std::to_string(it->second) + " ";
                if (picture >= 0) {
                    texPoints += Num(face.st[v][0]) + " " + Num(face.st[v][1]) + ",\n";
                    texIndex += std::to_string(corner++) + " ";
                }
            }
            coordIndex += "-1,\n";
            if (picture >= 0) texIndex += "-1,\n";
            faceColours += Num(face.rgb[0]) + " " + Num(face.rgb[1]) + " " + Num(face.rgb[2]) + ",\n";
            ++faceCount;
        }
        if (faceCount == 0) return;
        const std::string pad(size_t(depth) * 2, ' ');
        if (comments_) {
            const int16_t shape = I16(h, kHeadShape);
            out += pad + "# Shape " + std::to_string(shape) + ": " + std::to_string(faceCount) + (lines ? " lines" : " facets");
            if (picture >= 0) out += " with picture " + std::to_string(picture);
            out += "\n";
        }
        out += pad + "Shape {\n" + pad + "  appearance Appearance { material Material { }";
        if (picture >= 0) out += " texture ImageTexture { url \"" + PictureFile(picture) + "\" }";
        out += " }\n";
        if (lines)
            out += pad + "  geometry IndexedLineSet {\n" + pad + "    colorPerVertex FALSE\n";
        else
            out += pad + "  geometry IndexedFaceSet {\n" + pad + "    solid FALSE\n" + pad + "    colorPerVertex FALSE\n";
        out += pad + "    coord Coordinate { point [\n";
        for (int32_t p : used) {
            double w[3];
            Corner(number, p, w);
            out += pad + "      " + Point(w) + ",\n";
        }
        out += pad + "    ] }\n" + pad + "    coordIndex [\n" + Indent(coordIndex, pad + "      ") + pad + "    ]\n";
        out += pad + "    color Color { color [\n" + Indent(faceColours, pad + "      ") + pad + "    ] }\n";
        if (picture >= 0) {
            out += pad + "    texCoord TextureCoordinate { point [\n" + Indent(texPoints, pad + "      ") + pad + "    ] }\n";
            out += pad + "    texCoordIndex [\n" + Indent(texIndex, pad + "      ") + pad + "    ]\n";
        }
        out += pad + "  }\n" + pad + "}\n";
    }

    static std::string Indent(const std::string& lines, const std::string& pad) {
        std::string out;
        size_t from = 0;
        while (from < lines.size()) {
            size_t to = lines.find('\n', from);
            if (to == std::string::npos) to = lines.size();
            out += pad + lines.substr(from, to - from) + "\n";
            from = to + 1;
        }
        return out;
    }

    double scale_;
    bool lods_, comments_;
    uint8_t* progress_;
    const uint8_t *worldStart_ = nullptr, *worldEnd_ = nullptr;
    const uint8_t *shapeStart_ = nullptr, *shapeEnd_ = nullptr;
    const uint8_t* rgb_ = nullptr;
    std::unordered_set<const uint8_t*> seen_;
    std::string folder_, stem_;
    std::map<int32_t, bool> pictures_;  // pictures written (true) or that failed
    int32_t dots_ = 0;                   // facets of one corner, which are not written
};

// Runs a named dialogue on `block`; its answer.
int32_t RunOn(const char* name, uint8_t* block) {
    void*& data = Data<void*>(APICELL_DIALOGUE_DATA);
    void* kept = data;
    data = block;
    const int32_t r = Service<FWAPI_NameCall>(APICELL_RUN_DIALOGUE)(name);
    data = kept;
    return r;
}

void ExportVrml() {
    uint8_t* work = Data<uint8_t*>(APICELL_WORK_BUFFER);
    if (!work || Data<int32_t>(APICELL_WORK_BUFFER_SIZE) < kBlocksSize) {
        Alert(kNoBuffer);
        return;
    }
    Put32(work, kOptionsUnits, uint32_t(gUnits));
    Put32(work, kOptionsFlags, gFlags);
    if (RunOn(kOptionsDialogue, work) != FWAPI_RESULT_OK) return;
    gUnits = I32(work, kOptionsUnits);
    gFlags = U32(work, kOptionsFlags);
    if (gUnits <= 0) {
        Alert(kBadUnits);
        return;
    }
    // Only the path the user picks is written; nothing of the world names it.
    const char* chosen = Service<FWAPI_SelectFile>(APICELL_SELECT_FILE)("", kFileDefault, kFileTitle, kVrmlFileType);
    if (!chosen || !*chosen) return;
    const std::string path = chosen;

    uint8_t* progress = work + kProgressAt;
    void*& data = Data<void*>(APICELL_DIALOGUE_DATA);
    void* kept = data;
    data = progress;
    Exporter exporter(gUnits, (gFlags & kOptionLods) != 0, (gFlags & kOptionComments) != 0, progress, path);
    std::string text;
    bool closed = false;
    const bool made = exporter.Run(text, closed);
    // A failure is told, then the window ends as after a whole export.
    if (made) {
        const int32_t written =
            Service<FWAPI_WriteWholeFile>(APICELL_WRITE_WHOLE_FILE)(path.c_str(), text.data(), int32_t(text.size()));
        if (written != int32_t(text.size())) {
            Alert(kWriteFailed);
        } else if (exporter.Dots() > 0) {
            const std::string left = std::to_string(exporter.Dots()) + (exporter.Dots() == 1 ? kDotLeftOut : kDotsLeftOut);
            Alert(left.c_str());
        }
    } else if (!closed) {
        data = kept;
        Alert(kNoWorld);
        return;
    }
    // The window shows the end until the user closes it; a window the user
    // closed early has ended the dialogue already.
    if (!closed) {
        Put16(progress, kProgressState, kStateDone);
        while (Service<FWAPI_NameCall>(APICELL_RUN_DIALOGUE)(kProgressDialogue) == kDialogueStillOpen) {
        }
    }
    data = kept;
}

void Fallback(uint32_t code) {
    if (code == kExportVrmlCode && gCells) ExportVrml();
}

void* Function(uint32_t request, void* arg) {
    static const int32_t kServes = 1;
    if (request == kFallbackServes && arg && *static_cast<const uint32_t*>(arg) == kExportVrmlCode)
        return const_cast<int32_t*>(&kServes);
    return nullptr;
}

FWAPI_LIBRARYINFO gInfo = {kInfoName, 0, Function};

}  // namespace

void* FuncsLibraryEntry(void*, void* apiVectors, int32_t request) {
    gStatus = 0;
    if (request != 0) {
        gCells = nullptr;
        return &gStatus;
    }
    auto** cells = static_cast<void**>(apiVectors);
    if (!cells || !cells[APICELL_SET_LIBRARY_INFO] || !cells[APICELL_LOADING_SLOT]) {
        gStatus = 1;
        return &gStatus;
    }
    gCells = cells;
    gUnits = kDefaultUnitsPerMetre;
    gFlags = kDefaultOptions;
    const int16_t slot = *static_cast<int16_t*>(cells[APICELL_LOADING_SLOT]);
    if (Service<FWAPI_SetLibraryInfo>(APICELL_SET_LIBRARY_INFO)(slot, &gInfo) < 0) {
        gStatus = 1;
        return &gStatus;
    }
    cells[APICELL_COMMAND_FALLBACK] = reinterpret_cast<void*>(&Fallback);
    return &gStatus;
}
