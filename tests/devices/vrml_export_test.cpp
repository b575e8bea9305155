// The VRML export of the editing-functions library, run as the Export VRML
// command runs it (function code 0xE000 through the command fallback), on a
// world made here: its options dialogue, the file the user picks, the
// progress window closed by the user; the written scene read back by the
// import's reader program and by Coin.
//
// The world: shape 0 is a square (points 8 to 11) and a triangle (8, 12, 9)
// of absolute points, in colours kSquare and kTriangle; object 1 stands at
// (2000, 500, -3000) unturned; object 2 is turned a quarter about y around a
// pivot and holds object 3, which takes its own colours; object 4 gives way
// to object 5 (invisible where it stands) beyond 8000 units.
//
// Hand-worked, object 1 at 1000 units a metre: the square's corners (0, 0,
// 0), (1000, 0, 0), (1000, 0, 1000), (0, 0, 1000) lie at (2000, 500, -3000)
// and on, so in the scene (z negated) at (2, 0.5, 3), (3, 0.5, 3), (3, 0.5,
// 2), (2, 0.5, 2); the triangle's top (500, 1000, 500) at (2.5, 1.5, 2.5).
// At 100 units a metre each is ten times as far: translation 20 5 30.
#include <gtest/gtest.h>
#include <unistd.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLColor.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedLineSet.h>
#include <Inventor/VRMLnodes/SoVRMLTextureCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLLOD.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/errors/SoReadError.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "devices/image_codec.h"
#include "devices/reader_program.h"
#include "devices/vrml_reply.h"
#include "editors/world/world_dxf_import.h"
#include "editors/world/world_editor.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/bytes_float.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/dxf_dialogs.h"
#include "shell/core/vrml_export_dialogs.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

constexpr uint32_t kExportVrml = 0xFFFFE000u;
// Colours of the default palette whose four shades are the colour itself.
constexpr int kSquare = 168, kTriangle = 143, kOwnSquare = 40, kOwnTriangle = 200, kFar = 100;
constexpr int32_t kQuarter = 16384;
constexpr int32_t kFarDistance = 8000;
constexpr uint32_t kInvisible = 0x80000000u;

Bytes TentShape() {
    const Bytes points = Section(SHAPE_SECTION_POINTS, I16s({5, 1, 0, 0, 0, 0, 0, 1000, 0, 0, 0, 1000, 0, 1000, 0, 0, 0,
                                                              1000, 0, 500, 1000, 500}));
    const Bytes edges = Section(SHAPE_SECTION_EDGES, I16s({6, 8, 9, 9, 10, 10, 11, 11, 8, 8, 12, 12, 9}));
    // {corners, attributes, number, edge references}: the square by edges 0
    // to 3, the triangle by edges 4, 5 and 0 backwards (9 to 8).
    Bytes facets = I16s({2});
    facets.insert(facets.end(), {4, 0});
    Bytes square = Cat({I16s({1, 0, 1, 2, 3})});
    Bytes triangle = Cat({I16s({2, 4, 5, 0x8000})});
    facets.insert(facets.end(), square.begin(), square.end());
    facets.insert(facets.end(), {3, 0});
    facets.insert(facets.end(), triangle.begin(), triangle.end());
    const Bytes colours = Section(SHAPE_SECTION_COLOURS, Bytes{uint8_t(kSquare), uint8_t(kTriangle)});
    return Cat({points, edges, Section(SHAPE_SECTION_FACETS, facets), colours});
}

// A face as a scene gives it back: its colour and corners in metres.
struct Face {
    uint8_t rgb[3];
    std::vector<std::array<double, 3>> corners;
};

std::array<uint8_t, 3> PaletteRgb(int c) { return {gPaletteRgb[3 * c], gPaletteRgb[3 * c + 1], gPaletteRgb[3 * c + 2]}; }

// The faces of an object as the engine places them, in the scene's axes at
// `units` world units a metre.
std::vector<Face> EngineFaces(int object, int squareColour, int triangleColour, double units) {
    const int corners[2][4] = {{8, 9, 10, 11}, {8, 12, 9, -1}};
    std::vector<Face> out;
    for (int f = 0; f < 2; ++f) {
        Face face;
        const auto rgb = PaletteRgb(f == 0 ? squareColour : triangleColour);
        std::copy(rgb.begin(), rgb.end(), face.rgb);
        for (int p : corners[f]) {
            if (p < 0) continue;
            int32_t x, y, z;
            GetObjectPoint(uint32_t(object), uint32_t(p), &x, &y, &z);
            LocalToWorldPosition(&x, &y, &z, uint32_t(object), 0, nullptr);
            face.corners.push_back({x / units, y / units, -z / units});
        }
        out.push_back(face);
    }
    return out;
}

