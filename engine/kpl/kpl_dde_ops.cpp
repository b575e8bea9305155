// The DDE client built-ins (ddeopen .. ddeexec) and the shell's execute
// (shexec). Every call that sends a request waits at most kDdeWaitMs for its
// answer on the conversation's own connection; a terminate from the server
// during the wait ends it with -1, other messages are dropped. Failures are
// negative results; the run goes on, except for a buffer argument that is not
// a writable place of the stated length, which ends the run as every write
// past a string does.
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "engine/core/arena.h"
#include "engine/core_upcalls.h"
#include "engine/dde_services.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_dde.h"
#include "engine/kpl/kpl_local.h"

T_KPLDDECONV gKplDdeConversations[kKplDdeConversations];
T_KPLDDETRANS gKplDdeTransactions[kKplDdeTransactions];

namespace {

// The names as they were when the conversation opened and the record was
// taken: an answer that arrives outside a run cannot read the program's
// strings, which may have moved or gone since.
std::string gConversationNames[kKplDdeConversations][2];
std::string gRecordItems[kKplDdeTransactions];

// Results of the built-ins.
enum : int32_t {
    DDERES_OK = 0,
    DDERES_FAILED = -1,      // no conversation, terminated, refused request
    DDERES_NOT_POSTED = -2,
    DDERES_WAITING = -3,     // no server has answered the initiate
    DDERES_NO_MEMORY = -4,
    DDERES_NO_RECORD = -5,
    DDERES_TIMED_OUT = -6,
    DDERES_REFUSED = -7,
};

// The shell execute's answers (above 32: done) and the built-in's results.
struct T_SHEXECERROR {
    int32_t code;
    int32_t result;
};
constexpr T_SHEXECERROR kShellExecuteErrors[] = {
    {2, -5}, {3, -6}, {11, -7}, {5, -8}, {27, -9}, {30, -10}, {29, -11},
    {28, -12}, {32, -13}, {31, -15}, {8, -16}, {26, -18},
};
constexpr int32_t kShellExecuteOther = -4;
constexpr int32_t kShellVerbs = 3;     // open, print, explore
constexpr int32_t kShowCommandMax = 10;

// A name argument: its text up to kDdeNameMax characters; a null string is
// the empty name.
std::string NameText(Ref32 p) {
    std::string s;
    if (p == 0) return s;
    KplReadText(p, &s);
    if (s.size() > size_t(kDdeNameMax)) s.resize(size_t(kDdeNameMax));
    return s;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// 0 for a connected conversation, else its failure.
int32_t CheckConversation(int32_t c) {
    if (c < 0 || c >= kKplDdeConversations) return DDERES_FAILED;
    int16_t state = gKplDdeConversations[c].state;
    if (state == KPLDDE_FREE) return DDERES_FAILED;
    if (state == KPLDDE_WAITING) return DDERES_WAITING;
    return DDERES_OK;
}

// Takes a free transaction record for conversation c and links it at the
// head of its list: its index, or -1 when all are in use.
int32_t TakeRecord(int32_t c, Ref32 buffer, int32_t length, Ref32 item) {
    for (int32_t t = 0; t < kKplDdeTransactions; ++t) {
        T_KPLDDETRANS& r = gKplDdeTransactions[t];
        if (r.state != KPLDDE_FREE) continue;
        r = {KPLDDE_IN_USE, gKplDdeConversations[c].firstLink, 0, 0, buffer, length, item};
        gRecordItems[t] = NameText(item);
        gKplDdeConversations[c].firstLink = int16_t(t);
        return t;
    }
    return -1;
}

void FreeRecord(int32_t c, int32_t t) {
    int16_t* link = &gKplDdeConversations[c].firstLink;
    while (*link >= 0 && *link != t) link = &gKplDdeTransactions[*link].next;
    if (*link == t) *link = gKplDdeTransactions[t].next;
    gKplDdeTransactions[t] = {KPLDDE_FREE, -1, 0, 0, 0, 0, 0};
    gRecordItems[t].clear();
}

// The record of conversation c whose item is `item` (compared exactly), or -1.
int32_t FindRecord(int32_t c, const std::string& item) {
    for (int32_t t = gKplDdeConversations[c].firstLink; t >= 0; t = gKplDdeTransactions[t].next) {
        if (gKplDdeTransactions[t].state != KPLDDE_IN_USE) continue;
        if (gRecordItems[t] == item) return t;
    }
    return -1;
}

T_DDEMESSAGE Message(int32_t kind, int32_t c, uint32_t word, const std::string& name, const std::string& text = {}) {
    T_DDEMESSAGE m;
    m.kind = kind;
    m.conv = int32_t(gKplDdeConversations[c].server);
    m.word = word;
    m.name = name;
    m.text = text;
    return m;
}

// Waits for the answer on conversation c: `answer` gets each message of the
// server other than a terminate and returns 1 when it settled the call.
// DDERES_OK when it did, -1 on a terminate or a lost connection, -6 when
// the time ran out.
template <typename Answer>
int32_t WaitForAnswer(int32_t c, Answer answer) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        int32_t left = kDdeWaitMs - int32_t(spent.count());
        if (left <= 0) return DDERES_TIMED_OUT;
        T_DDEMESSAGE m;
        int32_t got = DdeClientWait(c, left, &m);
        if (got == 0) return DDERES_TIMED_OUT;
        if (got < 0 || m.kind == DDE_TERMINATE) return DDERES_FAILED;
        if (answer(m)) return DDERES_OK;
    }
}

