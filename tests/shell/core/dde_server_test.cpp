// The DDE service without a transport: command strings run against a small
// world (named objects, two viewpoints) and their replies read back through
// "Result"; the items of both topics; the pool, busy and terminate rules; the
// line form. Expected replies are worked out by hand from the command
// grammar and the reply formats.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/shape/shape_data.h"
#include "engine/start/engine_start.h"
#include "shell/core/dde_server.h"
#include "tests/support/world_builder.h"

namespace {

using worldtest::Attr;
using worldtest::Bytes;
using worldtest::Cat;
using worldtest::I16s;
using worldtest::Obj;

struct Sent {
    uint32_t client;
    T_DDEMESSAGE m;
};
std::vector<Sent> gSent;
// A client that never reads: the bytes of the lines sent to it pile up.
uint32_t gSilentClient;
int64_t gUnread;
int64_t Capture(uint32_t client, const T_DDEMESSAGE& m) {
    gSent.push_back({client, m});
    if (client != gSilentClient) return 0;
    gUnread += int64_t(FormatDdeLine(m).size()) + 1;
    return gUnread;
}

// The window: what the commands did to it.
struct Recorder : DdeTarget {
    std::vector<std::string> calls;
    std::function<void()> onShow;
    void ShowWindow(int32_t c) override {
        calls.push_back("show " + std::to_string(c));
        if (onShow) onShow();
    }
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override {
        calls.push_back("move " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                        std::to_string(h));
    }
    void PostCommand(uint32_t id) override { calls.push_back("command " + std::to_string(id)); }
    void PostClose() override { calls.push_back("close"); }
};

// A name record of the world's lists: kind 0, length 38, object, name.
Bytes NameRecord(int object, const char* name) {
    Bytes r(T_SHAPENAME::kSize, 0);
    StoreU16(r.data(), T_SHAPENAME::kKind, NAME_KIND_OBJECT);
    StoreU16(r.data(), T_SHAPENAME::kLength, T_SHAPENAME::kSize);
    StoreU16(r.data(), T_SHAPENAME::kSlot, uint16_t(object));
    std::memcpy(r.data() + T_SHAPENAME::kName, name, std::strlen(name));
    return r;
}

// A viewpoint entry of the root's list, attached to `object`, room for one key.
Bytes Viewpoint(int object) {
    Bytes v(VP_FIRST_KEY + VP_KEY_SIZE, 0);
    StoreU16(v.data(), VP_LENGTH, uint16_t(v.size()));
    StoreU16(v.data(), VP_OBJECT, uint16_t(object));
    StoreU16(v.data(), VP_SCALE, 256);
    return v;
}

// Root 0 with viewpoints 1 (object 1) and 2 (object 77, not in the world);
// objects 1 "Door" and 5 "Lamp_2"; the name lists after the objects.
void LoadNamedWorld() {
    Bytes vps = Cat({I16s({2}), Viewpoint(1), Viewpoint(77)});
    Obj root{0, {}, {}, -1, {Attr(ATTR_VIEWPOINTS, vps)}, {Obj{1}, Obj{5}}};
    Bytes objects = worldtest::Layout(root);
    Bytes lists = Cat({I16s({-1}), NameRecord(5, "Lamp_2"), I16s({-1}), NameRecord(1, "Door"), I16s({-1, -1})});
    int32_t size = int32_t(256 + objects.size() + lists.size());
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(size));
    gWorldBlockCapacity = gWorldBlockUsed = size;
    std::memcpy(gWorldBlock + 256, objects.data(), objects.size());
    std::memcpy(gWorldBlock + 256 + objects.size(), lists.data(), lists.size());
    ResetWorldForRun(gWorldBlock + 256, nullptr);
    gWorldRecordList = gWorldBlock + 256 + objects.size();
}

class DdeServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        LoadNamedWorld();
        SetDdeSink(Capture);
        StartDdeServer(&window);
        OnDdeInitiate(7, "", "");  // conversations 0 "System" and 1 "Commands"
        gSent.clear();
    }
    void TearDown() override { SetDdeSink(nullptr); }

    // Executes on "Commands": the acknowledgement's status.
    uint32_t Execute(const std::string& text, int32_t conv = 1) {
        gSent.clear();
        EXPECT_EQ(OnDdeExecute(7, conv, text), 1);
        EXPECT_EQ(gSent.size(), 1u);
        if (gSent.empty() || gSent[0].m.kind != DDE_ACK) return 0xFFFF;
        return gSent[0].m.word;
    }
    // A request: the data's text, or "NACK" when refused.
    std::string Request(int32_t conv, const std::string& item, uint32_t format = 1) {
        gSent.clear();
        OnDdeRequest(7, conv, item, format);
        EXPECT_EQ(gSent.size(), 1u);
        if (gSent.empty()) return "?";
        const T_DDEMESSAGE& m = gSent[0].m;
        if (m.kind == DDE_ACK && m.word == 0 && m.name == item) return "NACK";
        EXPECT_EQ(m.kind, DDE_DATA);
        EXPECT_EQ(m.word, DDE_FLAG_RESPONSE | DDE_FLAG_RELEASE);
        return m.text;
    }

    Recorder window;
};

int32_t Counter(int i) { return LoadI32(gCounters, 4 * i); }

}  // namespace

// The command strings, one after another on one conversation: the reply
// text "Result" gives, whether the execute was acknowledged positively, and
// what the window and the world show afterwards.
TEST_F(DdeServer, CommandStringsReplyAsWorkedOutByHand) {
    const std::string a129(129, 'a'), n100(100, '1');
    std::string thirtyFour;
    for (int i = 0; i < 34; ++i) thirtyFour += "[SetCounter(0,0)]";
    std::string thirtyOk = "OK";
    for (int i = 1; i < 30; ++i) thirtyOk += ";OK";
    const struct {
        std::string text;
        std::string reply;  // empty: the reply before stays
        bool positive;
        std::vector<std::string> calls = {};
    } cases[] = {
        {"[SetCounter(3,10)][ModCounter(3,-4)][GetCounter(3)]", "OK;OK;6", true},
        {"[GetCounter(64)]", "Range:Counter:64,0,64", false},
        {"[GetCounter(-1)]", "Range:Counter:-1,0,64", false},
        {"[MoveWindow(0,0,x,480)]", "Args:Bad Argument:2", false},
        {"[MoveWindow(0x10, 010, 640,\t480)]", "OK", true, {"move 16,8,640,480"}},
        {"[ExitBeholder()]", "Syntax:Unexpected Symbol:]:(", false},
        {"[SetMarker(1)]", "Args:Wrong Number:2:1", false},
        {"[Foo]", "Syntax:Unrecognised Command:Foo", false},
        {"Foo", "Syntax:Unexpected Symbol:[:Foo", false},
        {"[SetCounter(1,2]", "Syntax:Unexpected Symbol:):]", false},
        {"[SetCounter(5+1,2)]", "Syntax:Unexpected Symbol:):+", false},
        {"[ModMarker(0,100)][ModMarker(0,100)]", "OK;ModRange:Marker:100,100,-128,127", false},
        {"[showwindow(SHOWNORMAL)][ShowWindow(minimize)]", "OK;OK", true, {"show 1", "show 6"}},
        {"[ShowWindow(sideways)]", "BadShowCmd:sideways", false},
        {"[HideWindowFrame][ExitBeholder]", "OK;OK", true, {"command 33004", "close"}},
        // Numbers are 32-bit: larger ones are held to the range.
        {"[SetCounter(0,4294967296)][GetCounter(0)][SetCounter(0,-99999999999)][GetCounter(0)]",
         "OK;2147483647;OK;-2147483648", true},
        {"[SetCounter(2,2147483647)][ModCounter(2,1)]", "OK;ModRange:Counter:2147483647,1,-2147483648,2147483647", false},
        {"[SetCounter(2,12abc)][GetCounter(2)]", "OK;12", true},
        // Markers are signed bytes.
        {"[SetMarker(3,-128)][Getmarker(3)][SetMarker(3,128)]", "OK;-128;Range:NewValue:128,-128,127", false},
        {"[ModMarker(3,200)]", "Range:Increment:200,-128,127", false},
        {"[SetMarker(256,0)]", "Range:Marker:256,0,256", false},
        // Triggers by name (any case) or number; bit 35 is bit 3.
        {"[SetTrigger(lamp_2,3)][GetTrigger(LAMP_2,35)][GetTrigger(5,4)][GetTrigger(Door,3)]", "OK;1;0;0", true},
        {"[SetTrigger(Nobody,1)]", "BadObject:Nobody", false},
        {"[GetTrigger(9,1)]", "BadObject:9", false},
        {"[SetTrigger(Door,x)]", "Args:Bad Argument:2", false},
        {"[SetViewpoint(3)]", "Range:Viewpoint:3,1,2", false},
        {"[SetViewpoint(2)]", "Viewpoint:2", false},
        {"[SetViewpoint(0)]", "Range:Viewpoint:0,1,2", false},
        // Bounds: 34 replies do not fit 99 characters; a 129-character token
        // makes a reply too long; a 130-character run is two tokens;
        // parameters share 300 bytes; an 11th parameter fails without a reply.
        {thirtyFour, thirtyOk + ";Overflow", false},
        {"[SetTrigger(" + a129 + ",1)]", "Overflow", false},
        {"[SetTrigger(" + a129 + "a,1)]", "Syntax:Unexpected Symbol:):a", false},
        {"[MoveWindow(" + n100 + "," + n100 + "," + n100 + ",1)]", "Args:Too Long:3", false},
        {"[MoveWindow(1,2,3,4,5,6,7,8,9,10,11)]", "", false},
        {"", "", true},
        {" [ SetCounter ( 5 ,\t7 ) ]\r\n", "OK", true},
    };
    std::string reply;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        window.calls.clear();
        EXPECT_EQ(Execute(c.text), c.positive ? DDE_ACK_POSITIVE : 0u);
        if (!c.reply.empty()) reply = c.reply;
        EXPECT_EQ(Request(1, "Result"), reply);
        EXPECT_EQ(window.calls, c.calls);
    }
    EXPECT_EQ(Counter(3), 6);
    EXPECT_EQ(Counter(5), 7);
    EXPECT_EQ(int8_t(gKplFlags[0]), 100);
    EXPECT_EQ(int8_t(gKplFlags[3]), -128);
    EXPECT_EQ(LoadU16(GetObjectHeader(5), OBJ_RUNTIME_WORD), 8);
    EXPECT_EQ(LoadU16(GetObjectHeader(1), OBJ_RUNTIME_WORD), 0);
}

