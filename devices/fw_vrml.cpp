// The VRML import library "FWVRML.DEV": reads a VRML 2.0 scene through the
// reader program fw-vrml-read, run as a process of its own under a time
// limit, and turns it into the program's own chunks through the
// drawing-exchange host's services (the same shape and object building as a
// drawing import): every mesh of the scene becomes a block whose facets take
// the nearest palette colour of their RGB, every place the scene shows a mesh
// an insert into the model block with its position, scale and rotation. A
// face the renderer could not fill (not convex, or of more corners than a
// facet takes) comes in as convex pieces, and a face without area, on its
// own or once on the shape grid, stays out (devices/face_geometry.h). The
// model block's box is the scene's: an empty block inserted at two opposite
// corners of it marks them. The built objects and shapes come back packed as
// a "SHAP" and a "WRLD" chunk.
//
// Axes and units: the scene's x, y and z become the world's x, y and -z
// (the scene is right-handed with y up, the world left-handed with y up);
// one scene unit (a metre) is kVrmlWorldUnitsPerMetre world units. A
// transform's rotation becomes the object's angles about x, y and z in the
// order the world applies them (y after x after z).
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "devices/device_api.h"
#include "devices/face_geometry.h"
#include "devices/library_support.h"
#include "devices/reader_program.h"
#include "devices/vrml_library.h"
#include "devices/vrml_reply.h"
#include "engine/core/arena.h"

namespace {

constexpr int32_t kFacetHead = 7, kVertexSize = 26;
constexpr int32_t kBlockName = 0, kBlockFlags = 434, kNameSize = 256;
constexpr int32_t kInsertBlock = 0, kInsertAt = 4, kInsertScale = 28, kInsertRotation = 52;
// Block flags: turn facets outward, chain coplanar facets (no cutting of
// space: one object per mesh; no shading: facets keep their matched colour).
constexpr uint16_t kBlockFlagsSet = 0x0100 | 0x0200;
constexpr uint16_t kBlockFlagsClear = 0x0004 | 0x0008;
constexpr int32_t kNothingToBuild = -48;
constexpr const char* kModelBlock = "*MODEL";
// The empty block inserted at two opposite corners of the scene's box.
constexpr const char* kBoundsBlock = "*BOUNDS";
// The host's drawing tables hold this many blocks: one per shape of the
// scene, the model's and the bounds'.
constexpr int32_t kHostMaxBlocks = 4000;
constexpr size_t kBlocksBesideShapes = 2;
// The most corners the host takes in a facet.
constexpr size_t kFacetCornersMost = 32;
// The warning alert.
constexpr int32_t kAlertWarning = 2, kAlertButtonsOk = 1;
// A box's corners: bit 0 of the number picks the high x, bit 1 y, bit 2 z.
constexpr int kBoxCorners = 8;
// The reader gets this long for a scene before it is stopped, and files
// larger than this are refused before it starts.
constexpr int kReaderSeconds = 30;
constexpr off_t kMaxSceneBytes = 64LL << 20;
constexpr const char* kReaderName = "fw-vrml-read";
constexpr double kPi = 3.14159265358979323846;
constexpr double kAngleSteps = 65536.0;

void** gCells;
int16_t gStatus;
bool gPaletteGiven;
std::string gMessage;

template <typename F>
F Service(int cell) {
    return reinterpret_cast<F>(gCells[cell]);
}
template <typename T>
T& State(int cell) {
    return *static_cast<T*>(gCells[cell]);
}


// Runs the reader on `path`; "" with its reply in `out`, or why not.
std::string RunReader(const char* path, std::string& out) {
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return "the file cannot be opened";
    if (st.st_size > kMaxSceneBytes) return "the file is too large (more than 64 MB)";
#ifdef FW_VRML_READER_PATH
    const char* built = FW_VRML_READER_PATH;
#else
    const char* built = nullptr;
#endif
    return RunReaderProgram(ReaderProgramPath(kReaderName, built), path, kReaderSeconds, kVrmlReplyMaxBytes, "scene",
                            out);
}

// A scene point in world axes.
FacePoint WorldPoint(const VrmlReplyPoint& p) { return {p.x, p.y, -p.z}; }

// An instance's matrix in world axes, split into translation, scale along
// the mesh's own axes and rotation angles (degrees) about x, y and z such that
// rotation = Ry(y) * Rx(x) * Rz(z) with the world's axis matrices.
struct Placement {
    double at[3], scale[3], angle[3];
};

bool Decompose(const double m[12], Placement& p) {
    // S * M * S with S = diag(1, 1, -1).
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r[i][j] = m[i * 4 + j] * ((i == 2) != (j == 2) ? -1.0 : 1.0);
        p.at[i] = m[i * 4 + 3] * (i == 2 ? -1.0 : 1.0);
    }
    for (int j = 0; j < 3; ++j) {
        p.scale[j] = std::sqrt(r[0][j] * r[0][j] + r[1][j] * r[1][j] + r[2][j] * r[2][j]);
        if (!(p.scale[j] > 1e-9)) return false;
        for (int i = 0; i < 3; ++i) r[i][j] /= p.scale[j];
    }
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    if (det < 0) {
        // A mirror: along the mesh's x axis.
        p.scale[0] = -p.scale[0];
        for (int i = 0; i < 3; ++i) r[i][0] = -r[i][0];
    }
    // The world's axis matrices: Rx(a) = [1 0 0; 0 c s; 0 -s c], Ry(a) =
    // [c 0 s; 0 1 0; -s 0 c], Rz(a) = [c s 0; -s c 0; 0 0 1].
    const double c = std::sqrt(r[0][2] * r[0][2] + r[2][2] * r[2][2]);
    const double toDeg = 180.0 / kPi;
    p.angle[0] = std::atan2(r[1][2], c) * toDeg;
    if (c > 1e-6) {
        p.angle[1] = std::atan2(r[0][2], r[2][2]) * toDeg;
        p.angle[2] = std::atan2(-r[1][0], r[1][1]) * toDeg;
    } else {
        p.angle[1] = std::atan2(-r[2][0], r[0][0]) * toDeg;
        p.angle[2] = 0;
    }
    // The host stores an angle cut down to a step of a turn / 65536: hand it
    // the nearest step plus a quarter step, so that the cut keeps that step.
    for (double& a : p.angle) {
        double steps = std::round(a / 360.0 * kAngleSteps);
        steps = std::fmod(steps + kAngleSteps, kAngleSteps);
        a = steps == 0 ? 0.0 : (steps + 0.25) * 360.0 / kAngleSteps;
    }
    return true;
}

