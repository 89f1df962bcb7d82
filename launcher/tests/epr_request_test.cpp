#include <gtest/gtest.h>

#include "core/epr_request.h"

using namespace launcher;

namespace {
using Tokens = std::vector<std::string>;
}

TEST(EprRequest, Tokens) {
    const std::pair<const char*, Tokens> cases[] = {
        {"", {}},
        {"open \"C:\\My Docs\\a.dcm\"", {"open", "C:\\My Docs\\a.dcm"}},
        {"a   b ", {"a", "b"}},
        {" x", {"", "x"}},  // a leading space gives an empty first token
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"\"\" next", {"", "next"}},
        {"tab\tstays", {"tab\tstays"}},
    };
    for (const auto& [text, tokens] : cases) EXPECT_EQ(tokens, SplitEprTokens(text)) << text;
}

TEST(EprRequest, NextTokenLeavesTheCursorOnTheEndingSpace) {
    const std::string text = "ab\"c d\"e fg";
    std::string token;
    size_t cursor = NextToken(token, text, 0);
    EXPECT_EQ("abc de", token);
    EXPECT_EQ(8u, cursor);
    cursor = NextToken(token, text, cursor + 1);
    EXPECT_EQ("fg", token);
    EXPECT_EQ(text.size(), cursor);
}

// The bytes of the request "open" "C:\My Docs\a.dcm", by hand.
TEST(EprRequest, FramesPinnedToBytes) {
    const Tokens tokens = SplitEprTokens("open \"C:\\My Docs\\a.dcm\"");
    EXPECT_EQ(Bytes{0x03}, EprCountFrame(tokens.size()));
    EXPECT_EQ((Bytes{0x00, 0x04, 0x50, 0x49, 0x4E, 0x47}), EprPingFrame());
    EXPECT_EQ((Bytes{0x00, 0x04}), EprLengthBytes(tokens[0]));
    EXPECT_EQ((Bytes{0x00, 0x10}), EprLengthBytes(tokens[1]));
    EXPECT_EQ((Bytes{0x01, 0xFF}), EprLengthBytes(std::string(511, 'x')));
    EXPECT_EQ(Bytes{0x01}, EprCountFrame(0));
    EXPECT_EQ(Bytes{0x00}, EprCountFrame(255));  // modulo 256 (beyond what is ever sent)
}

TEST(EprRequest, PingReply) {
    struct Case {
        Bytes reply;
        int received;
        PingVerdict verdict;
        const char* text;
    };
    const Case cases[] = {
        {{0xFF}, 1, PingVerdict::Accepted, ""},
        {{0xFF, 0x00, 0x12}, 3, PingVerdict::Accepted, ""},
        {{0x00}, 1, PingVerdict::WrongValue, "Ping replied with an incorrect value: 0\n"},
        {{0x41}, 1, PingVerdict::WrongValue, "Ping replied with an incorrect value: 41\n"},
        {{0x80}, 1, PingVerdict::WrongValue, "Ping replied with an incorrect value: ffffff80\n"},
        {{0xFF}, 0, PingVerdict::NoReply, ""},   // connection closed
        {{0xFF}, -1, PingVerdict::NoReply, ""},  // error or time-out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.verdict, JudgePingReply(c.reply.data(), c.received));
        if (c.verdict == PingVerdict::WrongValue) {
            EXPECT_EQ(c.text, WrongPingReplyText(c.reply[0]));
        }
    }
    EXPECT_EQ("No Ping reply received.  Error: 10060\n", NoPingReplyText(10060));
}

TEST(EprRequest, ClosingCommandsDropTheRequestOnlyWithoutAnInstance) {
    const std::pair<const char*, bool> cases[] = {
        {"CLOSE", true},
        {"close_alldocs x", true},
        {"DocumentFinished", true},
        {"DOCUMENTCANCELLED", true},
        {"documentcancel", true},
        {"DOCUMENTCANCELED", false},
        {"CLOSEALL", false},
        {"open CLOSE", false},
        {"", false},
        {" CLOSE", false},  // the first token is empty
    };
    for (const auto& [args, dropped] : cases) EXPECT_EQ(dropped, DropWithoutInstance(SplitEprTokens(args))) << args;
}

TEST(EprRequest, RequestsBeyondTheWireFormatAreRefusedNotCut) {
    Tokens twenty(20, "doc");
    EXPECT_EQ("", EprRefusal(twenty));
    twenty.push_back("doc");
    EXPECT_EQ("EprMode(): the request has 21 arguments, more than the 20 that can be forwarded; it is not forwarded",
              EprRefusal(twenty));
    EXPECT_EQ("", EprRefusal({"open", std::string(511, 'p')}));
    EXPECT_EQ(
        "EprMode(): argument 2 holds 512 characters, more than the 511 that can be forwarded; the request "
        "is not forwarded",
        EprRefusal({"open", std::string(512, 'p')}));
}

// A refused closing command starts nothing: no second instance just to close it.
TEST(EprRequest, RefusedClosingCommandStartsNothing) {
    const std::pair<Tokens, bool> cases[] = {
        {Tokens{"CLOSE"}, true},
        {Tokens{"close_alldocs", std::string(512, 'd')}, true},
        {Tokens{"open", std::string(512, 'd')}, false},
        {Tokens{"", "CLOSE"}, false},
        {Tokens{}, false},
    };
    for (const auto& [tokens, dropped] : cases) {
        SCOPED_TRACE(tokens.empty() ? "no token" : tokens[0]);
        EXPECT_EQ(dropped, DropRefusedRequest(tokens));
    }
    Tokens close(21, "doc");
    close[0] = "CLOSE";
    EXPECT_TRUE(DropRefusedRequest(close));
    EXPECT_EQ("EprMode(): the closing command CLOSE is dropped; nothing is started",
              RefusedClosingCommandText("CLOSE"));
}

// The port is a decimal number from 1 to 65535 or the name of a service; the
// address look-up would wrap a larger number (70000 to 4464) and read signs,
// blanks and an empty text as numbers of its own.
TEST(EprRequest, PortGrammar) {
    struct Case {
        const char* text;
        EprPortKind kind;
        const char* service;
    };
    const Case cases[] = {
        {"4009", EprPortKind::Number, "4009"},
        {"1", EprPortKind::Number, "1"},
        {"65535", EprPortKind::Number, "65535"},
        {"080", EprPortKind::Number, "80"},  // leading zeros: still decimal
        {"00065535", EprPortKind::Number, "65535"},
        {"0", EprPortKind::Invalid, ""},
        {"65536", EprPortKind::Invalid, ""},
        {"70000", EprPortKind::Invalid, ""},
        {"4294967297", EprPortKind::Invalid, ""},
        {"18446744073709617151", EprPortKind::Invalid, ""},  // 2^64 + 65535
        {"", EprPortKind::Invalid, ""},
        {"+80", EprPortKind::Invalid, ""},
        {"-1", EprPortKind::Invalid, ""},
        {" 80", EprPortKind::Invalid, ""},
        {"80 ", EprPortKind::Invalid, ""},
        {"0x50", EprPortKind::Invalid, ""},
        {"8o", EprPortKind::Invalid, ""},
        {"http", EprPortKind::Name, "http"},
        {"no-such-service", EprPortKind::Name, "no-such-service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const EprPort port = ReadEprPort(c.text);
        EXPECT_EQ(c.kind, port.kind);
        EXPECT_EQ(c.service, port.service);
    }
    EXPECT_EQ(
        "EprMode(): the port \"70000\" is neither a number from 1 to 65535 nor a service name; no instance is looked "
        "for on it",
        InvalidEprPortText("70000"));
}
