/*
 * Answers DDE clients: opens conversations on two topics, serves their items and runs bracketed
 * command strings that read and change the engine's counters, markers, triggers and viewpoint or
 * steer the window. StartDdeServer must come first, since initiates are ignored until it marks the
 * server active. An execute goes from OnDdeExecute to RunDdeCommandString, whose parser calls one
 * handler for each command; the handlers find their arguments through gRun and add replies to the
 * conversation, where a later request for "Result" reads them. Messages leave through
 * SendDdeMessage, which cuts off a client that lets too many pile up.
 */
#include "shell/core/dde_server.h"

#include <strings.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "shell/core/command_tables.h"
#include "shell/core/view_step.h"

const char kDdeServiceName[] = "WBHL";

// The index of an entry is the conversation number sent to the client, so a live entry must not
// move.
T_DDECONVERSATION gDdeConversations[kDdeConversationPool];
// 1 from StartDdeServer until a shutdown has no conversation left to wait for.
int32_t gDdeServerActive;
// 1 while a shutdown waits for clients to answer; new initiates are then turned away, and the
// Release that frees the last conversation clears it.
int32_t gDdeServerTerminating;
// 1 while a command string runs for an execute; another execute on the Commands topic gets a busy
// ack meanwhile.
int32_t gDdeBusy;