// The faces of every shape where the scene shows it, as the import's reader reads them.
std::vector<Face> ReaderFaces(const std::string& path) {
    std::string bytes;
    EXPECT_EQ(RunReaderProgram(FW_VRML_READER, path.c_str(), 30, kVrmlReplyMaxBytes, "scene", bytes), "");
    VrmlReply reply;
    EXPECT_EQ(ReadVrmlReply(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), reply), "");
    std::vector<Face> out;
    for (const VrmlReplyInstance& i : reply.instances)
        for (const VrmlReplyFace& f : reply.meshes[i.mesh].faces) {
            Face face;
            std::copy(f.rgb, f.rgb + 3, face.rgb);
            for (const VrmlReplyPoint& p : f.corners) {
                const double v[3] = {p.x, p.y, p.z};
                std::array<double, 3> w;
                for (int r = 0; r < 3; ++r) w[r] = i.m[r * 4] * v[0] + i.m[r * 4 + 1] * v[1] + i.m[r * 4 + 2] * v[2] + i.m[r * 4 + 3];
                face.corners.push_back(w);
            }
            out.push_back(face);
        }
    return out;
}

bool Same(const Face& a, const Face& b, double tolerance) {
    if (std::memcmp(a.rgb, b.rgb, 3) != 0 || a.corners.size() != b.corners.size()) return false;
    for (size_t k = 0; k < a.corners.size(); ++k)
        for (int r = 0; r < 3; ++r)
            if (std::fabs(a.corners[k][r] - b.corners[k][r]) > tolerance) return false;
    return true;
}

// Every expected face is read back once, and nothing else.
void ExpectFaces(std::vector<Face> expected, std::vector<Face> actual, double tolerance) {
    EXPECT_EQ(actual.size(), expected.size());
    for (const Face& e : expected) {
        auto it = std::find_if(actual.begin(), actual.end(), [&](const Face& a) { return Same(e, a, tolerance); });
        EXPECT_NE(it, actual.end()) << "a face of colour " << int(e.rgb[0]) << "," << int(e.rgb[1]) << ","
                                    << int(e.rgb[2]) << " at " << e.corners[0][0] << " " << e.corners[0][1] << " "
                                    << e.corners[0][2] << " is missing";
        if (it != actual.end()) actual.erase(it);
    }
}

// What Coin makes of the file.
struct CoinScene {
    int errors = 0;
    int shapes = 0;
    // Each textured face set: its picture's url and image positions.
    std::vector<std::pair<std::string, std::vector<std::array<float, 2>>>> textures;
    std::vector<std::vector<float>> lodRanges;
    std::vector<int> lodLevels;
};
void CountError(const SoError*, void* data) { ++*static_cast<int*>(data); }
// Coin started once for the process and finished at its end (what it keeps
// is freed before the leak check).
struct CoinLife {
    CoinLife() { SoDB::init(); }
    ~CoinLife() { SoDB::finish(); }
};
void StartCoin() { static CoinLife coin; }
CoinScene ReadWithCoin(const std::string& path) {
    StartCoin();
    CoinScene scene;
    SoReadError::setHandlerCallback(CountError, &scene.errors);
    SoInput in;
    EXPECT_TRUE(in.openFile(path.c_str()));
    SoVRMLGroup* root = SoDB::readAllVRML(&in);
    SoReadError::setHandlerCallback(nullptr, nullptr);
    if (!root) {
        ++scene.errors;
        return scene;
    }
    root->ref();
    SoSearchAction search;
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.setType(SoVRMLShape::getClassTypeId());
    search.apply(root);
    scene.shapes = search.getPaths().getLength();
    search.reset();
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.setType(SoVRMLLOD::getClassTypeId());
    search.apply(root);
    for (int k = 0; k < search.getPaths().getLength(); ++k) {
        auto* lod = static_cast<SoVRMLLOD*>(search.getPaths()[k]->getTail());
        std::vector<float> ranges;
        for (int r = 0; r < lod->range.getNum(); ++r) ranges.push_back(lod->range[r]);
        scene.lodRanges.push_back(ranges);
        scene.lodLevels.push_back(lod->level.getNum());
    }
    search.reset();
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.setType(SoVRMLShape::getClassTypeId());
    search.apply(root);
    for (int k = 0; k < search.getPaths().getLength(); ++k) {
        auto* shape = static_cast<SoVRMLShape*>(search.getPaths()[k]->getTail());
        auto* appearance = static_cast<SoVRMLAppearance*>(shape->appearance.getValue());
        auto* set = dynamic_cast<SoVRMLIndexedFaceSet*>(shape->geometry.getValue());
        if (!appearance || !set || !appearance->texture.getValue()) continue;
        auto* image = dynamic_cast<SoVRMLImageTexture*>(appearance->texture.getValue());
        auto* coords = dynamic_cast<SoVRMLTextureCoordinate*>(set->texCoord.getValue());
        if (!image || !coords || image->url.getNum() != 1) {
            ++scene.errors;
            continue;
        }
        std::vector<std::array<float, 2>> st;
        for (int i = 0; i < set->texCoordIndex.getNum(); ++i) {
            const int at = set->texCoordIndex[i];
            if (at >= 0 && at < coords->point.getNum()) st.push_back({coords->point[at][0], coords->point[at][1]});
        }
        scene.textures.emplace_back(image->url[0].getString(), st);
    }
    root->unref();
    return scene;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> CommentLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    for (bool first = true; std::getline(in, line); first = false) {
        const size_t at = line.find_first_not_of(' ');
        if (!first && at != std::string::npos && line[at] == '#') out.push_back(line.substr(at));
    }
    return out;
}

