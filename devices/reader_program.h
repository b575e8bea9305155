// The reader programs the converter libraries run as processes of their own
// (fw-dxf-read, fw-vrml-read): a library that crashes or hangs on a damaged
// file ends the reader, never the program that imports.
#pragma once

#include <cstdint>
#include <string>

// The reader `name` next to the running program, else `buildPath` (the
// build's path of it, may be null); "" when neither can be run.
std::string ReaderProgramPath(const char* name, const char* buildPath);

// Runs `reader` on `path` with its standard output into `out`, stopping it
// once it used `seconds` of processor time, stood still (neither writing
// nor working) for as long, or wrote more than `maxBytes`. "" when it ran to
// its end with status 0, else why not, in words that name the file as
// `what` ("drawing", "scene").
std::string RunReaderProgram(const std::string& reader, const char* path, int seconds, int64_t maxBytes,
                             const char* what, std::string& out);

// Writes all of `s` to standard output; false when it could not.
bool WriteReplyToStdout(const std::string& s);

// Keeps the calling reader program to `seconds` of processor time and,
// outside the address sanitizer (whose shadow memory needs the address
// space), to `memoryBytes` of memory.
void KeepReaderLimits(int seconds, uint64_t memoryBytes);
