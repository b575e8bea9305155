// fw-vrml-read PATH: reads a VRML 2.0 scene with the Coin scene library and
// writes what the import library takes of it to standard output as a scene
// reply (devices/vrml_reply.h). The import library runs it as a process of
// its own under a time limit: a crash or a hang of the scene library on a
// damaged file ends this process, never the program that imports.
//
// What is taken: every Shape node once as a mesh (a node used again through
// DEF/USE is the same mesh), each place the traversal meets it as an
// instance with the whole transform down to it (nested Transform nodes,
// their translation, rotation, scale and centre). IndexedFaceSet faces are
// taken as the polygons the file lists; other geometry (Box, Cone, ...) as
// the triangles the library makes of it. An IndexedFaceSet's face takes the
// colour its Color node gives it; any other face the diffuse colour of its
// Material (Coin's default grey without one). No file the scene names is
// read: neither texture pictures, nor inlined scenes, nor the prototypes of
// an EXTERNPROTO (a scene that declares one is refused).
//
// Exit status: 0 the reply was written (it may carry an error record), 1 the
// scene could not be read, 2 wrong arguments.
#include <Inventor/SbLinear.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/VRMLnodes/SoVRMLColor.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLGeometry.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLInline.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoSeparator.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "devices/reader_program.h"
#include "devices/vrml_reply.h"

namespace {

// A scene with more faces than this in all, or more distinct shapes, is refused.
constexpr size_t kMaxFaces = 200000;
constexpr size_t kMaxMeshes = 20000;
// The reader's own processor time limit in seconds (the library also stops
// it), and its memory.
constexpr int kCpuSeconds = 30;
constexpr uint64_t kMaxMemory = uint64_t(2) << 30;

// Set when the scene declares an EXTERNPROTO: its prototype would come from
// another file, which the reader never opens.
bool sExternProtoNamed = false;

SoProto* RefuseExternProto(SoInput*, const SbString*, const int, void*) {
    sExternProtoNamed = true;
    return nullptr;
}

// The library's first message about the file: what it could not read.
std::string sFirstReadError;

struct Reader {
    VrmlReply reply;
    std::map<const SoNode*, uint32_t> meshOf;
    bool collecting = false;  // the current shape is met for the first time
    size_t faces = 0;

    void Fail(const std::string& why) {
        if (reply.error.empty()) reply.error = why;
    }

    static uint8_t Byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

    void Colour(SoCallbackAction* a, int index, uint8_t rgb[3]) {
        SbColor ambient, diffuse, specular, emission;
        float shininess = 0, transparency = 0;
        a->getMaterial(ambient, diffuse, specular, emission, shininess, transparency, index);
        for (int k = 0; k < 3; ++k) rgb[k] = Byte(diffuse[k]);
    }

    // A face of `corners` corners (its first kVrmlReplyMaxCorners + 1 in `f`).
    void AddFace(VrmlReplyFace f, size_t corners) {
        if (!collecting || !reply.error.empty()) return;
        if (corners > size_t(kVrmlReplyMaxCorners))
            return Fail("a face has " + std::to_string(corners) + " corners, more than the " +
                        std::to_string(kVrmlReplyMaxCorners) + " a face may have");
        if (f.corners.size() < 3) return;
        if (++faces > kMaxFaces) return Fail("the scene has more than 200000 faces");
        reply.meshes.back().faces.push_back(std::move(f));
    }

