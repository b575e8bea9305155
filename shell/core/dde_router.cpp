// The router of arriving DDE messages and the line form they travel in.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/kpl/kpl_dde.h"
#include "shell/core/dde_server.h"
#include "shell/core/document.h"

namespace {

// Fields of each kind's line: c conversation, w word, n name, t topic, x text.
struct T_DDELINE {
    // The first word of the line; ParseDdeLine compares it by exact case.
    const char* verb;
    // One letter for each field, in line order. Its length is the exact number of fields
    // ParseDdeLine accepts after the verb.
    const char* fields;
};
// Indexed by message kind, so the rows must keep the order of the DDE_ kind constants; a moved row
// would give a kind another verb and other fields.
constexpr T_DDELINE kLines[DDE_KIND_COUNT] = {
    {"INITIATE", "nt"},    {"ACK-INITIATE", "cnt"}, {"END-INITIATE", ""}, {"ACK", "cwn"},
    {"DATA", "cwnx"},      {"REQUEST", "cwn"},      {"POKE", "cnx"},      {"ADVISE", "cwn"},
    {"UNADVISE", "cn"},    {"EXECUTE", "cx"},       {"TERMINATE", "c"},
};
constexpr uint32_t kNumberMax = 0xFFFF;

// Leaves no blank in a field, which lets Split cut a line at blanks. The "%" is escaped too, or
// Unescape would take it for the start of a code: "a b%" becomes "a%20b%25".
std::string Escape(const std::string& s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : s) {
        if (ch > 0x20 && ch < 0x7F && ch != '%') {
            out += char(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes Escape, but a raw blank, control character or byte from 0x7F up fails the whole field.
// After a failure `out` may hold the part already read.
bool Unescape(const std::string& s, std::string* out) {
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(s[i]);
        if (ch != '%') {
            if (ch <= 0x20 || ch >= 0x7F) return false;
            *out += char(ch);
            continue;
        }
        // Both hex digits must lie inside the string: in "a%4" the mark is at 1, 3 - 1 is 2, and
        // the field is refused before s[i + 2] is read.
        if (s.size() - i < 3) return false;
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        *out += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// Digits only, so a sign or an empty field fails. Five digits make at most 99999, which cannot
// overflow `n` before the range test: "65535" passes, "65536" fails and "00007" is 7.
bool Decimal(const std::string& s, uint32_t* v) {
    if (s.empty() || s.size() > 5) return false;
    uint32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + uint32_t(c - '0');
    }
    if (n > kNumberMax) return false;
    *v = n;
    return true;
}

// Keeps empty parts, so an empty name still counts as a field: "ACK 3 0 " gives four parts, the
// last one empty. Even an empty line gives one part, so ParseDdeLine can read parts[0].
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t blank = line.find(' ', start);
        parts.push_back(line.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) return parts;
        start = blank + 1;
    }
}

}  // namespace

// Fills a local message and moves it to the caller only at the end, so a refused line leaves
// `message` as it was.
bool ParseDdeLine(const std::string& line, T_DDEMESSAGE* message) {
    if (line.size() > size_t(kDdeLineMax)) return false;
    std::vector<std::string> parts = Split(line);
    for (int32_t kind = 0; kind < DDE_KIND_COUNT; ++kind) {
        const T_DDELINE& form = kLines[kind];
        if (parts[0] != form.verb) continue;
        if (parts.size() != std::strlen(form.fields) + 1) return false;
        T_DDEMESSAGE m;
        m.kind = kind;
        for (size_t i = 0; form.fields[i]; ++i) {
            const std::string& f = parts[i + 1];
            uint32_t n = 0;
            switch (form.fields[i]) {
                case 'c':
                    if (!Decimal(f, &n)) return false;
                    m.conv = int32_t(n);
                    break;
                case 'w':
                    if (!Decimal(f, &n)) return false;
                    m.word = n;
                    break;
                case 'n':
                    if (!Unescape(f, &m.name) || m.name.size() > size_t(kDdeNameMax)) return false;
                    break;
                case 't':
                    if (!Unescape(f, &m.topic) || m.topic.size() > size_t(kDdeNameMax)) return false;
                    break;
                default:
                    if (!Unescape(f, &m.text)) return false;
                    break;
            }
        }
        *message = std::move(m);
        return true;
    }
    return false;
}

std::string FormatDdeLine(const T_DDEMESSAGE& m) {
    if (m.kind < 0 || m.kind >= DDE_KIND_COUNT) return {};
    const T_DDELINE& form = kLines[m.kind];
    std::string line = form.verb;
    for (size_t i = 0; form.fields[i]; ++i) {
        line += ' ';
        switch (form.fields[i]) {
            // Masked to 16 bits, the most Decimal accepts on the way back in: a conversation of -1
            // is written as 65535.
            case 'c': line += std::to_string(uint32_t(m.conv) & kNumberMax); break;
            case 'w': line += std::to_string(m.word & kNumberMax); break;
            case 'n': line += Escape(m.name); break;
            case 't': line += Escape(m.topic); break;
            default: line += Escape(m.text); break;
        }
    }
    return line;
}

// ---- routing ------------------------------------------------------------------------------------------

namespace {

int32_t Route(uint32_t client, const T_DDEMESSAGE& m) {
    switch (m.kind) {
        case DDE_INITIATE:
            OnDdeInitiate(client, m.name, m.topic);
            return 1;
        case DDE_TERMINATE:
            return OnDdeTerminate(client, m.conv);
        case DDE_REQUEST:
            OnDdeRequest(client, m.conv, m.name, m.word);
            return 1;
        case DDE_POKE:
        case DDE_ADVISE:
        case DDE_UNADVISE:
            OnDdeRefuse(client, m.conv, m.name);
            return 1;
        case DDE_EXECUTE: {
            // OnDdeExecute gives 0 only for a System conversation, and has then sent nothing, so
            // the ack must be sent here.
            if (OnDdeExecute(client, m.conv, m.text)) return 1;
            // A "System" execute: the program's own open command.
            T_DDEMESSAGE ack;
            ack.kind = DDE_ACK;
            ack.conv = m.conv;
            ack.word = RunShellDdeCommand(m.text) ? DDE_ACK_POSITIVE : 0;
            SendDdeMessage(client, ack);
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace

int32_t RouteDdeMessage(uint32_t client, const T_DDEMESSAGE& m) {
    if (DdeClientCutOff(client)) return 0;  // its connection is being dropped
    int32_t taken = Route(client, m);
    // Replies sent inside Route can push the backlog over its limit and cut the client off, so the
    // test is made again. The conversations end only here, after the handlers have stopped using
    // them.
    if (!DdeClientCutOff(client)) return taken;
    // The answers piled up unread: the client's conversations end now.
    EndDdeConversationsOf(client);
    return 0;
}

int32_t RouteDdeClientMessage(int32_t slot, const T_DDEMESSAGE& m) {
    switch (m.kind) {
        case DDE_ACK_INITIATE:
            return KplDdeInitiateAnswered(slot, uint32_t(m.conv), m.name, m.topic);
        case DDE_DATA:
            KplDdeAdviseData(m.name, m.text);
            // The ack names the same item and goes out only when the sender asked for one.
            if (m.word & DDE_FLAG_ACKREQ) {
                T_DDEMESSAGE ack;
                ack.kind = DDE_ACK;
                ack.conv = m.conv;
                ack.word = DDE_ACK_POSITIVE;
                ack.name = m.name;
                DdeClientPost(slot, ack);
            }
            return 1;
        case DDE_TERMINATE:
            return KplDdeServerTerminated(slot);
        default:
            return 0;
    }
}

// Takes exactly one [open("path")], the word in any case and blanks allowed around the whole, and
// gives 0 for anything else.
int32_t RunShellDdeCommand(const std::string& text) {
    static const char kOpen[] = "[open(\"";
    static const char kClose[] = "\")]";
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return 0;
    std::string lower;
    for (size_t i = start; i < text.size() && i < start + sizeof kOpen - 1; ++i)
        lower += char(std::tolower(static_cast<unsigned char>(text[i])));
    if (lower != kOpen) return 0;
    size_t from = start + sizeof kOpen - 1;
    size_t to = text.find(kClose, from);
    // The first quote, parenthesis and bracket in a row end the path, and 3 is their length. Only
    // blanks may follow, so a second command refuses the whole text.
    if (to == std::string::npos || text.find_first_not_of(" \t\r\n", to + 3) != std::string::npos) return 0;
    std::string path = text.substr(from, to - from);
    // c_str() below would cut the path at a zero byte and open another file than the one named.
    if (path.empty() || path.find('\0') != std::string::npos) return 0;
    if (gNumUsers > 1) return 1;  // a shared world is not replaced from outside
    OpenDocumentFile(path.c_str());
    return 1;
}