namespace {

// May be null: the handlers then still reply "OK" but no window is touched.
DdeTarget* gDdeTarget;
DdeSendFn gDdeSend;
// Connections cut off for not reading, until the transport reports them gone.
std::vector<uint32_t> gDdeCutOff;

// ---- name tables ----------------------------------------------------------------------------------
enum : int32_t { TOPIC_SYSTEM, TOPIC_COMMANDS, kTopicCount };
// The index is the topic number kept in the conversation, so the order must match the enum above.
const char* const kTopicNames[kTopicCount] = {"System", "Commands"};
const char* const kSystemItems[] = {"Topics", "SysItems", "Formats", "TopicItemList", "Help", "Status"};
const char* const kCommandsItems[] = {"TopicItemList", "Formats", "Result"};
const char kHelpText[] = "Please refer to the manual for details of the DDE server support provided.";

struct T_SHOWSTATE {
    const char* name;
    int32_t value;
};
// The values are the Windows SW_ show numbers.
constexpr T_SHOWSTATE kShowStates[] = {
    {"hide", 0},          {"maximize", 3},        {"minimize", 6},        {"restore", 9},
    {"show", 5},          {"showdefault", 10},    {"showmaximized", 3},   {"showminimized", 2},
    {"showminnoactive", 7}, {"showna", 8},        {"shownoactivate", 4},  {"shownormal", 1},
};

constexpr int32_t kCounterCount = 64;
constexpr int32_t kMarkerCount = 256;
constexpr int32_t kObjectNameSize = 32;

// strcasecmp stops at a zero byte, so the length is compared too; otherwise "System" followed by a
// zero byte and more text would match "System".
bool SameIgnoringCase(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0 && a.size() == std::strlen(b);
}

void Send(uint32_t client, int32_t kind, int32_t conv, uint32_t word, const std::string& name,
          const std::string& text = {}, const std::string& topic = {}) {
    T_DDEMESSAGE m;
    m.kind = kind;
    m.conv = conv;
    m.word = word;
    m.name = name;
    m.text = text;
    m.topic = topic;
    SendDdeMessage(client, m);
}

// Gives null for a number out of range, a free entry or one held by another connection, so a
// client cannot act on a conversation that is not its own.
T_DDECONVERSATION* Find(uint32_t client, int32_t conv) {
    if (conv < 0 || conv >= kDdeConversationPool) return nullptr;
    T_DDECONVERSATION& c = gDdeConversations[conv];
    return c.inUse && c.client == client ? &c : nullptr;
}

int32_t LiveConversations() {
    int32_t n = 0;
    for (const T_DDECONVERSATION& c : gDdeConversations) n += c.inUse ? 1 : 0;
    return n;
}

// The program behind each connection the transport named one for.
std::map<uint32_t, int64_t> gDdeClientProcess;

// The program a connection counts under: the one named, else the connection
// alone (kept apart from every process number, which is not negative).
int64_t ProgramOf(uint32_t client) {
    auto it = gDdeClientProcess.find(client);
    // Client 0 gives -1 and client 7 gives -8, so two unnamed connections never share a count.
    return it != gDdeClientProcess.end() ? it->second : -1 - int64_t(client);
}

// The conversations held by the program behind `client`, over all its connections.
int32_t ClientConversations(uint32_t client) {
    const int64_t program = ProgramOf(client);
    int32_t n = 0;
    // Compares programs rather than connections, so opening more connections gains a named program
    // no further conversations.
    for (const T_DDECONVERSATION& c : gDdeConversations) n += c.inUse && ProgramOf(c.client) == program ? 1 : 0;
    return n;
}

// Frees a conversation; at shutdown the last one closes the target.
void Release(T_DDECONVERSATION& c) {
    // The entry is cleared before the count, or the last conversation would still count itself and
    // the close would never be posted.
    c = {};
    if (gDdeServerTerminating && LiveConversations() == 0) {
        // Cleared before the close is posted, so one shutdown posts it once.
        gDdeServerTerminating = 0;
        gDdeServerActive = 0;
        if (gDdeTarget) gDdeTarget->PostClose();
    }
}

// ---- replies -----------------------------------------------------------------------------------------
// The reply text holds 99 characters. A reply that does not fit ends the
// command string: the text keeps the replies that fit with ";Overflow" (or
// "Overflow" alone) after them.
constexpr char kOverflow[] = "Overflow";

// Replies are joined with ";": "OK" and then "10" leave "OK;10". False tells the caller to stop
// the command string.
bool AppendReply(T_DDECONVERSATION& c, const std::string& reply) {
    std::string part = (c.replyPos > 0 ? ";" : "") + reply;
    // Strictly less, which leaves one byte for the closing zero.
    if (c.replyPos + int32_t(part.size()) < kDdeReplySize) {
        std::memcpy(c.reply + c.replyPos, part.data(), part.size());
        c.replyPos += int32_t(part.size());
        c.reply[c.replyPos] = 0;
        return true;
    }
    std::string text(c.reply, size_t(c.replyPos));
    // Drops whole replies from the end until the mark fits. With 95 characters held, ";Overflow"
    // would make 104, so the text is cut at its last ";" and tried again; with no ";" left it
    // becomes empty and "Overflow" stands alone.
    for (;;) {
        std::string tail = text.empty() ? kOverflow : std::string(";") + kOverflow;
        if (text.size() + tail.size() < size_t(kDdeReplySize)) {
            text += tail;
            break;
        }
        size_t cut = text.rfind(';');
        text.resize(cut == std::string::npos ? 0 : cut);
    }
    std::memcpy(c.reply, text.c_str(), text.size() + 1);
    c.replyPos = int32_t(text.size());
    return false;
}

// Text beyond 511 characters is cut; that is still longer than a whole reply buffer, so
// AppendReply reports such a reply as overflow.
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// ---- the command being run ----------------------------------------------------------------------------
struct T_DDERUN {
    // Holds the reply text the handlers add to; not owned.
    T_DDECONVERSATION* conv;
    const std::string* text;
    // Where the next token starts; the current one, in `kind` and `token`, has already been
    // passed.
    size_t pos;
    int32_t kind;
    std::string token;
    int32_t argc;
    std::string args[kDdeMaxArguments];
    // The bytes of all arguments so far, each with one more for a closing zero.
    int32_t argBytes;
    // Set only when the end of the text is reached, so it stays 0 after any stop.
    int32_t completed;
};
// The handlers take no parameters and reach their arguments and conversation through this, so it
// must be set while one runs.
T_DDERUN* gRun;

// A reply for the command being run; false when it did not fit (the string stops).
bool Reply(const std::string& text) { return AppendReply(*gRun->conv, text); }
// A reply that ends the command: 0.
int32_t Fail(const std::string& text) {
    Reply(text);
    return 0;
}

// A number as the C library's strtol reads it with base 0 (leading blanks,
// a sign, 0x hexadecimal, leading 0 octal, the rest ignored), held to the
// 32-bit range as a 32-bit long is; false when no number leads the text.
bool ParseNumber(const std::string& text, int32_t* value) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Read in 64 bits and then held to 32: "4294967295" gives 2147483647, while "0x10" gives 16
    // and "010" gives 8.
    long long v = std::strtoll(s, &end, 0);
    if (end == s) return false;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *value = int32_t(v);
    return true;
}

