// The File commands per stored part of a world: save, load or replace ("New")
// one part at a time, each as a chunk file of its own kind.
//
//   part            block                 bit     chunk  ext  new name
//   world           gWorldBlock           0x0002  WRLD   WLD  NOTNAMED.WLD
//   shapes          gShapeBlock           0x0004  SHAP   SHP  NOTNAMED.SHP
//   palette         gPaletteBlock         0x0008  PALT   PAL  NOTNAMED.PAL
//   configuration   gLayoutBlock          0x0001  CNFG   CFG  (save only)
//   messages        gWorldMessageBlock    0x0100  MESS   MSG  NOTNAMED.MSG
//   sounds          gSoundBlock           0x8000  SOUN   SND  NOTNAMED.SND
//   images          gImageBlock           0x2000  SPRT   SPR  NOTNAMED.SPR
//   resources       gWorldResourceBlock   0x0800  RESC   RSC  NOTNAMED.RSC
//
// Every command returns 0 done, -1 cancelled or failed. A load or New first
// asks about unsaved changes of its part (Save runs the part's save command,
// Cancel ends the command). A load reads the whole chunk beside the block and
// checks it as the code after it reads it; a file of the wrong kind, damaged
// or too large is refused with a message and the world stays as it was. A
// save writes a temporary file renamed into place: a failed save leaves the
// old file and the part's modified bit.
#pragma once

#include <cstdint>

int32_t FileCmd_SaveWorld();      // function code 304
int32_t FileCmd_SaveShapes();     // 305
int32_t FileCmd_SavePalette();    // 306
int32_t FileCmd_SaveLayout();     // 307
int32_t FileCmd_SaveSprites();    // 312
int32_t FileCmd_SaveSounds();     // 313
int32_t FileCmd_SaveMessages();
int32_t FileCmd_SaveResources();

int32_t FileCmd_LoadWorld();      // 316
int32_t FileCmd_LoadShapes();     // 317
int32_t FileCmd_LoadPalette();    // 318
int32_t FileCmd_LoadSounds();     // 319
int32_t FileCmd_LoadSprites();    // 324
int32_t FileCmd_LoadMessages();
int32_t FileCmd_LoadResources();

int32_t FileCmd_NewWorld();       // 327
int32_t FileCmd_NewShapes();      // 328
int32_t FileCmd_NewPalette();     // 329
int32_t FileCmd_NewSprites();     // 332
int32_t FileCmd_NewSounds();      // 333
// These four return -1 at once when their part has no block.
int32_t FileCmd_NewMessages();
int32_t FileCmd_NewResources();

// The loaders behind the load commands (also the script's load built-ins,
// which set gLoadingFromScript so that errors come back as results). A null
// path gives -1.
// A palette: any picture the image codec reads gives the colours of the
// current palette record; else a palette chunk file (compressed or plain).
int32_t LoadPaletteFile(const char* path);
// World messages, then the message table filled again.
int32_t LoadMessagesFile(const char* path);
// Sounds, then handed to every active sound device.
int32_t LoadSoundsFile(const char* path);
// World images, then registered with the display devices; -1 when a display
// refuses them, with the images loaded before back in place (the reason in
// gMessageText, and in an alert unless gLoadingFromScript).
int32_t LoadSpritesFile(const char* path);
// Puts an image chunk as it lies on disk (CheckImageChunk passed it) in place
// of the image block and registers it with the display devices. 0 (the old
// block freed), or -1 with the old block back in place and registered and
// the reason in gMessageText (nothing is shown).
int32_t ReplaceImageBlock(const uint8_t* chunk, int32_t length);
// World resources: the older form is converted first (a file that cannot be
// converted is refused with "Failed to convert resource file"), then every
// dialogue is counted; a block that is not a chain of dialogues is refused
// with "Failed to verify resource file".
int32_t LoadResourcesFile(const char* path);
