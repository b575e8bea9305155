// The host side of the script language's DDE client and shell execute
// (engine/dde_services.h): the client services forward to the transport the
// Qt program installs (shell/dde_transport.cpp), and the shell's execute asks
// the user, then hands the document to the desktop opener it installs.
//
// Shell execute, in order: the verb's target is found (a web address with
// http or https for "open"; else the file, taken from the folder when it is
// relative; "explore" opens a folder, or the folder of a file); a missing
// file answers 2, a missing folder 3; a program (a file anyone may execute,
// one that starts with "#!" or the ELF mark, a desktop entry) is never
// started and answers 5; "print" answers 31 (nothing here prints a
// document); a file (not a folder) opens only when it is plainly a document:
// its type by name in the desktop's shared MIME database (mime_types.h) is
// one of a list of document, picture, sound and film types, and its type by
// content is none, one of those, or one its type by name belongs to; any
// other answers 5 (so no runtime the desktop knows gets a program, whatever
// its name); the user is asked, with the target shown escaped, and a No
// answers 5; then the desktop opener: 42 when it opened the target, else 31.
#pragma once

#include <cstdint>
#include <string>

#include "engine/dde_services.h"

class DdeClientTransport {
public:
    virtual ~DdeClientTransport() = default;
    virtual int32_t Initiate(int32_t slot, const char* application, const char* topic) = 0;
    virtual int32_t Post(int32_t slot, const T_DDEMESSAGE& message) = 0;
    virtual int32_t Wait(int32_t slot, int32_t ms, T_DDEMESSAGE* message) = 0;
    virtual void Close(int32_t slot) = 0;
};
// Null: no transport (every post fails).
void SetDdeClientTransport(DdeClientTransport* transport);

// Opens a target with the desktop: a URL text ("https://...", "file:///...").
// True when the desktop took it.
using DesktopOpenFn = bool (*)(const std::string& url);
// Null: nothing opens (31).
void SetDesktopOpener(DesktopOpenFn open);
DesktopOpenFn CurrentDesktopOpener();
// The "file://" URL of an absolute path (bytes other than letters, digits
// and "/-._~" escaped as %XX).
std::string FileUrl(const std::string& path);

// The question's text for a target, the target escaped (EscapedForQuestion).
std::string ShellExecuteQuestion(const std::string& target);
// `text` with nothing that could break a line or turn the writing direction:
// a backslash becomes "\\", line feed, return and tab "\n", "\r", "\t",
// other control characters "\xHH", and (in UTF-8) the next-line mark, the
// line and paragraph separators and the direction marks, embeddings,
// overrides and isolates "\uXXXX".
std::string EscapedForQuestion(const std::string& text);
