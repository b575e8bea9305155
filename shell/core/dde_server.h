// The program's DDE service "WBHL" without any transport: the conversation
// pool, the command strings of the "Commands" topic, the items of both
// topics, the router that hands every arriving message to the server or to
// the script language's client records, and the line form in which messages
// travel between programs (shell/dde_transport.cpp carries the lines over
// local sockets).
//
// Topics and items (every item in the text format):
//   "System":   Topics, SysItems, Formats, TopicItemList, Help, Status
//   "Commands": TopicItemList, Formats, Result
// Commands of "Commands" (names in any case), with their argument counts:
//   ShowWindow 1, MoveWindow 4, HideWindowFrame 0, ExitBeholder 0,
//   SetTrigger 2, GetTrigger 2, SetCounter 2, ModCounter 2, GetCounter 1,
//   SetMarker 2, ModMarker 2, Getmarker 1, SetViewpoint 1, GetViewpoint 0
// A command string is a sequence of "[Name]" or "[Name(arg, ...)]"; each
// command's reply is appended to the conversation's reply text (";" between
// replies), which the item "Result" gives.
//
// The line form: one message a line, fields separated by one blank; text
// fields carry every byte below 0x21, above 0x7E and "%" as %XX:
//   INITIATE app topic                  ACK-INITIATE conv app topic
//   END-INITIATE                        ACK conv status item
//   DATA conv flags item text           REQUEST conv format item
//   POKE conv item text                 ADVISE conv flags item
//   UNADVISE conv item                  EXECUTE conv text
//   TERMINATE conv
#pragma once

#include <cstdint>
#include <string>

#include "engine/dde_services.h"

// ---- limits ------------------------------------------------------------------------------------
constexpr int32_t kDdeConversationPool = 50;
constexpr int32_t kDdeReplySize = 100;      // reply text of a conversation: 99 characters
constexpr int32_t kDdeTokenMax = 129;       // a longer run of name characters goes on as the next token
constexpr int32_t kDdeMaxArguments = 10;
constexpr int32_t kDdeArgumentBufferSize = 300;  // the argument texts of one command with their zeros
constexpr int32_t kDdeLineMax = 16384;      // a longer line ends its connection
// One client program holds at most this many conversations, over however
// many connections; its initiates past them open nothing (the pool stays
// open to other programs).
constexpr int32_t kDdeConversationsPerClient = 4;
// Bytes of messages the server lets wait on a connection whose peer does not
// read them (beyond what the system's socket buffer holds); past it the
// connection is dropped.
constexpr int64_t kDdeBacklogMax = 64 * 1024;
extern const char kDdeServiceName[];         // "WBHL"

// Token kinds (their names appear in syntax replies).
enum T_DDETOKEN : int32_t {
    DDETOK_EOF,
    DDETOK_OPEN_BRACKET,
    DDETOK_CLOSE_BRACKET,
    DDETOK_OPEN_PAREN,
    DDETOK_CLOSE_PAREN,
    DDETOK_COMMA,
    DDETOK_COMMAND,
    DDETOK_PARAMETER,
    DDETOK_UNKNOWN,
};

// ---- what the commands act on --------------------------------------------------------------------
// The window the commands move, show and close (the main frame).
class DdeTarget {
public:
    virtual ~DdeTarget() = default;
    // A show command: 0 hide, 1/9/10 normal, 2/6/7 minimised, 3 maximised,
    // 4/8 shown without activation, 5 shown.
    virtual void ShowWindow(int32_t command) = 0;
    virtual void MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // A frame command queued, as a menu choice would be.
    virtual void PostCommand(uint32_t id) = 0;
    // The window's close queued, as its close box would be.
    virtual void PostClose() = 0;
};

// Where the server's messages go: the transport's connection `client`. The
// sink answers the bytes now waiting on that connection unread by its peer.
using DdeSendFn = int64_t (*)(uint32_t client, const T_DDEMESSAGE& message);
void SetDdeSink(DdeSendFn send);
// Sends a message to a server connection through the sink (nothing without
// one, nor to a connection cut off). A connection whose unread bytes pass
// kDdeBacklogMax is cut off: nothing more is sent to it or taken from it,
// its conversations end when the message being routed is done, and the
// transport drops it (then DdeClientGone forgets it).
void SendDdeMessage(uint32_t client, const T_DDEMESSAGE& message);
bool DdeClientCutOff(uint32_t client);

