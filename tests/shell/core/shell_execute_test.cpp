// A world's program opens documents through shexec: the user is asked first
// and shown what will open, escaped (the headless host's alert script
// answers), the desktop is a recorder, programs never start whatever their
// name, only files that are plainly documents by the shared MIME database (a
// small one the test writes) open, and every refusal comes back as the
// built-in's failure value. The conversation built-ins without any
// DDE transport fail as they would with no server.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/kpl/kpl_dde.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/dde_client.h"
#include "shell/core/mime_types.h"
#include "tests/engine/kpl/kpl_display_world.h"
#include "tests/support/test_support.h"

using namespace kpltest;

namespace {

// Runs small world programs that call shexec or the conversation built-ins, and checks the value
// each call leaves in a program variable, the question the user saw and the URLs handed to the
// desktop. Record takes the desktop's place: it notes each URL in gOpened and answers with
// gDesktopTakes. TestMimeDatabase supplies the file types for the big table and has to live as
// long as its cases run. In that table each case clears the record and the alerts, queues the
// user's answer, and only then loads and runs its program.
std::vector<std::string> gOpened;
bool gDesktopTakes = true;
// The URL is noted before the answer is given, so a desktop that refuses still leaves its entry.
// The case "nothing opens it" counts on this: one URL recorded, yet -15 returned.
bool Record(const std::string& url) {
    gOpened.push_back(url);
    return gDesktopTakes;
}

// The default mode has no execute bit, so a script or installer written with it must be refused
// for its name or content, not its mode. Text passed as a plain literal ends at its first zero
// byte; content with zero bytes needs a std::string of explicit length.
void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    // The stream is a temporary that closes at the end of this statement, so the content is on the
    // file before the mode is set.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// A magic match line of indent 0 at `offset` for `value`.
std::string MagicLine(int offset, const std::string& value) {
    // The value's length goes first as two bytes, high byte first, then the value itself:
    // "PK\x03\x04" gives the bytes 0 and 4, then its four bytes. Each length byte is made as a
    // one-character string because a zero byte would end a C string.
    return ">" + std::to_string(offset) + "=" + std::string(1, char(value.size() >> 8)) +
           std::string(1, char(value.size() & 0xFF)) + value + "\n";
}

// A shared MIME database of the types the cases need, in `folder`/mime, made
// the only one read (the user's and the system's data folders point there);
// the environment comes back at the end.
class TestMimeDatabase {
public:
    // The folder must exist already, since just the "mime" level below it is made. The old
    // environment is copied before it is overwritten, as the pointer from getenv need not survive
    // setenv.
    explicit TestMimeDatabase(const std::string& folder) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            const char* v = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty text, so that
            // the destructor can unset it again.
            kept_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
            ::setenv(name, folder.c_str(), 1);
        }
        std::string mime = folder + "/mime";
        ::mkdir(mime.c_str(), 0755);
        // Equal weights mean that no pattern outranks another. The names .xyz and .desktop are
        // left out on purpose for the cases below: such a file gets no type from its name here.
        WriteFile(mime + "/globs2",
                  "# weight:type:pattern\n"
                  "50:text/plain:*.txt\n"
                  "50:application/pdf:*.pdf\n"
                  "50:application/vnd.openxmlformats-officedocument.wordprocessingml.document:*.docx\n"
                  "50:application/x-ms-dos-executable:*.exe\n"
                  "50:application/x-java-archive:*.jar\n"
                  "50:application/x-shellscript:*.sh\n"
                  "50:text/x-python3:*.py\n"
                  "50:application/x-msi:*.msi\n"
                  "50:application/vnd.appimage:*.appimage\n"
                  "50:application/x-bat:*.bat\n"
                  "50:image/png:*.png\n");
        // The header holds a zero byte, so its length of 12 is given; without it the string would
        // stop after "MIME-Magic". The PNG content is listed under another type name than its
        // pattern, so the two agree only through the alias file.
        WriteFile(mime + "/magic", std::string("MIME-Magic\0\n", 12) + "[60:application/zip]\n" +
                                       MagicLine(0, "PK\x03\x04") + "[50:application/x-ms-dos-executable]\n" +
                                       MagicLine(0, "MZ") + "[50:image/x-png-old]\n" + MagicLine(0, "\x89PNG"));
        // Both types are zip archives by content, so for these the zip magic does not contradict
        // the name. The PDF type has no such line, which makes paper.pdf with zip content a
        // mismatch.
        WriteFile(mime + "/subclasses",
                  "application/vnd.openxmlformats-officedocument.wordprocessingml.document application/zip\n"
                  "application/x-java-archive application/zip\n");
        WriteFile(mime + "/aliases", "image/x-png-old image/png\n");
        // Comes after the files and the environment are in place, so that the next lookup reads
        // this database and not one loaded earlier.
        ForgetMimeDatabase();
    }
    // The environment goes back first and the database is dropped after it, so that the next
    // lookup reads the machine's own folders.
    ~TestMimeDatabase() {
        for (const auto& [name, value] : kept_) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
        ForgetMimeDatabase();
    }

