#include "epr_request.h"

#include "text_format.h"

namespace launcher {

namespace {

void AppendLength(Bytes& out, size_t length) {
    out.push_back(static_cast<uint8_t>(length >> 8 & 0xFF));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
}

}  // namespace

size_t CopyQuoted(std::string& destination, const std::string& text, size_t cursor) {
    ++cursor;  // the opening quote
    while (cursor < text.size() && text[cursor] != '"') destination += text[cursor++];
    return cursor < text.size() ? cursor + 1 : cursor;
}

size_t NextToken(std::string& destination, const std::string& text, size_t cursor) {
    destination.clear();
    while (cursor < text.size() && text[cursor] != ' ') {
        if (text[cursor] == '"')
            cursor = CopyQuoted(destination, text, cursor);
        else
            destination += text[cursor++];
    }
    return cursor;
}

std::vector<std::string> SplitEprTokens(const std::string& javaArgs) {
    std::vector<std::string> tokens;
    size_t cursor = 0;
    std::string token;
    while (cursor < javaArgs.size()) {
        cursor = NextToken(token, javaArgs, cursor);
        tokens.push_back(token);
        while (cursor < javaArgs.size() && javaArgs[cursor] == ' ') ++cursor;
    }
    return tokens;
}

bool IsClosingCommand(const std::string& token) {
    for (const char* command : {"CLOSE", "DOCUMENTFINISHED", "DOCUMENTCANCELLED", "DOCUMENTCANCEL", "CLOSE_ALLDOCS"})
        if (EqualsNoCase(token, command)) return true;
    return false;
}

std::string EprRefusal(const std::vector<std::string>& tokens) {
    if (tokens.size() > kEprMaxTokens)
        return Format(
            "EprMode(): the request has %lu arguments, more than the %lu that can be forwarded; "
            "it is not forwarded",
            static_cast<unsigned long>(tokens.size()), static_cast<unsigned long>(kEprMaxTokens));
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].size() > kEprMaxTokenLength)
            return Format(
                "EprMode(): argument %lu holds %lu characters, more than the %lu that can be forwarded; "
                "the request is not forwarded",
                static_cast<unsigned long>(i + 1), static_cast<unsigned long>(tokens[i].size()),
                static_cast<unsigned long>(kEprMaxTokenLength));
    return std::string();
}

bool DropRefusedRequest(const std::vector<std::string>& tokens) {
    return !tokens.empty() && IsClosingCommand(tokens[0]);
}

std::string RefusedClosingCommandText(const std::string& command) {
    return Format("EprMode(): the closing command %s is dropped; nothing is started", command.c_str());
}

Bytes EprCountFrame(size_t tokenCount) { return {static_cast<uint8_t>((tokenCount + 1) & 0xFF)}; }

Bytes EprPingFrame() { return {0x00, 0x04, 'P', 'I', 'N', 'G'}; }

Bytes EprLengthBytes(const std::string& token) {
    Bytes out;
    AppendLength(out, token.size());
    return out;
}

PingVerdict JudgePingReply(const uint8_t* reply, int received) {
    if (received <= 0) return PingVerdict::NoReply;
    return reply[0] == 0xFF ? PingVerdict::Accepted : PingVerdict::WrongValue;
}

std::string NoPingReplyText(int socketError) { return Format("No Ping reply received.  Error: %d\n", socketError); }

std::string WrongPingReplyText(uint8_t firstByte) {
    // The byte is shown as a signed char widened to int: 0x80 shows as ffffff80.
    const int widened = static_cast<signed char>(firstByte);
    return Format("Ping replied with an incorrect value: %x\n", static_cast<unsigned>(widened));
}

EprPort ReadEprPort(const std::string& text) {
    if (text.empty()) return EprPort{};
    const char first = text[0];
    if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) return EprPort{EprPortKind::Name, text};
    uint32_t port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return EprPort{};
        port = port * 10 + static_cast<uint32_t>(c - '0');
        if (port > 65535) return EprPort{};
    }
    if (port == 0) return EprPort{};
    return EprPort{EprPortKind::Number, std::to_string(port)};
}

std::string InvalidEprPortText(const std::string& text) {
    return Format(
        "EprMode(): the port \"%s\" is neither a number from 1 to 65535 nor a service name; no instance "
        "is looked for on it",
        text.c_str());
}

bool DropWithoutInstance(const std::vector<std::string>& tokens) { return DropRefusedRequest(tokens); }

}  // namespace launcher
