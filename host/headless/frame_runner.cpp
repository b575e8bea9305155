/*
 * Steps the Beholder mode and times each step together with its present; the picture writer is
 * separate and takes whatever the display device last presented, not a frame handed over by the
 * run.
 */
#include "host/headless/frame_runner.h"

#include <chrono>

#include "devices/builtin_devices.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "host/headless/png_writer.h"

HeadlessFrameRun HeadlessRunFrames(int32_t frames) {
    HeadlessFrameRun run;
    run.frameUs.reserve(size_t(frames > 0 ? frames : 0));
    for (int32_t i = 0; i < frames; ++i) {
        auto start = std::chrono::steady_clock::now();
        run.modeCode = BeholderFrameStep();
        PresentFrame();
        auto end = std::chrono::steady_clock::now();
        run.frameUs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
        ++run.frames;
        // Tested after the present and the count, so the frame that asks for another mode is still
        // shown, timed and counted.
        if (run.modeCode != MODE_STAY) break;
    }
    return run;
}

bool HeadlessWritePresentedPng(const std::string& path) {
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    if (!s.presented || s.presentCount == 0) return false;
    return WriteIndexedPng(path, s.width, s.height, s.presented, s.palette);
}
