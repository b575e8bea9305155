// The function bar's eight captions and their filling from an engine menu
// resource (MenuCaptionsFromDialogue, declared in engine/shell_services.h).
//
// MenuCaptionsFromDialogue(name): 0 when `name` is the menu shown last (exact
// comparison) or no resource of that name exists; otherwise it remembers the
// name, sets all eight captions to "NONE" and walks the resource's items from
// the root until the end word (or the first item other than the root that
// carries the root style bit 0x20000000); each text item (type 6) gives the
// next caption from its slot 9 text (MenuCaptionText); items after the eighth
// set nothing. Non-zero then.
#pragma once

#include <cstdint>
#include <string>

constexpr int kFunctionBarCaptions = 8;
constexpr int32_t IDC_FUNCTION_CAPTION1 = 1312;  // items 1312 to 1319 of the function bar
constexpr const char* kNoMenuName = "UNKNOWN";

// The name of the menu whose titles the function bar shows ("UNKNOWN" at start).
const std::string& ShownMenuName();
// Makes the next MenuCaptionsFromDialogue copy whatever the name.
void ForgetShownMenuName();

// A caption from a menu title: its first 32 characters up to the first NUL,
// each carriage return and "/" made a blank, runs of blanks made one blank.
std::string MenuCaptionText(const char* title);

// The stored caption i (0..7); it survives while the bar is hidden.
const std::string& FunctionBarCaption(int32_t index);
// Stores caption i and shows it in the function bar when its window exists:
// 1 when shown, else 0 (also for an index outside 0..7, which stores nothing).
int32_t SetFunctionBarCaption(int32_t index, const char* text);

// The frame's function bar window: shows caption i; false when it has no window.
using T_FUNCTIONBARSINK = bool (*)(int32_t index, const std::string& text);
void SetFunctionBarSink(T_FUNCTIONBARSINK sink);
