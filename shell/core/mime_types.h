// The desktop's shared MIME database, read the way the desktop reads it to
// choose the program that opens a file: the "mime" folders of the user's data
// folder ($XDG_DATA_HOME, else ~/.local/share) and of the system's
// ($XDG_DATA_DIRS, else /usr/local/share:/usr/share), the user's first.
//
// Files read in each folder (text unless said otherwise):
//     globs2      "weight:type:pattern[:flags]" per line; flag "cs": the
//                 pattern's case matters, else it does not
//     magic       binary: "MIME-Magic\0\n", then sections "[priority:type]\n"
//                 each followed by match lines
//                 "[indent]>offset=<16-bit big-endian length><value>[&<mask>][~word size][+range]\n";
//                 a line matches when the value (masked) lies at any offset
//                 from offset to offset + range, and a line of indent n + 1
//                 must match as well as the line of indent n above it
//     aliases     "alias type" per line
//     subclasses  "type parent" per line
// A missing or damaged file counts as empty; a damaged magic section ends
// the file's reading there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The type of a file by its name (the last component of `name`): the
// pattern of the highest weight that matches it, the longest on a tie;
// "" when none matches.
std::string MimeTypeOfName(const std::string& name);
// The type of a file by its first bytes: the type of the highest priority
// whose magic matches; "" when none does.
std::string MimeTypeOfContent(const std::vector<uint8_t>& head);
// How many first bytes of a file MimeTypeOfContent may read (the furthest
// any magic looks, at most 64 KiB).
size_t MimeMagicExtent();
// The type an alias stands for; the type itself when it is no alias.
std::string CanonicalMimeType(const std::string& type);
// `type` is `ancestor` or a subclass of it, through any number of parents.
bool MimeTypeIsA(const std::string& type, const std::string& ancestor);
// Forgets what was read, so that the next call reads the folders again
// (after the environment changed).
void ForgetMimeDatabase();