struct Importer {
    VrmlReply scene;
    std::unordered_set<std::string> blockNames;
    std::unordered_map<std::string, int> nextNumber;  // the next number tried for a taken name

    int32_t Nearest(const uint8_t rgb[3]) {
        return Service<FWAPI_DxfNearestColour>(APICELL_DXF_NEAREST_COLOUR)(rgb[0], rgb[1], rgb[2], 0);
    }

    uint8_t* AddBlock(const std::string& name) {
        uint8_t* rec = Service<FWAPI_DxfAddRecord>(APICELL_DXF_ADD_BLOCK)();
        if (!rec) return nullptr;
        std::snprintf(reinterpret_cast<char*>(rec + kBlockName), kNameSize, "%s", name.c_str());
        uint16_t flags = 0;
        std::memcpy(&flags, rec + kBlockFlags, 2);
        flags = uint16_t((flags & ~kBlockFlagsClear) | kBlockFlagsSet);
        std::memcpy(rec + kBlockFlags, &flags, 2);
        return rec;
    }

    // A block name of its own for every mesh: the mesh's name, numbered when taken.
    std::string NameFor(size_t k) {
        std::string base = scene.meshes[k].name.substr(0, 40);
        if (base.empty() || base == kModelBlock || base == kBoundsBlock) base = "Shape";
        std::string name = base;
        int& n = nextNumber.try_emplace(base, 2).first->second;
        while (blockNames.count(name)) name = base + "_" + std::to_string(n++);
        blockNames.insert(name);
        return name;
    }