// SetViewpoint goes to the viewpoint at once (function code 160 + n - 1);
// GetViewpoint answers the current one + 1 as a signed byte.
TEST_F(DdeServer, ViewpointCommands) {
    gEventReadIndex = gEventWriteIndex;
    EXPECT_EQ(Execute("[SetViewpoint(1)]"), DDE_ACK_POSITIVE);
    ASSERT_NE(gEventReadIndex, gEventWriteIndex);
    EXPECT_EQ(gEventRing[gEventReadIndex].code, 0x460000A0u);
    for (auto [current, reply] : {std::pair{-1, "0"}, {4, "5"}, {127, "-128"}}) {
        gCurrentViewpoint = int16_t(current);
        EXPECT_EQ(Execute("[GetViewpoint]"), DDE_ACK_POSITIVE);
        EXPECT_EQ(Request(1, "Result"), reply);
    }
}

// Items per topic, with the text format (or 0) only; "System" executes are
// left to the program's own handling.
TEST_F(DdeServer, ItemsOfTheTwoTopics) {
    EXPECT_EQ(Request(0, "Topics"), "System\tCommands");
    EXPECT_EQ(Request(0, "sysitems"), "Topics\tSysItems\tFormats\tTopicItemList\tHelp\tStatus");
    EXPECT_EQ(Request(0, "Help"), "Please refer to the manual for details of the DDE server support provided.");
    EXPECT_EQ(Request(0, "Status", 0), "Ready");
    EXPECT_EQ(Request(0, "Result"), "NACK");
    EXPECT_EQ(Request(1, "TopicItemList"), "TopicItemList\tFormats\tResult");
    EXPECT_EQ(Request(1, "Formats"), "TEXT");
    EXPECT_EQ(Request(1, "Help"), "NACK");
    EXPECT_EQ(Request(1, "Result", 2), "NACK");
    EXPECT_EQ(Request(9, "Result"), "NACK");  // no such conversation

    gSent.clear();
    EXPECT_EQ(OnDdeExecute(7, 0, "[GetCounter(0)]"), 0);
    EXPECT_TRUE(gSent.empty());
    for (int32_t kind : {DDE_POKE, DDE_ADVISE, DDE_UNADVISE}) {
        gSent.clear();
        T_DDEMESSAGE m;
        m.kind = kind;
        m.conv = 1;
        m.name = "Result";
        EXPECT_EQ(RouteDdeMessage(7, m), 1);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].m.kind, DDE_ACK);
        EXPECT_EQ(gSent[0].m.word, 0u);
    }
    // Another client's conversation number is not this client's.
    gSent.clear();
    EXPECT_EQ(OnDdeExecute(8, 1, "[GetCounter(0)]"), 1);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].m.word, 0u);
}

