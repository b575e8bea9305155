// Opening a world file (the part start-up needs now).
#pragma once

#include <cstdint>
#include <string>

// Expands a compressed world into a fresh temporary container. Decided by the
// file's content: one starting with "ZQL" is a compressed world. 0 expanded
// (*path becomes the temporary container and *original the compressed file's
// name), 1 not compressed (nothing changes), 2 corrupt or unreadable (a
// message in gMessageText).
int32_t DecompressWorldFile(std::string* path, std::string* original);
