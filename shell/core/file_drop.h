// Files dropped from the desktop on the main frame. The first dropped file
// is classified by its extension and, by the current editor (gEditorKind),
// becomes the command a user would give for it (the command then opens the
// queued file name instead of asking for a file), or is applied at once.
//
// Kinds (ClassifyFileByExtension): the tests run in this order, ignore case
// and the first match wins; an empty message text matches nothing.
//
//   order  compared text   message entries                       kind
//   1      the wildcard    3040 ("*.ZQL")                        0 world
//   2      the extension   34 ("VCA")                            1 clip art
//   3      the extension   22 ("SHP")                            2 shape
//   4      the extension   26 ("SPR")                            3 image
//   5      the extension   2394, 33, 2395, 2396, 2398, 2397      4 picture
//   6      the extension   30 ("SND")                            5 sound file
//   7      the wildcard    2254, 2255 ("*.WAV", "*.RAW")         6 sound
//   8      the extension   25 ("RSC")                            7 resources
//   9      the extension   "WRL"                                 8 VRML
//   -      none of these                                         -1
//
// The wildcard is "*." and the file's extension (MakeWildcardFromExtension),
// the extension the same text without "*.".
//
// Drop table (editor kind, file kind -> effect):
//   world editor (32):    1 command 0x4D020004 (load clip art); 6 the sound
//                         is attached to the object under the drop point,
//                         or only imported when no object is there;
//                         4 the picture is applied as a texture there;
//                         8 ImportVrmlFile; 0 command 0x4D02000B (Open)
//   shape editor (48):    1, 2 command 0x4D020004; 0 command 0x4D02000B
//   layout editor (64):   0 command 0x4D02000B
//   image editor (96):    3 command 0x4D010004; 4 command 0x4D00E018;
//                         0 command 0x4D02000B
//   resource editor (112): 7 command 0x4D020004
//   sound editor (128):   3, 6 command 0x4D010004
//   run-time view (16):   0 command 0x4D020000
//   any other pair:       nothing
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : int32_t {
    FILEKIND_UNKNOWN = -1,
    FILEKIND_WORLD = 0,
    FILEKIND_CLIP_ART = 1,
    FILEKIND_SHAPE = 2,
    FILEKIND_IMAGE = 3,
    FILEKIND_PICTURE = 4,
    FILEKIND_SOUND_FILE = 5,
    FILEKIND_SOUND = 6,
    FILEKIND_RESOURCES = 7,
    FILEKIND_VRML = 8,
};

// The kind of a file by its name's extension, FILEKIND_UNKNOWN for none.
int32_t ClassifyFileByExtension(const char* path);

// What the drop table says for an editor kind and a file kind.
enum class T_DROPACTION : uint8_t {
    None,             // the editor does not take the kind
    Command,          // `command` goes to gDialogueResult with the name queued
    SoundOnObject,    // DropSoundFileOnObject at the drop point
    TextureOnObject,  // ApplyTextureDrop at the drop point
    ImportVrml,       // ImportVrmlFile
};
struct T_DROPCHOICE {
    T_DROPACTION action = T_DROPACTION::None;
    uint32_t command = 0;
};
T_DROPCHOICE DropChoice(uint32_t editorKind, int32_t fileKind);

// What a drop did, for the frame and the tests.
struct T_DROPRESULT {
    int32_t kind = FILEKIND_UNKNOWN;
    T_DROPCHOICE choice;
    bool done = false;  // the command was stored, or the file applied
};


// The drop of `files` at (viewX, viewY) in the view's client coordinates:
// only the first file is used. Its name (at most 255 characters, a longer
// one is ignored) becomes gQueuedFileName in its short form with
// gFileNameQueued set; a command stores its code in gDialogueResult. Every
// other outcome clears gFileNameQueued: a kind the editor does not take, a
// command that cannot act now (which says so in an alert), and the drops
// applied at once; the sound and texture drops also put back the name
// queued before.
T_DROPRESULT OnDropFiles(const std::vector<std::string>& files, int32_t viewX, int32_t viewY);
