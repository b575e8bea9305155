// The two configurations the program ships: the world configuration member of
// DEFAULT.KMX (what a new world runs with) and the preferences file LEW.CFG
// (the device libraries and the system files).
#include "content/content_chunks.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"

#include <iterator>

Bytes ConfigEntry(int16_t type, const Bytes& payload) {
    Bytes e;
    PutI16(e, type);
    PutI16(e, static_cast<int16_t>(payload.size() + 4));
    e.insert(e.end(), payload.begin(), payload.end());
    return e;
}

Bytes ConfigNameEntry(int16_t type, const std::string& name) {
    Bytes payload;
    PutFixedText(payload, name, 80);
    return ConfigEntry(type, payload);
}

namespace {

// The undo journal a new world runs with: room for a change of a few seconds
// of 16-bit sound at 44100 Hz (882 KB for ten), which the sound editor
// records whole when it stores an edited sound.
constexpr uint32_t kUndoJournalBytes = 4u << 20;

// General settings (type 0). The payload runs to +53; the entry is padded to
// 64 bytes with zeros.
Bytes GeneralSettings() {
    Bytes p;
    for (int i = 0; i < 4; ++i) PutU16(p, 0);  // +4..+10 timer periods: off
    PutU8(p, 128);                              // +12 initial ambient light
    PutI16(p, 4);                               // +13, +15 keyboard words
    PutI16(p, 1);
    PutI16(p, 0);       // +17 detail level
    PutU8(p, 0);        // +19 display mode
    PutU8(p, 0);        // +20 background mode
    PutU32(p, 40000);   // +21 drawing-list capacity
    PutU8(p, 0);        // +25 background colour
    PutU8(p, 0);        // +26 texture detail
    PutU32(p, 0);       // +27 option bits
    PutU16(p, 1000);    // +31 default move step, low word
    PutI16(p, 911);     // +33 default turn step
    PutU16(p, 0);       // +35 (not used)
    PutU32(p, kUndoJournalBytes);  // +37 undo buffer size
    PutI16(p, 0);       // +41 settings word
    PutI16(p, 0);       // +43 default move step, high word
    PutU16(p, 100);     // +45 input poll period
    PutU16(p, 50);      // +47 minimum frame time
    PutU16(p, 4);       // +49 bytes per projected point
    PutU16(p, 256);     // +51 time scale
    p.resize(60, 0);
    return ConfigEntry(0, p);
}

// One whole-screen view (type 2): the 119-byte view record, no instruments.
Bytes DefaultView() {
    Bytes p;
    PutI16(p, 319);  // +0 half width, half height, centre x, centre y (640 x 480)
    PutI16(p, 239);
    PutI16(p, 320);
    PutI16(p, 240);
    for (int i = 0; i < 4; ++i) PutI16(p, 0);   // +8 rectangle (computed)
    for (int i = 0; i < 16; ++i) PutI16(p, 0);  // +16, +32 corner lists (computed)
    PutI16(p, 0x4000);                          // +48, +50 aspect factors
    PutI16(p, 0x4000);
    PutI16(p, 8192);                            // +52 scale
    for (int i = 0; i < 6; ++i) PutI32(p, 0);   // +54 eye position, +66 camera offsets
    for (int i = 0; i < 6; ++i) PutI16(p, 0);   // +78 view rotation, +84 rotation offsets
    PutU8(p, 0);                                // +90 locks
    PutU16(p, 0x0003);                          // +91 whole screen, recompute the aspect
    PutI16(p, -1);                              // +93 no background picture
    PutI16(p, -1);                              // +95 no icon set
    PutI16(p, 0);                               // +97 key table 0
    PutI16(p, 0);                               // +99 starting viewpoint
    PutI16(p, 0);                               // +101 display device 0
    PutI16(p, 0);                               // +103 current viewpoint
    PutI16(p, -1);                              // +105 no next view
    PutU16(p, 0);                               // +107 no instruments
    PutI16(p, 319);                             // +109 initial rectangle words
    PutI16(p, 239);
    PutI16(p, 320);
    PutI16(p, 240);
    PutI16(p, -1);  // +117 no backdrop picture
    return ConfigEntry(2, p);
}

// The view-type table (type 15): 1536 bytes. Its channels are the move
// bar's: channel c's record (40 bytes at 256 + 40 c) holds the function
// code of one direction at +0 and of the other at +20, its speed is the
// byte at 34 + c (the amount dragged is shifted left by speed - 3).
// 0 turns (right, left), 1 walks (forward, back), 2 climbs (up, down),
// 3 looks (up, down), 4 slides (left, right).
Bytes DefaultViewType() {
    constexpr size_t kChannels = 256, kChannelSize = 40, kSecondCode = 20, kSpeeds = 34;
    static constexpr struct {
        uint32_t first, second;
        uint8_t speed;
    } kMoveBarChannels[] = {{65, 66, 6}, {77, 78, 9}, {81, 82, 9}, {68, 67, 6}, {76, 75, 9}};
    Bytes table(1536, 0);
    for (size_t c = 0; c < std::size(kMoveBarChannels); ++c) {
        const size_t at = kChannels + kChannelSize * c;
        StoreU32(table.data(), at, 0x46000000u + kMoveBarChannels[c].first);
        StoreU32(table.data(), at + kSecondCode, 0x46000000u + kMoveBarChannels[c].second);
        table[kSpeeds + c] = kMoveBarChannels[c].speed;
    }
    return ConfigEntry(15, table);
}

// Key table 0 (type 4): the arrows walk and turn, Page Up/Down go up and
// down, Home levels the view and End goes back to the viewpoint. Keys are PC
// set-1 scan codes: each key of the keypad and its twin in the separate
// cursor block (the keypad code + 0x20, which keyboards without a keypad
// send). Codes are function codes 0x46000000 + n.
Bytes DefaultKeyTable() {
    constexpr int16_t kCursorBlock = 0x20;  // the cursor block's code over the keypad's
    static constexpr struct {
        int16_t key;  // on the keypad
        uint32_t function;
    } kBindings[] = {
        {0x48, 77},  // Up: forward
        {0x50, 78},  // Down: back
        {0x4B, 66},  // Left: turn left
        {0x4D, 65},  // Right: turn right
        {0x49, 81},  // Page Up: up
        {0x51, 82},  // Page Down: down
        {0x47, 64},  // Home: level the view
        {0x4F, 80},  // End: back to the viewpoint
    };
    Bytes p;
    PutI16(p, static_cast<int16_t>(2 * std::size(kBindings)));
    for (int16_t block : {int16_t(0), kCursorBlock})
        for (const auto& b : kBindings) {
            PutI16(p, static_cast<int16_t>(b.key + block));
            PutU32(p, 0x46000000u + b.function);
        }
    return ConfigEntry(4, p);
}

}  // namespace