// Argument i of the command as a number; a bad one replies
// "Args:Bad Argument:<position>" and gives false.
bool Number(int32_t i, int32_t position, int32_t* value) {
    if (ParseNumber(gRun->args[i], value)) return true;
    Reply(Format("Args:%s:%d", "Bad Argument", position));
    return false;
}

// `hi` itself is outside the range but is printed as it stands: counter 64 replies
// "Range:Counter:64,0,64".
bool InRange(const char* what, int32_t v, int32_t lo, int32_t hi) {
    if (v >= lo && v < hi) return true;
    Reply(Format("Range:%s:%d,%d,%d", what, v, lo, hi));
    return false;
}

int32_t Counter(int32_t i) { return LoadI32(gCounters, 4 * i); }
// Markers are signed bytes: a stored 0xFF reads as -1.
int32_t Marker(int32_t i) { return int8_t(gKplFlags[i]); }

// ---- the handlers (argument texts in gRun->args): 1 go on, 0 stop --------------------------------------
int32_t CmdShowWindow() {
    for (const T_SHOWSTATE& s : kShowStates)
        if (SameIgnoringCase(gRun->args[0], s.name)) {
            if (gDdeTarget) gDdeTarget->ShowWindow(s.value);
            // The result of Reply is the handler's result: when "OK" no longer fits, the string
            // stops, though this command has already taken effect.
            return Reply("OK");
        }
    return Fail(Format("BadShowCmd:%s", gRun->args[0].c_str()));
}

int32_t CmdMoveWindow() {
    int32_t v[4];
    // The reported position counts down: a bad first argument replies 4, a bad last one 1. Nothing
    // moves unless all four are numbers.
    for (int32_t i = 0; i < 4; ++i)
        if (!Number(i, 4 - i, &v[i])) return 0;
    if (gDdeTarget) gDdeTarget->MoveWindow(v[0], v[1], v[2], v[3]);
    return Reply("OK");
}

int32_t CmdHideWindowFrame() {
    if (gDdeTarget) gDdeTarget->PostCommand(ID_HIDE_WINDOW_FRAME);
    return Reply("OK");
}

int32_t CmdExitBeholder() {
    if (gDdeTarget) gDdeTarget->PostClose();
    return Reply("OK");
}

// The trigger word of the object argument 0, bit from argument 1; null after a reply.
uint8_t* TriggerObject(int32_t* bit) {
    // The bit is read first, so with both arguments bad the client hears of the number and not of
    // the object.
    if (!Number(1, 2, bit)) return nullptr;
    int32_t n = LookupDdeObject(gRun->args[0].c_str());
    // The bounds are tested before `n` indexes gObjectAttrTop. Object 0 is refused, which also
    // catches a text that is neither a known name nor a number, since LookupDdeObject gives 0 for
    // it.
    uint8_t* header = n > 0 && n < kMaxObjects && gObjectAttrTop[n] >= 0 ? GetObjectHeader(uint32_t(n)) : nullptr;
    if (!header) Reply(Format("BadObject:%s", gRun->args[0].c_str()));
    return header;
}

int32_t CmdSetTrigger() {
    int32_t bit;
    uint8_t* h = TriggerObject(&bit);
    if (!h) return 0;
    // The bit is taken modulo 32, so 33 means bit 1. The word holds 16 bits: a bit from 16 to 31
    // changes nothing here and reads as 0 in CmdGetTrigger.
    uint32_t mask = 1u << (uint32_t(bit) & 31);
    StoreU16(h, OBJ_RUNTIME_WORD, uint16_t(LoadU16(h, OBJ_RUNTIME_WORD) | mask));
    return Reply("OK");
}

int32_t CmdGetTrigger() {
    int32_t bit;
    uint8_t* h = TriggerObject(&bit);
    if (!h) return 0;
    uint32_t mask = 1u << (uint32_t(bit) & 31);
    return Reply((LoadU16(h, OBJ_RUNTIME_WORD) & mask) ? "1" : "0");
}

