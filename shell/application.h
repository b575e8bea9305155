// The application object: its start reads the preferences, parses the
// command line, creates the main frame, starts the engine in the frame's
// view place and opens a world named on the command line; its main loop is
// the shell's (shell/core/main_loop.h); its exit writes the preferences.
//
// Its last start-up step asks for the world editor (standing alone, not as a
// plug-in); should the editor not start, the first step enters
// browser-style viewing instead.
#pragma once

#include <QCursor>

#include <cstdint>
#include <memory>
#include <string>

class CWinKMXMainFrame;

class CWinKMXApp {
public:
    CWinKMXApp();
    ~CWinKMXApp();

    // The start: false when the program should end at once.
    bool InitInstance(const std::string& commandLine);
    // The main loop: the exit code.
    int32_t Run();
    // The exit: "Running" = "off" and the start-up preferences written.
    int32_t ExitInstance();
    // Commands of the application's own map: the priority commands, New,
    // Open (the file dialog, then OpenDocumentFile), Print Setup and the
    // recent files.
    void OnCommand(uint32_t id);
    void OnFileNew();
    void OnFileOpen();

    CWinKMXMainFrame* Frame() const { return frame_.get(); }

    // The program's home folder (where DEFAULT.KMX lives) before the engine
    // has started: the "Path" preference, else the installed data folder,
    // else the build's.
    static std::string HomeFolder();
    // The folder of the bar pictures (home folder + "pictures/").
    static std::string PictureFolder();
    // Registers the home folder as the default of the "Path" preference.
    static void RegisterHomeFolder();

private:
    std::unique_ptr<CWinKMXMainFrame> frame_;
};

extern CWinKMXApp* gApp;

// The cursor set the view and the Warehouse choose from, by cursor id (an
// unknown id gives the arrow).
enum : int32_t {
    CURSOR_ARROW = 32512,
    CURSOR_WAIT = 32514,
    CURSOR_NO_DROP = 30982,
    CURSOR_LINK = 1432,
    CURSOR_DROP = 526,
    CURSOR_MOVE = 1452,
    CURSOR_ROTATE = 1563,
    CURSOR_SCALE = 556,
};
const QCursor& ShellCursor(int32_t id);

// Numbers are formatted and parsed the C way whatever the user's locale
// (which QApplication puts in place for everything): called right after
// QApplication starts.
void UseLocaleFreeNumbers();