// Option word 0: automatic depth mode, no fog, dithering and perspective
// correction on. Clip distances near 50, far 0x7FFFFF00. Fog (off) from
// 1000000 to 4000000, density 0, black. Ambient colour white. Current and
// initial values agree.
Bytes DefaultEnvironmentRecord() {
    Bytes r;
    PutU32(r, 0);            // +0 option bits
    r.resize(16, 0);         // +4..+15 reserved
    PutI32(r, 0);            // +16
    PutI32(r, 50);           // +20 near clip distance
    PutI32(r, 0x7FFFFF00);   // +24 far clip distance, default placement distance
    r.resize(36, 0);         // +28..+35 reserved
    PutI32(r, 1000000);      // +36 fog start, +40 initial
    PutI32(r, 1000000);
    PutI32(r, 4000000);      // +44 fog end, +48 initial
    PutI32(r, 4000000);
    PutI32(r, 0);            // +52 fog density, +56 initial
    PutI32(r, 0);
    for (int i = 0; i < 8; ++i) PutU8(r, 0);  // +60 fog colour, +64 initial
    for (int copy = 0; copy < 2; ++copy) {    // +68 ambient colour, +72 initial
        PutU8(r, 255);
        PutU8(r, 255);
        PutU8(r, 255);
        PutU8(r, 0);
    }
    r.resize(98, 0);  // +76..+97 reserved
    return r;
}

