// Who runs the instance that listens on the EPR port, and whether the request
// goes to it, decided from what the system tells about the connection and the
// process without the decision itself touching either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
    Gone,     // the process has exited since the system listed its connection
    Failed,   // any other failure
};

// The Windows error codes that tell why a process cannot be opened (checked
// against <windows.h> where it is included).
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidParameter = 87;  // no process has the id

// What a failure to open the process with this error says.
TokenAnswer OpenFailure(uint32_t error);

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

// How many times a table is asked for before its read counts as failed.
constexpr int kOwnerTableAttempts = 8;

// The least room asked for beyond the size a table last told (170 rows of
// the IPv4 table, 73 of the IPv6 one).
constexpr uint32_t kTableHeadroomMin = 4096;

// The buffer size a table is asked for with after it told that it needs
// told bytes: a quarter more, at least kTableHeadroomMin more. Reading a
// table of a few thousand rows takes the system most of a second, and the
// connections other processes open meanwhile have to fit as well.
uint32_t TableBufferSize(uint32_t told);

// Reads a table whose size can change between the call that tells it and the
// call that fills it (any process can open connections meanwhile): asks again
// with TableBufferSize of the size last told, at most kOwnerTableAttempts
// times. read fills the buffer when size fits, and sets size to what the
// table needs. True when the table was read; the buffer then holds it at its
// start (and may be longer).
bool ReadGrowingTable(std::vector<uint8_t>& buffer,
                      const std::function<TableRead(std::vector<uint8_t>&, uint32_t&)>& read);

// The number of rows in a table read into a buffer: a 4-byte row count, then
// the rows from rowsOffset on, rowSize bytes each. Nothing when the buffer
// cannot hold the count, or as many rows as the count says. A table with no
// rows may be its count alone.
std::optional<uint32_t> TableRowCount(const std::vector<uint8_t>& buffer, size_t rowsOffset, size_t rowSize);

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
// either table could not be read, else Missing. The IPv6 table is read (with
// readV6) only when the IPv4 table holds no such row.
OwnerRow EitherTable(const OwnerRow& v4, const std::function<OwnerRow()>& readV6);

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
