// Runs the Beholder mode headless, as the shell's view step does: one frame
// step, then the present; and writes the presented surface as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HeadlessFrameRun {
    int32_t frames = 0;            // frames stepped
    int32_t modeCode = -1;         // the code the last step returned
    std::vector<int64_t> frameUs;  // wall time of each frame (step and present), microseconds
};

// Steps up to `frames` frames (stops after a step that returns a mode code
// other than -1) and presents each. The Beholder mode must have been entered.
HeadlessFrameRun HeadlessRunFrames(int32_t frames);

// Writes the display device's last presented frame with its palette as a
// PNG; false when no frame was presented or the file cannot be written.
bool HeadlessWritePresentedPng(const std::string& path);