// An execute that arrives while one runs (a command pumped messages) is
// refused busy; the pool holds 50; terminates are answered, and at shutdown
// the last answer closes the window.
TEST_F(DdeServer, BusyPoolAndTerminateRules) {
    std::vector<Sent> nested;
    window.onShow = [&] {
        std::vector<Sent> outer = gSent;
        gSent.clear();
        OnDdeExecute(7, 1, "[SetCounter(1,1)]");
        nested = gSent;
        gSent = outer;
    };
    EXPECT_EQ(Execute("[ShowWindow(show)]"), DDE_ACK_POSITIVE);
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0].m.word, DDE_ACK_BUSY);
    EXPECT_EQ(Counter(1), 0);

    // 2 conversations open; 24 more initiates fill the pool, the 25th opens one.
    for (uint32_t client = 10; client < 34; ++client) OnDdeInitiate(client, "wbhl", "");
    gSent.clear();
    OnDdeInitiate(40, "WBHL", "");
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].m.kind, DDE_END_INITIATE);
    gSent.clear();
    OnDdeInitiate(41, "Other", "System");
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].m.kind, DDE_END_INITIATE);

    gSent.clear();
    EXPECT_EQ(OnDdeTerminate(7, 1), 1);  // the client ends it: answered
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].m.kind, DDE_TERMINATE);
    EXPECT_EQ(OnDdeTerminate(7, 1), 0);  // gone
    gSent.clear();
    OnDdeInitiate(42, "", "commands");  // one place free again
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[0].m.kind, DDE_ACK_INITIATE);
    EXPECT_EQ(gSent[0].m.topic, "Commands");

    gSent.clear();
    EXPECT_EQ(TerminateDdeConversations(), 1);
    EXPECT_EQ(gSent.size(), 50u);
    gSent.clear();
    OnDdeInitiate(43, "", "");  // not while terminating
    EXPECT_EQ(gSent.size(), 1u);
    window.calls.clear();
    for (uint32_t client = 10; client < 34; ++client) DdeClientGone(client);
    gSent.clear();
    EXPECT_EQ(OnDdeTerminate(7, 0), 1);
    EXPECT_EQ(OnDdeTerminate(42, 1), 1);  // the answers: nothing sent back
    EXPECT_TRUE(gSent.empty());
    EXPECT_EQ(window.calls, std::vector<std::string>{"close"});
    EXPECT_EQ(gDdeServerActive, 0);
}