// A buffer argument must be a writable place of `length` bytes.
bool BufferWritable(Ref32 buffer, int32_t length) {
    if (length <= 0) return true;
    return KplAccess(buffer, length, 1) != nullptr;
}

// ---- the built-ins ------------------------------------------------------------------------------

void OpDdeOpen() {
    Ref32 topic = PopKplString(), application = PopKplString();
    int32_t c = 0;
    while (c < kKplDdeConversations && gKplDdeConversations[c].state != KPLDDE_FREE) ++c;
    if (c == kKplDdeConversations) return KplPushInt(DDERES_FAILED);
    gKplDdeConversations[c] = {KPLDDE_WAITING, -1, 0, application, topic};
    gConversationNames[c][0] = NameText(application);
    gConversationNames[c][1] = NameText(topic);
    DdeClientInitiate(c, gConversationNames[c][0].c_str(), gConversationNames[c][1].c_str());
    KplPushInt(c);
}

// Closes a connected conversation: unadvises and frees its records, sends the
// terminate; it stays connected until the server's terminate comes back.
int32_t CloseConversation(int32_t c) {
    if (c < 0 || c >= kKplDdeConversations || gKplDdeConversations[c].state != KPLDDE_CONNECTED) return DDERES_FAILED;
    while (gKplDdeConversations[c].firstLink >= 0) {
        int32_t t = gKplDdeConversations[c].firstLink;
        DdeClientPost(c, Message(DDE_UNADVISE, c, 0, gRecordItems[t]));
        FreeRecord(c, t);
    }
    return DdeClientPost(c, Message(DDE_TERMINATE, c, 0, {})) ? DDERES_OK : DDERES_NOT_POSTED;
}

void OpDdeClose() { KplPushInt(CloseConversation(KplPopInt())); }

// The arguments of ddeget, ddesend and ddelink: conversation, item, string, length.
struct T_DDEARGS {
    int32_t c;
    Ref32 item;
    Ref32 string;
    int32_t length;
};

// Pops them: 0 when the conversation is connected, else the result.
int32_t PopItemArguments(T_DDEARGS* a) {
    a->length = KplPopInt();
    a->string = PopKplString();
    a->item = PopKplString();
    a->c = KplPopInt();
    return CheckConversation(a->c);
}

// The record that receives data into the string: 0 with *t, else the result.
int32_t TakeBufferRecord(const T_DDEARGS& a, int32_t* t) {
    if (!BufferWritable(a.string, a.length)) return DDERES_FAILED;
    *t = TakeRecord(a.c, a.string, a.length, a.item);
    return *t < 0 ? DDERES_NO_RECORD : DDERES_OK;
}