    static SoCallbackAction::Response Shape(void* data, SoCallbackAction* a, const SoNode* node) {
        auto* r = static_cast<Reader*>(data);
        auto [it, fresh] = r->meshOf.emplace(node, uint32_t(r->reply.meshes.size()));
        r->collecting = fresh;
        if (fresh) {
            if (r->reply.meshes.size() >= kMaxMeshes) {
                r->Fail("the scene has more than 20000 shapes");
                return SoCallbackAction::ABORT;
            }
            VrmlReplyMesh m;
            SbName name = node->getName();
            m.name = name.getLength() ? name.getString() : "Shape" + std::to_string(r->reply.meshes.size() + 1);
            r->reply.meshes.push_back(std::move(m));
        }
        // Coin multiplies row vectors: p' = p * M, the translation in row 3.
        const SbMatrix& mm = a->getModelMatrix();
        VrmlReplyInstance i;
        i.mesh = it->second;
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) i.m[row * 4 + col] = mm[col][row];
            i.m[row * 4 + 3] = mm[3][row];
        }
        for (double v : i.m)
            if (!std::isfinite(v) || std::fabs(v) > kVrmlReplyMaxValue) {
                r->Fail("a transform is out of range");
                return SoCallbackAction::ABORT;
            }
        r->reply.instances.push_back(i);
        return r->reply.error.empty() ? SoCallbackAction::CONTINUE : SoCallbackAction::ABORT;
    }

    // The colour of face `face` of an IndexedFaceSet from its Color node, whose
    // corners are the entries `first` to `last` (exclusive) of coordIndex: a
    // colour per face (by colorIndex, or in face order), or per vertex (by
    // colorIndex laid out as coordIndex, or by coordIndex itself), then the
    // mean of the face's corners. False when the node gives no colour for it.
    static bool FaceColour(const SoVRMLIndexedFaceSet* set, int face, int first, int last, uint8_t rgb[3]) {
        auto* node = set->color.getValue();
        if (!node || !node->isOfType(SoVRMLColor::getClassTypeId())) return false;
        const SoMFColor& colours = static_cast<const SoVRMLColor*>(node)->color;
        const int count = colours.getNum();
        const SoMFInt32& colourIndex = set->colorIndex;
        auto colourAt = [&](int n, SbColor& out) {
            if (n < 0 || n >= count) return false;
            out = colours[n];
            return true;
        };
        SbColor c;
        if (!set->colorPerVertex.getValue()) {
            const int n = colourIndex.getNum() > 0 ? (face < colourIndex.getNum() ? colourIndex[face] : -1) : face;
            if (!colourAt(n, c)) return false;
        } else {
            const SoMFInt32& by = colourIndex.getNum() > 0 ? colourIndex : set->coordIndex;
            float sum[3] = {0, 0, 0};
            for (int k = first; k < last; ++k) {
                SbColor v;
                if (k >= by.getNum() || !colourAt(by[k], v)) return false;
                for (int a = 0; a < 3; ++a) sum[a] += v[a];
            }
            if (last <= first) return false;
            for (int a = 0; a < 3; ++a) c[a] = sum[a] / float(last - first);
        }
        for (int a = 0; a < 3; ++a) rgb[a] = Byte(c[a]);
        return true;
    }

    // An IndexedFaceSet: its polygons as listed, -1 ending each, each in the
    // colour its Color node gives it or else its material's.
    static SoCallbackAction::Response FaceSet(void* data, SoCallbackAction* a, const SoNode* node) {
        auto* r = static_cast<Reader*>(data);
        if (!r->collecting) return SoCallbackAction::PRUNE;
        auto* set = static_cast<const SoVRMLIndexedFaceSet*>(node);
        auto* coord = static_cast<const SoVRMLCoordinate*>(set->coord.getValue());
        if (!coord || !coord->isOfType(SoVRMLCoordinate::getClassTypeId())) return SoCallbackAction::PRUNE;
        const int points = coord->point.getNum();
        const SbVec3f* p = coord->point.getValues(0);
        const int n = set->coordIndex.getNum();
        const int32_t* index = set->coordIndex.getValues(0);
        uint8_t material[3];
        r->Colour(a, 0, material);
        VrmlReplyFace f;
        int face = 0, first = 0;
        for (int k = 0; k <= n && r->reply.error.empty(); ++k) {
            if (k == n || index[k] < 0) {
                if (!FaceColour(set, face, first, k, f.rgb)) std::copy(material, material + 3, f.rgb);
                r->AddFace(std::move(f), size_t(k - first));
                f = VrmlReplyFace{};
                ++face;
                first = k + 1;
                continue;
            }
            if (index[k] >= points) {
                r->Fail("a face names point " + std::to_string(index[k]) + " of " + std::to_string(points));
                break;
            }
            const SbVec3f& v = p[index[k]];
            if (f.corners.size() <= size_t(kVrmlReplyMaxCorners)) f.corners.push_back({v[0], v[1], v[2]});
        }
        return r->reply.error.empty() ? SoCallbackAction::PRUNE : SoCallbackAction::ABORT;
    }

    static void Triangle(void* data, SoCallbackAction* a, const SoPrimitiveVertex* v1, const SoPrimitiveVertex* v2,
                         const SoPrimitiveVertex* v3) {
        auto* r = static_cast<Reader*>(data);
        if (!r->collecting) return;
        VrmlReplyFace f;
        r->Colour(a, v1->getMaterialIndex(), f.rgb);
        for (const SoPrimitiveVertex* v : {v1, v2, v3}) {
            const SbVec3f& p = v->getPoint();
            f.corners.push_back({p[0], p[1], p[2]});
        }
        const size_t corners = f.corners.size();
        r->AddFace(std::move(f), corners);
    }

    bool Read(const char* path) {
        SoInput in;
        if (!in.openFile(path)) return false;
        if (!in.isFileVRML2()) {
            reply.error = "the file is not a VRML 2.0 scene";
            return true;
        }
        SoSeparator* root = SoDB::readAll(&in);
        if (sExternProtoNamed) {
            reply.error = "the scene takes a prototype from another file (EXTERNPROTO), and a scene imports only from its own file";
            return true;
        }
        if (!root) {
            // Valid VRML the library does not read (a node it does not know,
            // a field it does not take) is told apart from damage by its message.
            reply.error = sFirstReadError.empty() ? "the scene is damaged"
                                                  : "the scene is damaged or uses what the reader does not support (" +
                                                        sFirstReadError + ")";
            return true;
        }
        root->ref();
        SoCallbackAction action;
        action.addPreCallback(SoVRMLShape::getClassTypeId(), Shape, this);
        action.addPreCallback(SoVRMLIndexedFaceSet::getClassTypeId(), FaceSet, this);
        action.addTriangleCallback(SoVRMLGeometry::getClassTypeId(), Triangle, this);
        action.apply(root);
        // The scene graph is left to the end of the process.
        if (reply.error.empty() && reply.instances.empty()) reply.error = "the scene has no shapes";
        return true;
    }
};