private:
    // The names are string literals, so keeping their pointers is enough; the values are copies.
    std::vector<std::pair<const char*, std::optional<std::string>>> kept_;
};

}  // namespace

// The value -8 stands both for a user's no and for a file that may not be opened. The column
// "asked" tells them apart: a refused file must not even raise the question.
TEST(ShellExecute, AsksShowsTheTargetAndNeverStartsAProgram) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    SetDesktopOpener(Record);
    // The order of these declarations matters: locals are destroyed in reverse, so the database
    // restores the environment before the folder it points to is removed.
    TempDir dir, data;
    TestMimeDatabase database(data.path());
    const std::string d = dir.path();
    WriteFile(d + "/notes.txt", "notes");
    WriteFile(d + "/report.docx", std::string("PK\x03\x04", 4) + "word/document.xml");
    WriteFile(d + "/picture.png", "\x89PNG\r\n");
    WriteFile(d + "/tool.exe", "MZ\x90");
    WriteFile(d + "/game.jar", std::string("PK\x03\x04", 4) + "META-INF/MANIFEST.MF");
    WriteFile(d + "/install.sh", "rm -rf ~\n");
    WriteFile(d + "/script.py", "import os\n");
    WriteFile(d + "/setup.msi", "\xD0\xCF\x11\xE0");
    WriteFile(d + "/app.appimage", "\x7f" "ELF");
    WriteFile(d + "/run.bat", "del *.*\r\n");
    WriteFile(d + "/unknown.xyz", "plain words");
    // The name says text but the content matches the MZ magic, so neither alone decides: the
    // disagreement has to end in a refusal.
    WriteFile(d + "/readme.txt", "MZ but named as text");
    WriteFile(d + "/paper.pdf", std::string("PK\x03\x04", 4));
    // This name holds a real line break, and is opened after the table to see how the question
    // shows it.
    WriteFile(d + "/x\nOpen it? Yes.txt", "forged");
    // The one file with execute permission; it has no extension either.
    WriteFile(d + "/tool", "binary", 0755);
    WriteFile(d + "/run.sh", "#!/bin/sh\necho hi\n");
    WriteFile(d + "/app.desktop", "[Desktop Entry]\n");
    // The defaults let a row stop early: the user says yes, nothing reaches the desktop, and the
    // desktop would accept. An empty "opened" therefore means that no URL may be recorded.
    const struct {
        const char* name;
        std::string call;   // the arguments of shexec
        int32_t result;
        bool asked;
        uint32_t answer = RESULT_OK;
        std::string opened = {};
        bool desktopTakes = true;
    } cases[] = {
        {"verb 3", "3, \"notes.txt\", \"\", \"" + d + "\", 1", -2, false},
        {"show code 11", "0, \"notes.txt\", \"\", \"" + d + "\", 11", -3, false},
        {"open a relative file from its folder", "0, \"notes.txt\", \"-x\", \"" + d + "\", 1", 0, true, RESULT_OK,
         "file://" + d + "/notes.txt"},
        {"the user says no", "0, \"" + d + "/notes.txt\", \"\", \"\", 1", -8, true, RESULT_CANCEL},
        {"explore a file's folder", "2, \"" + d + "/NOTES.TXT\", \"\", \"\", 5", 0, true, RESULT_OK, "file://" + d},
        {"a web page", "0, \"https://example.org/a b\", \"\", \"\", 1", -5, false},
        {"a web page", "0, \"HTTPS://example.org/x?y=1\", \"\", \"\", 1", 0, true, RESULT_OK,
         "HTTPS://example.org/x?y=1"},
        {"no such file", "0, \"missing.txt\", \"\", \"" + d + "\", 1", -5, false},
        {"no such folder", "0, \"notes.txt\", \"\", \"" + d + "/none\", 1", -6, false},
        {"an executable file", "0, \"tool\", \"\", \"" + d + "\", 1", -8, false},
        {"a script", "0, \"run.sh\", \"\", \"" + d + "\", 1", -8, false},
        {"a desktop entry", "0, \"app.desktop\", \"\", \"" + d + "\", 1", -8, false},
        {"print", "1, \"notes.txt\", \"\", \"" + d + "\", 1", -15, false},
        {"an office document (a zip archive)", "0, \"report.docx\", \"\", \"" + d + "\", 1", 0, true, RESULT_OK,
         "file://" + d + "/report.docx"},
        {"a picture, its content type an alias", "0, \"picture.png\", \"\", \"" + d + "\", 1", 0, true, RESULT_OK,
         "file://" + d + "/picture.png"},
        {"a Windows program", "0, \"tool.exe\", \"\", \"" + d + "\", 1", -8, false},
        {"a Java archive", "0, \"game.jar\", \"\", \"" + d + "\", 1", -8, false},
        {"a shell script without #!", "0, \"install.sh\", \"\", \"" + d + "\", 1", -8, false},
        {"a Python script", "0, \"script.py\", \"\", \"" + d + "\", 1", -8, false},
        {"an installer", "0, \"setup.msi\", \"\", \"" + d + "\", 1", -8, false},
        {"an application image", "0, \"app.appimage\", \"\", \"" + d + "\", 1", -8, false},
        {"a batch file (no type)", "0, \"run.bat\", \"\", \"" + d + "\", 1", -8, false},
        {"a name of no known type", "0, \"unknown.xyz\", \"\", \"" + d + "\", 1", -8, false},
        {"a program named as text", "0, \"readme.txt\", \"\", \"" + d + "\", 1", -8, false},
        {"an archive named as a document", "0, \"paper.pdf\", \"\", \"" + d + "\", 1", -8, false},
        {"nothing opens it", "0, \"notes.txt\", \"\", \"" + d + "\", 1", -15, true, RESULT_OK,
         "file://" + d + "/notes.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gOpened.clear();
        gDesktopTakes = c.desktopTakes;
        HeadlessClearAlerts();
        // An answer is queued only where a question is expected; otherwise it could stay behind
        // and answer the next case's question.
        if (c.asked) HeadlessQueueAlertAnswer(c.answer);
        // The arguments are pasted into program source, which is why the table escapes their
        // quotes. The first row becomes shexec(3, "notes.txt", "", "<folder>", 1).
        Compiled program = LoadProgramWorld("long r; r = shexec(" + c.call + ");");
        EXPECT_EQ(RunFrames(1, 1), 0);
        EXPECT_EQ(Variable(1, program.names, "r"), c.result);
        // A fatal check, because the text of the first alert is read next and there would be none
        // to read.
        ASSERT_EQ(HeadlessAlerts().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            std::string shown = c.opened.rfind("file://", 0) == 0 ? c.opened.substr(7) : c.opened;
            // The case where the user says no opens nothing, so its row holds no URL to derive the
            // shown path from; its target is filled in here.
            if (shown.empty()) shown = d + "/notes.txt";
            EXPECT_EQ(HeadlessAlerts()[0].text, "A program of this world asks to open:\n\n" + shown + "\n\nOpen it?");
        }
        std::vector<std::string> expected;
        if (!c.opened.empty()) expected.push_back(c.opened);
        EXPECT_EQ(gOpened, expected);
    }
    // A name with a line break cannot forge the question's lines.
    gOpened.clear();
    HeadlessClearAlerts();
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    // The doubled backslash leaves \n in the program's source, which becomes a real line break in
    // its string. The question must show it as a backslash and an n, keeping the target on one
    // line.
    LoadProgramWorld("long r; r = shexec(0, \"x\\nOpen it? Yes.txt\", \"\", \"" + d + "\", 1);");
    EXPECT_EQ(RunFrames(1, 1), 0);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "A program of this world asks to open:\n\n" + d + "/x\\nOpen it? Yes.txt\n\nOpen it?");
    SetDesktopOpener(nullptr);
}