class VrmlExport : public ::testing::Test {
protected:
    ShippedHome home;
    TempDir work;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        for (int c : {kSquare, kTriangle, kOwnSquare, kOwnTriangle, kFar})
            for (int k = 0; k < 4; ++k) ASSERT_EQ(gPaletteColourInfo[8 * c + k], c) << "colour " << c;
        LoadShapes({TentShape()});
        Obj root{0, {0, 0, 0}, {1 << 24, 1 << 24, 1 << 24}};
        root.children = {
            Obj{1, {2000, 500, -3000}, {1000, 1000, 1000}, 0},
            Obj{2, {-1000, 0, 4000}, {1000, 1000, 1000}, 0, {Rotations(0, kQuarter, 0, {500, 0, 500})},
                {Obj{3, {0, 2000, 0}, {1000, 1000, 1000}, 0,
                     {Attr(ATTR_CURRENT_COLOURS, Bytes{uint8_t(kOwnSquare), uint8_t(kOwnTriangle)})}}}},
            Obj{4, {6000, 0, 0}, {1000, 1000, 1000}, 0,
                {Attr(ATTR_DISTANCE_INSTANCE, Cat({I32s({kFarDistance - 1000, kFarDistance}), I16s({5})}))}},
            Obj{5, {6000, 0, 0}, {1000, 1000, 1000}, 0, {Attr(ATTR_CURRENT_COLOURS, Bytes{uint8_t(kFar), uint8_t(kFar)})}},
        };
        LoadWorld(root);
        gWorldRecordList = nullptr;  // no names
        uint8_t* far = GetObjectHeader(5);
        ASSERT_NE(far, nullptr);
        StoreU32(far, OBJ_FLAGS_B, LoadU32(far, OBJ_FLAGS_B) | kInvisible);
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override { RunExitRoutines(); }

    // Export VRML with the options set by `script`, to `path` (empty: the
    // file selector is cancelled; none: the selector is not reached).
    // Records what the progress window showed and closes it once it shows
    // the end.
    void Export(const std::vector<T_DIALOGACTION>& options, const std::string* path) {
        HeadlessDialogs().Queue(options);
        if (path) HeadlessQueueFileChoice(*path);
        Watch();
        DispatchFunctionCode(kExportVrml);
    }
    void Watch() {
        HeadlessPostPerPump([this] {
            ScriptedModelessWindow* w = HeadlessDialogs().Modeless(IDD_VRML_EXPORT);
            if (w && w->Control(IDC_VRMLEXP_COMPLETE)->visible) {
                completionShown = true;
                w->Act(DialogPress(IDOK));
                return;
            }
            if (w && w->Control(IDC_VRML_OBJECT)->visible) ++exportingPolls;
            if (++pumps < 10000) Watch();
        });
    }
    bool completionShown = false;
    int exportingPolls = 0, pumps = 0;
};

}  // namespace

