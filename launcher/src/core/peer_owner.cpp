#include "peer_owner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text_format.h"

namespace launcher {

namespace {

std::string TokenAndListingReason(const PeerOwnerFacts& facts) {
    std::string reason;
    switch (facts.token) {
        case TokenAnswer::SameUser:
            return "its process token names our user";
        case TokenAnswer::OtherUser:
            return "its process token names another user";
        case TokenAnswer::Gone:
            return "its process has exited since the system listed its connection";
        case TokenAnswer::Refused:
            reason = "its process token is refused to us";
            break;
        case TokenAnswer::Failed:
            reason = "its process token cannot be read";
            break;
    }
    switch (facts.listing) {
        case ListingAnswer::SameUser:
            return reason + " and the process list names our user";
        case ListingAnswer::OtherUser:
            return reason + " and the process list names another user";
        case ListingAnswer::Hidden:
            return reason + " and the process list hides its user";
        case ListingAnswer::Failed:
            break;
    }
    return reason + " and the process list cannot be read";
}

PeerVerdict Undecided(std::string reason) { return PeerVerdict{PeerOwner::Unknown, false, std::move(reason)}; }

}  // namespace

TokenAnswer OpenFailure(uint32_t error) {
    switch (error) {
        case kErrorAccessDenied:
            return TokenAnswer::Refused;
        case kErrorInvalidParameter:
            return TokenAnswer::Gone;
        default:
            return TokenAnswer::Failed;
    }
}

PeerOwner JudgePeerOwner(const PeerOwnerFacts& facts) {
    switch (facts.token) {
        case TokenAnswer::SameUser:
            return PeerOwner::SameUser;
        case TokenAnswer::OtherUser:
            return PeerOwner::OtherUser;
        case TokenAnswer::Gone:
            // Whoever holds its connection now, the system does not say.
            return PeerOwner::Unknown;
        case TokenAnswer::Refused:
        case TokenAnswer::Failed:
            break;
    }
    // An elevated process of our own user refuses us its token as a process
    // of another user does; the process list tells the two apart.
    switch (facts.listing) {
        case ListingAnswer::SameUser:
            return PeerOwner::SameUser;
        case ListingAnswer::OtherUser:
        case ListingAnswer::Hidden:
            return PeerOwner::OtherUser;
        case ListingAnswer::Failed:
            break;
    }
    return facts.token == TokenAnswer::Refused ? PeerOwner::OtherUser : PeerOwner::Unknown;
}

uint32_t TableBufferSize(uint32_t told) {
    const uint64_t size = uint64_t{told} + std::max<uint64_t>(told / 4, kTableHeadroomMin);
    return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

bool ReadGrowingTable(std::vector<uint8_t>& buffer,
                      const std::function<TableRead(std::vector<uint8_t>&, uint32_t&)>& read) {
    uint32_t size = static_cast<uint32_t>(buffer.size());
    for (int attempt = 0; attempt < kOwnerTableAttempts; ++attempt) {
        switch (read(buffer, size)) {
            case TableRead::Fits:
                return true;
            case TableRead::TooSmall:
                break;
            case TableRead::Failed:
                return false;
        }
        buffer.resize(TableBufferSize(size));
        size = static_cast<uint32_t>(buffer.size());
    }
    return false;
}

std::optional<uint32_t> TableRowCount(const std::vector<uint8_t>& buffer, size_t rowsOffset, size_t rowSize) {
    uint32_t count = 0;
    if (buffer.size() < sizeof count) return std::nullopt;
    std::memcpy(&count, buffer.data(), sizeof count);
    if (count == 0) return count;
    if (rowSize == 0 || buffer.size() < rowsOffset || (buffer.size() - rowsOffset) / rowSize < count)
        return std::nullopt;
    return count;
}

OwnerRow EitherTable(const OwnerRow& v4, const std::function<OwnerRow()>& readV6) {
    if (v4.answer == RowAnswer::Found) return v4;
    const OwnerRow v6 = readV6();
    if (v6.answer == RowAnswer::Found) return v6;
    if (v4.answer == RowAnswer::Unreadable || v6.answer == RowAnswer::Unreadable) return OwnerRow{};
    return OwnerRow{RowAnswer::Missing, 0};
}

PeerVerdict JudgePeer(const PeerLookup& lookup) {
    if (!lookup.addressesRead) return Undecided("the addresses of our connection cannot be read");
    switch (lookup.row.answer) {
        case RowAnswer::Unreadable:
            return Undecided("the system's connection tables cannot be read");
        case RowAnswer::Missing:
            return Undecided("its connection is in neither of the system's connection tables");
        case RowAnswer::Found:
            break;
    }
    if (lookup.row.pid == 0)
        return PeerVerdict{PeerOwner::Unknown, true, "the system names no owner for its connection (process 0)"};
    if (!lookup.ownUserRead) return Undecided("our own user cannot be read");
    const PeerOwner owner = JudgePeerOwner(lookup.facts);
    return PeerVerdict{owner, owner == PeerOwner::SameUser, TokenAndListingReason(lookup.facts)};
}

std::string PeerVerdictText(const std::string& port, const PeerVerdict& verdict) {
    const char* who = verdict.owner == PeerOwner::SameUser    ? "our user"
                      : verdict.owner == PeerOwner::OtherUser ? "another user"
                                                              : "an unknown user";
    return Format("EprMode(): the instance on port %s runs as %s; %s, so the request is %sforwarded to it",
                  port.c_str(), who, verdict.reason.c_str(), verdict.forwarded ? "" : "not ");
}

}  // namespace launcher