// With the desktop's own database (when the machine has one): documents,
// pictures and sounds open; programs for any runtime do not, whatever
// their content.
TEST(ShellExecute, TheDesktopsDatabaseTellsDocumentsFromPrograms) {
    // Leaves before the engine starts or the recorder is installed, so a skipped run has nothing
    // to undo.
    if (!std::ifstream("/usr/share/mime/globs2")) GTEST_SKIP() << "no shared MIME database here";
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    SetDesktopOpener(Record);
    // The table of the test above ends with a desktop that refuses, and this flag would keep that
    // value.
    gDesktopTakes = true;
    TempDir dir;
    const std::string d = dir.path();
    // The sound file needs its length of 16 spelled out because its header contains four zero
    // bytes.
    const std::pair<const char*, std::string> documents[] = {
        {"notes.txt", "notes"}, {"paper.pdf", "%PDF-1.4\n"}, {"photo.png", "\x89PNG\r\n\x1a\n"},
        {"tune.wav", std::string("RIFF\0\0\0\0WAVEfmt ", 16)}, {"table.csv", "a,b\n"}};
    // The last rows mix the signs: notes.txt.exe has a harmless middle extension, and tool.txt has
    // a text name over program content. The web page counts as a program here since it can carry
    // script.
    const std::pair<const char*, std::string> programs[] = {
        {"tool.exe", "MZ"}, {"game.jar", std::string("PK\x03\x04", 4)}, {"install.sh", "rm x\n"},
        {"script.py", "import os\n"}, {"run.bat", "del x\r\n"}, {"setup.msi", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"},
        {"app.AppImage", "\x7f" "ELF"}, {"page.html", "<script>x()</script>"}, {"notes.txt.exe", "MZ"},
        {"tool.txt", std::string("MZ\x90\0\x03\0\0\0", 8)}};
    for (const auto& [name, content] : documents) WriteFile(d + "/" + name, content);
    for (const auto& [name, content] : programs) WriteFile(d + "/" + name, content);
    // The queued answer is yes, so a result of -8 comes from the file and not from the user.
    auto run = [&](const char* name) {
        HeadlessClearAlerts();
        HeadlessQueueAlertAnswer(RESULT_OK);
        Compiled p = LoadProgramWorld(std::string("long r; r = shexec(0, \"") + name + "\", \"\", \"" + d + "\", 1);");
        EXPECT_EQ(RunFrames(1, 1), 0);
        return Variable(1, p.names, "r");
    };
    for (const auto& [name, content] : documents) EXPECT_EQ(run(name), 0) << name;
    for (const auto& [name, content] : programs) EXPECT_EQ(run(name), -8) << name;
    SetDesktopOpener(nullptr);
}

// Nothing that could break the question's lines or turn its writing
// direction is shown as it is.
TEST(ShellExecute, QuestionEscapesTheTarget) {
    const std::pair<std::string, std::string> cases[] = {
        {"/a/plain name.txt", "/a/plain name.txt"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0bell\a del\x7f", 14), "nul\\x00bell\\x07 del\\x7F"},
        {"next\xC2\x85line", "next\\u0085line"},
        {"sep\xE2\x80\xA8par\xE2\x80\xA9", "sep\\u2028par\\u2029"},
        {"rtl\xE2\x80\xAE" "fdp.exe", "rtl\\u202Efdp.exe"},
        {"iso\xE2\x81\xA6x\xE2\x80\x8F", "iso\\u2066x\\u200F"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // other letters stay
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(EscapedForQuestion(text), shown) << text;
}

// With no server (here: no transport at all) an opened conversation waits
// for one: every call on it answers -3; numbers outside 0..31 and free
// conversations answer -1; the 33rd open -1; the world reset frees them.
TEST(KplDdeClient, ConversationsNoServerAnswered) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    // The order inside the program matters. Conversation 5 is asked while it is still free, and
    // the loop then opens until the number returned is 31, which fills the table, so the open
    // after it gets -1. The variable w starts at 0, which lets the loop begin.
    Compiled program = LoadProgramWorld(
        "char b[8]; long c, g, s, l, u, n, e, x, y, z, k, w;"
        "c = ddeopen(\"NoSuchApp\", \"Topic\"); g = ddeget(c, \"i\", b, 8); s = ddesend(c, \"i\", \"d\", 1);"
        "l = ddelink(c, \"i\", b, 8); u = ddeunlnk(c, \"i\"); n = ddenew?(c, \"i\"); e = ddeexec(c, \"[x]\");"
        "x = ddeclose(c); y = ddeclose(32); z = ddeclose(-1); k = ddeget(5, \"i\", b, 8);"
        "while (w < 31) { w = ddeopen(null, null); } w = ddeopen(\"a\", \"b\");");
    EXPECT_EQ(RunFrames(1, 1), 0);
    const std::pair<const char*, int32_t> expected[] = {{"c", 0},  {"g", -3}, {"s", -3}, {"l", -3}, {"u", -3},
                                                        {"n", -3}, {"e", -3}, {"x", -1}, {"y", -1}, {"z", -1},
                                                        {"k", -1}, {"w", -1}};
    for (const auto& [name, value] : expected) EXPECT_EQ(Variable(1, program.names, name), value) << name;
    // The first and last entries stand for the full table: both still wait, although the program
    // has ended.
    EXPECT_EQ(gKplDdeConversations[0].state, KPLDDE_WAITING);
    EXPECT_EQ(gKplDdeConversations[31].state, KPLDDE_WAITING);
    // Without the reset the table would stay full, and a later test in this process could open no
    // conversation.
    ResetKplDde();
    for (const T_KPLDDECONV& c : gKplDdeConversations) EXPECT_EQ(c.state, KPLDDE_FREE);
}
