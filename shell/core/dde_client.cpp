#include "shell/core/dde_client.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/shell_services.h"
#include "platform/paths.h"

namespace {

DdeClientTransport* gClientTransport;
DesktopOpenFn gDesktopOpen;

enum : int32_t {
    SHEXEC_DONE = 42,
    SHEXEC_NO_FILE = 2,
    SHEXEC_NO_FOLDER = 3,
    SHEXEC_REFUSED = 5,
    SHEXEC_NO_ASSOCIATION = 31,
};
enum : int32_t { VERB_OPEN, VERB_PRINT, VERB_EXPLORE };

bool StartsWithIgnoringCase(const std::string& s, const char* prefix) {
    return ::strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool EndsWithIgnoringCase(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// A file that would run rather than open: executable by anyone, a script or
// a program by its first bytes, or a desktop entry (which names a program).
bool IsProgram(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
    if (EndsWithIgnoringCase(path, ".desktop")) return true;
    char head[4] = {};
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        size_t n = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        if (n >= 2 && head[0] == '#' && head[1] == '!') return true;
        if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return true;
    }
    return false;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileUrl(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

// The target of a request: 0 with *shown (what the user is shown) and *url,
// else the answer.
int32_t Resolve(int32_t verb, const std::string& file, const std::string& folder, std::string* shown, std::string* url) {
    if (verb == VERB_OPEN && (StartsWithIgnoringCase(file, "http://") || StartsWithIgnoringCase(file, "https://"))) {
        for (unsigned char c : file)
            if (c <= 0x20 || c >= 0x7F) return SHEXEC_NO_FILE;
        *shown = *url = file;
        return 0;
    }
    std::string base;
    if (!folder.empty()) {
        base = ExistingHostPath(folder);
        if (base.empty() || !IsFolder(base)) return SHEXEC_NO_FOLDER;
    }
    std::string path;
    if (file.empty()) {
        if (verb != VERB_EXPLORE || base.empty()) return SHEXEC_NO_FILE;
        path = base;
    } else {
        bool absolute = IsPathSeparator(file[0]) || (file.size() > 1 && file[1] == ':');
        path = ExistingHostPath(absolute || base.empty() ? file : base + "/" + file);
        if (path.empty()) return SHEXEC_NO_FILE;
    }
    if (verb == VERB_EXPLORE && !IsFolder(path)) {
        size_t slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    if (IsProgram(path)) return SHEXEC_REFUSED;
    if (verb == VERB_PRINT) return SHEXEC_NO_ASSOCIATION;
    *shown = path;
    *url = FileUrl(path);
    return 0;
}

}  // namespace

void SetDdeClientTransport(DdeClientTransport* transport) { gClientTransport = transport; }
void SetDesktopOpener(DesktopOpenFn open) { gDesktopOpen = open; }

int32_t DdeClientInitiate(int32_t slot, const char* application, const char* topic) {
    return gClientTransport ? gClientTransport->Initiate(slot, application, topic) : -2;
}

int32_t DdeClientPost(int32_t slot, const T_DDEMESSAGE& message) {
    return gClientTransport ? gClientTransport->Post(slot, message) : 0;
}

int32_t DdeClientWait(int32_t slot, int32_t ms, T_DDEMESSAGE* message) {
    return gClientTransport ? gClientTransport->Wait(slot, ms, message) : -1;
}

void DdeClientClose(int32_t slot) {
    if (gClientTransport) gClientTransport->Close(slot);
}

std::string ShellExecuteQuestion(const std::string& target) {
    return "A program of this world asks to open:\n\n" + target + "\n\nOpen it?";
}

int32_t ShellExecuteDocument(int32_t verb, const char* file, const char*, const char* folder, int32_t) {
    std::string shown, url;
    int32_t refused = Resolve(verb, file ? file : "", folder ? folder : "", &shown, &url);
    if (refused) return refused;
    if (AlertBox(ShellExecuteQuestion(shown).c_str(), 2, 3) != RESULT_OK) return SHEXEC_REFUSED;
    if (!gDesktopOpen || !gDesktopOpen(url)) return SHEXEC_NO_ASSOCIATION;
    return SHEXEC_DONE;
}
