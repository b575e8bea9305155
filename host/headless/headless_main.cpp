// fablewick-headless: starts the engine on the shipped files (or the world
// named on the command line) with no windows, prints what it loaded, and
// shuts down through the engine's exit routines; the alerts of the run go to
// the error output. Before that it runs the world in the Beholder mode for
// 100 frames (--frames N: N frames, 0 none), as the shell does after
// start-up; --png FILE writes the last presented frame (at least one frame
// is then run). With --size WxH the
// frames are the view's steps in a window of that size, whose display the
// view sizes as the program does (the display fills the window); with
// --world-editor as well, the first step switches to the world editor, as
// the program's start does, and the frames are the editor's ticks; with
// --shape-editor the first step switches to the shape editor (on its default
// object, as Mode > Shape Editor does from the viewer).
//
//   fablewick-headless [--frames N] [--png FILE] [--size WxH [--world-editor | --shape-editor]] [WORLD]
//
// Arguments it cannot use (host/headless/headless_args.h) end it with exit
// status 2, a world it cannot open with 1, both with a message.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/beholder.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/frame_runner.h"
#include "host/headless/headless_args.h"
#include "host/headless/headless_host.h"
#include "platform/paths.h"
#include "devices/builtin_devices.h"
#include "editors/world/world_commands.h"
#include "engine/core/events.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"

namespace {

const char* const kClassNames[kDeviceClassCount] = {"keyboard", "pointing", "unknown", "display", "timing",
                                                    "proportional", "sound", "unknown", "network", "serial"};

// Prints a container's members (name, tag, length); a plain chunk file prints its tag.
void PrintContainer(const std::string& path) {
    FILE* f = HostOpenForReading(path);
    if (!f) {
        std::printf("  %s: not found\n", path.c_str());
        return;
    }
    uint8_t header[kChunkHeaderSize + 2] = {};
    size_t got = std::fread(header, 1, sizeof header, f);
    if (got < kChunkHeaderSize) {
        std::printf("  %s: too short\n", path.c_str());
        std::fclose(f);
        return;
    }
    std::string tag(reinterpret_cast<char*>(header) + CHUNK_TAG, 4);
    if (tag != ".KMX" || got < sizeof header) {
        std::printf("  %s: chunk %s\n", path.c_str(), tag.c_str());
        std::fclose(f);
        return;
    }
    int count = LoadI16(header, kContainerCountOffset);
    std::printf("  %s: container, %d members\n", path.c_str(), count);
    for (int i = 0; i < count && i < kContainerMaxMembers; ++i) {
        uint8_t e[kContainerEntrySize];
        if (std::fread(e, 1, sizeof e, f) != sizeof e) break;
        char name[kMemberNameSize + 1] = {};
        std::memcpy(name, e + CONTENTRY_NAME, kMemberNameSize);
        std::printf("    %-13s offset %d, %d bytes\n", name, LoadI32(e, CONTENTRY_OFFSET), LoadI32(e, CONTENTRY_LENGTH));
    }
    std::fclose(f);
}

}  // namespace

// The view's steps in a window of width x height.
HeadlessFrameRun RunViewSteps(int frames, int width, int height) {
    gStartupDone = 1;
    SizeDisplayToView(width, height);
    HeadlessFrameRun run;
    for (int i = 0; i < frames; ++i) {
        uint32_t before = ViewStepFrames();
        auto start = std::chrono::steady_clock::now();
        ViewStep(gMouseState ? gMouseState->x : 0, gMouseState ? gMouseState->y : 0);
        auto end = std::chrono::steady_clock::now();
        run.frames += int32_t(ViewStepFrames() - before);
        run.frameUs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
    }
    return run;
}

