#include <gtest/gtest.h>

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PeerVerdict verdict = JudgePeer(c.lookup);
        EXPECT_EQ(c.owner, verdict.owner);
        EXPECT_EQ(c.forwarded, verdict.forwarded);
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
}

// A row is looked for in the IPv4 table, then in the IPv6 table (a dual-stack
// listener); a table that could not be read leaves a row missing from the
// other one undecided.
TEST(PeerOwner, RowFromEitherTable) {
    const OwnerRow found4{RowAnswer::Found, 4}, found6{RowAnswer::Found, 6}, missing{RowAnswer::Missing, 0},
        unreadable{RowAnswer::Unreadable, 0};
    struct Case {
        OwnerRow v4, v6, row;
    };
    const Case cases[] = {
        {found4, found6, found4},          {found4, unreadable, found4}, {missing, found6, found6},
        {unreadable, found6, found6},      {missing, missing, missing},  {missing, unreadable, unreadable},
        {unreadable, missing, unreadable},
    };
    for (const Case& c : cases) {
        const OwnerRow row = EitherTable(c.v4, c.v6);
        EXPECT_EQ(c.row.answer, row.answer);
        EXPECT_EQ(c.row.pid, row.pid);
    }
}

// A table that grows between the call that tells its size and the call that
// fills it (other processes opening connections) is asked for again with the
// new size, a bounded number of times.
TEST(PeerOwner, TableReadUntilItFits) {
    struct Case {
        int growths;  // how many times the table grows just after telling its size
        bool failsOtherwise;
        bool read;
        int calls;
    };
    const Case cases[] = {
        {0, false, true, 2},  // size, then rows
        {1, false, true, 3},
        {kOwnerTableAttempts - 2, false, true, kOwnerTableAttempts},
        {kOwnerTableAttempts - 1, false, false, kOwnerTableAttempts},  // keeps growing: given up
        {1000, false, false, kOwnerTableAttempts},
        {0, true, false, 1},  // any other failure ends the read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.growths);
        uint32_t tableSize = 24;
        int growthsLeft = c.growths, calls = 0;
        std::vector<uint8_t> buffer;
        const bool read = ReadGrowingTable(buffer, [&](std::vector<uint8_t>& b, uint32_t& size) {
            ++calls;
            if (c.failsOtherwise) return TableRead::Failed;
            if (b.size() < tableSize) {
                size = tableSize;
                if (growthsLeft > 0) {
                    --growthsLeft;
                    tableSize += 24;
                }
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
}
