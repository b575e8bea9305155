/*
 * Lets the engine read links either from local files or through the host of the link library.
 * LinkOpenStream chooses the side once and returns a T_LINKHANDLE; reading and closing then follow
 * whichever member is set. Host requests need LinkHostReady, which stays false until
 * SetLinkHostReady has been given true.
 */
#include "shell/core/link_streams.h"

#include <cstdio>
#include <string>

#include "devices/link_library.h"
#include "engine/shell_services.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"

namespace {

bool gHostReady;

// A stream of the engine: a local file, or one the host serves.
struct T_LINKHANDLE {
    // One of the two is set in a handle that LinkOpenStream returns; the other stays null.
    FILE* local;
    void* hosted;
};

constexpr const char* kCurrentFrame = "_current";

}  // namespace

void SetLinkHostReady(bool ready) { gHostReady = ready; }
bool LinkHostReady() { return gHostReady && gPluginMode && gLinkLibrary && gLinkLibrary->function; }

int32_t CallLinkLibrary(uint32_t operation, void* argument) {
    if (!gLinkLibrary || !gLinkLibrary->function) return -1;
    return LinkAnswer(gLinkLibrary->function(operation, argument));
}

int32_t LinkOpenUrl(const char* url, const char* target) {
    if (!LinkHostReady() || !url) return 0;
    T_LINKURLARGS args{url, target && *target ? target : kCurrentFrame};
    return CallLinkLibrary(LINKOP_OPEN_URL, &args);
}

void* LinkOpenStream(const char* urlOrPath, const char* mode) {
    if (urlOrPath == nullptr || *urlOrPath == '\0') return nullptr;
    std::string path = urlOrPath;
    // For a file URL, FileUrlPath puts the local path into path, so the open below gets a path and
    // not the URL.
    bool url = HasUrlScheme(path) && !FileUrlPath(path, &path);
    T_LINKHANDLE h{nullptr, nullptr};
    if (url) {
        // Another scheme: only a host fetches it.
        if (!LinkHostReady()) return nullptr;
        T_LINKOPENARGS args{urlOrPath, mode ? mode : ""};
        h.hosted = gLinkLibrary->function(LINKOP_OPEN_STREAM, &args);
    } else {
        h.local = HostOpenForReading(path);  // a local document is only ever read
    }
    if (!h.local && !h.hosted) return nullptr;
    return new T_LINKHANDLE(h);
}

int32_t LinkCloseStream(void* stream) {
    auto* h = static_cast<T_LINKHANDLE*>(stream);
    if (!h) return -1;
    int32_t r = h->local ? std::fclose(h->local) : CallLinkLibrary(LINKOP_CLOSE_STREAM, h->hosted);
    // The handle goes whatever the close answered, so the pointer must not be used again, even
    // after a failure.
    delete h;
    return r;
}

int32_t LinkReadStream(void* buffer, int32_t size, int32_t count, void* stream) {
    auto* h = static_cast<T_LINKHANDLE*>(stream);
    if (!buffer || !h || size <= 0 || count <= 0) return 0;
    // Counts whole items: with 22 bytes left and a size of 4, a count of 10 answers 5.
    if (h->local) return int32_t(std::fread(buffer, size_t(size), size_t(count), h->local));
    T_LINKTRANSFERARGS args{buffer, size, count, h->hosted};
    return CallLinkLibrary(LINKOP_READ, &args);
}

int32_t LinkStreamOp6(void* stream) {
    auto* h = static_cast<T_LINKHANDLE*>(stream);
    if (!h) return -1;
    return h->local ? std::fgetc(h->local) : CallLinkLibrary(LINKOP_GET_CHAR, h->hosted);
}
