// The script language as a DDE client: 32 conversations with other
// programs' services and 256 transaction records shared by them (requests
// in flight and advise links), kept for the built-ins ddeopen .. ddeexec
// (kpl_dde_ops.cpp) and settled by the shell's DDE router for what arrives
// outside their waits.
//
// T_KPLDDECONV (16 bytes):
//   +0  int16  state: 0 free, 1 initiate sent, waiting for a server, 2 connected
//   +2  int16  first transaction record of the conversation, -1 none
//   +4  uint32 the server's number of the conversation (set when it answers)
//   +8  Ref32  application name (the program's string, not copied)
//   +12 Ref32  topic name
// T_KPLDDETRANS (24 bytes):
//   +0  int16  state: 0 free, 2 in use (a request waiting or an advise link)
//   +2  int16  next record of the same conversation, -1 end
//   +4  Ref32  new-data mark: 0 until data arrived, then the buffer
//   +8  uint32 not used
//   +12 Ref32  the program's string that receives the data
//   +16 int32  at most this many characters are copied into it
//   +20 Ref32  item name (the program's string)
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/arena.h"

constexpr int32_t kKplDdeConversations = 32;
constexpr int32_t kKplDdeTransactions = 256;

enum : int16_t {
    KPLDDE_FREE = 0,
    KPLDDE_WAITING = 1,
    KPLDDE_CONNECTED = 2,
    KPLDDE_IN_USE = 2,
};

struct T_KPLDDECONV {
    int16_t state;
    int16_t firstLink;
    uint32_t server;
    Ref32 application;
    Ref32 topic;
};
static_assert(sizeof(T_KPLDDECONV) == 16);

struct T_KPLDDETRANS {
    int16_t state;
    int16_t next;
    Ref32 newData;
    uint32_t unused;
    Ref32 buffer;
    int32_t length;
    Ref32 item;
};
static_assert(sizeof(T_KPLDDETRANS) == 24);

extern T_KPLDDECONV gKplDdeConversations[kKplDdeConversations];
extern T_KPLDDETRANS gKplDdeTransactions[kKplDdeTransactions];

// ---- what the shell's router settles ------------------------------------------------------------
// A server acknowledged the initiate of conversation `slot` as conversation
// `server` of `application` / `topic`: when the slot waits for a server and
// its names equal these ignoring case, it is connected (1); else 0.
int32_t KplDdeInitiateAnswered(int32_t slot, uint32_t server, const std::string& application,
                               const std::string& topic);
// Advise data for `item` arrived: every link (a record in use whose item
// equals it ignoring case) gets the text in its buffer, cut to leave room for
// a terminating zero, and its new-data mark. The text is taken only up to its
// own length (or its first zero). A buffer that no longer lies whole inside a
// live engine block is left alone. The number of links filled.
int32_t KplDdeAdviseData(const std::string& item, const std::string& text);
// The server of conversation `slot` ended it: a connected conversation is
// freed with its records (1); else 0.
int32_t KplDdeServerTerminated(int32_t slot);

// The world reset: every connected conversation is closed as ddeclose closes
// it, then all 32 conversations and 256 records are freed.
void ResetKplDde();
