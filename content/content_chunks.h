// Helpers of the content builder: byte images of the chunks the program
// ships, made from the sources in this folder. Nothing here is engine code;
// the builder writes the images with the engine's own chunk routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// ---- plain byte building ----------------------------------------------------------
void PutU8(Bytes& b, uint8_t v);
void PutI16(Bytes& b, int16_t v);
void PutU16(Bytes& b, uint16_t v);
void PutI32(Bytes& b, int32_t v);
void PutU32(Bytes& b, uint32_t v);
// `text` zero-padded (or cut) to exactly `size` bytes; the last byte is always 0.
void PutFixedText(Bytes& b, const std::string& text, size_t size);

// A complete chunk: a 256-byte header (banner, the header text from offset 48,
// record-table offset at 240, tag at 244, save counter 0, version 5.10)
// followed by `data`. `tableOffset` counts from the header's first byte.
Bytes MakeChunk(const char tag[4], const std::string& headerText, int32_t tableOffset, const Bytes& data);

// ---- the built-in templates (world 1094, shapes 528, palette 3342 bytes) --------------
Bytes BuildDefaultWorld();
// The default world with other horizon colours (the six bytes of its current
// colours) and an anchor of another size.
Bytes BuildTemplateWorld(const uint8_t horizon[6], const int32_t anchorSize[3], const std::string& title);
Bytes BuildDefaultShapes();
// The default shapes with the cube named `cubeName` (at most 31 characters).
Bytes BuildCubeShapes(const std::string& cubeName);
Bytes BuildDefaultPalette();

// ---- configurations ----------------------------------------------------------------
// One configuration entry {int16 type, int16 length, payload}.
Bytes ConfigEntry(int16_t type, const Bytes& payload);
// A file-name entry: the name zero-padded to 80 bytes (84-byte entry).
Bytes ConfigNameEntry(int16_t type, const std::string& name);
// The world configuration of DEFAULT.KMX and the preferences of LEW.CFG.
Bytes BuildDefaultConfig();
// A world configuration like DEFAULT.KMX's whose components are the
// members of the container `container` (a bare file name).
Bytes BuildWorldConfig(const std::string& container);
// A world configuration whose components are the files `world`, `shapes` and
// `palette`: bare member names, which a container's configuration finds
// among the members of its own container, whatever its file is called.
Bytes BuildMemberConfig(const std::string& world, const std::string& shapes, const std::string& palette);
Bytes BuildPreferencesConfig();
// The 98-byte default environment record.
Bytes DefaultEnvironmentRecord();

// ---- system files --------------------------------------------------------------------
struct MessageRecord {
    int number;
    std::string text;
};
// Parses the message source: "number<TAB>text" lines, '#' comments, blank
// lines ignored; escapes \n \r \t \\ and \xNN. Numbers must rise and lie in
// 139..3099. False with `error` set on the first bad line.
bool ParseMessageSource(const std::string& source, std::vector<MessageRecord>* out, std::string* error);
Bytes BuildMessageChunk(const std::vector<MessageRecord>& records);

// Parses the font source (see font.txt) and builds the FONT chunk.
bool BuildFontChunk(const std::string& source, Bytes* out, std::string* error);
// The system resources from the dialogue sources (each name once).
struct ResourceSource;
bool BuildSystemResources(const std::vector<ResourceSource>& sources, Bytes* out, std::string* error);
// The interface images from their source (see images.txt).
bool BuildInterfaceImages(const std::string& source, Bytes* out, std::string* error);

// Names of the shipped files.
constexpr const char* kDefaultContainer = "DEFAULT.KMX";
constexpr const char* kPreferencesFile = "LEW.CFG";
constexpr const char* kSystemMessageFile = "SYSTEM.MSG";
constexpr const char* kSystemResourceFile = "SYSTEM.RSC";
constexpr const char* kSystemFontFile = "SYSTEM.FNT";
constexpr const char* kInterfaceImageFile = "SYSTEM.SPR";
constexpr const char* kWarehouseFolder = "Warehouse";  // the shipped Warehouse