// At 1000 units a metre without levels of detail or comments: every drawn
// object's faces come back from the import's reader where the engine places
// them (object 1 as worked by hand), in their palette colours; the far
// instance is not written; Coin reads the scene without an error.
TEST_F(VrmlExport, WorldReadsBackWithItsShapesColoursAndPlaces) {
    const std::string path = work.file("world.wrl");
    // LODs are on at first: pressed once they are off.
    Export({DialogSetText(IDC_VRMLOPT_UNITS, "1000"), DialogPress(IDC_VRMLOPT_LODS), DialogPress(IDOK)}, &path);
    ASSERT_TRUE(FileExists(path));
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_TRUE(completionShown);
    EXPECT_GT(exportingPolls, 0);
    EXPECT_EQ(HeadlessDialogs().Modeless(IDD_VRML_EXPORT), nullptr) << "closed by the user";

    const auto red = PaletteRgb(kSquare), blue = PaletteRgb(kTriangle);
    Face square{{red[0], red[1], red[2]}, {{2, 0.5, 3}, {3, 0.5, 3}, {3, 0.5, 2}, {2, 0.5, 2}}};
    Face triangle{{blue[0], blue[1], blue[2]}, {{2, 0.5, 3}, {2.5, 1.5, 2.5}, {3, 0.5, 3}}};
    const std::vector<Face> actual = ReaderFaces(path);
    ExpectFaces({square, triangle}, {actual.begin(), actual.begin() + std::min<size_t>(2, actual.size())}, 1e-4);

    std::vector<Face> expected;
    for (auto [object, s, t] : {std::tuple{1, kSquare, kTriangle}, {2, kSquare, kTriangle}, {3, kOwnSquare, kOwnTriangle},
                                {4, kSquare, kTriangle}}) {
        const std::vector<Face> faces = EngineFaces(object, s, t, 1000.0);
        expected.insert(expected.end(), faces.begin(), faces.end());
    }
    // The engine turns with 2.14 fixed-point matrices: a turned corner may be a unit off.
    ExpectFaces(expected, actual, 0.0025);

    const CoinScene coin = ReadWithCoin(path);
    EXPECT_EQ(coin.errors, 0);
    EXPECT_EQ(coin.shapes, 4);
    EXPECT_TRUE(coin.lodLevels.empty());
    EXPECT_TRUE(CommentLines(ReadText(path)).empty());
}

// At 100 units a metre with levels of detail and comments: coordinates are
// ten times those at 1000; object 4 and its far instance become a LOD whose
// range is 8000 units (80 metres); each object is named in a comment.
TEST_F(VrmlExport, UnitsScaleLevelsOfDetailAndComments) {
    const std::string path = work.file("scaled.wrl");
    Export({DialogSetText(IDC_VRMLOPT_UNITS, "100"), DialogPress(IDC_VRMLOPT_COMMENTS), DialogPress(IDOK)}, &path);
    ASSERT_TRUE(FileExists(path));
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("translation 20 5 30\n"), std::string::npos) << text;
    EXPECT_NE(text.find("translation 60 0 0\n"), std::string::npos);

    const CoinScene coin = ReadWithCoin(path);
    EXPECT_EQ(coin.errors, 0);
    EXPECT_EQ(coin.shapes, 5);
    ASSERT_EQ(coin.lodLevels.size(), 1u);
    EXPECT_EQ(coin.lodLevels[0], 2);
    ASSERT_EQ(coin.lodRanges[0].size(), 1u);
    EXPECT_FLOAT_EQ(coin.lodRanges[0][0], 80.0f);

    const std::vector<std::string> comments = CommentLines(text);
    for (const char* line : {"# Object 1 \"\"", "# Object 3 \"\"", "# Object 5 \"\"", "# Distance levels of object 4: 2 levels"})
        EXPECT_NE(std::find(comments.begin(), comments.end(), std::string(line)), comments.end()) << line;

    // The near level is where the reader sees object 4: its square, ten times as far as at 1000.
    const std::vector<Face> faces = EngineFaces(4, kSquare, kTriangle, 100.0);
    std::vector<Face> read = ReaderFaces(path);
    EXPECT_TRUE(std::any_of(read.begin(), read.end(), [&](const Face& f) { return Same(f, faces[0], 1e-3); }));
}