int32_t CmdSetCounter() {
    int32_t i, v;
    // The tests stop at the first failure, so the client gets one error reply and the index is
    // known to be good before the store.
    if (!Number(0, 2, &i) || !Number(1, 1, &v) || !InRange("Counter", i, 0, kCounterCount)) return 0;
    StoreI32(gCounters, 4 * i, v);
    return Reply("OK");
}

int32_t CmdModCounter() {
    int32_t i, d;
    if (!Number(0, 2, &i) || !Number(1, 1, &d) || !InRange("Counter", i, 0, kCounterCount)) return 0;
    // Summed in 64 bits so that the overflow can be seen: 2147483647 and 1 give 2147483648, which
    // is refused and leaves the counter unchanged.
    int64_t sum = int64_t(Counter(i)) + d;
    if (sum < INT32_MIN || sum > INT32_MAX)
        return Fail(Format("ModRange:%s:%d,%d,%d,%d", "Counter", Counter(i), d, INT32_MIN, INT32_MAX));
    StoreI32(gCounters, 4 * i, int32_t(sum));
    return Reply("OK");
}

int32_t CmdGetCounter() {
    int32_t i;
    if (!Number(0, 1, &i) || !InRange("Counter", i, 0, kCounterCount)) return 0;
    return Reply(Format("%ld", long(Counter(i))));
}

int32_t CmdSetMarker() {
    int32_t i, v;
    if (!Number(0, 2, &i) || !Number(1, 1, &v) || !InRange("Marker", i, 0, kMarkerCount)) return 0;
    // Unlike in InRange, the upper bound printed here is itself allowed.
    if (v < -128 || v > 127) return Fail(Format("Range:%s:%d,%d,%d", "NewValue", v, -128, 127));
    gKplFlags[i] = uint8_t(int8_t(v));
    return Reply("OK");
}

int32_t CmdModMarker() {
    int32_t i, d;
    if (!Number(0, 2, &i) || !Number(1, 1, &d) || !InRange("Marker", i, 0, kMarkerCount)) return 0;
    if (d < -128 || d > 127) return Fail(Format("Range:%s:%d,%d,%d", "Increment", d, -128, 127));
    // Both terms fit a signed byte, so the sum cannot overflow: 100 and 50 make 150, which is
    // refused and leaves the marker at 100.
    int32_t sum = Marker(i) + d;
    if (sum < -128 || sum > 127) return Fail(Format("ModRange:%s:%d,%d,%d,%d", "Marker", Marker(i), d, -128, 127));
    gKplFlags[i] = uint8_t(int8_t(sum));
    return Reply("OK");
}

int32_t CmdGetMarker() {
    int32_t i;
    if (!Number(0, 1, &i) || !InRange("Marker", i, 0, kMarkerCount)) return 0;
    return Reply(Format("%ld", long(Marker(i))));
}

int32_t CmdSetViewpoint() {
    int32_t n;
    if (!Number(0, 1, &n)) return 0;
    const uint8_t* list = GetObjectAttr(0, ATTR_VIEWPOINTS);
    // Without a viewpoint list the count is 0, and any number is refused as out of range.
    int32_t count = list ? LoadU16(list, ATTRREC_COUNT) : 0;
    if (n < 1 || n > count) return Fail(Format("Range:%s:%d,%d,%d", "Viewpoint", n, 1, count));
    // Clients count viewpoints from 1, the table from 0. The count comes from the list and may
    // exceed the table, so the table's own size is tested as well.
    const uint8_t* vp = n <= kMaxViewpoints ? gViewpointTable[n - 1] : nullptr;
    uint16_t object = vp ? LoadU16(vp, VP_OBJECT) : kNoObject;
    // The viewpoint must name an object that exists before the view is stepped to it.
    if (object >= kMaxObjects || gObjectAttrTop[object] < 0 || !GetObjectHeader(object))
        return Fail(Format("Viewpoint:%d", n));
    StepWithFunctionCode(n - 1);
    return Reply("OK");
}