    // A facet in world axes.
    struct Facet {
        FaceCorners corners;
        const uint8_t* rgb;
    };

    // Faces that cross themselves round a hole (or too often), left out,
    // and the shape of the first.
    size_t tangled = 0;
    std::string tangledShape;

    // A mesh's faces as the host takes them: convex pieces of at most a
    // facet's corners, without those that have no area on their own or on
    // the mesh's shape grid (a face that crosses itself round a hole is
    // counted and left out).
    std::vector<Facet> FacetsOf(const VrmlReplyMesh& mesh) {
        std::vector<Facet> pieces;
        std::vector<FaceCorners> corners;
        for (const VrmlReplyFace& f : mesh.faces) {
            FaceCorners c;
            for (const VrmlReplyPoint& p : f.corners) c.push_back(WorldPoint(p));
            bool leftOut = false;
            for (FaceCorners& piece : ConvexPieces(c, kFacetCornersMost, &leftOut)) {
                corners.push_back(piece);
                pieces.push_back({std::move(piece), f.rgb});
            }
            if (leftOut && tangled++ == 0) tangledShape = mesh.name;
        }
        const std::vector<bool> in = FacesThatComeIn(corners, {});
        std::vector<Facet> out;
        for (size_t k = 0; k < pieces.size(); ++k)
            if (in[k]) out.push_back(std::move(pieces[k]));
        return out;
    }

    bool AddFacet(const Facet& face) {
        uint8_t* rec = Service<FWAPI_DxfAddFacet>(APICELL_DXF_ADD_FACET)(int32_t(face.corners.size()));
        if (!rec) return false;
        PutI16(rec + 1, 0);
        PutI32(rec + 3, Nearest(face.rgb));
        for (size_t k = 0; k < face.corners.size(); ++k) {
            uint8_t* v = rec + kFacetHead + k * kVertexSize;
            PutDouble(v + 2, face.corners[k].x);
            PutDouble(v + 10, face.corners[k].y);
            PutDouble(v + 18, face.corners[k].z);
        }
        return true;
    }

    // The box of a mesh's facets in its own coordinates (world axes); left
    // as it is for a mesh without facets, which no instance places.
    static void BoxOf(const std::vector<Facet>& facets, FacePoint& lo, FacePoint& hi) {
        if (facets.empty()) return;
        lo = hi = facets.front().corners.front();
        for (const Facet& f : facets)
            for (const FacePoint& p : f.corners) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
    }