// Textured facets: object 6's square takes its picture by coordinates per
// vertex, object 7's by an older scale-and-offset entry; both through their
// textures-used list to world picture 1 (2 x 2 of colours kSquare,
// kTriangle, kOwnSquare and kFar). The picture is written once, beside the
// scene, as a PNG of the palette's colours; each square is a face set of its
// own with that picture as its texture, the triangles plain.
//
// Hand-worked image positions (s, t = 1 - v), corners in facet order
// (0,0,0), (1000,0,0), (1000,0,1000), (0,0,1000):
//   per vertex, (u, v) = (0,0), (1,0), (1,1), (0,1), x scale 2 (512), x
//   offset 0.5 (128): u' = 2u + 0.5, v' = v: (0.5,1) (2.5,1) (2.5,0) (0.5,0);
//   older entry, scale x 1, y 2 (512): the first three corners stand for
//   image (0,0), (0,2), (1,2); the fourth, p0 + 1 (p2 - p1) + 0 (p1 - p0),
//   for (1,0): (0,1) (0,-1) (1,-1) (1,1).
TEST_F(VrmlExport, TexturedFacetsWriteTheirPictureAndImagePositions) {
    const int kPicture = 1;
    const uint8_t picture[4] = {uint8_t(kSquare), uint8_t(kTriangle), uint8_t(kOwnSquare), uint8_t(kFar)};
    const int32_t size = SPRT_RECORDS + SPRT_RECORD_SIZE * 2 + 4;
    gImageBlock = static_cast<uint8_t*>(AllocMemory(size));
    ASSERT_NE(gImageBlock, nullptr);
    std::memset(gImageBlock, 0, size_t(size));
    gImageBlockCapacity = gImageBlockUsed = size;
    StoreI16(gImageBlock, SPRT_COUNT, 2);
    uint8_t* pixels = gImageBlock + SPRT_RECORDS + SPRT_RECORD_SIZE * 2;
    std::memcpy(pixels, picture, 4);
    uint8_t* record = gImageBlock + SPRT_RECORDS + SPRT_RECORD_SIZE * kPicture;
    StoreU16(record, SPRTREC_WIDTH, 2);
    StoreU16(record, SPRTREC_HEIGHT, 2);
    StoreU32(record, SPRTREC_PIXELS, RefOf(pixels));
    gImageCount = 2;

    const Bytes used = Attr(ATTR_TEXTURES_USED, I16s({2, 0, kPicture}));
    Bytes entry = Cat({I16s({1, 4, 1, 1, 0, 0, 256, 256, 0, 0}), Bytes(32, 0)});
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int v = 0; v < 4; ++v)
        for (int i = 0; i < 2; ++i) StoreF32(entry.data(), size_t(TEXMAPENT_COORDS + 8 * v + 4 * i), uv[v][i]);
    const Bytes mapping = Attr(ATTR_TEXTURE_MAPPING, Cat({I16s({1, 0}), entry}));
    // The entry's current set, then the initial set the world's reset copies over it.
    const Bytes old = I16s({1, 1, 256, 512, 0, 0, 0, 1, 256, 512, 0, 0, 0});
    ASSERT_EQ(old.size(), size_t(T_SHAPETEXTURE::kSize));
    const Bytes older = Attr(ATTR_TEXTURE, Cat({I16s({1}), old}));
    Obj root{0, {0, 0, 0}, {1 << 24, 1 << 24, 1 << 24}};
    root.children = {Obj{6, {0, 0, 0}, {1000, 1000, 1000}, 0, {used, mapping}},
                     Obj{7, {3000, 0, 0}, {1000, 1000, 1000}, 0, {used, older}}};
    FreeMemory(gWorldBlock);
    LoadWorld(root);
    gWorldRecordList = nullptr;
    // The reset makes a mapping's scale 1 and offset 0; a program changes them as it runs.
    uint8_t* map = GetObjectAttr(6, ATTR_TEXTURE_MAPPING);
    ASSERT_NE(map, nullptr);
    StoreI16(map, TEXMAP_ENTRIES + TEXMAPENT_SCALE_X, 512);
    StoreU16(map, TEXMAP_ENTRIES + TEXMAPENT_OFFSET_X, 128);

    const std::string path = work.file("textured.wrl");
    Export({DialogSetText(IDC_VRMLOPT_UNITS, "1000"), DialogPress(IDOK)}, &path);
    ASSERT_TRUE(FileExists(path));
    EXPECT_TRUE(HeadlessAlerts().empty());
    const std::string png = work.file("textured_picture1.png");
    ASSERT_TRUE(FileExists(png));
    const std::string bytes = ReadText(png);
    T_PICTURE read;
    std::string why;
    ASSERT_TRUE(DecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &read, &why)) << why;
    ASSERT_EQ(read.width, 2);
    ASSERT_EQ(read.height, 2);
    ASSERT_EQ(read.palette.size(), 768u);
    for (int k = 0; k < 4; ++k) {
        const auto want = PaletteRgb(picture[k]);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(read.palette[3 * read.pixels[size_t(k)] + a], want[a]) << "pixel " << k;
    }

    const CoinScene coin = ReadWithCoin(path);
    EXPECT_EQ(coin.errors, 0);
    EXPECT_EQ(coin.shapes, 4);
    ASSERT_EQ(coin.textures.size(), 2u) << ReadText(path);
    const std::vector<std::array<float, 2>> perVertex = {{0.5f, 1}, {2.5f, 1}, {2.5f, 0}, {0.5f, 0}};
    const std::vector<std::array<float, 2>> scaled = {{0, 1}, {0, -1}, {1, -1}, {1, 1}};
    for (const auto& [url, st] : coin.textures) {
        EXPECT_EQ(url, "textured_picture1.png");
        ASSERT_EQ(st.size(), 4u);
        const auto& want = st[1][0] > 2 ? perVertex : scaled;
        for (int v = 0; v < 4; ++v)
            for (int i = 0; i < 2; ++i) EXPECT_NEAR(st[size_t(v)][size_t(i)], want[size_t(v)][size_t(i)], 1e-6) << v;
    }
    EXPECT_NE(coin.textures[0].second, coin.textures[1].second) << "one of each mapping";
    // The import's reader still reads both objects' faces.
    EXPECT_EQ(ReaderFaces(path).size(), 4u);

    // A link where a picture goes is not written through: the user is told,
    // the facets are written plain and the file the link names keeps its bytes.
    const std::string aside = work.file("aside.txt"), linked = work.file("linked.wrl");
    { std::ofstream(aside) << "kept"; }
    ASSERT_EQ(symlink(aside.c_str(), work.file("linked_picture1.png").c_str()), 0);
    HeadlessClearAlerts();
    completionShown = false;
    Export({DialogSetText(IDC_VRMLOPT_UNITS, "1000"), DialogPress(IDOK)}, &linked);
    ASSERT_TRUE(FileExists(linked));
    EXPECT_EQ(ReadText(aside), "kept");
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("linked_picture1.png"), std::string::npos);
    EXPECT_EQ(ReadText(linked).find("ImageTexture"), std::string::npos);
}

