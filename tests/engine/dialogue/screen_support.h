// The shipped engine on its software display with every colour drawn as its
// own palette index, a frame that starts as a known scene, and a small item
// type that paints itself the way the item types do (frame from its style and
// colours, input region when active) and notes the messages it gets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/run/display.h"
#include "engine/start/engine_start.h"
#include "tests/support/plain_display.h"
#include "tests/engine/dialogue/dialogue_test_support.h"

// A message an item got: code, dialogue, item, and for input the event kind,
// for focus the phase.
struct SeenMessage {
    uint16_t code;
    int16_t dialogue, item, detail;
    bool operator==(const SeenMessage&) const = default;
};
inline std::vector<SeenMessage> gSeenMessages;
// What the painted items answer: input (per item number), focus phase 1.
inline int32_t gInputAnswer[16];
constexpr int32_t kAnswerClose = 99;  // the item asks for its dialogue to be closed
inline int16_t gRefuseFocusItem = -1;
inline uint16_t gPaintedKinds = uint16_t(ACCEPT_BUTTON) | DIALINPUT_REPEAT | DIALINPUT_DOUBLE_CLICK | DIALINPUT_MOVE;
// Keys the painted items leave to the dialogue system.
inline bool gItemsReturnKeys = true;

inline int32_t PaintedItem(T_DIALMSG* m) {
    switch (m->msg) {
        case DIALMSG_DRAW: {
            const uint32_t style = uint32_t(GetDialValue(m->item, SLOT_STYLE));
            if (style & ITEMFLAG_HIDDEN) return 0;
            T_ITEMBOX box = ItemBoxOf(m);
            DrawItemFrame(&box);
            DrawItemLabel(&box, m->item, SLOT_LABEL);
            AddItemRegion(m, 0, gPaintedKinds);
            return 0;
        }
        case DIALMSG_INPUT:
            gSeenMessages.push_back({m->msg, m->dialogue, m->itemNumber, m->event->kind});
            if (m->event->kind == DIALINPUT_KEY && gItemsReturnKeys) ReturnKeyToSystem();
            if (gInputAnswer[m->itemNumber & 15] == kAnswerClose) {
                RequestDialogueClose();
                return 0;
            }
            return gInputAnswer[m->itemNumber & 15];
        case DIALMSG_FOCUS:
            gSeenMessages.push_back({m->msg, m->dialogue, m->itemNumber, m->phase});
            return m->phase == FOCUS_LEAVING && m->itemNumber == gRefuseFocusItem ? 1 : 0;
        case DIALMSG_EXTERNAL:
            // A root lets focus go where the user pointed.
            gSeenMessages.push_back({m->msg, m->dialogue, m->itemNumber, m->reason});
            SetDialogueFocus(m->targetDialogue, m->targetItem);
            return 0;
        default:
            return 0;
    }
}

struct DialogueScreen : ::testing::Test {
    int W = 0, H = 0;
    KeptItemHandlers keptHandlers;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        DrawColoursAsTheirIndex(&W, &H);
        for (int t : {DIALITEM_BACKGROUND, DIALITEM_MENU_ROOT, DIALITEM_DIALOG_ROOT, DIALITEM_TOOLBOX_ROOT, DIALITEM_BOX,
                      DIALITEM_TEXT})
            gDialItemHandlers[t] = PaintedItem;
        ResetDialogueManager();
        gSeenMessages.clear();
        Scene();
    }

    // Every pixel of the frame set to a pattern no dialogue draws.
    void Scene() {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) Pixels()[size_t(y) * size_t(W) + size_t(x)] = uint8_t(100 + (x / 4 + y / 4) % 7);
    }
    uint8_t* Pixels() const { return const_cast<uint8_t*>(DisplayDeviceSurface().pixels); }
    std::vector<uint8_t> Frame() const {
        const uint8_t* p = DisplayDeviceSurface().pixels;
        return std::vector<uint8_t>(p, p + size_t(W) * size_t(H));
    }
    uint8_t At(int x, int y) const { return Pixels()[size_t(y) * size_t(W) + size_t(x)]; }
    // The rectangle as rows of characters: '.' 0, 'K' 1, 'o' 3, 'x' 7, 'D' 8,
    // 'g' 13, 'W' 15, '*' the scene, '?' anything else.
    std::vector<std::string> Rows(int x0, int y0, int w, int h) const {
        std::vector<std::string> rows;
        for (int y = y0; y < y0 + h; ++y) {
            std::string r;
            for (int x = x0; x < x0 + w; ++x) {
                const uint8_t c = At(x, y);
                switch (c) {
                    case 0: r += '.'; break;
                    case 1: r += 'K'; break;
                    case 3: r += 'o'; break;
                    case 7: r += 'x'; break;
                    case 8: r += 'D'; break;
                    case 13: r += 'g'; break;
                    case 15: r += 'W'; break;
                    default: r += (c >= 100 && c < 107) ? '*' : '?';
                }
            }
            rows.push_back(r);
        }
        return rows;
    }
    void Clear(uint8_t colour = 0) {
        for (int i = 0; i < W * H; ++i) Pixels()[i] = colour;
    }
    void Flush() { AppendDisplayItem(-1, nullptr, 0, 1, 0); }
};