// Numbered from 1 as in CmdSetViewpoint: a current index of 4 answers "5".
int32_t CmdGetViewpoint() { return Reply(Format("%ld", long(int8_t(gCurrentViewpoint + 1)))); }

struct T_DDECOMMAND {
    const char* name;
    // The exact number of arguments. Command checks it before the call, so a handler may read that
    // many entries of gRun->args without a test.
    int32_t argc;
    int32_t (*handler)();
};
// Names are matched ignoring case, so the spelling here does not bind the client.
constexpr T_DDECOMMAND kCommands[] = {
    {"ShowWindow", 1, CmdShowWindow},   {"MoveWindow", 4, CmdMoveWindow},
    {"HideWindowFrame", 0, CmdHideWindowFrame}, {"ExitBeholder", 0, CmdExitBeholder},
    {"SetTrigger", 2, CmdSetTrigger},   {"GetTrigger", 2, CmdGetTrigger},
    {"SetCounter", 2, CmdSetCounter},   {"ModCounter", 2, CmdModCounter},
    {"GetCounter", 1, CmdGetCounter},   {"SetMarker", 2, CmdSetMarker},
    {"ModMarker", 2, CmdModMarker},     {"Getmarker", 1, CmdGetMarker},
    {"SetViewpoint", 1, CmdSetViewpoint}, {"GetViewpoint", 0, CmdGetViewpoint},
};

// ---- the grammar ----------------------------------------------------------------------------------------
const char* const kTokenNames[] = {"EOF", "[", "]", "(", ")", ",", "Command", "Parameter", "Unknown"};

// `command` only decides whether a word counts as a command name or a parameter; the other tokens
// read the same either way.
void Next(bool command) { gRun->kind = NextDdeToken(*gRun->text, &gRun->pos, command, &gRun->token); }

// The current token must be of `kind`; else the syntax reply.
bool Expect(int32_t kind) {
    if (gRun->kind == kind) return true;
    Reply(Format("Syntax:%s:%s:%s", "Unexpected Symbol", kTokenNames[kind], gRun->token.c_str()));
    return false;
}

// Reads a parameter and stores it: false after a reply, or without one for
// an 11th argument.
bool Parameter() {
    Next(false);
    if (!Expect(DDETOK_PARAMETER)) return false;
    // Tested before the store, which would otherwise run past the end of `args`.
    if (gRun->argc >= kDdeMaxArguments) return false;
    int32_t bytes = int32_t(gRun->token.size()) + 1;
    if (gRun->argBytes + bytes > kDdeArgumentBufferSize) {
        Reply(Format("Args:%s:%d", "Too Long", gRun->argc + 1));
        return false;
    }
    gRun->argBytes += bytes;
    gRun->args[gRun->argc++] = gRun->token;
    return true;
}

// One bracketed command, its "[" read: 1 to go on (the next token read).
int32_t Command() {
    Next(true);
    if (!Expect(DDETOK_COMMAND)) return 0;
    const T_DDECOMMAND* cmd = nullptr;
    for (const T_DDECOMMAND& c : kCommands)
        if (SameIgnoringCase(gRun->token, c.name)) cmd = &c;
    if (!cmd) return Fail(Format("Syntax:%s:%s", "Unrecognised Command", gRun->token.c_str()));
    gRun->argc = 0;
    gRun->argBytes = 0;
    Next(false);
    // A command without arguments takes no parentheses: "[GetViewpoint]" runs, while
    // "[GetViewpoint()]" fails at the test for "]".
    if (cmd->argc > 0) {
        if (!Expect(DDETOK_OPEN_PAREN) || !Parameter()) return 0;
        Next(false);
        while (gRun->kind == DDETOK_COMMA) {
            if (!Parameter()) return 0;
            Next(false);
        }
        if (!Expect(DDETOK_CLOSE_PAREN)) return 0;
        Next(false);
    }
    if (!Expect(DDETOK_CLOSE_BRACKET)) return 0;
    // Moves to the token after "]" before the handler runs, because the loop in
    // RunDdeCommandString expects it to be read already.
    Next(false);
    // Reached only once the command's syntax is good. The reply gives the number wanted, then the
    // number found: "[GetCounter(1,2)]" replies "Args:Wrong Number:1:2".
    if (gRun->argc != cmd->argc) return Fail(Format("Args:%s:%d:%d", "Wrong Number", cmd->argc, gRun->argc));
    return cmd->handler();
}

