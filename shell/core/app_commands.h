// The application's help requests and small commands: context help, the
// help finder, the reference pages and the tutorials open our own HTML help
// pages (in gHelpFolder) with the desktop's browser; About, the more-worlds
// box and the Preferences dialog; the Getting Started choice when the world
// editor is entered (in a host with a user to greet, gGreetUser); and the template list of the New command.
//
// Help pages: "context.html" (help on a dialog control, at the anchor
// "#<context number>"), "index.html" (contents and finder), "using.html"
// (how the help is used), "reference.html" (the reference pages) and
// "tutorial.html" (in the folder of the "TutorialsPath" preference, default
// gHelpFolder). A help file the
// Warehouse named for the next context request (gPendingHelpFile, a ".hlp"
// name whose page is the ".html" beside it) serves one request only.
#pragma once

#include <cstdint>
#include <string>

// The help requests' commands.
enum : uint32_t { HELP_CONTEXT = 1, HELP_INDEX = 3, HELP_FINDER = 11 };
// The context number that stands for the main frame: its help is the finder.
constexpr uint32_t kMainFrameHelpContext = 128;

// A help request: HELP_CONTEXT opens the context page at `data` (the finder
// for the main frame's number), HELP_INDEX and HELP_FINDER the contents;
// others do nothing. False when the desktop did not open the page.
bool WinHelp(uint32_t data, uint32_t command);

// The application's commands (About, help finder, help index, using help,
// help on the current task, reference pages, tutorials, more worlds,
// Preferences): true when `id` is one of them (whether or not its page
// opened).
bool RunApplicationCommand(uint32_t id);

// The URL the last help request asked the desktop to open (empty before any).
const std::string& LastHelpUrl();
