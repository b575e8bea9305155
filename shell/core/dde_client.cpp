/*
 * Forwards the engine's DDE client calls to whichever transport is installed, and carries out its
 * requests to open, print or explore a target on the desktop. Such a request is first resolved to
 * a web address or an existing host path, then checked by kind, shown to the user in escaped form,
 * and handed to the desktop opener as a URL only after OK. The transport and the opener are
 * file-wide pointers set from outside; while one is unset, its calls return fixed failure answers.
 */
#include "shell/core/dde_client.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <vector>

#include "engine/shell_services.h"
#include "platform/paths.h"
#include "shell/core/mime_types.h"

namespace {

// Not owned: nothing here deletes the transport, so it must outlive its use or be replaced with
// null first.
DdeClientTransport* gClientTransport;
DesktopOpenFn gDesktopOpen;

// As with the Windows ShellExecute call, an answer above 32 means success and the lower ones are
// errors.
enum : int32_t {
    SHEXEC_DONE = 42,
    SHEXEC_NO_FILE = 2,
    SHEXEC_NO_FOLDER = 3,
    SHEXEC_REFUSED = 5,
    SHEXEC_NO_ASSOCIATION = 31,
};
enum : int32_t { VERB_OPEN, VERB_PRINT, VERB_EXPLORE };

bool StartsWithIgnoringCase(const std::string& s, const char* prefix) {
    // A string shorter than the prefix fails too, because its terminating null differs from the
    // prefix character.
    return ::strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool EndsWithIgnoringCase(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The length test comes first, so the pointer never lands before the start of the string.
    return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// A file that would run rather than open: executable by anyone, a script or
// a program by its first bytes, or a desktop entry (which names a program).
bool IsProgram(const std::string& path) {
    struct stat st {};
    // Folders usually carry execute bits as well, so anything but a regular file leaves here
    // before the bits are tested. stat follows symbolic links, so a link is judged by its target.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
    if (EndsWithIgnoringCase(path, ".desktop")) return true;
    char head[4] = {};
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        size_t n = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        if (n >= 2 && head[0] == '#' && head[1] == '!') return true;
        // The literal is split because "\x7fE" would be read as one longer hex escape.
        if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return true;
    }
    return false;
}

// The types a file may have to be opened: documents, pictures, sounds and
// films whose programs show them and run nothing they hold.
constexpr const char* kDocumentTypes[] = {
    "text/plain",
    "text/markdown",
    "text/csv",
    "text/tab-separated-values",
    "application/rtf",
    "application/pdf",
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.oasis.opendocument.presentation",
    "application/vnd.oasis.opendocument.graphics",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    "application/msword",
    "application/vnd.ms-excel",
    "application/vnd.ms-powerpoint",
    "image/png",
    "image/jpeg",
    "image/gif",
    "image/bmp",
    "image/webp",
    "image/tiff",
    "image/vnd.zbrush.pcx",
    "image/x-pcx",
    "audio/mpeg",
    "audio/x-wav",
    "audio/wav",
    "audio/flac",
    "audio/x-flac",
    "audio/x-vorbis+ogg",
    "audio/ogg",
    "audio/mp4",
    "video/mp4",
    "video/webm",
    "video/mpeg",
    "video/quicktime",
    "video/x-msvideo",
    "video/x-matroska",
};

// `type` must already be canonical: only the table's entries are converted here, which lets an
// alias in the table match.
bool IsDocumentType(const std::string& type) {
    if (type.empty()) return false;
    for (const char* t : kDocumentTypes)
        if (CanonicalMimeType(t) == type) return true;
    return false;
}

// A file plainly a document: its name gives a document type in the shared
// MIME database, and its first bytes give none or a document type or a type
// the name's type belongs to (an office document is a zip archive).
bool IsDocument(const std::string& path) {
    std::string byName = MimeTypeOfName(path);
    if (!IsDocumentType(byName)) return false;
    std::vector<uint8_t> head(MimeMagicExtent());
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // Shrinks the buffer to the bytes really read, so a short file isn't judged by zero
        // padding.
        head.resize(std::fread(head.data(), 1, head.size(), f));
        std::fclose(f);
    } else {
        return false;
    }
    std::string byContent = MimeTypeOfContent(head);
    // For a .docx whose content is recognised only as a zip archive, the first two tests fail and
    // the third accepts it, since the name's type derives from zip.
    return byContent.empty() || IsDocumentType(byContent) || MimeTypeIsA(byName, byContent);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    // The folder is checked even when `file` is absolute, so a bad folder fails the request either
    // way.
    if (!folder.empty()) {
        base = ExistingHostPath(folder);
        if (base.empty() || !IsFolder(base)) return SHEXEC_NO_FOLDER;
    }
    std::string path;
    if (file.empty()) {
        if (verb != VERB_EXPLORE || base.empty()) return SHEXEC_NO_FILE;
        path = base;
    } else {
        // A leading separator or a drive such as "C:" makes the path absolute, and the folder is
        // then not prepended.
        bool absolute = IsPathSeparator(file[0]) || (file.size() > 1 && file[1] == ':');
        path = ExistingHostPath(absolute || base.empty() ? file : base + "/" + file);
        if (path.empty()) return SHEXEC_NO_FILE;
    }
    if (verb == VERB_EXPLORE && !IsFolder(path)) {
        size_t slash = path.rfind('/');
        // Exploring a file shows its folder: "/a/b.txt" gives "/a". For "/b.txt" the slash is at 0
        // and the substring would be empty, hence the explicit "/".
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    // Tested before printing, so printing a program answers 5 while printing any other existing
    // target answers 31.
    if (IsProgram(path)) return SHEXEC_REFUSED;
    if (verb == VERB_PRINT) return SHEXEC_NO_ASSOCIATION;
    if (!IsFolder(path) && !IsDocument(path)) return SHEXEC_REFUSED;
    *shown = path;
    *url = FileUrl(path);
    return 0;
}

}  // namespace

void SetDdeClientTransport(DdeClientTransport* transport) { gClientTransport = transport; }
void SetDesktopOpener(DesktopOpenFn open) { gDesktopOpen = open; }
DesktopOpenFn CurrentDesktopOpener() { return gDesktopOpen; }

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
    return "A program of this world asks to open:\n\n" + EscapedForQuestion(target) + "\n\nOpen it?";
}

