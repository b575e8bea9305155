/*
 * Keeps numbered texts in one shared array of pointers and formats values by patterns that are
 * checked before use. A static object points the array at the built-in texts during start-up,
 * FillMessageTable then redirects entries to texts inside a loaded block, and Msg reads them back.
 * The array holds pointers, not copies, so ResetMessageTable has to run before a loaded block is
 * released. FormatChecked does not touch the table: it tests each conversion against the recorded
 * kind of the next argument, and FormatCheckedInto copies its result into a fixed buffer.
 */
#include "engine/core/message_table.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"

const char* gMessageTable[kMessageCount];

namespace {

// The position in this list is the message number, so an entry added or dropped in the middle
// renumbers all that follow. A list that is too short still compiles and leaves null pointers at
// its end.
const char* const kBuiltIn[kFirstFileMessage] = {
    "",
    // 1-15 chunk kinds
    "CNFG", "WRLD", "SHAP", "PALT", "FONT", "RSRC", "SPRT", "DDRV", "MESS", ".KMX", "SOUN", ".QH.", "",
    "PRNT", "RESC",
    // 16-19 unused
    "", "", "", "",
    // 20-32 file extensions
    "CFG", "WLD", "SHP", "PAL", "FNT", "RSC", "SPR", "DEV", "MSG", "KMX", "SND", "REX", "BIN",
    // 33 the PCX picture extension, 34 the clip-art extension, 35-39 unused
    "PCX", "VCA", "", "", "", "", "",
    // 40-53 script file extensions
    "YCJ", "YWJ", "YSJ", "YPJ", "YFJ", "YRJ", "YIJ", "", "YMJ", "YVJ", "YNJ", "YXJ", "YBJ", "YAJ",
    // 54-59 unused
    "", "", "", "", "", "",
    // 60-70 kind names
    "Configuration", "World", "Shape", "Palette", "Font", "Resource", "Sprite", "Devices", "Message",
    "KMX", "Binary",
    // 71-78 unused
    "", "", "", "", "", "", "", "",
    // 79-83 script-file keywords
    "Type:", "NumFiles:", "File:", "End_File", "FileInformation",
    // 84-103 file-error fragments
    "ERROR: ", " file ", " invalid.", " not found.", " path not found.", " too large.", ".",
    " - out of memory.", " - KMX directory full.", " - can't disassemble.", " - no data to save.",
    " - write protected.", " - disk full.", " format is obsolete.", " can't save to .YVJ script file.",
    " can't save to .YAJ script file.", " can't save script to .KMX file.",
    " can't copyright script file.", " invalid copyright.", " access denied.",
    // 104-117 path fragments
    ".KMX\\", ".VCA\\", ".YVJ\\", ".YAJ\\", "\\", ".", ".YVJ", ".YAJ", "___KMX__.KMX", "___KMX__.YVJ",
    "NOTNAMED", ":", ".KMX", ".CFG",
    // 118-124 start-up texts
    "ERROR: Cannot load script file from command line",
    "ERROR: Cannot allocate memory for preferences file",
    "ERROR: Cannot allocate memory for configuration file",
    "ERROR: No system message data specifed (check environment variable)",
    "ERROR: Cannot allocate memory for system messages", "Program terminated normally",
    "ERROR: Cannot allocate memory for device file",
    // 125-135 default file names
    "NOTNAMED.DEV", "NOTNAMED.CFG", "NOTNAMED.WLD", "NOTNAMED.SHP", "NOTNAMED.PCX", "NOTNAMED.SND",
    "NOTNAMED.MSG", "NOTNAMED.RSC", "NOTNAMED.PAL", "NOTNAMED.SPR", "NOTNAMED.FNT",
    // 136-138 the version format, the data-slot name pattern, the highest binary digit
    "%d.%02d", "NOTNAMEDn.BIN", "1",
};

// Before this constructor runs the table is zero-filled, and Msg turns its null entries into "",
// so a static object elsewhere that asks earlier gets empty texts.
struct TableInit {
    TableInit() { ResetMessageTable(); }
} gTableInit;

}  // namespace

const char* Msg(int message) {
    if (message < 0 || message >= kMessageCount || !gMessageTable[message]) return "";
    return gMessageTable[message];
}

void ResetMessageTable() {
    for (int i = 0; i < kMessageCount; ++i) gMessageTable[i] = i < kFirstFileMessage ? kBuiltIn[i] : "";
}