// The transport names the program (process) behind a connection when it
// knows it; connections of one program share its conversations. A connection
// with no program named counts as a program of its own.
void SetDdeClientProcess(uint32_t client, int64_t process);

// ---- the conversation pool -------------------------------------------------------------------------
struct T_DDECONVERSATION {
    int32_t inUse;
    uint32_t client;     // the transport's connection
    int32_t topic;       // 0 "System", 1 "Commands"
    int32_t state;       // 1 open, 2 terminate sent by the server
    char reply[kDdeReplySize];
    int32_t replyPos;
};
extern T_DDECONVERSATION gDdeConversations[kDdeConversationPool];
extern int32_t gDdeServerActive;
extern int32_t gDdeServerTerminating;
extern int32_t gDdeBusy;

// ---- the server -------------------------------------------------------------------------------------
// The pool emptied, no connection cut off, the target set, not terminating,
// active.
void StartDdeServer(DdeTarget* target);
// At the frame's close: every conversation gets a terminate (state 2); 1 when
// some existed (the close waits for their answers, the last one closes the
// target), else 0 and the server is inactive.
int32_t TerminateDdeConversations();
// Opens one conversation per matching topic of the service (an empty
// application selects "WBHL", an empty topic every topic) and acknowledges
// each; then END-INITIATE. Nothing but END-INITIATE while inactive or
// terminating, for another application, when the pool is full or the
// connection's program holds kDdeConversationsPerClient conversations.
void OnDdeInitiate(uint32_t client, const std::string& application, const std::string& topic);
// The client's terminate: 0 when it has no such conversation; else frees it,
// answers with a terminate unless it answered the server's own, and closes
// the target when that was the last answer awaited at shutdown.
int32_t OnDdeTerminate(uint32_t client, int32_t conv);
// The connection is gone: its conversations end as if each had answered,
// and a cut-off mark of its number and its program are forgotten.
void DdeClientGone(uint32_t client);
// The connection's conversations end as if each had answered; it stays as
// it is otherwise.
void EndDdeConversationsOf(uint32_t client);
// DATA for a known item and format 0 or 1 of the conversation's topic, else a
// negative ACK.
void OnDdeRequest(uint32_t client, int32_t conv, const std::string& item, uint32_t format);
// POKE, ADVISE and UNADVISE: always a negative ACK.
void OnDdeRefuse(uint32_t client, int32_t conv, const std::string& item);
// Runs the command string: 0 for a "System" conversation (not acknowledged
// here), else 1 after an ACK (0x8000 when the string ran to its end, 0x4000
// while another execute runs, else 0).
int32_t OnDdeExecute(uint32_t client, int32_t conv, const std::string& text);

// Runs a command string for conversation `conv` (its reply text is rewritten
// from the start): 1 when it ran to its end.
int32_t RunDdeCommandString(int32_t conv, const std::string& text);
// The next token of `text` from *pos; `command` when a command name is
// expected (kind 6, else 7); *token gets its text.
int32_t NextDdeToken(const std::string& text, size_t* pos, bool command, std::string* token);
// The object a parameter names: a name of the world's object names (ignoring
// case, 32 characters at most), else its number; 0 or less when none.
int32_t LookupDdeObject(const char* parameter);

// ---- the router ---------------------------------------------------------------------------------------
// A message that arrived on server connection `client`: 1 when the server
// (or, for an execute on "System", the program's own open command) took it;
// 0 for a connection cut off, whose conversations have ended when this
// returns.
int32_t RouteDdeMessage(uint32_t client, const T_DDEMESSAGE& message);
// A message that arrived on the script client's connection `slot` outside
// its waits: an initiate's answer connects the conversation, advise data
// fills the links, a terminate frees the conversation. 1 when taken.
int32_t RouteDdeClientMessage(int32_t slot, const T_DDEMESSAGE& message);
// The program's own handling of a "System" execute: "[open("path")]"
// opens a world (OpenDocumentFile), ignored when the world has more than
// one user. 1 when the string was understood.
int32_t RunShellDdeCommand(const std::string& text);

// ---- the line form --------------------------------------------------------------------------------
// False (and *message untouched) for a line that is not a message.
bool ParseDdeLine(const std::string& line, T_DDEMESSAGE* message);
// Without the line end.
std::string FormatDdeLine(const T_DDEMESSAGE& message);