// The library's messages stay off the standard streams; the first read
// error is kept for the reply.
void Quiet(const SoError*, void*) {}
void KeepFirstReadError(const SoError* e, void*) {
    if (!e || !sFirstReadError.empty()) return;
    std::string text = e->getDebugString().getString();
    // One line of at most kReadErrorChars characters, without the library's prefix.
    constexpr size_t kReadErrorChars = 160;
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (const size_t at = text.find("error: "); at != std::string::npos && at < 40) text.erase(0, at + 7);
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    if (text.size() > kReadErrorChars) text.resize(kReadErrorChars);
    sFirstReadError = text;
}

// Files a scene names (textures, inlined scenes) are never read.
SbBool RefuseFile(const SbString&, void*, SoVRMLImageTexture*) { return FALSE; }

}  // namespace

// Coin keeps its type system and what it read until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libCoin.so\n"; }

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fw-vrml-read SCENE\n");
        return 2;
    }
    KeepReaderLimits(kCpuSeconds, kMaxMemory);
    SoDB::init();
    SoVRMLImageTexture::setDelayFetchURL(TRUE);
    SoVRMLImageTexture::setPrequalifyFileCallBack(RefuseFile, nullptr);
    SoVRMLInline::setReadAsSoFile(FALSE);
    SoProto::setFetchExternProtoCallback(RefuseExternProto, nullptr);
    SoReadError::setHandlerCallback(KeepFirstReadError, nullptr);
    SoDebugError::setHandlerCallback(Quiet, nullptr);
    int status = 1;
    auto* r = new Reader;
    if (r->Read(argv[1])) status = WriteReplyToStdout(WriteVrmlReply(r->reply)) ? 0 : 1;
    // Leave without the exit-time leak check: the library keeps its records.
    _exit(status);
}