    // Widens the scene's box `lo`..`hi` by the corners of a mesh box placed by an instance.
    static void Widen(const double m[12], const FacePoint& boxLo, const FacePoint& boxHi, bool& any, FacePoint& lo,
                      FacePoint& hi) {
        for (int corner = 0; corner < kBoxCorners; ++corner) {
            // The corner in the scene's axes, placed by the matrix, back in world axes.
            const FacePoint w = {corner & 1 ? boxHi.x : boxLo.x, corner & 2 ? boxHi.y : boxLo.y,
                                 corner & 4 ? boxHi.z : boxLo.z};
            const double local[3] = {w.x, w.y, -w.z};
            double placed[3];
            for (int i = 0; i < 3; ++i)
                placed[i] = m[i * 4] * local[0] + m[i * 4 + 1] * local[1] + m[i * 4 + 2] * local[2] + m[i * 4 + 3];
            const FacePoint p = {placed[0], placed[1], -placed[2]};
            if (!any) lo = hi = p;
            any = true;
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
    }

    bool AddInsert(int32_t blockNumber, const Placement& p) {
        uint8_t* rec = Service<FWAPI_DxfFindBlock>(APICELL_DXF_ADD_INSERT)(kModelBlock);
        if (!rec) return false;
        PutI32(rec + kInsertBlock, blockNumber);
        for (int a = 0; a < 3; ++a) {
            PutDouble(rec + kInsertAt + 8 * a, p.at[a]);
            PutDouble(rec + kInsertScale + 8 * a, p.scale[a]);
            PutDouble(rec + kInsertRotation + 8 * a, p.angle[a]);
        }
        return true;
    }

    // The host's lists from the checked scene; false with gMessage set.
    bool Build() {
        auto fail = [](const char* why) {
            if (gMessage.empty()) gMessage = why;
            return false;
        };
        if (!scene.error.empty()) return fail(scene.error.c_str());
        State<double>(APICELL_DXF_UNIT_SCALE) = kVrmlWorldUnitsPerMetre;
        if (scene.meshes.size() + kBlocksBesideShapes > size_t(kHostMaxBlocks)) {
            char why[160];
            std::snprintf(why, sizeof why, "the scene has %zu shapes, and the drawing tables take at most %zu (one block each)",
                          scene.meshes.size(), size_t(kHostMaxBlocks) - kBlocksBesideShapes);
            return fail(why);
        }
        std::vector<std::vector<Facet>> facets;
        std::vector<std::array<FacePoint, 2>> boxes(scene.meshes.size());
        for (size_t k = 0; k < scene.meshes.size(); ++k) {
            facets.push_back(FacetsOf(scene.meshes[k]));
            BoxOf(facets.back(), boxes[k][0], boxes[k][1]);
        }
        std::vector<std::string> names;
        for (size_t k = 0; k < scene.meshes.size(); ++k) {
            names.push_back(NameFor(k));
            if (!AddBlock(names.back())) return fail("there is no memory for the scene");
        }
        if (!AddBlock(kModelBlock) || !AddBlock(kBoundsBlock)) return fail("there is no memory for the scene");
        bool any = false;
        FacePoint lo, hi;
        for (const VrmlReplyInstance& i : scene.instances) {
            Placement p{};
            if (facets[i.mesh].empty()) continue;
            if (!Decompose(i.m, p)) return fail("a transform flattens a shape");
            if (!AddInsert(int32_t(i.mesh) + 1, p)) return fail("there is no memory for the scene");
            Widen(i.m, boxes[i.mesh][0], boxes[i.mesh][1], any, lo, hi);
        }
        // The model block's box is made of its inserts' places: the bounds
        // block (empty, so never built and placing nothing) goes at the two
        // corners of the scene's box.
        const int32_t boundsNumber = int32_t(scene.meshes.size()) + int32_t(kBlocksBesideShapes);
        for (const FacePoint& corner : {lo, hi}) {
            if (!any) break;
            const Placement at{{corner.x, corner.y, corner.z}, {1, 1, 1}, {0, 0, 0}};
            if (!AddInsert(boundsNumber, at)) return fail("there is no memory for the scene");
        }
        for (size_t k = 0; k < scene.meshes.size(); ++k) {
            std::snprintf(State<char[256]>(APICELL_DXF_ITEM_NAME), 256, "%s", names[k].c_str());
            for (const Facet& f : facets[k])
                if (!AddFacet(f)) return fail("there is no memory for the scene");
            if (!Build(names[k].c_str())) return false;
        }
        if (!Build(kModelBlock)) return false;
        uint8_t* top = Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(kModelBlock);
        if (!top || !Service<FWAPI_DxfExpandBlockInsert>(APICELL_DXF_EXPAND_BLOCK_INSERT)(top, 0, 0, nullptr))
            return fail("the scene's objects cannot be built");
        return true;
    }

    bool Build(const char* name) {
        uint8_t* rec = Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(name);
        if (!rec) return false;
        int32_t r = Service<FWAPI_DxfBuildShapes>(APICELL_DXF_BUILD_SHAPES)(rec);
        if (r == 0 || r == kNothingToBuild) return true;
        if (gMessage.empty()) gMessage = "the scene's shapes cannot be built";
        return false;
    }

    // The packed chunks as an array; null with gMessage set.
    uint8_t* Pack() {
        const char* ids[2] = {"SHAP", "WRLD"};
        auto* array = static_cast<uint8_t*>(std::calloc(3, kVrmlBufferSize));
        if (!array) return nullptr;
        for (int k = 0; k < 2; ++k) {
            int32_t length = 0;
            uint8_t* chunk = Service<FWAPI_DxfOutputChunk>(APICELL_DXF_OUTPUT_CHUNK)(ids[k], &length);
            if (!chunk) {
                gMessage = "the scene's objects cannot be packed";
                Cleanup(array);
                return nullptr;
            }
            uint8_t* rec = array + k * kVrmlBufferSize;
            const Ref32 ref = RefOf(chunk);
            std::memcpy(rec + VRMLBUF_DATA, &ref, 4);
            PutI32(rec + VRMLBUF_LENGTH, length);
            std::memcpy(rec + VRMLBUF_ID, ids[k], 5);
        }
        return array;
    }

    static void Cleanup(uint8_t* array) {
        if (!array) return;
        for (uint8_t* rec = array;; rec += kVrmlBufferSize) {
            Ref32 ref = 0;
            std::memcpy(&ref, rec + VRMLBUF_DATA, 4);
            if (ref == 0) break;
            Service<FWAPI_FreeEngineBlock>(APICELL_FREE_ENGINE_BLOCK)(PtrOf(ref));
        }
        std::free(array);
    }

    uint8_t* Run(const T_VRMLIMPORT* args) {
        std::string bytes;
        std::string why = RunReader(args->path, bytes);
        if (why.empty()) why = ReadVrmlReply(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), scene);
        if (!why.empty()) {
            gMessage = why;
            return nullptr;
        }
        Service<FWAPI_DxfResetState>(APICELL_DXF_RESET_STATE)();
        uint8_t* array = Build() ? Pack() : nullptr;
        Service<FWAPI_DxfVoid>(APICELL_DXF_FREE_ALL)();
        if (array) TellTangled();
        return array;
    }