// A connection holds four conversations at most; its further initiates
// open nothing while another client's still do.
TEST_F(DdeServer, ConversationsPerConnection) {
    gSent.clear();
    for (int i = 0; i < 3; ++i) OnDdeInitiate(11, "", "");  // 2, 2, then none
    std::vector<int32_t> opened;
    for (const Sent& s : gSent)
        if (s.m.kind == DDE_ACK_INITIATE) opened.push_back(s.m.conv);
    EXPECT_EQ(opened, (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(gSent.size(), 7u);  // and three END-INITIATEs
    gSent.clear();
    OnDdeInitiate(12, "", "System");
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[0].m.conv, 6);
}

// A client that leaves its answers unread is cut off once they pass 64 KiB:
// the message that passed the bound is the last sent to it, its
// conversations end when that message's routing is done, what it sends is
// ignored until the transport reports it gone; other clients go on.
TEST_F(DdeServer, AClientThatDoesNotReadIsCutOff) {
    gSilentClient = 9;
    gUnread = 0;
    OnDdeInitiate(9, "", "");  // conversations 2 and 3
    T_DDEMESSAGE request;
    request.kind = DDE_REQUEST;
    request.conv = 2;
    request.word = DDE_FORMAT_TEXT;
    request.name = "Help";
    int32_t routed = 0;
    int64_t lastBefore = 0;
    while (!DdeClientCutOff(9) && routed < 100000) {
        lastBefore = gUnread;
        gSent.clear();
        int32_t taken = RouteDdeMessage(9, request);
        ++routed;
        EXPECT_EQ(taken, DdeClientCutOff(9) ? 0 : 1);
    }
    ASSERT_TRUE(DdeClientCutOff(9));
    EXPECT_LE(lastBefore, 65536);  // not cut off while at or under the bound
    EXPECT_GT(gUnread, 65536);
    EXPECT_EQ(gSent.size(), 1u);
    EXPECT_FALSE(gDdeConversations[2].inUse);
    EXPECT_FALSE(gDdeConversations[3].inUse);
    EXPECT_TRUE(gDdeConversations[0].inUse && gDdeConversations[1].inUse);  // client 7's
    const int64_t unread = gUnread;
    gSent.clear();
    T_DDEMESSAGE initiate;
    initiate.kind = DDE_INITIATE;
    EXPECT_EQ(RouteDdeMessage(9, initiate), 0);
    EXPECT_TRUE(gSent.empty());
    EXPECT_EQ(gUnread, unread);
    EXPECT_EQ(Request(0, "Status"), "Ready");
    DdeClientGone(9);
    EXPECT_FALSE(DdeClientCutOff(9));
    gSilentClient = 0;
}

// Messages in their line form and back; lines that are no message.
TEST(DdeLines, RoundTripAndRefusals) {
    T_DDEMESSAGE m;
    m.kind = DDE_DATA;
    m.conv = 3;
    m.word = DDE_FLAG_ACKREQ;
    m.name = "Re sult";
    m.text = "a%b\tc\n\xE9";
    std::string line = FormatDdeLine(m);
    EXPECT_EQ(line, "DATA 3 32768 Re%20sult a%25b%09c%0A%E9");
    T_DDEMESSAGE back;
    ASSERT_TRUE(ParseDdeLine(line, &back));
    EXPECT_EQ(back.kind, DDE_DATA);
    EXPECT_EQ(back.conv, 3);
    EXPECT_EQ(back.word, DDE_FLAG_ACKREQ);
    EXPECT_EQ(back.name, m.name);
    EXPECT_EQ(back.text, m.text);
    ASSERT_TRUE(ParseDdeLine("INITIATE  ", &back));
    EXPECT_EQ(back.kind, DDE_INITIATE);
    EXPECT_EQ(back.name, "");
    EXPECT_EQ(back.topic, "");
    for (const char* bad : {"", "HELLO 1", "TERMINATE", "TERMINATE 1 2", "TERMINATE -1", "TERMINATE 65536",
                            "ACK 1 x Result", "EXECUTE 1 a b", "EXECUTE 1 %4", "EXECUTE 1 %G0", "POKE 1 x\x01 y"})
        EXPECT_FALSE(ParseDdeLine(bad, &back)) << bad;
    EXPECT_FALSE(ParseDdeLine("INITIATE " + std::string(256, 'a') + " System", &back));
}