// The system components (messages, resources, font, interface images), the
// default screen layout and the settings record (editor colours, the dialogue
// colour scheme, input timing), which both configuration files carry.
static Bytes SystemComponentsAndScreen() {
    Bytes d;
    auto add = [&d](const Bytes& e) { d.insert(d.end(), e.begin(), e.end()); };
    add(ConfigNameEntry(29, kSystemMessageFile));
    add(ConfigNameEntry(13, kSystemResourceFile));
    add(ConfigNameEntry(14, kSystemFontFile));
    add(ConfigNameEntry(17, kInterfaceImageFile));
    add(DefaultView());
    add(DefaultViewType());
    add(DefaultKeyTable());
    add(ConfigEntry(CFG_INPUT_TIMING, Bytes(kDefaultSettingsRecord.begin(), kDefaultSettingsRecord.end())));
    return d;
}

Bytes BuildDefaultConfig() { return BuildWorldConfig(kDefaultContainer); }

Bytes BuildWorldConfig(const std::string& container) {
    // A bare container name resolves to its first member of the kind,
    // wherever the home folder is.
    return BuildMemberConfig(container, container, container);
}

Bytes BuildMemberConfig(const std::string& world, const std::string& shapes, const std::string& palette) {
    Bytes d;
    auto add = [&d](const Bytes& e) { d.insert(d.end(), e.begin(), e.end()); };
    add(GeneralSettings());
    add(ConfigNameEntry(CFG_WORLD, world));
    add(ConfigNameEntry(CFG_SHAPES, shapes));
    add(ConfigNameEntry(CFG_PALETTE, palette));
    add(SystemComponentsAndScreen());
    add(ConfigEntry(36, DefaultEnvironmentRecord()));
    PutI16(d, -1);
    return MakeChunk("CNFG", "\n\n\rDefault configuration file \n\r\x1A", 0, d);
}

// The device list (type 33): one block per class, each built-in device of
// type 1 enabled with no settings; the input, network and serial classes
// have empty blocks, where installed devices go.
static Bytes DeviceList() {
    static constexpr struct {
        uint16_t cls;
        bool builtIn;
    } kBlocks[] = {{0, true}, {1, true}, {3, true}, {4, true}, {5, false}, {6, true}, {8, false}, {9, false}};
    constexpr int16_t kBuiltInType = 1;
    constexpr uint8_t kEnabled = 0x01;
    Bytes p;
    for (const auto& b : kBlocks) {
        Bytes block;
        PutU16(block, b.cls);
        PutU16(block, 0);  // the length, below
        PutU16(block, b.builtIn ? 1 : 0);
        if (b.builtIn) {
            PutI16(block, kBuiltInType);
            PutU8(block, kEnabled);
            PutI16(block, 0);
        }
        StoreU16(block.data(), DEVBLOCK_LENGTH, static_cast<uint16_t>(block.size()));
        p.insert(p.end(), block.begin(), block.end());
    }
    PutU16(p, kDeviceListEnd);
    PutU16(p, 6);
    PutU16(p, 0);
    return ConfigEntry(CFG_DEVICE_LIST, p);
}

Bytes BuildPreferencesConfig() {
    Bytes d;
    auto add = [&d](const Bytes& e) { d.insert(d.end(), e.begin(), e.end()); };
    // The devices, then the editing-functions library (the VRML export).
    for (const char* lib : {"FWTIME.DEV", "FWKEYB.DEV", "FWPOINT.DEV", "FWDISP.DEV", "FWSOUND.DEV", "FWFUNCS.DEV"})
        add(ConfigNameEntry(6, lib));
    // With no world named, only the preferences are applied: they carry the
    // general settings and the screen layout the default world is shown in.
    add(DeviceList());
    add(GeneralSettings());
    add(SystemComponentsAndScreen());
    PutI16(d, -1);
    return MakeChunk("CNFG", "\n\n\rPreferences file \n\r\x1A", 0, d);
}