    // Tells of the faces left out for crossing themselves round a hole.
    void TellTangled() const {
        if (tangled == 0) return;
        const std::string text = std::to_string(tangled) + (tangled == 1 ? " face" : " faces") + " crossing " +
                                 (tangled == 1 ? "itself" : "themselves") +
                                 " round a hole, which a facet cannot leave, or more than " +
                                 std::to_string(kFaceMostCrossings) + " times, " + (tangled == 1 ? "was" : "were") +
                                 " left out (the first in shape " + tangledShape + ").";
        Service<FWAPI_AlertBox>(APICELL_ALERT_BOX)(text.c_str(), kAlertWarning, kAlertButtonsOk);
    }
};

void* Function(uint32_t request, void* arg) {
    switch (request) {
    case VRMLIMP_INIT_PALETTE: {
        auto* p = static_cast<const T_VRMLPALETTE*>(arg);
        gPaletteGiven = p && p->rgb && p->colourInfo;
        return nullptr;
    }
    case VRMLIMP_INIT_VECTORS:
        if (arg) gCells = static_cast<void**>(arg);
        return nullptr;
    case VRMLIMP_IMPORT: {
        auto* args = static_cast<T_VRMLIMPORT*>(arg);
        gMessage.clear();
        uint8_t* array = nullptr;
        if (!args || !args->path) {
            gMessage = "no file was named";
        } else if (!gCells || !gPaletteGiven) {
            gMessage = "the import library was not given the palette and the service table";
        } else {
            Importer importer;
            array = importer.Run(args);
        }
        if (!array && gMessage.empty()) gMessage = "there is no memory for the scene";
        if (args && args->message) *args->message = array ? nullptr : gMessage.c_str();
        return array;
    }
    case VRMLIMP_CLEANUP:
        if (gCells) Importer::Cleanup(static_cast<uint8_t*>(arg));
        return nullptr;
    default: return nullptr;
    }
}

FWAPI_LIBRARYINFO gInfo = {VRMLIMP_NAME, 0, Function};

}  // namespace

void* VrmlLibraryEntry(void*, void* apiVectors, int32_t request) {
    auto** cells = static_cast<void**>(apiVectors);
    gStatus = 0;
    if (request != 0) {
        gCells = nullptr;
        return &gStatus;
    }
    if (!PublishLibraryInfo(cells, &gInfo, APICELL_DXF_OUTPUT_CHUNK)) gStatus = 1;
    return &gStatus;
}