// Cancel in the options, a cancelled file selector and units that are no
// number above 0 write nothing; the last says why.
TEST_F(VrmlExport, NothingIsWrittenWithoutOptionsFileOrUnits) {
    const std::string path = work.file("none.wrl");
    Export({DialogPress(IDCANCEL)}, nullptr);
    EXPECT_FALSE(FileExists(path));
    HeadlessClearFileDialogs();
    const std::string cancel;
    Export({DialogPress(IDOK)}, &cancel);
    EXPECT_FALSE(FileExists(path));
    ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
    EXPECT_EQ(HeadlessFileDialogs()[0].title, "Export VRML File");
    EXPECT_TRUE(HeadlessFileDialogs()[0].save);
    for (const char* units : {"0", "metres", "-5"}) {
        HeadlessClearAlerts();
        Export({DialogSetText(IDC_VRMLOPT_UNITS, units), DialogPress(IDOK)}, nullptr);
        EXPECT_FALSE(FileExists(path)) << units;
        ASSERT_EQ(HeadlessAlerts().size(), 1u) << units;
        EXPECT_NE(HeadlessAlerts()[0].text.find("units per meter"), std::string::npos);
    }
}

// The Data Conversion sheet's Export (enabled, since the export is served)
// hands the world to the same export: its options, the file, the progress.
TEST_F(VrmlExport, TheConversionSheetsExportRunsTheExport) {
    ASSERT_EQ(EnterWorldEditor(), 0);
    const std::string path = work.file("sheet.wrl");
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogSelect(IDC_CONV_SHEET, 1), DialogPress(IDC_CONV_EXPORT)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    HeadlessQueueFileChoice(path);
    Watch();
    WorldCmd_ImportDxf();
    const auto& runs = HeadlessDialogs().Runs();
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0].title, "Data Conversion");
    for (const T_SCRIPTEDCONTROL& c : runs[0].controls)
        if (c.id == IDC_CONV_EXPORT) EXPECT_TRUE(c.enabled);
    EXPECT_EQ(runs[1].title, "VRML Export Options");
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(completionShown);
    ExitWorldEditor();
}

