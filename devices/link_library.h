// "FWLINK.DEV": the link library. Its open registers the library information
// "ZARIDODA" whose function is the link's one entry, called as
// function(operation, argument); the answer is a 32-bit value carried in the
// pointer (LinkAnswer). In plug-in mode the entry speaks to the host program
// over its socket (devices/link_protocol.h): the host opens URLs and serves
// the streams. Before the initialise operation succeeded every operation
// fails (0, null or -1).
//
// Operations and arguments (the records hold native addresses):
//   0  open a URL            T_LINKURLARGS*          -
//   1  initialise            null                    1 connected, 0 not
//   3  open a stream         T_LINKOPENARGS*         stream, null on failure
//   4  close a stream        the stream              0, -1 when unknown or refused
//   5  read                  T_LINKTRANSFERARGS*     elements read
//   6  read one character    the stream              0..255, -1 at the end
//   9  close (second kind)   the stream              as 4
//   10 write                 T_LINKTRANSFERARGS*     elements written
//   11 write one character   T_LINKPUTCHARARGS*      1 written, -1 not
//   12 write a text          T_LINKPUTTEXTARGS*      characters written, -1 on failure
// Every answer of the host is checked (size, kind, counts against what was
// asked); an answer that breaks the rules, a closed socket or one silent for
// kLinkAnswerMs ends the connection, and every later operation fails.
#pragma once

#include <cstdint>

enum : uint32_t {
    LINKOP_OPEN_URL = 0,
    LINKOP_INITIALISE = 1,
    LINKOP_OPEN_STREAM = 3,
    LINKOP_CLOSE_STREAM = 4,
    LINKOP_READ = 5,
    LINKOP_GET_CHAR = 6,
    LINKOP_CLOSE_STREAM_2 = 9,
    LINKOP_WRITE = 10,
    LINKOP_PUT_CHAR = 11,
    LINKOP_PUT_TEXT = 12,
};

constexpr const char* kLinkRegisteredName = "ZARIDODA";
constexpr int kLinkAnswerMs = 5000;

struct T_LINKURLARGS {
    const char* url;
    const char* target;
};
struct T_LINKOPENARGS {
    const char* path;
    const char* mode;
};
struct T_LINKTRANSFERARGS {
    void* buffer;
    int32_t size;
    int32_t count;
    void* stream;
};
struct T_LINKPUTCHARARGS {
    uint8_t character;
    void* stream;
};
struct T_LINKPUTTEXTARGS {
    const char* text;
    void* stream;
};

// The library's entry (built in as "FWLINK.DEV").
void* LinkLibraryEntry(void* crtTable, void* apiVectors, int32_t request);
// The host window whose program the initialise operation connects to (the
// "/plugin:" window); set by the shell before the engine starts.
void LinkDeviceSetHost(uintptr_t hostWindow);
// The next initialise speaks over this connected socket instead of the host
// window's (the library then owns it): the tests and the fuzz driver hold the
// host's end of a socket pair.
void LinkDeviceUseConnection(int fd);
// The value an operation answered.
inline int32_t LinkAnswer(void* r) { return int32_t(reinterpret_cast<intptr_t>(r)); }
