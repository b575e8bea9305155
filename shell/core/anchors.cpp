/*
 * Finds the hyperlink that belongs to a world object and opens it. FollowAnchorAtPointer picks the
 * object under the pointer, FindAnchor climbs from it through the parents, and ParseAnchorText
 * reads each text attribute met on the way. The caller's T_ANCHOR is filled in along the climb and
 * is not cleared between objects.
 */
#include "shell/core/anchors.h"

#include <cctype>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "shell/core/link_streams.h"
#include "shell/core/shell_state.h"

namespace {

// Bounds the climb in FindAnchor, so that a parent chain that loops still ends.
constexpr int32_t kMaxDepth = 32700;  // no tree is deeper than the objects it holds

// The position just after `key` in the text, or npos.
size_t After(const std::string& text, const char* key) {
    size_t at = text.find(key);
    return at == std::string::npos ? at : at + std::strlen(key);
}

// The cast matters: isspace is undefined for negative char values.
size_t SkipSpace(const std::string& t, size_t at) {
    while (at < t.size() && std::isspace(static_cast<unsigned char>(t[at]))) ++at;
    return at;
}

std::string Word(const std::string& t, size_t at) {
    size_t end = at;
    while (end < t.size() && !std::isspace(static_cast<unsigned char>(t[end]))) ++end;
    return t.substr(at, end - at);
}

}  // namespace

bool ParseAnchorText(const char* text, size_t length, T_ANCHOR* anchor) {
    std::string t(text, strnlen(text, length));
    // Read before the test for "WWWAnchor", so a description is kept even when the result is
    // false. Without a closing quote the old description stays.
    if (size_t at = After(t, "WWWDesc"); at != std::string::npos) {
        at = SkipSpace(t, at);
        if (at < t.size() && t[at] == '"') {
            size_t end = t.find('"', at + 1);
            if (end != std::string::npos) anchor->description = t.substr(at + 1, end - at - 1);
        }
    }
    size_t at = After(t, "WWWAnchor");
    if (at == std::string::npos) return false;
    anchor->address = Word(t, SkipSpace(t, at));
    if (!anchor->address.empty() && (anchor->address[0] == '/' || anchor->address[0] == '\\'))
        anchor->address = gPluginBase + anchor->address;
    if (size_t tat = After(t, "WWWTarget"); tat != std::string::npos) anchor->target = Word(t, SkipSpace(t, tat));
    return true;
}

bool FindAnchor(int32_t object, T_ANCHOR* anchor) {
    uint8_t* header = GetObjectHeader(uint32_t(object));
    for (int32_t depth = 0; header && depth < kMaxDepth; ++depth) {
        int32_t number = LoadI16(header, OBJ_NUMBER);
        if (const uint8_t* text = GetObjectAttr(uint32_t(number), ATTR_TEXT)) {
            // The stored length counts the 4-byte head: 30 means 26 bytes of text.
            int32_t length = int32_t(LoadU16(text, ATTRHEAD_LENGTH)) - 4;
            if (length > 0 && ParseAnchorText(reinterpret_cast<const char*>(text) + 4, size_t(length), anchor))
                return true;
        }
        // Object 0 ends the climb, but only after its own text has been tried.
        if (number == 0) break;
        Ref32 parent = LoadU32(header, OBJ_PARENT);
        header = parent ? PtrAs<uint8_t>(parent) : nullptr;
    }
    return false;
}

bool FollowAnchorAtPointer() {
    T_PICKRESULT pick{0, 0};
    PickAtPointer(&pick);
    T_ANCHOR anchor;
    // An anchor with an empty address counts as found in FindAnchor, but there is nothing to open.
    if (pick.object <= 0 || !FindAnchor(pick.object, &anchor) || anchor.address.empty()) return false;
    LinkOpenUrl(anchor.address.c_str(), anchor.target.c_str());
    return true;
}
