// The hyperlinks (anchors) that world objects carry in their text attribute
// (type 13): after "WWWAnchor" the address (the word up to the next white
// space), after "WWWTarget" the target frame (the next word), after
// "WWWDesc" a description in double quotes. An address that starts with a
// slash or a backslash gets the plug-in's "/base:" text in front.
#pragma once

#include <cstdint>
#include <string>

struct T_ANCHOR {
    std::string address;
    std::string target;
    std::string description;
};

// Looks for an anchor from `object` up through its parents to the root: the
// first object whose text has "WWWAnchor" ends the search with true (its
// description and target may come from the same object). False when none;
// a description found on the way stays in *anchor.
bool FindAnchor(int32_t object, T_ANCHOR* anchor);

// The anchor part of a text of `length` bytes (no terminator needed):
// true when it holds "WWWAnchor".
bool ParseAnchorText(const char* text, size_t length, T_ANCHOR* anchor);

// A left press of the pointer in a viewing mode: the object under the
// pointer is looked up and its anchor (when it has one) is opened through
// the link (LinkOpenUrl with the anchor's target). True when a link was
// followed.
bool FollowAnchorAtPointer();
