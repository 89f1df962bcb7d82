// Who runs the instance that listens on the EPR port, and whether the request
// goes to it, decided from what the system tells about the connection and the
// process without the decision itself touching either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace launcher {

// Who runs the instance, as far as it can be told.
enum class PeerOwner { Unknown, SameUser, OtherUser };

// The process's token compared with this process's user.
enum class TokenAnswer {
    SameUser,
    OtherUser,
    Refused,  // the process or its token cannot be opened: access denied
    Failed,   // any other failure
};

// The user the system's process list names for the process, which needs no
// handle to it. A caller that is not an administrator is shown the users of
// its own processes only.
enum class ListingAnswer {
    SameUser,
    OtherUser,
    Hidden,  // not listed, or listed without its user
    Failed,  // no list
};

struct PeerOwnerFacts {
    TokenAnswer token = TokenAnswer::Failed;
    ListingAnswer listing = ListingAnswer::Failed;
};

PeerOwner JudgePeerOwner(const PeerOwnerFacts& facts);

// One read of a table whose size the system tells on request: it fits in the
// buffer given, needs the size now told, or failed otherwise.
enum class TableRead { Fits, TooSmall, Failed };

// How many times a table is asked for before its read counts as failed: each
// new size is taken at once, so only a table that keeps growing between two
// calls runs out of attempts.
constexpr int kOwnerTableAttempts = 8;

// Reads a table whose size can change between the call that tells it and the
// call that fills it (any process can open connections meanwhile): asks again
// with the size last told, at most kOwnerTableAttempts times. read fills the
// buffer when size fits, and sets size to what the table needs. True when the
// table was read; the buffer then holds it.
bool ReadGrowingTable(std::vector<uint8_t>& buffer,
                      const std::function<TableRead(std::vector<uint8_t>&, uint32_t&)>& read);

// What one of the system's connection tables (IPv4, IPv6) tells of the row
// whose local end is the instance's end of our connection.
enum class RowAnswer {
    Found,
    Missing,     // the table was read and holds no such row
    Unreadable,  // the table could not be read
};

struct OwnerRow {
    RowAnswer answer = RowAnswer::Unreadable;
    uint32_t pid = 0;  // the owner's process, when found
};

// The row of either table: the IPv4 table's row, else the IPv6 table's (a
// dual-stack listener's connections are listed there), else Unreadable when
// either table could not be read, else Missing.
OwnerRow EitherTable(const OwnerRow& v4, const OwnerRow& v6);

// Everything looked up about the instance at the far end of our connection.
struct PeerLookup {
    bool addressesRead = false;  // both ends of our connection, as IPv4 addresses
    OwnerRow row;
    bool ownUserRead = false;  // this process's user, which the facts compare with
    PeerOwnerFacts facts;
};

struct PeerVerdict {
    PeerOwner owner = PeerOwner::Unknown;
    bool forwarded = false;
    std::string reason;
};

// The request goes to an instance of our own user, and to one whose
// connection the system lists without any owner (process 0, as under Wine):
// the local port is then all there is to go by. Any other failure to tell
// the owner keeps the request from it.
PeerVerdict JudgePeer(const PeerLookup& lookup);

// "EprMode(): the instance on port <port> runs as <who>; <reason>, so the
// request is [not] forwarded to it".
std::string PeerVerdictText(const std::string& port, const PeerVerdict& verdict);

}  // namespace launcher
