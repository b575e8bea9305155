// What the script language's conversation built-ins and its shell execute ask
// of the host: a local-socket transport that carries DDE messages to another
// program's service, and the desktop that opens documents. Declared here and
// defined above the engine (shell/core/dde_client.cpp forwards them to the
// transport and the desktop opener the Qt program installs; without them
// every post fails and nothing opens).
//
// One DDE message travels as one T_DDEMESSAGE:
//
//   kind          fields used
//   INITIATE      name (application), topic
//   ACK_INITIATE  conv, name (application), topic
//   END_INITIATE  (the server has answered an initiate)
//   ACK           conv, word (status: 0x8000 positive, 0x4000 busy), name (item)
//   DATA          conv, word (flags: 0x8000 ack wanted, 0x2000 release, 0x1000 response), name (item), text
//   REQUEST       conv, word (clipboard format, 1 text), name (item)
//   POKE          conv, name (item), text
//   ADVISE        conv, word (flags: 0x8000 ack wanted, 0x4000 deferred), name (item)
//   UNADVISE      conv, name (item)
//   EXECUTE       conv, text (the command string)
//   TERMINATE     conv
//
// `conv` is the server's number of the conversation (given in ACK_INITIATE).
#pragma once

#include <cstdint>
#include <string>

enum T_DDEKIND : int32_t {
    DDE_INITIATE,
    DDE_ACK_INITIATE,
    DDE_END_INITIATE,
    DDE_ACK,
    DDE_DATA,
    DDE_REQUEST,
    DDE_POKE,
    DDE_ADVISE,
    DDE_UNADVISE,
    DDE_EXECUTE,
    DDE_TERMINATE,
    DDE_KIND_COUNT
};

struct T_DDEMESSAGE {
    int32_t kind = DDE_TERMINATE;
    int32_t conv = 0;
    uint32_t word = 0;
    std::string name;
    std::string topic;
    std::string text;
};

// Status and flag words.
constexpr uint32_t DDE_ACK_POSITIVE = 0x8000;
constexpr uint32_t DDE_ACK_BUSY = 0x4000;
constexpr uint32_t DDE_FLAG_ACKREQ = 0x8000;
constexpr uint32_t DDE_FLAG_DEFERRED = 0x4000;
constexpr uint32_t DDE_FLAG_RELEASE = 0x2000;
constexpr uint32_t DDE_FLAG_RESPONSE = 0x1000;
constexpr uint32_t DDE_FORMAT_TEXT = 1;

// Application and topic names, item names: at most this many characters.
constexpr int32_t kDdeNameMax = 255;
// Every wait of the client ends after this many milliseconds.
constexpr int32_t kDdeWaitMs = 2000;

// ---- the client's transport, one connection per script conversation 0..31 --------------------
// Connects conversation `slot` to the service `application` (an empty name:
// the program's own service), sends the initiate and waits (at most
// kDdeWaitMs) until the server has answered; each acknowledgement is routed
// to the script language's conversation records (KplDdeInitiateAnswered)
// while it waits. 0 when the initiate was sent, -2 when it could not be
// (no transport); a service nobody offers is no error: nothing answers.
int32_t DdeClientInitiate(int32_t slot, const char* application, const char* topic);
// Sends one message on the slot's connection: 1, or 0 when it could not be sent.
int32_t DdeClientPost(int32_t slot, const T_DDEMESSAGE& message);
// The next message that arrives on the slot's connection within `ms`
// milliseconds: 1 with *message, 0 when none came in time, -1 when the
// connection is gone. DDE servers of this program keep being served meanwhile.
int32_t DdeClientWait(int32_t slot, int32_t ms, T_DDEMESSAGE* message);
// Drops the slot's connection (nothing is sent).
void DdeClientClose(int32_t slot);

// ---- the desktop -------------------------------------------------------------------------------
// Opens a document, a web page or a folder with the desktop's own program,
// the way the shell's execute does: verb 0 open, 1 print, 2 explore; `file`
// and `folder` are engine paths (a relative file is taken from the folder);
// `parameters` and `show` are not used by any document. Returns what the
// shell's execute returns: above 32 when it was opened, else 2 no such file,
// 3 no such folder, 5 refused (the user said no, or the file is a program),
// 31 nothing opens it.
int32_t ShellExecuteDocument(int32_t verb, const char* file, const char* parameters, const char* folder,
                             int32_t show);
