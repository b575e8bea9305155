// The messages between the link library ("FWLINK.DEV") and the program that
// hosts the plug-in, over a stream socket only the user may reach. The
// plug-in asks, the host answers each question with exactly one message.
//
// Stored layout of a message (little-endian, packed):
//   +0  u32  body length in bytes (at most kLinkBodyMax)
//   +4  u16  kind (LINKMSG_)
//   +6  u16  0
//   +8  the body
//
// Bodies:
//   HELLO        u32 protocol version (kLinkVersion)
//   OPEN_URL     text URL, text target frame
//   OPEN_STREAM  text path or URL, text mode
//   CLOSE        u32 host stream
//   READ         u32 host stream, u32 bytes wanted (1 .. kLinkChunkMax)
//   WRITE        u32 host stream, the bytes (at most kLinkChunkMax)
//   answers: OK (empty), FAIL (empty), STREAM (u32 host stream, not 0),
//   DATA (the bytes read, at most the bytes wanted), COUNT (u32, at most
//   the bytes offered)
// A text is a u16 length (at most kLinkTextMax) and that many bytes, none of
// them 0.
//
// Everything received is checked before use: a message that breaks any of
// these rules is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kLinkVersion = 1;
constexpr size_t kLinkHeaderSize = 8;
constexpr uint32_t kLinkTextMax = 2048;
constexpr uint32_t kLinkChunkMax = 32768;
constexpr uint32_t kLinkBodyMax = kLinkChunkMax + 8;

enum : size_t {
    LINKHDR_LENGTH = 0,
    LINKHDR_KIND = 4,
    LINKHDR_RESERVED = 6,
};

enum : uint16_t {
    LINKMSG_HELLO = 1,
    LINKMSG_OPEN_URL = 2,
    LINKMSG_OPEN_STREAM = 3,
    LINKMSG_CLOSE = 4,
    LINKMSG_READ = 5,
    LINKMSG_WRITE = 10,
    LINKMSG_OK = 0x80,
    LINKMSG_FAIL = 0x81,
    LINKMSG_STREAM = 0x82,
    LINKMSG_DATA = 0x83,
    LINKMSG_COUNT = 0x84,
};

// Offsets inside the bodies that carry a stream and a number.
enum : size_t {
    LINKBODY_STREAM = 0,
    LINKBODY_VALUE = 4,   // READ: bytes wanted; WRITE: first byte of the data
    LINKBODY_NUMBER = 0,  // HELLO: version; COUNT: the count
};

// A message taken apart (the body is copied).
struct T_LINKMESSAGE {
    uint16_t kind = 0;
    std::vector<uint8_t> body;
};

// A whole message of `kind` with `body`.
std::vector<uint8_t> LinkMessage(uint16_t kind, const std::vector<uint8_t>& body);
// The body of two texts; false (nothing made) when a text is too long or holds a 0.
bool LinkTextsBody(const std::string& a, const std::string& b, std::vector<uint8_t>* body);
// A body of one or two u32 numbers, optionally followed by bytes.
std::vector<uint8_t> LinkNumbersBody(uint32_t a);
std::vector<uint8_t> LinkNumbersBody(uint32_t a, uint32_t b);

// The body length of a header; false when the header is malformed (reserved
// word not 0, length over kLinkBodyMax, or an unknown kind).
bool LinkHeaderBodyLength(const uint8_t* header, uint32_t* length, uint16_t* kind);

// A question as the host receives it, checked for its kind: the texts of
// OPEN_URL and OPEN_STREAM, the stream and number of CLOSE, READ and HELLO,
// the stream and bytes of WRITE. False when the body does not fit the kind
// or the kind is no question.
struct T_LINKQUESTION {
    uint16_t kind = 0;
    std::string text1, text2;
    uint32_t stream = 0;
    uint32_t number = 0;
    std::vector<uint8_t> data;
};
bool LinkDecodeQuestion(const T_LINKMESSAGE& m, T_LINKQUESTION* q);

// An answer as the plug-in receives it to a question of `asked` kind, where
// `limit` is the bytes wanted (READ) or offered (WRITE). True when the answer
// fits the question: *value is the stream (STREAM), the count (COUNT, DATA's
// size), 1 (OK) or 0 (FAIL); DATA's bytes go to *data.
bool LinkDecodeAnswer(uint16_t asked, uint32_t limit, const T_LINKMESSAGE& m, uint32_t* value,
                      std::vector<uint8_t>* data);

// Reads one message from a connected socket, waiting at most `timeoutMs` for
// each part; false on a timeout, a closed or failed socket or a malformed
// header (the connection is then unusable).
bool LinkReceive(int fd, int timeoutMs, T_LINKMESSAGE* m);
// Writes a whole message; false when the socket fails or stays full for `timeoutMs`.
bool LinkSend(int fd, int timeoutMs, const std::vector<uint8_t>& message);

// The folder of the link sockets: $XDG_RUNTIME_DIR/fablewick-link, else
// /tmp/fablewick-link-UID; made with mode 0700. False when it cannot be
// made or is not a folder of this user's that only this user may enter.
bool LinkSocketFolder(std::string* folder);
// The socket a host of window `hostWindow` listens on (its number in lower-case hexadecimal).
std::string LinkSocketName(uintptr_t hostWindow);

// ---- messages to the host's window ----------------------------------------------------------
// Besides the link, the plug-in tells the host's window (the X11 window named
// after "/plugin:") of its start and of its status prompts: X11 client
// messages to that window of the type kHostMessageType (the atom of that
// name), format 32, whose first three 32-bit values are the message
// (HOSTMSG_) and its first and second value:
//   HOSTMSG_PROMPT   the atom whose name is the prompt's text (Latin-1;
//                    None, 0, for no prompt), 0
//   HOSTMSG_STARTED  once started: the plug-in's frame window (a child of the
//                    host's), 0; when it could not start: 0,
//                    kHostStartFailed, and the program ends
// A prompt is sent when it differs from the last one sent.
constexpr const char* kHostMessageType = "_FABLEWICK_PLUGIN_MESSAGE";
enum : uint32_t {
    HOSTMSG_PROMPT = 0x400,
    HOSTMSG_STARTED = 0x402,
};
enum : size_t {
    HOSTMSGDATA_NUMBER = 0,
    HOSTMSGDATA_FIRST = 1,
    HOSTMSGDATA_SECOND = 2,
};
constexpr uint32_t kHostStartFailed = 1;
