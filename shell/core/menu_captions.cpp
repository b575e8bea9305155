/*
 * Holds the texts of the function bar and refills them from the text items of a dialogue resource.
 * MenuCaptionsFromDialogue finds the resource, walks its records and passes the titles through
 * MenuCaptionText to SetFunctionBarCaption, which stores a text before offering it to the sink.
 * The name copied last is kept so that a repeated request ends early.
 */
#include "shell/core/menu_captions.h"

#include <cstring>

#include "engine/core/bytes.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shell_services.h"

namespace {

// The item record of a dialogue resource: type, record length, then slots.
enum : int32_t {
    DIALITEM_TYPE = 0,
    DIALITEM_LENGTH = 2,
    kDialItemHeadSize = 18,
};
constexpr int16_t kDialItemEnd = -1;
constexpr int16_t kDialItemText = 6;
constexpr int32_t kSlotStyle = 5;
constexpr int32_t kSlotText = 9;
constexpr int32_t kSlotBlockLength = 11;
constexpr uint32_t kStyleRoot = 0x20000000;
constexpr size_t kCaptionSource = 32;

std::string gShownMenuName = kNoMenuName;
std::string gCaptions[kFunctionBarCaptions];
T_FUNCTIONBARSINK gSink;

}  // namespace

const std::string& ShownMenuName() { return gShownMenuName; }
void ForgetShownMenuName() { gShownMenuName = kNoMenuName; }
void SetFunctionBarSink(T_FUNCTIONBARSINK sink) { gSink = sink; }

std::string MenuCaptionText(const char* title) {
    std::string out;
    if (!title) return out;
    for (size_t i = 0; i < kCaptionSource && title[i]; ++i) {
        char c = title[i] == '\r' || title[i] == '/' ? ' ' : title[i];
        // A blank at the very start is kept, since out is still empty: "//File" gives " File". The
        // limit of 32 counts characters read, not characters kept.
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

const std::string& FunctionBarCaption(int32_t index) {
    static const std::string kNone;
    return index >= 0 && index < kFunctionBarCaptions ? gCaptions[index] : kNone;
}

int32_t SetFunctionBarCaption(int32_t index, const char* text) {
    if (index < 0 || index >= kFunctionBarCaptions) return 0;
    gCaptions[index] = text ? text : "";
    return gSink && gSink(index, gCaptions[index]) ? 1 : 0;
}

int32_t MenuCaptionsFromDialogue(const char* name) {
    std::string wanted = name ? name : "";
    if (wanted == gShownMenuName) return 0;
    uint8_t* root = FindDialogueByName(wanted.c_str());
    if (!root) return 0;
    // Set after the lookup, so a name that isn't found leaves the captions alone and is looked up
    // again next time.
    gShownMenuName = wanted;
    for (int i = 0; i < kFunctionBarCaptions; ++i) SetFunctionBarCaption(i, "NONE");
    // The walk stays inside the dialogue's block (its length is in the root's
    // slot 11; the loader checked the block).
    uint32_t blockLength = GetDialValue(root, kSlotBlockLength);
    int caption = 0;
    for (uint8_t* item = root; LoadI16(item, DIALITEM_TYPE) != kDialItemEnd;) {
        if (item != root && (GetDialValue(item, kSlotStyle) & kStyleRoot)) break;
        if (LoadI16(item, DIALITEM_TYPE) == kDialItemText && caption < kFunctionBarCaptions) {
            SetFunctionBarCaption(caption, MenuCaptionText(static_cast<const char*>(GetDialPointer(item, kSlotText))).c_str());
            ++caption;
        }
        uint16_t length = LoadU16(item, DIALITEM_LENGTH);
        // A length of 0 would hold the walk on the same record for ever.
        if (length < kDialItemHeadSize) break;
        item += length;
        // The next type word takes two bytes: in a block of 100 an item at 98 is still read, one
        // at 99 ends the walk. A block length of 0 turns the check off.
        if (blockLength && uint32_t(item - root) + 2 > blockLength) break;
    }
    return 1;
}
