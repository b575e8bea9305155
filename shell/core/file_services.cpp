// The shell's file-name services for the engine: finding a file through the
// path layer, the canonical form of an existing path (a container member keeps
// its member name after the container's real path) and creating a file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/shell_services.h"
#include "platform/paths.h"

namespace {

std::string gRememberedLongPath;  // from the last failed LocateFileShort

void CopyOut(char* out, int32_t size, const std::string& s) {
    if (!out || size <= 0) return;
    size_t n = std::min<size_t>(s.size(), size_t(size) - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

}  // namespace

int32_t LocateFile(const char* name, char* out) {
    std::string n = name ? name : "";
    std::string real = ExistingHostPath(n);
    if (!real.empty()) {
        CopyOut(out, 260, real);
        return 1;
    }
    CopyOut(out, 260, gRememberedLongPath.empty() ? n : gRememberedLongPath);
    return 0;
}

int32_t LocateFileShort(const char* path, char* out, int32_t size) {
    std::string p = path ? path : "";
    // A member path resolves its container and keeps the member name.
    for (const char* ext : {".KMX", ".VCA"}) {
        size_t at = FindMemberSeparator(p, ext);
        if (at == std::string::npos) continue;
        std::string container = ExistingHostPath(p.substr(0, at + 4));
        if (container.empty()) break;
        CopyOut(out, size, container + "\\" + p.substr(at + 5));
        return 1;
    }
    std::string real = ExistingHostPath(p);
    if (real.empty()) {
        gRememberedLongPath = p;
        return 0;
    }
    if (p.size() && IsPathSeparator(p.back()) && real.back() != '/') real += '/';
    CopyOut(out, size, real);
    return 1;
}

int32_t LocateFileCreate(const char* path, char* out, int32_t size) {
    std::string p = path ? path : "";
    if (!HostExists(p)) {
        FILE* f = HostOpen(p, "wb");
        if (!f) return 0;
        std::fclose(f);
    }
    return LocateFileShort(path, out, size) ? 1 : 0;
}
