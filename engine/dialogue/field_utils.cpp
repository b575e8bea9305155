#include "engine/dialogue/field_utils.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/stacking.h"
#include "engine/core/bytes.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

void* gEditorClipboard;
int32_t gEditorClipboardKind;
int32_t gEditorClipboardSize;

namespace {

enum : uint32_t {
    FORMAT_KIND_SHIFT = 8,
    FORMAT_KIND_MASK = 0xF,
    FORMAT_PRECISION_SHIFT = 20,
    FORMAT_PRECISION_MASK = 0xF,
};
enum : uint32_t { FORMAT_INT = 0, FORMAT_FIXED = 1, FORMAT_EXP = 2, FORMAT_HEX = 3, FORMAT_ANGLE = 4 };
constexpr double kDegreesPerAngleUnit = 360.0 / 65536.0;
char sNumberText[64];

int32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One element of a filter text at *p: a character, quoted character or
// escape; false at the end of the text or at a section end.
bool ReadElement(const char*& p, uint8_t* out) {
    if (!*p || *p == ';') return false;
    if (*p == '\'' && p[1] && p[2] == '\'') {
        *out = uint8_t(p[1]);
        p += 3;
        return true;
    }
    if (*p == '\\' && p[1]) {
        const char e = p[1];
        p += 2;
        switch (e) {
            case '0': *out = 0; return true;
            case 'a': *out = 7; return true;
            case 'b': *out = 8; return true;
            case 'n': *out = 10; return true;
            case 'r': *out = 13; return true;
            case 't': *out = 9; return true;
            case 'x': {
                int32_t v = 0, digits = 0;
                while (digits < 2 && HexDigit(*p) >= 0) v = v * 16 + HexDigit(*p++), ++digits;
                *out = uint8_t(v);
                return true;
            }
            default: *out = uint8_t(e); return true;  // \\ and any other escaped character
        }
    }
    *out = uint8_t(*p++);
    return true;
}

// An element or a range "c-d" (in rising order); false at a section end.
bool ReadRange(const char*& p, uint8_t* lo, uint8_t* hi) {
    if (!ReadElement(p, lo)) return false;
    *hi = *lo;
    if (*p == '-' && p[1] && p[1] != ';') {
        ++p;
        if (!ReadElement(p, hi)) *hi = *lo;
    }
    return true;
}

void DefaultFilter(uint8_t* map) {
    for (int32_t c = 0; c < 256; ++c) map[c] = uint8_t(c);
    map[0] = map[9] = map[10] = map[13] = 0;
}

}  // namespace

void RequestDialogueRedraw() {
    const int16_t n = gDispatchDialogue;
    if (n < 1 || n > gOpenDialogueCount || !gOpenDialogues[n].items || gDispatchItemNumber < 0 ||
        gDispatchItemNumber >= gOpenDialogues[n].indexSize || !gOpenDialogues[n].items[gDispatchItemNumber].item)
        DialogueInternalError("Redraw request from invalid dialogue/item");
    const int16_t redraw = LoadI16(gOpenDialogues[n].items[gDispatchItemNumber].item, ITEMREC_REDRAW);
    const int32_t entries = BuildStackList(n);
    TakeDownAbove(0, 0);
    DrawItemTree(n, redraw >= 0 && redraw < gOpenDialogues[n].indexSize ? redraw : gDispatchItemNumber);
    PutBackStack(0, entries);
    AppendDisplayItem(0, nullptr, 0, 1, 0);
    gDialogueScreenDirty = 1;
}

int32_t ParseNumberText(const char* text) {
    if (!text) return 0;
    while (*text == ' ') ++text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexDigit(text[2]) >= 0) {
        uint32_t v = 0;
        for (const char* p = text + 2; HexDigit(*p) >= 0; ++p) v = v * 16 + uint32_t(HexDigit(*p));
        return int32_t(v);
    }
    if (*text < '0' || *text > '9') return 0;
    uint32_t v = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) v = v * 10 + uint32_t(*p - '0');
    return int32_t(v);
}

int32_t CharIndex(char c, const char* text) {
    if (!text) return -1;
    const char* at = std::strchr(text, c);
    return at && c ? int32_t(at - text) : -1;
}

const char* FormatDialNumber(uint32_t format, const uint8_t* item, int32_t slot) {
    const int32_t precision = int32_t((format >> FORMAT_PRECISION_SHIFT) & FORMAT_PRECISION_MASK);
    switch ((format >> FORMAT_KIND_SHIFT) & FORMAT_KIND_MASK) {
        case FORMAT_FIXED:
            std::snprintf(sNumberText, sizeof sNumberText, "%.*f", precision, GetDialFloat(item, slot));
            break;
        case FORMAT_EXP:
            std::snprintf(sNumberText, sizeof sNumberText, "%.*e", precision, GetDialFloat(item, slot));
            break;
        case FORMAT_HEX:
            std::snprintf(sNumberText, sizeof sNumberText, "%lX", static_cast<unsigned long>(uint32_t(GetDialValue(item, slot))));
            break;
        case FORMAT_ANGLE:
            std::snprintf(sNumberText, sizeof sNumberText, "%.*f", precision,
                          GetDialValue(item, slot) * kDegreesPerAngleUnit);
            break;
        default:
            std::snprintf(sNumberText, sizeof sNumberText, "%ld", static_cast<long>(GetDialValue(item, slot)));
    }
    return sNumberText;
}

void BuildCharFilter(const char* text, uint8_t* map) {
    if (!map) return;
    if (!text || !*text) {
        for (int32_t c = 0; c < 256; ++c) map[c] = uint8_t(c);
        return;
    }
    std::memset(map, 0, 256);
    const char* p = text;
    while (*p) {
        const char section = *p++;
        if (section == 'A') {
            uint8_t lo, hi;
            while (ReadRange(p, &lo, &hi))
                for (int32_t c = lo < hi ? lo : hi; c <= (lo < hi ? hi : lo); ++c) map[c] = uint8_t(c);
        } else if (section == 'M') {
            uint8_t s1, s2, t1, t2;
            while (ReadRange(p, &s1, &s2) && ReadRange(p, &t1, &t2)) {
                if (s1 > s2) std::swap(s1, s2);
                if (t1 > t2) std::swap(t1, t2);
                for (int32_t c = s1; c <= s2; ++c) {
                    const int32_t target = s1 == s2 ? t1 : t1 + (t2 - t1) * (c - s1) / (s2 - s1);
                    if (map[target]) map[c] = uint8_t(target);
                }
            }
        } else {
            DefaultFilter(map);
            return;
        }
        if (*p == ';') ++p;
    }
}

int32_t SetDialogueClipboard(const char* text, int32_t length) {
    if (gEditorClipboard) FreeMemory(gEditorClipboard);
    gEditorClipboard = nullptr;
    gEditorClipboardSize = 0;
    gEditorClipboardKind = 0;
    if (!text || length < 0) return 0;
    auto* block = static_cast<char*>(AllocMemory(length + 16));
    if (!block) return 0;
    std::memcpy(block, text, size_t(length));
    block[length] = 0;
    gEditorClipboard = block;
    gEditorClipboardKind = 5;
    gEditorClipboardSize = length + 16;
    return 1;
}