std::string EscapedForQuestion(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Yields 0 past the end, so a sequence cut off there matches no case below.
        auto next = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
        // Line and paragraph separators, the next-line mark, marks and
        // overrides of the writing direction (UTF-8), written as \uXXXX.
        uint32_t code = 0;
        size_t length = 0;
        if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            code = next(1);
            length = 2;
        } else if (c == 0xE2 && next(1) == 0x80 && ((next(2) >= 0x8E && next(2) <= 0x8F) || (next(2) >= 0xA8 && next(2) <= 0xAE))) {
            code = 0x2000 + (next(2) - 0x80);
            length = 3;
        } else if (c == 0xE2 && next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9) {
            code = 0x2040 + (next(2) - 0x80);
            length = 3;
        }
        if (length) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 15];
            // The loop's own increment skips the last byte of the sequence.
            i += length - 1;
        } else if (c == '\\') {
            // Doubled so that a backslash in the text can't be mistaken for the start of an
            // escape.
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int32_t ShellExecuteDocument(int32_t verb, const char* file, const char*, const char* folder, int32_t) {
    std::string shown, url;
    // Null strings count as empty; the two unnamed parameters are ignored.
    int32_t refused = Resolve(verb, file ? file : "", folder ? folder : "", &shown, &url);
    if (refused) return refused;
    // Cancel gives the same answer as a target refused by its kind.
    if (AlertBox(ShellExecuteQuestion(shown).c_str(), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != RESULT_OK) return SHEXEC_REFUSED;
    if (!gDesktopOpen || !gDesktopOpen(url)) return SHEXEC_NO_ASSOCIATION;
    return SHEXEC_DONE;
}