// Entries are replaced as the walk goes: a repeated number keeps its last text, and numbers below
// kFirstFileMessage override built-in texts too.
int32_t FillMessageTable(const uint8_t* block, size_t size) {
    if (!block || size < kChunkHeaderSize) return -1;
    size_t at = kChunkHeaderSize;
    int32_t taken = 0;
    // Two bytes are enough to go on, because the end mark is a bare negative number; the full
    // 4-byte head is required only after that test.
    while (at + 2 <= size) {
        int16_t number = LoadI16(block, at);
        if (number < 0) return taken;
        if (at + 4 > size) return -1;
        uint16_t len = LoadU16(block, at + 2);
        // The shortest record is 5 bytes, the head plus a lone terminator; "Hi" takes 4 + 3 = 7.
        // The lower limit also keeps the walk moving forward.
        if (len < 5 || at + len > size) return -1;
        const char* text = reinterpret_cast<const char*>(block + at + 4);
        if (!std::memchr(text, 0, len - 4)) return -1;
        if (number < kMessageCount) gMessageTable[number] = text;
        // Records skipped for too high a number are counted as well.
        ++taken;
        at += len;
    }
    return -1;  // no end mark inside the block
}

// ---- checked formatting --------------------------------------------------------

std::string FormatChecked(const char* format, std::initializer_list<FormatArg> args) {
    std::string out;
    if (!format) return out;
    const FormatArg* next = args.begin();
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        // Collects flags, width and precision but no length modifier: "%05ld" leaves "%05" here
        // and reaches snprintf as "%05lld". A '*' is not collected, so it ends up as the
        // conversion and is refused.
        std::string directive = "%";
        while (*p && std::strchr("-+ #0", *p)) directive += *p++;
        while (*p >= '0' && *p <= '9') directive += *p++;
        if (*p == '.') {
            directive += *p++;
            while (*p >= '0' && *p <= '9') directive += *p++;
        }
        bool longMod = false;
        while (*p == 'l' || *p == 'h') {
            longMod = true;  // sizes are ours to pick: values are widened below
            ++p;
        }
        // At the end of the format p stays on the terminator, so a lone '%' is copied out and the
        // loop ends.
        char conv = *p ? *p++ : 0;
        bool ok = next != args.end();
        char buf[512];
        // A plain %s appends straight to out and leaves this empty, so the common append below
        // adds nothing twice. Everything else is cut at 511 characters.
        buf[0] = 0;
        if (ok) {
            switch (conv) {
                case 'd': case 'i':
                    ok = next->kind == 'd' || next->kind == 'u';
                    if (ok) std::snprintf(buf, sizeof buf, (directive + "lld").c_str(), next->i);
                    break;
                case 'u': case 'x': case 'X': case 'o':
                    ok = next->kind == 'd' || next->kind == 'u';
                    if (ok) {
                        // A signed argument without a modifier is narrowed to 32 bits first: -1
                        // under %x gives ffffffff, under %lx sixteen f's.
                        unsigned long long v = next->kind == 'd' && !longMod
                                                   ? static_cast<unsigned long long>(static_cast<uint32_t>(next->i))
                                                   : static_cast<unsigned long long>(next->i);
                        std::snprintf(buf, sizeof buf, (directive + "ll" + conv).c_str(), v);
                    }
                    break;
                case 'c':
                    ok = next->kind == 'd' || next->kind == 'u';
                    if (ok) std::snprintf(buf, sizeof buf, (directive + "c").c_str(), static_cast<int>(next->i & 0xFF));
                    break;
                case 's':
                    ok = next->kind == 's';
                    if (ok) {
                        // Width and precision apply; long texts are not cut by the buffer.
                        if (directive == "%") out += next->s;
                        else std::snprintf(buf, sizeof buf, (directive + "s").c_str(), next->s);
                    }
                    break;
                case 'f': case 'e': case 'g': case 'E': case 'G':
                    ok = next->kind == 'f';
                    if (ok) std::snprintf(buf, sizeof buf, (directive + conv).c_str(), next->f);
                    break;
                // %n and %p land here too, so a format cannot make snprintf store through a
                // pointer.
                default:
                    ok = false;
            }
        }
        if (ok) {
            out += buf;
            ++next;
        } else {
            // The refused argument is kept for the next conversion: "%s %d" with the single
            // argument 5 gives "%s 5".
            out.append(start, p);
        }
    }
    return out;
}

int FormatCheckedInto(char* out, size_t size, const char* format, std::initializer_list<FormatArg> args) {
    if (!out || !size) return 0;
    std::string s = FormatChecked(format, args);
    // One byte is kept for the terminator: "abcdef" with size 4 becomes "abc" and returns 3.
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
    return static_cast<int>(n);
}
