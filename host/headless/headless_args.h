// The arguments of fablewick-headless:
//
//   fablewick-headless [--frames N] [--png FILE] [--size WxH [--world-editor]] [WORLD]
//
// N is a whole number of frames from 0 to kMaxHeadlessFrames; W and H whole
// numbers of pixels from kMinHeadlessSide to kMaxHeadlessSide; at most one
// WORLD; --world-editor only with --size (the editor runs in the view's
// steps). Anything else is refused with a text that says what is wrong.
#pragma once

#include <string>

constexpr int kDefaultHeadlessFrames = 100;
constexpr int kMaxHeadlessFrames = 1000000;
constexpr int kMinHeadlessSide = 11;
constexpr int kMaxHeadlessSide = 16384;

struct T_HEADLESSARGS {
    std::string world;  // empty: the built-in default world
    std::string png;    // empty: no picture
    int frames = kDefaultHeadlessFrames;  // --frames 0 with a picture takes one frame
    int width = 0;      // 0: the frames are not the view's steps in a window
    int height = 0;
    bool worldEditor = false;  // the first of the view's steps switches to the world editor
    bool shapeEditor = false;  // the first of the view's steps switches to the shape editor
    std::string error;  // empty when the arguments are sound
};

// The arguments argv[1] .. argv[argc - 1]; on the first fault `error` says
// what is wrong and the rest is not read.
T_HEADLESSARGS ParseHeadlessArgs(int argc, const char* const* argv);
