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
// What is written: every object that the renderer would draw, as a Transform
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
// The text is written here rather than through the scene library the import
// reader uses: that library's writer cannot place comments, and the nodes
// written are few and plain. The reader reads the result back in the tests.
//
// Built against devices/device_api.h alone: everything it reads of the world
// comes through the service table, and every record is checked against the
// block it lies in before it is read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "devices/device_api.h"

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
enum : int32_t { kAttrHeader = 0, kAttrColours = 1, kAttrRotations = 3, kAttrDistance = 4 };
enum : int32_t { kRecordData = 4 };
// Rotations: int16 angles x, y, z; int32 pivot x, y, z.
enum : int32_t { kRotAngles = 4, kRotPivot = 18, kRotMinLength = 30 };
// Distance instance: int32 distance beyond which the next instance is shown, int16 next.
enum : int32_t { kDistPass = 8, kDistNext = 12, kDistMinLength = 14 };
// Object name record: uint16 length at +2, text from +6.
enum : int32_t { kNameLength = 2, kNameText = 6, kNameMax = 32 };

// Shapes: sections {int16 type, uint16 length, data} ended by type -1.
enum : int16_t { kSectionPoints = 0, kSectionEdges = 1, kSectionFacets = 2, kSectionColours = 3, kSectionEnd = -1 };
enum : int32_t { kSectionHead = 4, kSectionCount = 4, kSectionRecords = 6 };
constexpr int32_t kCornerPoints = 8;  // points 0..7 are the box corners
constexpr int32_t kEdgeSize = 4;      // uint16 point a, uint16 point b
// Facets: byte corner count n, byte attributes, uint16 number from 1, n edge references.
enum : int32_t { kFacetCorners = 0, kFacetAttributes = 1, kFacetNumber = 2, kFacetRefs = 4 };
constexpr uint8_t kFacetHole = 0x08, kFacetMeshHead = 0x10;
constexpr uint16_t kEdgeReversed = 0x8000, kEdgeIndex = 0x7FFF;

// Palette: 256 RGB triples; colour information 8 bytes a colour, the first
// four the shades it is dithered from.
constexpr int32_t kColourInfoSize = 8, kShades = 4;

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