void OpDdeGet() {
    T_DDEARGS a;
    int32_t t = -1, failed = PopItemArguments(&a);
    if (failed == DDERES_OK) failed = TakeBufferRecord(a, &t);
    if (failed != DDERES_OK) return KplPushInt(failed);
    int32_t c = a.c, result = DDERES_NOT_POSTED;
    if (DdeClientPost(c, Message(DDE_REQUEST, c, DDE_FORMAT_TEXT, gRecordItems[t]))) {
        bool refused = false;
        result = WaitForAnswer(c, [&](const T_DDEMESSAGE& m) {
            if (m.kind == DDE_ACK) return refused = true;
            if (m.kind != DDE_DATA) return false;
            KplWritePadded(a.string, m.text, a.length);
            gKplDdeTransactions[t].newData = a.string;
            if (m.word & DDE_FLAG_ACKREQ) DdeClientPost(c, Message(DDE_ACK, c, DDE_ACK_POSITIVE, m.name));
            return true;
        });
        if (result == DDERES_OK && refused) result = DDERES_FAILED;
    }
    FreeRecord(c, t);
    KplPushInt(result);
}

// Waits for the acknowledgement of what was just sent: 0 positive, -7 negative.
int32_t WaitForAck(int32_t c) {
    uint32_t status = 0;
    int32_t result = WaitForAnswer(c, [&](const T_DDEMESSAGE& m) {
        if (m.kind != DDE_ACK) return false;
        status = m.word;
        return true;
    });
    if (result != DDERES_OK) return result;
    return (status & DDE_ACK_POSITIVE) ? DDERES_OK : DDERES_REFUSED;
}

void OpDdeSend() {
    T_DDEARGS a;
    int32_t failed = PopItemArguments(&a);
    if (failed != DDERES_OK) return KplPushInt(failed);
    std::string text;
    if (a.string != 0) KplReadText(a.string, &text);
    text.resize(std::min(text.size(), size_t(std::max(a.length, 0))));
    if (!DdeClientPost(a.c, Message(DDE_POKE, a.c, 0, NameText(a.item), text))) return KplPushInt(DDERES_NOT_POSTED);
    KplPushInt(WaitForAck(a.c));
}

void OpDdeLink() {
    T_DDEARGS a;
    int32_t t = -1, failed = PopItemArguments(&a);
    if (failed == DDERES_OK) failed = TakeBufferRecord(a, &t);
    if (failed != DDERES_OK) return KplPushInt(failed);
    int32_t result = DDERES_NOT_POSTED;
    if (DdeClientPost(a.c, Message(DDE_ADVISE, a.c, DDE_FLAG_ACKREQ, gRecordItems[t]))) result = WaitForAck(a.c);
    if (result != DDERES_OK) FreeRecord(a.c, t);
    KplPushInt(result);
}

// The arguments of ddeunlnk, ddenew? and ddeexec: conversation and a text.
// 0 when the conversation is connected, else the result.
int32_t PopConversationText(int32_t* c, std::string* text) {
    Ref32 p = PopKplString();
    *c = KplPopInt();
    int32_t check = CheckConversation(*c);
    if (check == DDERES_OK && p != 0) KplReadText(p, text);
    return check;
}

// The arguments of ddeunlnk and ddenew?: 0 with the link on the item (its
// name compared exactly), else the result.
int32_t PopLink(int32_t* c, int32_t* t, std::string* name) {
    int32_t failed = PopConversationText(c, name);
    if (failed != DDERES_OK) return failed;
    if (name->size() > size_t(kDdeNameMax)) name->resize(size_t(kDdeNameMax));
    *t = FindRecord(*c, *name);
    return *t < 0 ? DDERES_FAILED : DDERES_OK;
}

void OpDdeUnlink() {
    int32_t c, t;
    std::string name;
    int32_t failed = PopLink(&c, &t, &name);
    if (failed != DDERES_OK) return KplPushInt(failed);
    if (!DdeClientPost(c, Message(DDE_UNADVISE, c, 0, name))) return KplPushInt(DDERES_NOT_POSTED);
    FreeRecord(c, t);
    KplPushInt(DDERES_OK);
}

void OpDdeNew() {
    int32_t c, t;
    std::string name;
    int32_t failed = PopLink(&c, &t, &name);
    if (failed != DDERES_OK) return KplPushInt(failed);
    bool fresh = gKplDdeTransactions[t].newData != 0;
    gKplDdeTransactions[t].newData = 0;
    KplPushInt(fresh ? 1 : 0);
}