namespace {

// A shape of one square (points 8 to 11: (0, 0, 0), (1000, 0, 0), (1000, 0,
// 1000), (0, 0, 1000)), a line from point 8 to 9 (edge 0 there and back)
// and a dot at point 10, in the colours given.
Bytes SquareLineAndDot(int square, int line, int dot) {
    const Bytes points = Section(SHAPE_SECTION_POINTS, I16s({4, 1, 0, 0, 0, 0, 0, 1000, 0, 0, 0, 1000, 0, 1000, 0, 0, 0, 1000}));
    const Bytes edges = Section(SHAPE_SECTION_EDGES, I16s({4, 8, 9, 9, 10, 10, 11, 11, 8}));
    Bytes facets = I16s({3});
    for (const Bytes& f : {Cat({Bytes{4, 0}, I16s({1, 0, 1, 2, 3})}), Cat({Bytes{2, 0}, I16s({2, 0, 0x8000})}),
                           Cat({Bytes{1, 0}, I16s({3, 2})})})
        facets.insert(facets.end(), f.begin(), f.end());
    const Bytes colours = Section(SHAPE_SECTION_COLOURS, Bytes{uint8_t(square), uint8_t(line), uint8_t(dot), 0});
    return Cat({points, edges, Section(SHAPE_SECTION_FACETS, facets), colours});
}

// The lines of the scene as Coin reads them: each line's two ends (metres)
// and the colour of the set it is in.
struct Line {
    std::array<float, 3> from, to;
    std::array<float, 3> rgb;
};
std::vector<Line> CoinLines(const std::string& path) {
    StartCoin();
    std::vector<Line> out;
    SoInput in;
    EXPECT_TRUE(in.openFile(path.c_str()));
    SoVRMLGroup* root = SoDB::readAllVRML(&in);
    if (!root) return out;
    root->ref();
    SoSearchAction search;
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.setType(SoVRMLShape::getClassTypeId());
    search.apply(root);
    for (int k = 0; k < search.getPaths().getLength(); ++k) {
        auto* shape = static_cast<SoVRMLShape*>(search.getPaths()[k]->getTail());
        auto* set = dynamic_cast<SoVRMLIndexedLineSet*>(shape->geometry.getValue());
        if (!set) continue;
        auto* coord = dynamic_cast<SoVRMLCoordinate*>(set->coord.getValue());
        auto* colour = dynamic_cast<SoVRMLColor*>(set->color.getValue());
        if (!coord || !colour) continue;
        std::vector<int> run;
        int line = 0;
        for (int i = 0; i <= set->coordIndex.getNum(); ++i) {
            const int at = i < set->coordIndex.getNum() ? set->coordIndex[i] : -1;
            if (at >= 0) {
                run.push_back(at);
                continue;
            }
            if (run.size() == 2 && line < colour->color.getNum()) {
                Line l;
                for (int a = 0; a < 3; ++a) {
                    l.from[size_t(a)] = coord->point[run[0]][a];
                    l.to[size_t(a)] = coord->point[run[1]][a];
                    l.rgb[size_t(a)] = colour->color[line][a];
                }
                out.push_back(l);
            }
            if (!run.empty()) ++line;
            run.clear();
        }
    }
    root->unref();
    return out;
}

}  // namespace

// Object 8 holds a square, a line and a dot. The square is written in its
// own palette entry's colour, not the mean of the colours the palette
// shades it with (changed here to four others); the line as a line of an
// IndexedLineSet from (0, 0, 0) to (1, 0, 0) metres in its colour; the dot,
// for which a scene has no node, is left out, and the user is told.
TEST_F(VrmlExport, LinesAreWrittenAndFacetsInTheirOwnColours) {
    constexpr int kShaded = 50;
    for (int k = 0; k < 4; ++k) gPaletteColourInfo[8 * kShaded + k] = uint8_t(kShaded + 10 * (k + 1));
    FreeMemory(gShapeBlock);
    LoadShapes({SquareLineAndDot(kShaded, kTriangle, kSquare)});
    Obj root{0, {0, 0, 0}, {1 << 24, 1 << 24, 1 << 24}};
    root.children = {Obj{8, {0, 0, 0}, {1000, 1000, 1000}, 0}};
    FreeMemory(gWorldBlock);
    LoadWorld(root);
    gWorldRecordList = nullptr;

    const std::string path = work.file("lines.wrl");
    Export({DialogSetText(IDC_VRMLOPT_UNITS, "1000"), DialogPress(IDOK)}, &path);
    ASSERT_TRUE(FileExists(path));
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text,
              "1 facet of one corner (a dot) was left out of the VRML file, which has no node for a single point.");

    const auto own = PaletteRgb(kShaded);
    const Face square{{own[0], own[1], own[2]}, {{0, 0, 0}, {1, 0, 0}, {1, 0, -1}, {0, 0, -1}}};
    ExpectFaces({square}, ReaderFaces(path), 1e-6);

    const std::vector<Line> lines = CoinLines(path);
    ASSERT_EQ(lines.size(), 1u) << ReadText(path);
    const auto blue = PaletteRgb(kTriangle);
    EXPECT_EQ(lines[0].from, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(lines[0].to, (std::array<float, 3>{1, 0, 0}));
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(lines[0].rgb[size_t(a)] * 255, blue[size_t(a)], 1e-3) << a;
    EXPECT_EQ(ReadWithCoin(path).errors, 0);
}

