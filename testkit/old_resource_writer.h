// A small writer of resource blocks in the older layout ("RSRC"), written from
// the layout as the converter reads it (engine/dialogue/resource_convert.h),
// to make old files for the converter's tests and the fuzz seeds.
//
// The counts of dialogues and items are given first, since every text and
// edit-info block lies after the item array: Text and EdInfo then return the
// block offsets that items refer to.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/dialogue/resource_convert.h"

namespace oldres {

using Bytes = std::vector<uint8_t>;

struct Item {
    int16_t type = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    uint8_t sibling = kOldNoItem, child = kOldNoItem;
    uint32_t style = 0;
    uint8_t fg = 0, bg = 0, font = 0;
    int32_t data = 0;
    int32_t label = 0;
};

class Writer {
public:
    Writer(int32_t dialogues, int32_t items)
        : dialogues_(size_t(dialogues)), items_(size_t(items)), header_(kChunkHeaderSize, 0) {
        std::memcpy(&header_[CHUNK_TAG], "RSRC", 4);
        header_[CHUNK_VERSION_MAJOR] = 3;
    }
    // The first 256 bytes of `chunk` as the header (tag and version set anew).
    void HeaderFrom(const Bytes& chunk, uint8_t version = 3) {
        std::memcpy(header_.data(), chunk.data(), kChunkHeaderSize);
        std::memcpy(&header_[CHUNK_TAG], "RSRC", 4);
        header_[CHUNK_VERSION_MAJOR] = version;
        header_[CHUNK_VERSION_MINOR] = 0;
    }
    Bytes& Header() { return header_; }

    void Dialogue(int32_t index, int16_t firstItem, const std::string& name) {
        dialogues_[size_t(index)] = {firstItem, name};
    }
    void Set(int32_t index, const Item& item) { items_[size_t(index)] = item; }

    int32_t TailStart() const {
        return OLDRES_DIRECTORY + OLDDIR_SIZE * int32_t(dialogues_.size()) + OLDITEM_SIZE * int32_t(items_.size());
    }
    // Block offset of a NUL-terminated text.
    int32_t Text(const std::string& text) {
        const int32_t at = TailStart() + int32_t(tail_.size());
        tail_.insert(tail_.end(), text.begin(), text.end());
        tail_.push_back(0);
        return at;
    }
    // Block offset of an edit-info block.
    int32_t EdInfo(uint8_t kind, uint8_t param, uint8_t firstBit, uint8_t width, int16_t offset, int32_t first,
                   int32_t second, const std::string& text = "") {
        const int32_t at = TailStart() + int32_t(tail_.size());
        uint8_t head[EDINFO_TEXT] = {};
        StoreU8(head, EDINFO_KIND, kind);
        StoreU8(head, EDINFO_PARAM, param);
        StoreU8(head, EDINFO_FIRST_BIT, firstBit);
        StoreU8(head, EDINFO_WIDTH, width);
        StoreI16(head, EDINFO_OFFSET, offset);
        StoreI32(head, EDINFO_FIRST, first);
        StoreI32(head, EDINFO_SECOND, second);
        tail_.insert(tail_.end(), head, head + EDINFO_TEXT);
        tail_.insert(tail_.end(), text.begin(), text.end());
        tail_.push_back(0);
        return at;
    }

    Bytes Build() const {
        Bytes out(header_);
        out.resize(size_t(TailStart()), 0);
        StoreI16(out.data(), OLDRES_COUNT, int16_t(dialogues_.size()));
        for (size_t i = 0; i < dialogues_.size(); ++i) {
            uint8_t* d = &out[OLDRES_DIRECTORY + OLDDIR_SIZE * i];
            StoreI16(d, OLDDIR_FIRST_ITEM, dialogues_[i].first);
            std::memcpy(d + OLDDIR_NAME, dialogues_[i].name.c_str(),
                        std::min<size_t>(dialogues_[i].name.size(), OLDDIR_NAME_MAX));
        }
        const size_t base = OLDRES_DIRECTORY + OLDDIR_SIZE * dialogues_.size();
        for (size_t k = 0; k < items_.size(); ++k) {
            const Item& it = items_[k];
            uint8_t* p = &out[base + OLDITEM_SIZE * k];
            StoreI16(p, OLDITEM_TYPE, it.type);
            StoreI16(p, OLDITEM_X, it.x);
            StoreI16(p, OLDITEM_Y, it.y);
            StoreI16(p, OLDITEM_WIDTH, it.width);
            StoreI16(p, OLDITEM_HEIGHT, it.height);
            StoreU8(p, OLDITEM_SIBLING, it.sibling);
            StoreU8(p, OLDITEM_CHILD, it.child);
            StoreU32(p, OLDITEM_STYLE, it.style);
            StoreU8(p, OLDITEM_FG, it.fg);
            StoreU8(p, OLDITEM_BG, it.bg);
            StoreU8(p, OLDITEM_FONT, it.font);
            StoreI32(p, OLDITEM_DATA, it.data);
            StoreI32(p, OLDITEM_LABEL, it.label);
        }
        out.insert(out.end(), tail_.begin(), tail_.end());
        return out;
    }

private:
    struct Dir {
        int16_t first = 0;
        std::string name;
    };
    std::vector<Dir> dialogues_;
    std::vector<Item> items_;
    Bytes header_;
    Bytes tail_;
};

}  // namespace oldres
