// DDE over local sockets: one socket per service name in a folder only this
// user may enter ($XDG_RUNTIME_DIR/fablewick-dde, made with mode 0700; the
// socket itself is user-only), one line per message (shell/core/dde_server.h).
//
// The server's connections are served by Qt's event processing, so DDE is
// answered from the message pump during the engine's own loops and modal
// dialogs; a script's wait for an answer serves them too, so a world's
// program can talk to its own program. The script client keeps one
// connection per conversation.
#pragma once

#include <cstdint>
#include <string>

// The folder of the service sockets; an empty text (the default) means the
// user's runtime folder. Tests give a folder of their own.
void SetDdeSocketFolder(const std::string& folder);
// The socket path of a service name (letters, digits, "_", "-" and ".", at
// most 64; compared ignoring case); empty for any other name.
std::string DdeSocketPath(const std::string& service);

// Listens as "WBHL" and starts the server on the main frame (the commands
// act on it). False when another copy of the program serves the name (or the
// socket cannot be made); this copy then offers no service. The client
// transport and the desktop opener are installed either way.
bool StartDdeService();
// Stops listening and drops every connection.
void StopDdeService();

// The frame's close asks this first: true when DDE conversations were told
// to end and the close must wait for their answers (the last answer closes
// the frame; after kDdeWaitMs the frame closes anyway).
bool PostponeCloseForDde();

// A second copy started with a world hands it to the copy that serves
// "WBHL": "[open("path")]" on the "System" topic. True when that copy took it.
bool HandWorldToRunningCopy(const std::string& path);
