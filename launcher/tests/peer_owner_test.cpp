#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "core/peer_owner.h"

using namespace launcher;

namespace {

PeerLookup Found(uint32_t pid, TokenAnswer token, ListingAnswer listing = ListingAnswer::Failed) {
    PeerLookup lookup;
    lookup.addressesRead = true;
    lookup.row = OwnerRow{RowAnswer::Found, pid};
    lookup.ownUserRead = true;
    lookup.facts = PeerOwnerFacts{token, listing};
    return lookup;
}

PeerLookup WithRow(RowAnswer answer) {
    PeerLookup lookup = Found(0, TokenAnswer::SameUser);
    lookup.row = OwnerRow{answer, 0};
    return lookup;
}

}  // namespace

// Who runs the listening instance, whether the request goes to it, and the
// log entry that says so: only an instance of our own user gets it, and one
// whose connection the system lists without an owner; every other failure to
// tell keeps the request from it.
TEST(PeerOwner, VerdictTable) {
    PeerLookup noAddresses = Found(7, TokenAnswer::SameUser);
    noAddresses.addressesRead = false;
    PeerLookup noOwnUser = Found(7, TokenAnswer::SameUser);
    noOwnUser.ownUserRead = false;
    struct Case {
        const char* name;
        PeerLookup lookup;
        PeerOwner owner;
        bool forwarded;
        const char* reason;
    };
    const Case cases[] = {
        {"table read, token names our user", Found(7, TokenAnswer::SameUser), PeerOwner::SameUser, true,
         "its process token names our user"},
        {"token names another user", Found(7, TokenAnswer::OtherUser, ListingAnswer::SameUser), PeerOwner::OtherUser,
         false, "its process token names another user"},
        {"tables unreadable after every attempt", WithRow(RowAnswer::Unreadable), PeerOwner::Unknown, false,
         "the system's connection tables cannot be read"},
        {"row missing", WithRow(RowAnswer::Missing), PeerOwner::Unknown, false,
         "its connection is in neither of the system's connection tables"},
        {"owned by process 0, as under Wine", Found(0, TokenAnswer::OtherUser), PeerOwner::Unknown, true,
         "the system names no owner for its connection (process 0)"},
        {"our own user unreadable", noOwnUser, PeerOwner::Unknown, false, "our own user cannot be read"},
        {"addresses of our connection unreadable", noAddresses, PeerOwner::Unknown, false,
         "the addresses of our connection cannot be read"},
        {"our elevated instance: token refused, listed as ours",
         Found(7, TokenAnswer::Refused, ListingAnswer::SameUser), PeerOwner::SameUser, true,
         "its process token is refused to us and the process list names our user"},
        {"token unreadable, listed as ours", Found(7, TokenAnswer::Failed, ListingAnswer::SameUser),
         PeerOwner::SameUser, true, "its process token cannot be read and the process list names our user"},
        {"token refused, listed as another user's", Found(7, TokenAnswer::Refused, ListingAnswer::OtherUser),
         PeerOwner::OtherUser, false, "its process token is refused to us and the process list names another user"},
        {"token refused, hidden from the list", Found(7, TokenAnswer::Refused, ListingAnswer::Hidden),
         PeerOwner::OtherUser, false, "its process token is refused to us and the process list hides its user"},
        {"token refused, no list", Found(7, TokenAnswer::Refused), PeerOwner::OtherUser, false,
         "its process token is refused to us and the process list cannot be read"},
        {"token unreadable, no list", Found(7, TokenAnswer::Failed), PeerOwner::Unknown, false,
         "its process token cannot be read and the process list cannot be read"},
        {"process exited since the table was read", Found(7, TokenAnswer::Gone), PeerOwner::Unknown, false,
         "its process has exited since the system listed its connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PeerVerdict verdict = JudgePeer(c.lookup);
        EXPECT_EQ(c.owner, verdict.owner);
        EXPECT_EQ(c.forwarded, verdict.forwarded);
        EXPECT_EQ(c.reason, verdict.reason);
    }
}

// The owner of the connection can exit between the read of the table and the
// look-up of its process: the id then names no process, which is neither
// another user's process nor one whose token is refused.
TEST(PeerOwner, OwnerThatExitedIsNotTakenForAnotherUser) {
    struct Case {
        uint32_t openError;
        PeerOwner owner;
        const char* reason;
    };
    const Case cases[] = {
        {kErrorInvalidParameter, PeerOwner::Unknown, "its process has exited since the system listed its connection"},
        {kErrorAccessDenied, PeerOwner::OtherUser,
         "its process token is refused to us and the process list hides its user"},
        {6, PeerOwner::OtherUser, "its process token cannot be read and the process list hides its user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openError);
        // A process that is not (or no longer) listed is hidden from the list.
        const PeerVerdict verdict = JudgePeer(Found(7, OpenFailure(c.openError), ListingAnswer::Hidden));
        EXPECT_EQ(c.owner, verdict.owner);
        EXPECT_FALSE(verdict.forwarded);
        EXPECT_EQ(c.reason, verdict.reason);
    }
}

TEST(PeerOwner, VerdictText) {
    EXPECT_EQ(
        "EprMode(): the instance on port 4009 runs as another user; its process token names another user, so the "
        "request is not forwarded to it",
        PeerVerdictText("4009", JudgePeer(Found(7, TokenAnswer::OtherUser))));
    EXPECT_EQ(
        "EprMode(): the instance on port 4009 runs as our user; its process token names our user, so the request is "
        "forwarded to it",
        PeerVerdictText("4009", JudgePeer(Found(7, TokenAnswer::SameUser))));
    EXPECT_EQ(
        "EprMode(): the instance on port 51000 runs as an unknown user; the system names no owner for its "
        "connection (process 0), so the request is forwarded to it",
        PeerVerdictText("51000", JudgePeer(Found(0, TokenAnswer::Failed))));
    EXPECT_EQ(
        "EprMode(): the instance on port 4009 runs as an unknown user; its process has exited since the system "
        "listed its connection, so the request is not forwarded to it",
        PeerVerdictText("4009", JudgePeer(Found(7, TokenAnswer::Gone))));
}

// A row is looked for in the IPv4 table, then in the IPv6 table (a dual-stack
// listener); a table that could not be read leaves a row missing from the
// other one undecided. The IPv6 table, which can take seconds to read, is read
// only when the IPv4 table holds no such row.
TEST(PeerOwner, RowFromEitherTable) {
    const OwnerRow found4{RowAnswer::Found, 4}, found6{RowAnswer::Found, 6}, missing{RowAnswer::Missing, 0},
        unreadable{RowAnswer::Unreadable, 0};
    struct Case {
        OwnerRow v4, v6, row;
        int v6Reads;
    };
    const Case cases[] = {
        {found4, found6, found4, 0},          {found4, unreadable, found4, 0}, {missing, found6, found6, 1},
        {unreadable, found6, found6, 1},      {missing, missing, missing, 1},  {missing, unreadable, unreadable, 1},
        {unreadable, missing, unreadable, 1},
    };
    for (const Case& c : cases) {
        int v6Reads = 0;
        const OwnerRow row = EitherTable(c.v4, [&] {
            ++v6Reads;
            return c.v6;
        });
        EXPECT_EQ(c.row.answer, row.answer);
        EXPECT_EQ(c.row.pid, row.pid);
        EXPECT_EQ(c.v6Reads, v6Reads);
    }
}

// A table that grows between the call that tells its size and the call that
// fills it (other processes opening connections) is asked for again with room
// to spare, so that it fits at the next call unless it keeps outgrowing that
// room; a bounded number of times.
TEST(PeerOwner, TableReadUntilItFits) {
    constexpr uint32_t kRow = 24, kEmpty = 4, k1200Rows = 4 + 1200 * kRow;
    struct Case {
        const char* name;
        uint32_t size;                      // what the table first tells
        std::function<uint32_t(int)> grow;  // how much it grows after the call of this number (from 1) told its size
        bool failsOtherwise;
        bool read;
        int calls;
    };
    const auto none = [](int) { return 0u; };
    const Case cases[] = {
        {"empty, still", kEmpty, none, false, true, 2},  // size, then rows
        {"1,200 rows, still", k1200Rows, none, false, true, 2},
        {"empty, one row more at each call", kEmpty, [](int) { return kRow; }, false, true, 2},
        {"1,200 rows, 50 more at each call", k1200Rows, [](int) { return 50 * kRow; }, false, true, 2},
        {"1,200 rows, 400 more once", k1200Rows, [](int call) { return call == 1 ? 400 * kRow : 0; }, false, true, 3},
        {"doubles at each call: given up", k1200Rows, [](int call) { return k1200Rows << (call - 1); }, false, false,
         kOwnerTableAttempts},
        {"any other failure ends the read", kEmpty, none, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t tableSize = c.size;
        int calls = 0;
        std::vector<uint8_t> buffer;
        const bool read = ReadGrowingTable(buffer, [&](std::vector<uint8_t>& b, uint32_t& size) {
            ++calls;
            if (c.failsOtherwise) return TableRead::Failed;
            if (size != b.size()) ADD_FAILURE() << "size " << size << " for a buffer of " << b.size();
            if (b.size() < tableSize) {
                size = tableSize;
                tableSize += c.grow(calls);
                return TableRead::TooSmall;
            }
            std::fill(b.begin(), b.begin() + tableSize, uint8_t{0xAB});
            return TableRead::Fits;
        });
        EXPECT_EQ(c.read, read);
        EXPECT_EQ(c.calls, calls);
        if (read) {
            ASSERT_GE(buffer.size(), tableSize);
            EXPECT_EQ(0xAB, buffer[tableSize - 1]);
        }
    }
    EXPECT_EQ(UINT32_MAX, TableBufferSize(UINT32_MAX - 1));  // saturates rather than wraps
}

// A table read into a buffer: its row count, then its rows. A table with no
// rows is its count alone; a count the buffer cannot hold makes it unreadable.
TEST(PeerOwner, RowsOfATable) {
    const auto table = [](uint32_t count, size_t size) {
        std::vector<uint8_t> b(size, 0xCD);
        if (size >= 4) std::memcpy(b.data(), &count, 4);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> buffer;
        size_t rowSize;
        std::optional<uint32_t> rows;
    };
    const Case cases[] = {
        {"no rows: the count alone", table(0, 4), 24, 0u},
        {"no rows, room to spare", table(0, 4 + 4096), 24, 0u},
        {"one row", table(1, 28), 24, 1u},
        {"one IPv6 row", table(1, 60), 56, 1u},
        {"two rows, one byte short", table(2, 51), 24, std::nullopt},
        {"a count without its rows", table(1, 4), 24, std::nullopt},
        {"a count beyond any buffer", table(UINT32_MAX, 4 + 4096), 24, std::nullopt},
        {"shorter than the count", std::vector<uint8_t>(3, 0), 24, std::nullopt},
        {"nothing", {}, 24, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rows, TableRowCount(c.buffer, 4, c.rowSize));
    }
}