bool NameCharacter(unsigned char ch) {
    if (std::isalnum(ch)) return true;
    // strchr also finds the zero that ends its list, so a zero byte must be ruled out apart.
    if (std::strchr("!#$%^&-_~", ch) && ch) return true;
    // The letters of the Windows-1252 upper half.
    if (ch >= 0xC0) return ch != 0xD7 && ch != 0xF7;
    switch (ch) {
        case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
        case 0xAA: case 0xB2: case 0xB3: case 0xB5: case 0xB9: case 0xBA:
            return true;
        default:
            return false;
    }
}

// atoi with a 32-bit result held to its range.
int32_t AtoiNumber(const char* text) {
    // Text that starts with no number gives 0.
    long long v = std::strtoll(text, nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

std::string TabList(const char* const* names, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += (i ? "\t" : "") + std::string(names[i]);
    return s;
}

// The data of an item of the conversation's topic; false when the topic has no such item.
bool ItemData(const T_DDECONVERSATION& c, const std::string& item, std::string* data) {
    const char* const* items = c.topic == TOPIC_SYSTEM ? kSystemItems : kCommandsItems;
    size_t count = c.topic == TOPIC_SYSTEM ? std::size(kSystemItems) : std::size(kCommandsItems);
    // Takes the table's own spelling, so the comparisons below can be exact whatever case the
    // client used.
    const char* name = nullptr;
    for (size_t i = 0; i < count; ++i)
        if (SameIgnoringCase(item, items[i])) name = items[i];
    if (!name) return false;
    std::string n = name;
    if (n == "Topics") *data = TabList(kTopicNames, kTopicCount);
    else if (n == "SysItems" || n == "TopicItemList") *data = TabList(items, count);
    else if (n == "Formats") *data = "TEXT";
    else if (n == "Help") *data = kHelpText;
    else if (n == "Status") *data = "Ready";
    else *data = std::string(c.reply, strnlen(c.reply, kDdeReplySize));
    return true;
}

}  // namespace

void SetDdeSink(DdeSendFn send) { gDdeSend = send; }

void SendDdeMessage(uint32_t client, const T_DDEMESSAGE& message) {
    if (!gDdeSend || DdeClientCutOff(client)) return;
    // The sender's result is taken as the client's backlog. Over the limit, the client is only
    // marked: callers may still be using its conversation, which RouteDdeMessage ends once they
    // are done.
    if (gDdeSend(client, message) > kDdeBacklogMax) gDdeCutOff.push_back(client);
}

bool DdeClientCutOff(uint32_t client) {
    return std::find(gDdeCutOff.begin(), gDdeCutOff.end(), client) != gDdeCutOff.end();
}

void EndDdeConversationsOf(uint32_t client) {
    for (T_DDECONVERSATION& c : gDdeConversations)
        if (c.inUse && c.client == client) Release(c);
}

// ---- the server ---------------------------------------------------------------------------------------

void StartDdeServer(DdeTarget* target) {
    gDdeTarget = target;
    // Old conversations are dropped without a word to their clients; the programs named for
    // connections are kept.
    for (T_DDECONVERSATION& c : gDdeConversations) c = {};
    gDdeCutOff.clear();
    gDdeServerTerminating = 0;
    gDdeBusy = 0;
    gDdeServerActive = 1;
}

// Gives 1 when clients must still answer; the target's close is then posted by Release. With 0 the
// server has stopped at once and no close is posted from here.
int32_t TerminateDdeConversations() {
    int32_t some = 0;
    for (int32_t i = 0; i < kDdeConversationPool; ++i) {
        T_DDECONVERSATION& c = gDdeConversations[i];
        if (!c.inUse) continue;
        // Marks that our side has sent its terminate, so OnDdeTerminate takes the client's as the
        // answer and sends none back.
        c.state = 2;
        Send(c.client, DDE_TERMINATE, i, 0, {});
        some = 1;
    }
    gDdeServerTerminating = some;
    if (!some) gDdeServerActive = 0;
    return some;
}

void OnDdeInitiate(uint32_t client, const std::string& application, const std::string& topic) {
    bool ours = application.empty() || SameIgnoringCase(application, kDdeServiceName);
    if (gDdeServerActive && !gDdeServerTerminating && ours) {
        // An empty topic asks for every topic, so one initiate can open a conversation on each,
        // with its own ack.
        for (int32_t t = 0; t < kTopicCount; ++t) {
            if (!topic.empty() && !SameIgnoringCase(topic, kTopicNames[t])) continue;
            // Counted anew for each topic, as the round before may have taken the last place.
            if (ClientConversations(client) >= kDdeConversationsPerClient) break;  // its share is taken
            int32_t i = 0;
            while (i < kDdeConversationPool && gDdeConversations[i].inUse) ++i;
            if (i == kDdeConversationPool) continue;  // the pool is full: not opened
            gDdeConversations[i] = {1, client, t, 1, {}, 0};
            Send(client, DDE_ACK_INITIATE, i, 0, kDdeServiceName, {}, kTopicNames[t]);
        }
    }
    // Sent even when nothing was opened, so the client learns that no more acks follow.
    Send(client, DDE_END_INITIATE, 0, 0, {});
}

int32_t OnDdeTerminate(uint32_t client, int32_t conv) {
    T_DDECONVERSATION* c = Find(client, conv);
    if (!c) return 0;
    // Read before Release clears the entry.
    bool answer = c->state == 2;
    if (!answer) Send(client, DDE_TERMINATE, conv, 0, {});
    Release(*c);
    return 1;
}

void SetDdeClientProcess(uint32_t client, int64_t process) {
    if (process >= 0) gDdeClientProcess[client] = process;
    else gDdeClientProcess.erase(client);
}

void DdeClientGone(uint32_t client) {
    EndDdeConversationsOf(client);
    gDdeClientProcess.erase(client);
    // Forgetting the mark lets a later connection with the same number be served.
    gDdeCutOff.erase(std::remove(gDdeCutOff.begin(), gDdeCutOff.end(), client), gDdeCutOff.end());
}

void OnDdeRequest(uint32_t client, int32_t conv, const std::string& item, uint32_t format) {
    T_DDECONVERSATION* c = Find(client, conv);
    std::string data;
    // The conversation is tested first, as ItemData needs it. Format 0 is taken as text; a wrong
    // format, item or conversation all end in the same negative ack.
    if (c && (format == 0 || format == DDE_FORMAT_TEXT) && ItemData(*c, item, &data))
        Send(client, DDE_DATA, conv, DDE_FLAG_RESPONSE | DDE_FLAG_RELEASE, item, data);
    else
        Send(client, DDE_ACK, conv, 0, item);
}

void OnDdeRefuse(uint32_t client, int32_t conv, const std::string& item) { Send(client, DDE_ACK, conv, 0, item); }

int32_t OnDdeExecute(uint32_t client, int32_t conv, const std::string& text) {
    T_DDECONVERSATION* c = Find(client, conv);
    // Nothing is sent for the System topic: the 0 leaves both the command and its ack to Route.
    if (c && c->topic == TOPIC_SYSTEM) return 0;
    if (!c) {
        Send(client, DDE_ACK, conv, 0, {});
        return 1;
    }
    if (gDdeBusy) {
        Send(client, DDE_ACK, conv, DDE_ACK_BUSY, {});
        return 1;
    }
    gDdeBusy = 1;
    int32_t done = RunDdeCommandString(conv, text);
    gDdeBusy = 0;
    // The conversation may have ended while the commands ran.
    if (Find(client, conv)) Send(client, DDE_ACK, conv, done ? DDE_ACK_POSITIVE : 0, {});
    return 1;
}

// Runs commands as they are read, so those before an error stay done:
// "[SetCounter(3,10)][GetCounter(3)]" leaves "OK;10", and a bad third command would still leave
// counter 3 at 10. Gives 1 only when the whole text was run.
int32_t RunDdeCommandString(int32_t conv, const std::string& text) {
    assert(conv >= 0 && conv < kDdeConversationPool);
    T_DDERUN run{};
    run.conv = &gDdeConversations[conv];
    run.text = &text;
    run.conv->replyPos = 0;
    // Kept and put back at the end, so a string run from inside another leaves the outer one's
    // state in place.
    T_DDERUN* outer = gRun;
    gRun = &run;
    Next(false);
    for (;;) {
        if (run.kind == DDETOK_EOF) {
            run.completed = 1;
            break;
        }
        if (run.kind != DDETOK_OPEN_BRACKET) {
            Reply(Format("Syntax:%s:%s:%s", "Unexpected Symbol", "[", run.token.c_str()));
            break;
        }
        if (!Command()) break;
    }
    gRun = outer;
    return run.completed;
}

// Skips blanks, reads one token and leaves `pos` just after it. At the end of the text it gives
// DDETOK_EOF with an empty token, as often as it is called.
int32_t NextDdeToken(const std::string& text, size_t* pos, bool command, std::string* token) {
    size_t& p = *pos;
    while (p < text.size() && std::strchr(" \t\n\v\f\r", text[p]) && text[p]) ++p;
    token->clear();
    if (p >= text.size()) return DDETOK_EOF;
    unsigned char ch = static_cast<unsigned char>(text[p]);
    switch (ch) {
        case '[': ++p; *token = "["; return DDETOK_OPEN_BRACKET;
        case ']': ++p; *token = "]"; return DDETOK_CLOSE_BRACKET;
        case '(': ++p; *token = "("; return DDETOK_OPEN_PAREN;
        case ')': ++p; *token = ")"; return DDETOK_CLOSE_PAREN;
        case ',': ++p; *token = ","; return DDETOK_COMMA;
        default: break;
    }
    if (!NameCharacter(ch)) {
        // The character is passed even though it is unknown, so repeated calls still reach the
        // end.
        ++p;
        *token = std::string(1, char(ch));
        return DDETOK_UNKNOWN;
    }
    // A word longer than kDdeTokenMax is cut there, and its rest is read as the next token.
    size_t start = p;
    while (p < text.size() && p - start < size_t(kDdeTokenMax) && NameCharacter(static_cast<unsigned char>(text[p]))) ++p;
    *token = text.substr(start, p - start);
    return command ? DDETOK_COMMAND : DDETOK_PARAMETER;
}

// Names win over numbers: "12" means an object stored under that name if there is one, else object
// 12. Damaged or missing records also fall back to the number.
int32_t LookupDdeObject(const char* parameter) {
    std::string wanted = parameter;
    const uint8_t* q = gWorldRecordList;
    const uint8_t* end = gWorldBlock ? gWorldBlock + gWorldBlockUsed : nullptr;
    bool inside = q && end && q >= gWorldBlock && q < end;
    // The leading records up to their end mark, then name lists each ended by
    // an end mark, until an empty list.
    bool first = true;
    while (inside) {
        bool empty = true;
        for (;;) {
            if (end - q < 2) return AtoiNumber(parameter);
            if (LoadU16(q, T_SHAPENAME::kKind) == kNameGroupEnd) break;
            if (end - q < 4) return AtoiNumber(parameter);
            uint16_t len = LoadU16(q, T_SHAPENAME::kLength);
            // A length below 4 could keep the walk from moving on, and one past the end would lead
            // it out of the block.
            if (len < 4 || len > end - q) return AtoiNumber(parameter);
            empty = false;
            if (!first && LoadU16(q, T_SHAPENAME::kKind) == NAME_KIND_OBJECT && len > T_SHAPENAME::kName) {
                // A stored name need not end in a zero, so reading stops at the record's end or
                // after 32 bytes, whichever comes first.
                size_t room = std::min<size_t>(kObjectNameSize, size_t(len - T_SHAPENAME::kName));
                const char* name = reinterpret_cast<const char*>(q + T_SHAPENAME::kName);
                std::string stored(name, strnlen(name, room));
                if (SameIgnoringCase(wanted, stored.c_str())) return LoadI16(q, T_SHAPENAME::kSlot);
            }
            q += len;
        }
        // The end mark is only the two bytes of its kind, with no length after it.
        q += 2;
        // The leading group may be empty without ending the walk; only an empty name list does.
        if (!first && empty) break;
        first = false;
    }
    return AtoiNumber(parameter);
}
