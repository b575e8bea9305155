// Dialogue resources for the dialogue tests: compiled from the text form by the
// project's resource compiler and made the world's resource block.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "content/resource_text.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/items.h"
#include "engine/shell_services.h"

// The whole chunk compiled from `source`; empty (and a failure) on an error.
inline std::vector<uint8_t> CompileDialogues(const std::string& source) {
    Bytes chunk;
    std::string error;
    EXPECT_TRUE(CompileResources({{"test.dlg", source}}, &chunk, &error)) << error;
    return chunk;
}

// Makes the chunk the world's resource block (an engine block of its size).
inline void UseWorldResources(const std::vector<uint8_t>& chunk) {
    ASSERT_FALSE(chunk.empty());
    if (gWorldResourceBlock) FreeMemory(gWorldResourceBlock);
    gWorldResourceBlock = static_cast<uint8_t*>(AllocMemory(static_cast<int32_t>(chunk.size())));
    ASSERT_NE(gWorldResourceBlock, nullptr);
    std::memcpy(gWorldResourceBlock, chunk.data(), chunk.size());
    gWorldResourceBlockCapacity = gWorldResourceBlockUsed = static_cast<int32_t>(chunk.size());
}

// Compiles the source and makes it the world's resource block.
inline void UseWorldDialogues(const std::string& source) { UseWorldResources(CompileDialogues(source)); }

// The item handler table as it was, put back when this goes: tests put
// handlers of their own into it.
struct KeptItemHandlers {
    T_ITEMHANDLER kept[kDialItemTypes];
    KeptItemHandlers() { std::copy(std::begin(gDialItemHandlers), std::end(gDialItemHandlers), kept); }
    ~KeptItemHandlers() { std::copy(std::begin(kept), std::end(kept), gDialItemHandlers); }
    KeptItemHandlers(const KeptItemHandlers&) = delete;
    KeptItemHandlers& operator=(const KeptItemHandlers&) = delete;
};
