// fw-content-builder: writes the files the program ships into the home folder.
//
//   fw-content-builder <source folder> <output folder>
//
// The chunks are made from the sources beside this file and written with the
// engine's own chunk routines (so every header carries the banner and the
// header text of message 220 from the message file being built). Everything
// is written into a fresh folder first and moved into place at the end, so a
// failed run leaves the previous files alone.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/content_chunks.h"
#include "content/resource_text.h"
#include "content/warehouse_content.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"

namespace fs = std::filesystem;

namespace {

bool ReadText(const fs::path& path, std::string* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    *out = s.str();
    return true;
}

std::string MakeTempFolder(const fs::path& parent, const char* stem) {
    std::string templ = (parent / (std::string(stem) + "XXXXXX")).string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!::mkdtemp(buf.data())) return {};
    return buf.data();
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "fw-content-builder: %s\n", what.c_str());
    if (gMessageText && *gMessageText) std::fprintf(stderr, "  %s\n", gMessageText);
    for (const HeadlessAlert& a : HeadlessAlerts()) std::fprintf(stderr, "  alert: %s\n", a.text.c_str());
    return 1;
}

struct Output {
    std::string path;  // engine path of the file or member
    const char* id;
    Bytes data;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fw-content-builder <source folder> <output folder>\n");
        return 2;
    }
    const fs::path source = argv[1];
    const fs::path output = argv[2];
    std::error_code ec;
    fs::create_directories(output, ec);

    std::string messageSource, fontSource, imageSource;
    if (!ReadText(source / "messages.txt", &messageSource)) return Fail("cannot read messages.txt");
    if (!ReadText(source / "font.txt", &fontSource)) return Fail("cannot read font.txt");
    if (!ReadText(source / "images.txt", &imageSource)) return Fail("cannot read images.txt");
    // The dialogue sources, in the order of their names.
    std::vector<ResourceSource> dialogueSources;
    std::vector<fs::path> dialogueFiles;
    for (const auto& e : fs::directory_iterator(source / "dialogues", ec))
        if (e.path().extension() == ".dlg") dialogueFiles.push_back(e.path());
    std::sort(dialogueFiles.begin(), dialogueFiles.end());
    for (const fs::path& p : dialogueFiles) {
        ResourceSource src{"dialogues/" + p.filename().string(), {}};
        if (!ReadText(p, &src.text)) return Fail("cannot read " + src.name);
        dialogueSources.push_back(std::move(src));
    }

    std::vector<MessageRecord> messages;
    std::string error;
    if (!ParseMessageSource(messageSource, &messages, &error)) return Fail("messages.txt: " + error);
    Bytes messageChunk = BuildMessageChunk(messages);
    Bytes fontChunk, imageChunk, resourceChunk;
    if (!BuildFontChunk(fontSource, &fontChunk, &error)) return Fail("font.txt: " + error);
    if (!BuildInterfaceImages(imageSource, &imageChunk, &error)) return Fail("images.txt: " + error);
    if (!BuildSystemResources(dialogueSources, &resourceChunk, &error)) return Fail(error);

    // The message table the chunk routines format header texts with.
    Bytes table = messageChunk;
    ResetMessageTable();
    if (FillMessageTable(table.data(), table.size()) < 0) return Fail("the message chunk does not load");

    // Settings of our own, so that no user setting steers the run.
    std::string settings = MakeTempFolder(fs::temp_directory_path(), "fwcontent-settings-");
    std::string staging = MakeTempFolder(output, ".fwcontent-");
    if (settings.empty() || staging.empty()) return Fail("cannot make a work folder");
    HeadlessStart(settings);

    const std::string kmx = staging + "/" + kDefaultContainer + "\\";
    std::vector<Output> outputs = {
        {kmx + "DEFAULT.WLD", "WRLD", BuildDefaultWorld()},
        {kmx + "DEFAULT.SHP", "SHAP", BuildDefaultShapes()},
        {kmx + "DEFAULT.PAL", "PALT", BuildDefaultPalette()},
        {kmx + "DEFAULT.CFG", "CNFG", BuildDefaultConfig()},
        {staging + "/" + kPreferencesFile, "CNFG", BuildPreferencesConfig()},
        {staging + "/" + kSystemMessageFile, "MESS", messageChunk},
        {staging + "/" + kSystemResourceFile, "RESC", resourceChunk},
        {staging + "/" + kSystemFontFile, "FONT", fontChunk},
        {staging + "/" + kInterfaceImageFile, "SPRT", imageChunk},
    };
    int status = 0;
    for (Output& o : outputs) {
        int32_t length = static_cast<int32_t>(o.data.size());
        int32_t written = SaveChunkFile(o.path.c_str(), o.data.data(), length, o.id, 0);
        if (written != length) {
            status = Fail("cannot write " + o.path);
            break;
        }
        if (GetChunkFileSize(o.path.c_str(), o.id, 0) != length) {
            status = Fail("written chunk does not measure back: " + o.path);
            break;
        }
    }
    if (status == 0 && !BuildWarehouse(staging + "/" + kWarehouseFolder, &error))
        status = Fail("the Warehouse: " + error);
    if (status == 0) {
        fs::remove_all(output / kWarehouseFolder, ec);
        for (const char* name : {kDefaultContainer, kPreferencesFile, kSystemMessageFile, kSystemResourceFile,
                                 kSystemFontFile, kInterfaceImageFile, kWarehouseFolder}) {
            fs::rename(fs::path(staging) / name, output / name, ec);
            if (ec) {
                status = Fail(std::string("cannot move ") + name + " into place: " + ec.message());
                break;
            }
        }
    }
    fs::remove_all(staging, ec);
    fs::remove_all(settings, ec);
    if (status == 0)
        std::printf("fw-content-builder: wrote %zu messages and the shipped files to %s\n", messages.size(),
                    output.string().c_str());
    return status;
}
