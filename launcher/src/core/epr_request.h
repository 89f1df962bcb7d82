// The request EPR mode forwards to a running instance of the application, and
// the decisions around it. The wire format, on one TCP connection to
// 127.0.0.1: a count byte (the number of frames that follow, the ping frame
// included, modulo 256), the ping frame ("PING" after its 2-byte big-endian
// length), a reply from the instance whose first byte must be 0xFF, then one
// frame per token: its 2-byte big-endian length and its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

constexpr size_t kEprMaxTokens = 20;
constexpr size_t kEprMaxTokenLength = 511;
constexpr uint32_t kEprPingTimeoutMs = 60000;
constexpr size_t kEprReplyBufferSize = 256;

using Bytes = std::vector<uint8_t>;

// Copies the quoted part of a token that starts at the double quote at
// cursor, without its quotes, up to the closing quote or the end of the text.
// Returns the position after the closing quote (or the end).
size_t CopyQuoted(std::string& destination, const std::string& text, size_t cursor);

// Copies one token from cursor up to the next space outside quotes (or the
// end); quoted parts lose their quotes. Returns the position of the space or
// the end that ended the token.
size_t NextToken(std::string& destination, const std::string& text, size_t cursor);

// The Java arguments as tokens: an empty text gives none, a text that begins
// with a space an empty first token; spaces between tokens are skipped.
std::vector<std::string> SplitEprTokens(const std::string& javaArgs);

// "CLOSE", "DOCUMENTFINISHED", "DOCUMENTCANCELLED", "DOCUMENTCANCEL" and
// "CLOSE_ALLDOCS", in any case.
bool IsClosingCommand(const std::string& token);

// Empty when the tokens fit the wire format; otherwise the log entry that
// refuses the request (it is never cut to fit).
std::string EprRefusal(const std::vector<std::string>& tokens);

// What happens to a refused request: true (nothing starts: the application
// would only be started to be closed) for a closing command, false (the
// application starts with the arguments) otherwise.
bool DropRefusedRequest(const std::vector<std::string>& tokens);
std::string RefusedClosingCommandText(const std::string& command);

Bytes EprCountFrame(size_t tokenCount);
Bytes EprPingFrame();
Bytes EprLengthBytes(const std::string& token);

enum class PingVerdict { Accepted, NoReply, WrongValue };

// The instance's answer to the ping, from the bytes received (received <= 0:
// an error, the time-out or a closed connection).
PingVerdict JudgePingReply(const uint8_t* reply, int received);
std::string NoPingReplyText(int socketError);
std::string WrongPingReplyText(uint8_t firstByte);

// How the port text is given to the address look-up. A number is taken only
// in decimal digits from 1 to 65535 (leading zeros allowed) and is given on in
// plain decimal: the look-up itself would take "70000" as port 4464, "-1" as
// 65535 and "" as port 0. A text that begins with a letter is the name of a
// service, which the look-up resolves to a port or fails on. Anything else
// names no port.
enum class EprPortKind { Number, Name, Invalid };

struct EprPort {
    EprPortKind kind = EprPortKind::Invalid;
    std::string service;  // what the look-up is given; empty when Invalid
};

EprPort ReadEprPort(const std::string& text);

// The log entry for a port text that names no port; what follows is as when
// no instance answers.
std::string InvalidEprPortText(const std::string& text);

// What happens when no instance could be reached: true (the request is
// dropped, nothing starts) for a closing command, false (the application
// starts with the arguments) otherwise.
bool DropWithoutInstance(const std::vector<std::string>& tokens);

}  // namespace launcher
