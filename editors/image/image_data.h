// The world's images (the SPRT chunk in gImageBlock) and the operations that
// change them: slot look-up, the name list, adding and deleting images, and
// handing the images to the display devices again.
//
// Chunk layout (offsets from the chunk start):
//     0  chunk header; at 240 the int32 offset of the name list (0 none), at
//        236 a stamp offset that moves with the bytes behind it
//   256  uint16 slot count N (slot 0 included), mirrored in gImageCount
//   258  N slots of 8 bytes {uint16 width word, uint16 height word, uint32 data}
//        width word: bits 0-13 width, bit 14 a hot spot follows the pixels,
//        bit 15 no background save buffer; height word: bits 0-13 height,
//        bit 15 an own palette follows the pixels and hot spot (slot 0: the
//        shared palette follows the slot table). data: an offset from the
//        chunk start on disk, a Ref32 while loaded; 0 none.
//   258 + 8N  the shared palette (768 bytes RGB) when slot 0 says so
//   then the image data, one piece per used slot: w x h palette indexes row
//        by row (0 transparent), the hot spot {int16 x, y}, the own palette
//   at 240  the name list: leading records up to a word -1, then groups of
//        one record {uint16 kind 7, uint16 length 38, uint16 image number,
//        char name[32]} and a group end 0xFFFF; 0xFFFF ends the list.
//
// Every change goes through ResizeImageBlock, which keeps the name list's
// offset, the stamp offset and every slot's data pointing at the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- layout --------------------------------------------------------------------------------------
enum : int32_t {
    kImagePaletteBytes = 768,
    kImageHotSpotBytes = 4,
    kMaxImageSlots = 1024,
    kEmptyImageChunkSize = 266,  // header, count 1 and slot 0
    IMGNAME_NUMBER = 4,          // uint16 in a name record
    IMGNAME_TEXT = 6,            // char[32]
    kImageNameRecordLength = 38,
    kImageNameGroupLength = 40,  // the record and its group end
    kImageNameSize = 32,         // at most 31 characters and a NUL
    kEmptyImageNameListLength = 4,
};
constexpr uint16_t kImageSizeMask = 0x3FFF;
constexpr uint16_t kImageHotSpotFlag = 0x4000;      // width word
constexpr uint16_t kImageNoSaveFlag = 0x8000;       // width word
constexpr uint16_t kImageHeightSpareFlag = 0x4000;  // height word, shown in the status line only
constexpr uint16_t kImagePaletteFlag = 0x8000;      // height word

// ---- state ------------------------------------------------------------------------------------------
extern int16_t gCurrentImage;        // the editor's image, 1 at start
extern uint8_t gMoveEqualSlots;      // the next resize also moves data that begins at the change
extern int16_t gRequestedImageSlot;  // the slot the next add should fill, -1 none
extern const uint8_t* gImportPalette;  // the palette of an image being imported, or null
extern uint8_t gImageLeftColour;     // the left and right pointer buttons' colours
extern uint8_t gImageRightColour;

// ---- look-up -----------------------------------------------------------------------------------------
// N, or 0 without an image block.
int32_t ImageSlotCount();
// The 8-byte slot n (0 <= n < N), or null.
uint8_t* ImageSlotRecord(int32_t n);
// Slot n (1 <= n < N) holds an image: its words or its data are non-zero.
bool ImageSlotUsed(int32_t n);
// The data bytes of an image with these words: pixels, hot spot, own palette.
int32_t ImageDataLength(uint16_t widthWord, uint16_t heightWord);
// The image's data inside the block (an image of no bytes may begin at the
// end of the used part), or null.
uint8_t* ImageSlotData(int32_t n);
// The shared palette inside the block, or null.
uint8_t* SharedImagePalette();
// The kind-7 name record of image n, or null.
uint8_t* FindImageNameRecord(int32_t n);
// The name of image n: its record's, else message 2225 with the number for a
// used slot; message 457 for a free slot, a number out of range or no block.
std::string ImageName(int32_t n);
// The same into buffer (at least 32 bytes).
void GetImageName(char* buffer, int32_t n);
// Message 2224 with the number as three digits from its eighth character.
std::string DefaultImageName(int32_t n);
// The name pick lists and the status line show for used image n: its name
// record's, else its default name.
std::string ListedImageName(int32_t n);
// The image block in its stored form (data as offsets).
std::vector<uint8_t> StoredImageBlock();

// ---- checks --------------------------------------------------------------------------------------------
// Checks the image block as the operations below read it: 0, or -1 after
// the alert (message 3250 naming the image and its fault); nothing changes.
// The quiet form gives the text instead.
int32_t CheckImageBlock();
int32_t CheckImageBlockQuietly(std::string* message);

// ---- operations -------------------------------------------------------------------------------------------
// The offset of the name list, created empty after the image data when there
// is none; -1 without a block or memory. With `journal` the bytes a new list
// adds are recorded into the open undo step.
int32_t EnsureImageNameList(bool journal = false);
// Gives image n a name record {7, 38, n, name} at the start of the groups,
// or renames its record. 0, or -1 (no memory). With `journal` the bytes a
// new record (and list) adds are recorded into the open undo step.
int32_t SetImageNameRecord(int32_t n, const char* name, bool journal = false);
// Adds an image (see docs above): mode 0 creates (no source: every pixel the
// right colour) or duplicates (source: the flags, hot spot and own palette go
// along); mode 2 adds quietly. The new image becomes gCurrentImage. The image
// number, or -1 (too many images after message 2571, or no memory).
int32_t AddImageData(uint16_t widthWord, uint16_t heightWord, const uint8_t* source, int32_t mode);
enum : int32_t { ADDIMAGE_CREATE = 0, ADDIMAGE_IMPORT = 1, ADDIMAGE_QUIET = 2 };
// Deletes gCurrentImage: its name group, its data, its slot (with the free
// slots before it when it was the last).
void DeleteCurrentImage();
// Hands all images to the display devices again and sets the images'
// modified bit. 0, or -1.
int32_t RebuildDeviceImages();