void** gCells;
int16_t gStatus;
// The options as the user last left them.
int32_t gUnits = kDefaultUnitsPerMetre;
uint32_t gFlags = kOptionLods;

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
    Exporter(int32_t units, bool lods, bool comments, uint8_t* progress)
        : scale_(1.0 / units), lods_(lods), comments_(comments), progress_(progress) {}

    // The scene's text; false when the user closed the progress window
    // (nothing is to be written) or the world cannot be read.
    bool Run(std::string& out, bool& closed) {
        worldStart_ = Data<uint8_t*>(APICELL_WORLD_BLOCK);
        worldEnd_ = worldStart_ ? worldStart_ + Data<int32_t>(APICELL_WORLD_BLOCK_USED) : nullptr;
        shapeStart_ = Data<uint8_t*>(APICELL_SHAPE_BLOCK);
        shapeEnd_ = shapeStart_ ? shapeStart_ + Data<int32_t>(APICELL_SHAPE_BLOCK_USED) : nullptr;
        rgb_ = Data<uint8_t*>(APICELL_PALETTE_RGB);
        colourInfo_ = Data<uint8_t*>(APICELL_PALETTE_COLOUR_INFO);
        const uint8_t* root = Header(0);
        if (!root || !worldStart_) return false;
        out = "#VRML V2.0 utf8\n";
        if (comments_) {
            const char* world = static_cast<const char*>(gCells[APICELL_WORLD_FILE_NAME]);
            std::string name = world ? std::string(world, strnlen(world, APIPATH_TEXT_SIZE)) : std::string();
            out += "# World " + CommentText(name) + "\n";
            out += "# One unit is a metre of " + Num(1.0 / scale_) + " world units; z is the world's -z.\n";
        }
        std::vector<const uint8_t*> top = Children(root);
        for (const uint8_t* h : top) {
            if (!WriteWalked(h, top, 0, out)) {
                closed = true;
                return false;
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

    std::vector<const uint8_t*> Children(const uint8_t* h) {
        std::vector<const uint8_t*> list;
        for (const uint8_t* c = Follow(h, kHeadChild); c && list.size() < size_t(kMaxObjects); c = Follow(c, kHeadSibling)) {
            if (!seen_.insert(c).second) break;
            list.push_back(c);
        }
        return list;
    }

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
    };
    bool ShapeSections(int32_t shape, Sections& s) const {
        if (shape < -1 || !shapeStart_ || !gCells[APICELL_SHAPE_RECORD_INDEX]) return false;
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
                                                             : nullptr;
            if (slot && !*slot) *slot = at;
            at += length;
        }
        return false;
    }

    // The colour the palette shows for colour index c: the mean of its shades.
    void Rgb(uint8_t c, double out[3]) const {
        out[0] = out[1] = out[2] = 0;
        if (!rgb_ || !colourInfo_) return;
        int32_t sum[3] = {0, 0, 0};
        for (int k = 0; k < kShades; ++k) {
            const uint8_t* p = rgb_ + 3 * colourInfo_[c * kColourInfoSize + k];
            for (int a = 0; a < 3; ++a) sum[a] += p[a];
        }
        for (int a = 0; a < 3; ++a) out[a] = (sum[a] / kShades) / 255.0;
    }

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
        std::vector<int32_t> index(size_t(pointCount), -1);
        std::vector<int32_t> used;
        std::string faces, faceColours;
        const uint8_t* end = s.facets + U16(s.facets, kAttrLength);
        const uint8_t* f = s.facets + kSectionRecords;
        int32_t faceCount = 0;
        for (int32_t k = 0; k < U16(s.facets, kSectionCount) && f + kFacetRefs <= end; ++k) {
            const int32_t n = f[kFacetCorners];
            const uint8_t attributes = f[kFacetAttributes];
            const uint16_t facetNumber = U16(f, kFacetNumber);
            if (f + kFacetRefs + 2 * n > end) break;
            const uint8_t* facet = f;
            f += kFacetRefs + 2 * n;
            if (n < 3 || (attributes & (kFacetHole | kFacetMeshHead))) continue;
            std::vector<int32_t> corners;
            for (int32_t v = 0; v < n; ++v) {
                const uint16_t ref = U16(facet, kFacetRefs + 2 * v);
                const int32_t e = ref & kEdgeIndex;
                if (e >= edgeCount) break;
                const int32_t p = U16(s.edges, kSectionRecords + e * kEdgeSize + ((ref & kEdgeReversed) ? 2 : 0));
                if (p >= pointCount) break;
                if (index[size_t(p)] < 0) {
                    index[size_t(p)] = int32_t(used.size());
                    used.push_back(p);
                }
                corners.push_back(index[size_t(p)]);
            }
            if (corners.size() != size_t(n)) continue;
            for (int32_t c : corners) faces += std::to_string(c) + " ";
            faces += "-1,\n";
            const int32_t at = facetNumber == 0 ? 0 : facetNumber - 1;
            double rgb[3];
            Rgb(colours && at < colourCount ? colours[at] : 0, rgb);
            faceColours += Num(rgb[0]) + " " + Num(rgb[1]) + " " + Num(rgb[2]) + ",\n";
            ++faceCount;
        }
        if (faceCount == 0) return;
        const std::string pad(size_t(depth) * 2, ' ');
        if (comments_) {
            const int16_t shape = I16(h, kHeadShape);
            out += pad + "# Shape " + std::to_string(shape) + ": " + std::to_string(faceCount) + " facets\n";
        }
        out += pad + "Shape {\n" + pad + "  appearance Appearance { material Material { } }\n";
        out += pad + "  geometry IndexedFaceSet {\n" + pad + "    solid FALSE\n" + pad + "    colorPerVertex FALSE\n";
        out += pad + "    coord Coordinate { point [\n";
        for (int32_t p : used) {
            int32_t x = 0, y = 0, z = 0;
            Service<FWAPI_GetObjectPoint>(APICELL_GET_OBJECT_POINT)(uint32_t(number), uint32_t(p), &x, &y, &z);
            const double w[3] = {double(x), double(y), double(z)};
            out += pad + "      " + Point(w) + ",\n";
        }
        out += pad + "    ] }\n" + pad + "    coordIndex [\n" + Indent(faces, pad + "      ") + pad + "    ]\n";
        out += pad + "    color Color { color [\n" + Indent(faceColours, pad + "      ") + pad + "    ] }\n";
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
    const uint8_t *rgb_ = nullptr, *colourInfo_ = nullptr;
    std::unordered_set<const uint8_t*> seen_;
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
    Exporter exporter(gUnits, (gFlags & kOptionLods) != 0, (gFlags & kOptionComments) != 0, progress);
    std::string text;
    bool closed = false;
    const bool made = exporter.Run(text, closed);
    // A failure is told, then the window ends as after a whole export.
    if (made) {
        const int32_t written =
            Service<FWAPI_WriteWholeFile>(APICELL_WRITE_WHOLE_FILE)(path.c_str(), text.data(), int32_t(text.size()));
        if (written != int32_t(text.size())) Alert(kWriteFailed);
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
    const int16_t slot = *static_cast<int16_t*>(cells[APICELL_LOADING_SLOT]);
    if (Service<FWAPI_SetLibraryInfo>(APICELL_SET_LIBRARY_INFO)(slot, &gInfo) < 0) {
        gStatus = 1;
        return &gStatus;
    }
    cells[APICELL_COMMAND_FALLBACK] = reinterpret_cast<void*>(&Fallback);
    return &gStatus;
}