void OpDdeExec() {
    int32_t c;
    std::string text;
    int32_t failed = PopConversationText(&c, &text);
    if (failed != DDERES_OK) return KplPushInt(failed);
    if (!DdeClientPost(c, Message(DDE_EXECUTE, c, 0, {}, text))) return KplPushInt(DDERES_NOT_POSTED);
    KplPushInt(WaitForAck(c));
}

void OpShellExecute() {
    int32_t show = KplPopInt();
    Ref32 folder = PopKplString(), parameters = PopKplString(), file = PopKplString();
    int32_t verb = KplPopInt();
    if (verb < 0 || verb >= kShellVerbs) return KplPushInt(-2);
    if (show < 0 || show > kShowCommandMax) return KplPushInt(-3);
    std::string f, p, d;
    if (file != 0) KplReadText(file, &f);
    if (parameters != 0) KplReadText(parameters, &p);
    if (folder != 0) KplReadText(folder, &d);
    int32_t code = ShellExecuteDocument(verb, f.c_str(), p.c_str(), d.c_str(), show);
    if (code > 32) return KplPushInt(0);
    for (const T_SHEXECERROR& e : kShellExecuteErrors)
        if (e.code == code) return KplPushInt(e.result);
    KplPushInt(kShellExecuteOther);
}

}  // namespace

// ---- what the router settles ----------------------------------------------------------------------

int32_t KplDdeInitiateAnswered(int32_t slot, uint32_t server, const std::string& application,
                               const std::string& topic) {
    if (slot < 0 || slot >= kKplDdeConversations) return 0;
    T_KPLDDECONV& c = gKplDdeConversations[slot];
    if (c.state != KPLDDE_WAITING) return 0;
    if (!SameIgnoringCase(gConversationNames[slot][0], application) ||
        !SameIgnoringCase(gConversationNames[slot][1], topic))
        return 0;
    c.state = KPLDDE_CONNECTED;
    c.server = server;
    return 1;
}

int32_t KplDdeAdviseData(const std::string& item, const std::string& text) {
    size_t n = strnlen(text.c_str(), text.size());
    int32_t filled = 0;
    for (int32_t t = 0; t < kKplDdeTransactions; ++t) {
        T_KPLDDETRANS& r = gKplDdeTransactions[t];
        if (r.state != KPLDDE_IN_USE || r.length <= 0 || !SameIgnoringCase(gRecordItems[t], item)) continue;
        auto* target = static_cast<uint8_t*>(PtrOf(r.buffer));
        if (target == nullptr || ArenaBytesFrom(target) < size_t(r.length)) continue;
        size_t copy = std::min(n, size_t(r.length) - 1);
        std::memcpy(target, text.data(), copy);
        std::memset(target + copy, 0, size_t(r.length) - copy);
        r.newData = r.buffer;
        ++filled;
    }
    return filled;
}

int32_t KplDdeServerTerminated(int32_t slot) {
    if (slot < 0 || slot >= kKplDdeConversations || gKplDdeConversations[slot].state != KPLDDE_CONNECTED) return 0;
    while (gKplDdeConversations[slot].firstLink >= 0) FreeRecord(slot, gKplDdeConversations[slot].firstLink);
    gKplDdeConversations[slot] = {KPLDDE_FREE, -1, 0, 0, 0};
    DdeClientClose(slot);
    return 1;
}

void ResetKplDde() {
    for (int32_t c = 0; c < kKplDdeConversations; ++c) {
        CloseConversation(c);
        DdeClientClose(c);
        gKplDdeConversations[c] = {KPLDDE_FREE, -1, 0, 0, 0};
    }
    for (int32_t t = 0; t < kKplDdeTransactions; ++t) {
        gKplDdeTransactions[t] = {KPLDDE_FREE, -1, 0, 0, 0, 0, 0};
        gRecordItems[t].clear();
    }
}

void InstallKplDdeBuiltins(KplHandler* table) {
    table[704] = OpDdeOpen;
    table[705] = OpDdeClose;
    table[706] = OpDdeGet;
    table[707] = OpDdeSend;
    table[708] = OpDdeLink;
    table[709] = OpDdeUnlink;
    table[710] = OpDdeNew;
    table[711] = OpDdeExec;
    table[720] = OpShellExecute;
}
