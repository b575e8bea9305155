// The link streams of a program that stands alone: local files named by a
// path or a "file:" URL, read only.
#include <cstdio>
#include <string>

#include "engine/shell_services.h"
#include "platform/file_url.h"
#include "platform/paths.h"

void* LinkOpenStream(const char* urlOrPath, const char* mode) {
    (void)mode;  // a local document is only ever read
    if (urlOrPath == nullptr || *urlOrPath == '\0') return nullptr;
    std::string path = urlOrPath;
    if (HasUrlScheme(path) && !FileUrlPath(path, &path)) return nullptr;
    return HostOpenForReading(path);
}

int32_t LinkCloseStream(void* stream) {
    return stream ? std::fclose(static_cast<FILE*>(stream)) : -1;
}

int32_t LinkReadStream(void* buffer, int32_t size, int32_t count, void* stream) {
    if (!buffer || !stream || size <= 0 || count <= 0) return 0;
    return int32_t(std::fread(buffer, size_t(size), size_t(count), static_cast<FILE*>(stream)));
}

int32_t LinkStreamOp6(void* stream) { return stream ? std::fgetc(static_cast<FILE*>(stream)) : -1; }