// Objects naming shapes 5000 (the first number past the end of the shape
// index, whose entries run from -1 to 4999) and 30000 are written as places
// without a shape; their neighbour is written whole.
TEST_F(VrmlExport, AnObjectNamingAShapeBeyondTheIndexIsWrittenWithoutIt) {
    Obj root{0, {0, 0, 0}, {1 << 24, 1 << 24, 1 << 24}};
    root.children = {Obj{1, {0, 0, 0}, {1000, 1000, 1000}, 5000}, Obj{2, {2000, 0, 0}, {1000, 1000, 1000}, 0},
                     Obj{3, {4000, 0, 0}, {1000, 1000, 1000}, 30000}};
    FreeMemory(gWorldBlock);
    LoadWorld(root);
    gWorldRecordList = nullptr;
    const std::string path = work.file("beyond.wrl");
    Export({DialogSetText(IDC_VRMLOPT_UNITS, "1000"), DialogPress(IDOK)}, &path);
    ASSERT_TRUE(FileExists(path));
    EXPECT_TRUE(HeadlessAlerts().empty());
    const CoinScene coin = ReadWithCoin(path);
    EXPECT_EQ(coin.errors, 0);
    EXPECT_EQ(coin.shapes, 1);
    EXPECT_EQ(ReaderFaces(path).size(), 2u);
}

// Movable objects stand in the root's sibling chain, where the renderer draws
// them after the root's children: object 6, Movable and turned a quarter
// about y like a spinning sign, holding object 7, and object 8, Movable
// alone, are written with object 1, each where the engine places it (object
// 8's square worked by hand at (5, 0, -1) metres and on).
TEST_F(VrmlExport, MovableObjectsAreWrittenWhereTheEnginePlacesThem) {
    Obj root{0, {0, 0, 0}, {1 << 24, 1 << 24, 1 << 24}};
    root.children = {Obj{1, {2000, 500, -3000}, {1000, 1000, 1000}, 0}};
    Obj spinner{6, {-4000, 1000, 2000}, {1000, 1000, 1000}, 0, {Rotations(0, kQuarter, 0, {500, 0, 500})},
                {Obj{7, {0, 2000, 0}, {1000, 1000, 1000}, 0}}, kFlagsAMovable};
    Obj crate{8, {5000, 0, 1000}, {1000, 1000, 1000}, 0, {}, {}, kFlagsAMovable};
    FreeMemory(gWorldBlock);
    LoadWorld(root, {spinner, crate});
    gWorldRecordList = nullptr;
    for (int n : {6, 8}) {
        ASSERT_NE(GetObjectHeader(uint32_t(n)), nullptr);
        ASSERT_TRUE(LoadU32(GetObjectHeader(uint32_t(n)), OBJ_FLAGS_A) & kFlagsAMovable);
    }

    const std::string path = work.file("movable.wrl");
    Export({DialogSetText(IDC_VRMLOPT_UNITS, "1000"), DialogPress(IDOK)}, &path);
    ASSERT_TRUE(FileExists(path));
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_TRUE(completionShown);

    const std::vector<Face> read = ReaderFaces(path);
    const auto red = PaletteRgb(kSquare);
    const Face crateSquare{{red[0], red[1], red[2]}, {{5, 0, -1}, {6, 0, -1}, {6, 0, -2}, {5, 0, -2}}};
    EXPECT_TRUE(std::any_of(read.begin(), read.end(), [&](const Face& f) { return Same(f, crateSquare, 1e-4); }));
    std::vector<Face> expected;
    for (int object : {1, 6, 7, 8}) {
        const std::vector<Face> faces = EngineFaces(object, kSquare, kTriangle, 1000.0);
        expected.insert(expected.end(), faces.begin(), faces.end());
    }
    ExpectFaces(expected, read, 0.0025);
    const CoinScene coin = ReadWithCoin(path);
    EXPECT_EQ(coin.errors, 0);
    EXPECT_EQ(coin.shapes, 4);
}
