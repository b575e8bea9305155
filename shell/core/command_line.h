// The program's command line. It is read as one text, as a browser host
// writes it:
//
//   [/plugin:HOST [/name:NAME] [/base:BASE] [/16bit] [/BackgroundPalette]] [/idle] [PATH | "PATH"]
//
// HOST is the host window as a decimal number; the plug-in options follow it
// in that order only, each ended by a blank. "/idle" (any case) lowers the
// process priority. The rest is the world path; a path that starts with a
// double quote runs to the last double quote of the line.
//
// An option with a missing or malformed value is reported and ignored; the
// parser never reads past the end of the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kPluginNameMax = 79;  // characters of the "/name:" text

struct T_COMMANDLINE {
    int32_t pluginMode = 0;
    uintptr_t hostWindow = 0;
    std::string name;             // "/name:", the world's display name
    std::string base;             // "/base:"
    int32_t sixteenBitHost = 0;   // "/16bit"
    int32_t backgroundPalette = 0;
    int32_t idle = 0;             // "/idle"
    std::string path;             // the world path, empty when none
    std::vector<std::string> problems;  // one text per option reported and ignored
};

// Parses a command line.
T_COMMANDLINE ParseCommandLine(const std::string& line);

// The command line text of the program's arguments (argv[1] on), joined by
// blanks; an argument that holds a blank, or is empty, is put in double quotes.
std::string CommandLineText(int argc, const char* const* argv);

// Copies a parsed command line into the application's globals (gPluginMode,
// gHostWindow, gPluginName, gPluginBase, g16BitHost, gBackgroundPalette,
// gIdlePriority, gCommandLinePath).
void ApplyCommandLine(const T_COMMANDLINE& cl);