// Runs the world as the shell does once the engine is up (the world reset
// for running, the first view, the random generator seeded from the local
// time, the Beholder mode entered), then frame by frame; the view's first
// step switches to the world editor or the shape editor when asked to.
int RunFrames(int frames, const char* png, int width, int height, bool worldEditor, bool shapeEditor) {
    if (width > 0) DisplayDeviceSetWindowSize(width, height);
    if (StartEngineRun() != 1) {
        std::fprintf(stderr, "the Beholder mode could not be entered\n");
        return 1;
    }
    if (worldEditor) PostEvent(COMMONCMD_WORLD_EDITOR, 0);
    if (shapeEditor) PostEvent(COMMONCMD_SHAPE_EDITOR, 0);
    HeadlessFrameRun run = width > 0 ? RunViewSteps(frames, width, height) : HeadlessRunFrames(frames);
    int64_t total = 0;
    for (int64_t us : run.frameUs) total += us;
    std::printf("frames: %d, %.1f ms per frame\n", run.frames,
                run.frames ? double(total) / 1000.0 / run.frames : 0.0);
    // The frame is written before the mode is left: leaving an editor clears the screen.
    bool written = true;
    if (png) {
        written = HeadlessWritePresentedPng(png);
        if (written) std::printf("frame written to %s\n", png);
        else std::fprintf(stderr, "cannot write %s\n", png);
    }
    if (gModeCode == uint32_t(MODE_BEHOLDER) || gModeCode == uint32_t(MODE_BROWSER)) LeaveBeholder();
    else LeaveMode(gModeCode);
    return written ? 0 : 1;
}

// The alerts shown so far, from the one numbered `from`, on the error output;
// the number shown.
size_t PrintAlerts(size_t from) {
    const std::vector<HeadlessAlert>& alerts = HeadlessAlerts();
    for (size_t i = from; i < alerts.size(); ++i) std::fprintf(stderr, "fablewick-headless: %s\n", alerts[i].text.c_str());
    return alerts.size();
}

int main(int argc, char** argv) {
    HeadlessStart("");
    const T_HEADLESSARGS args = ParseHeadlessArgs(argc, argv);
    if (!args.error.empty()) {
        std::fprintf(stderr,
                     "fablewick-headless: %s\nusage: %s [--frames N] [--png FILE] [--size WxH [--world-editor | --shape-editor]] [WORLD]\n",
                     args.error.c_str(), argv[0]);
        return 2;
    }
    const char* world = args.world.empty() ? nullptr : args.world.c_str();
    const char* png = args.png.empty() ? nullptr : args.png.c_str();
    const int frames = args.frames, width = args.width, height = args.height;
    if (InitEngine(world) != 0) {
        PrintAlerts(0);
        std::fprintf(stderr, "%s\n", gMessageText ? gMessageText : "");
        RunExitRoutines();
        return 1;
    }
    size_t alertsShown = PrintAlerts(0);
    // The engine starts on its built-in world when no file answers to the
    // name given; here that is an error.
    if (world && !gConfigFromFile) {
        std::fprintf(stderr, "fablewick-headless: %s: no world file of that name\n", world);
        RunExitRoutines();
        return 1;
    }
    std::printf("home folder: %s\n", gHomeDir.c_str());
    std::printf("configuration: %s (%s)\n", gLayoutFileName.c_str(),
                gConfigFromFile ? "from a file" : "built-in default");
    std::printf("containers:\n");
    PrintContainer(gHomeDir + "DEFAULT.KMX");
    PrintContainer(gHomeDir + gConfigFileName);
    if (world) PrintContainer(world);
    int count = 0;
    for (int i = kFirstFileMessage; i < kMessageCount; ++i)
        if (*Msg(i)) ++count;
    std::printf("system messages: %d\n", count);
    std::printf("device libraries:\n");
    for (const T_DEVICESLOT& s : gDeviceLibraries)
        if (s.module != 0) std::printf("  %s\n", s.name);
    std::printf("devices:\n");
    for (int cls = 0; cls < kDeviceClassCount; ++cls)
        for (int d = 0; d < kDevicesPerClass; ++d) {
            if (!gDeviceOpTables[cls][d]) continue;
            const char* name = gDeviceNames[cls][d] ? gDeviceNames[cls][d] : "";
            bool active = false;
            for (int i = 0; i < gActiveDeviceCounts[cls]; ++i) active |= gActiveDeviceUnits[cls][i] == d;
            std::printf("  %-12s %2d  %-16.16s%s\n", kClassNames[cls], d, name, active ? "  active" : "");
        }
    int status = frames > 0 ? RunFrames(frames, png, width, height, args.worldEditor, args.shapeEditor) : 0;
    PrintAlerts(alertsShown);
    RunExitRoutines();
    return status;
}
