// The main loop's Qt side: one pass dispatches what waits in Qt's event
// queue (posted deletes included, which Qt leaves to its own loop otherwise),
// a quit request (the frame closed, or the application asked to quit) stays
// pending until the loop ends, and input that arrives after a framework
// dialog is dropped until the queue was once found empty (only input for the
// windows that were on screen then: a dialog, popup, completer or menu that
// opens meanwhile takes its input; releases of keys and buttons are never
// dropped, so nothing stays held).
#pragma once

#include "shell/core/main_loop.h"

// Installs the Qt loop host (after QApplication exists).
void InstallQtLoopHost();
// The frame closed or the application was asked to quit.
void RequestShellQuit();
bool ShellQuitRequested();
// A program run starts with no quit request: one an earlier run left (its
// frame closed without its loop running to the end) was that run's.
void ClearShellQuitRequest();
