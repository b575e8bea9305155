// A system message block built from {number, text} pairs and put into the
// message table, for tests whose code formats messages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/message_table.h"

// The block: a 256-byte header (holding `header` when given), records
// {int16 number, int16 length, zero-ended text}, the end word. Kept until the
// next call, as the table points into it.
inline void UseMessageTexts(const std::vector<std::pair<int, std::string>>& texts,
                            const std::vector<uint8_t>& header = {}) {
    static std::vector<uint8_t> block;
    block.assign(256, 0);
    if (!header.empty()) std::memcpy(block.data(), header.data(), std::min<size_t>(header.size(), 256));
    for (auto& [n, text] : texts) {
        size_t at = block.size();
        block.resize(at + 4 + text.size() + 1, 0);
        StoreI16(block.data(), at, static_cast<int16_t>(n));
        StoreI16(block.data(), at + 2, static_cast<int16_t>(4 + text.size() + 1));
        std::memcpy(block.data() + at + 4, text.c_str(), text.size());
    }
    block.push_back(0xFF);
    block.push_back(0xFF);
    ASSERT_EQ(FillMessageTable(block.data(), block.size()), static_cast<int32_t>(texts.size()));
}
