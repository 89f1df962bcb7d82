// EPR mode under Wine against a real listener on 127.0.0.1 (an ephemeral port).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "launcher_sandbox.h"

using launcher_test::BasicLac;
using launcher_test::Sandbox;
using zvtest::Wine;

namespace {

// How the stand-in instance answers the ping.
enum class Answer { Accept, WrongValue, CloseAtOnce, Silent };

// One instance: accepts one connection, reads the count byte and the ping
// frame, answers as told, then records every byte until the launcher closes.
class Listener {
public:
    // A dual-stack listener is an IPv6 socket that takes IPv4 connections too:
    // it sees the launcher at ::ffff:127.0.0.1.
    explicit Listener(Answer answer, bool dualStack = false) : answer_(answer) {
        fd_ = socket(dualStack ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in6 a6 = {};
        a6.sin6_family = AF_INET6;
        inet_pton(AF_INET6, "::ffff:127.0.0.1", &a6.sin6_addr);
        const int v6only = 0;
        if (dualStack && setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only) != 0)
            throw std::runtime_error("cannot take IPv4 connections on an IPv6 socket");
        sockaddr* address = dualStack ? reinterpret_cast<sockaddr*>(&a6) : reinterpret_cast<sockaddr*>(&a);
        socklen_t size = dualStack ? sizeof a6 : sizeof a;
        if (bind(fd_, address, size) != 0 || listen(fd_, 4) != 0) throw std::runtime_error("cannot listen");
        getsockname(fd_, address, &size);
        port_ = ntohs(dualStack ? a6.sin6_port : a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Listener() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }

    std::string port() const { return std::to_string(port_); }
    // The bytes received, once the launcher has closed the connection (or none came).
    std::string received() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return bytes_;
    }
    bool connected() const { return connected_; }

private:
    void serve() {
        pollfd p = {fd_, POLLIN, 0};
        while (!stop_ && poll(&p, 1, 100) == 0) {
        }
        if (stop_ && !(p.revents & POLLIN)) return;
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        connected_ = true;
        char buf[4096];
        // The count byte and the ping frame: 7 bytes.
        while (bytes_.size() < 7) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            bytes_.append(buf, static_cast<size_t>(n));
        }
        const char reply = answer_ == Answer::Accept ? '\xFF' : '\x00';
        if (answer_ == Answer::CloseAtOnce) {
            close(c);
            return;
        }
        if (answer_ != Answer::Silent) send(c, &reply, 1, MSG_NOSIGNAL);
        for (ssize_t n; (n = recv(c, buf, sizeof buf, 0)) > 0;) bytes_.append(buf, static_cast<size_t>(n));
        close(c);
    }

    Answer answer_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::string bytes_;
};

// A port on which nothing listens.
std::string FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    close(fd);
    return std::to_string(ntohs(a.sin_port));
}

std::string EprLac(const std::string& port) { return BasicLac() + "epr=yes\nepr.port=" + port + "\n"; }

const std::string kCountAndPing("\x03\x00\x04PING", 7);

}  // namespace

// A delivered request starts nothing, whatever it holds.
TEST(Epr, DeliveredRequestStartsNothing) {
    const std::pair<const char*, std::string> cases[] = {
        {"open \"C:\\My Docs\\a.dcm\"", kCountAndPing + std::string("\x00\x04open\x00\x10"
                                                                    "C:\\My Docs\\a.dcm",
                                                                    24)},
        {"", std::string("\x01\x00\x04PING", 7)},  // no arguments: the count and the ping only
    };
    Wine wine;
    for (const auto& [tail, bytes] : cases) {
        SCOPED_TRACE(tail);
        Sandbox s(wine);
        Listener instance(Answer::Accept);
        s.writeLac(EprLac(instance.port()));
        Wine::Result r = s.run(tail);
        ASSERT_TRUE(r.started) << r.output;
        EXPECT_EQ(8000, r.exitCode);
        EXPECT_TRUE(s.runs().empty());
        EXPECT_EQ(bytes, instance.received());
        // The log stays open without a run: no exit entries.
        EXPECT_EQ(std::string::npos, s.log().find("Exit code")) << s.log();
    }
}

// The owner check's verdict is logged, forwarded or not. Wine lists every
// connection without its owner (process 0): the request goes on as when the
// system names none, whether the instance listens on an IPv4 socket or on a
// dual-stack IPv6 one (its end of the connection is then in the IPv6 table).
TEST(Epr, OwnerVerdictIsLogged) {
    Wine wine;
    for (const bool dualStack : {false, true}) {
        SCOPED_TRACE(dualStack ? "dual-stack IPv6 listener" : "IPv4 listener");
        Sandbox s(wine);
        Listener instance(Answer::Accept, dualStack);
        s.writeLac(EprLac(instance.port()));
        Wine::Result r = s.run("open doc1");
        ASSERT_TRUE(r.started) << r.output;
        EXPECT_EQ(8000, r.exitCode);
        EXPECT_TRUE(s.runs().empty());
        EXPECT_EQ(kCountAndPing + std::string("\x00\x04open\x00\x04"
                                              "doc1",
                                              12),
                  instance.received());
        EXPECT_NE(std::string::npos,
                  s.log().find("EprMode(): the instance on port " + instance.port() +
                               " runs as an unknown user; the system names no owner for its connection (process 0), "
                               "so the request is forwarded to it\r\n"))
            << s.log();
    }
}

// An instance that does not accept the ping gets nothing more, and the
// application starts with the arguments.
TEST(Epr, RefusedPingStartsTheApplication) {
    struct Case {
        const char* name;
        Answer answer;
        const char* entry;
    };
    const Case cases[] = {
        {"reply 0x00", Answer::WrongValue, "Ping replied with an incorrect value: 0\n\r\n"},
        {"closed without a reply", Answer::CloseAtOnce, "No Ping reply received.  Error: 0\n\r\n"},
    };
    Wine wine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox s(wine);
        Listener instance(c.answer);
        s.writeLac(EprLac(instance.port()));
        s.control("exit=5\n");
        Wine::Result r = s.run("open doc1");
        ASSERT_TRUE(r.started) << r.output;
        EXPECT_EQ(5, r.exitCode);
        ASSERT_EQ(1u, s.runs().size());
        EXPECT_EQ("open doc1", s.runs()[0].cmdline.substr(s.runs()[0].cmdline.size() - 9));
        EXPECT_EQ(kCountAndPing, instance.received());
        EXPECT_NE(std::string::npos, s.log().find(c.entry)) << s.log();
    }
}

TEST(Epr, NoInstanceDropsOnlyClosingCommands) {
    struct Case {
        const char* tail;
        int exitCode;
        size_t runs;
    };
    const Case cases[] = {
        {"close_alldocs", 8000, 0},
        {"DOCUMENTCANCELED doc1", 5, 1},  // not a closing command
        {"open doc1", 5, 1},
    };
    Wine wine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        Sandbox s(wine);
        s.writeLac(EprLac(FreePort()) + "debug=no\n");
        s.control("exit=5\n");
        Wine::Result r = s.run(c.tail);
        ASSERT_TRUE(r.started) << r.output;
        EXPECT_EQ(c.exitCode, r.exitCode);
        EXPECT_EQ(c.runs, s.runs().size());
        EXPECT_NE(std::string::npos, s.log().find("Unable to connect to server!\r\n")) << s.log();
    }
}

// A request the wire format cannot carry is not cut: it is logged, no
// connection is made, and the application starts with all of it; a closing
// command starts nothing instead (a second instance only to close it).
TEST(Epr, RequestBeyondTheWireFormatIsRefused) {
    struct Case {
        std::string tail;
        int exitCode;
        size_t runs;
        std::string entry;
    };
    std::string documents;
    for (int i = 0; i < 20; ++i) documents += " doc" + std::to_string(i);
    const Case cases[] = {
        {"open" + documents, 5, 1, "EprMode(): the request has 21 arguments"},
        {"CLOSE" + documents, 8000, 0, "EprMode(): the closing command CLOSE is dropped; nothing is started\r\n"},
        {"documentfinished " + std::string(512, 'd'), 8000, 0, "EprMode(): argument 2 holds 512 characters"},
    };
    Wine wine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail.substr(0, 20));
        Sandbox s(wine);
        Listener instance(Answer::Accept);
        s.writeLac(EprLac(instance.port()));
        s.control("exit=5\n");
        Wine::Result r = s.run(c.tail);
        ASSERT_TRUE(r.started) << r.output;
        EXPECT_EQ(c.exitCode, r.exitCode);
        ASSERT_EQ(c.runs, s.runs().size());
        if (c.runs) {
            EXPECT_NE(std::string::npos, s.runs()[0].cmdline.find(c.tail));
        }
        EXPECT_NE(std::string::npos, s.log().find(c.entry)) << s.log();
        EXPECT_EQ("", instance.received());
        EXPECT_FALSE(instance.connected());
    }
}

// A port that names no service fails the address look-up: logged, and the
// application starts with the arguments.
TEST(Epr, PortNamingNoServiceStartsTheApplication) {
    Wine wine;
    Sandbox s(wine);
    s.writeLac(EprLac("no-such-service") + "debug=yes\n");
    s.control("exit=5\n");
    Wine::Result r = s.run("open doc1");
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(5, r.exitCode);
    ASSERT_EQ(1u, s.runs().size());
    EXPECT_EQ("open doc1", s.runs()[0].cmdline.substr(s.runs()[0].cmdline.size() - 9));
    const std::string log = s.log();
    const size_t trying = log.find("EprMode: Trying to connect with port no-such-service\r\n");
    const size_t failed = log.find("getaddrinfo failed: ");
    ASSERT_NE(std::string::npos, trying) << log;
    ASSERT_NE(std::string::npos, failed) << log;
    EXPECT_LT(trying, failed);
    EXPECT_EQ(std::string::npos, log.find("Unable to connect to server!")) << log;
}

// A port text beyond 65535 that the address look-up would wrap onto the port
// of a listening instance (70000 is 4464) reaches no instance: it is logged,
// and the launcher goes on as when none answers.
TEST(Epr, PortBeyondRangeReachesNoInstance) {
    struct Case {
        const char* tail;
        uint64_t wraps;  // added to the instance's port
        int exitCode;
        size_t runs;
    };
    const Case cases[] = {
        {"open doc1", uint64_t{1} << 16, 5, 1},
        {"close", uint64_t{1} << 32, 8000, 0},
    };
    Wine wine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        Sandbox s(wine);
        Listener instance(Answer::Accept);
        const std::string port = std::to_string(std::stoull(instance.port()) + c.wraps);
        s.writeLac(EprLac(port));
        s.control("exit=5\n");
        Wine::Result r = s.run(c.tail);
        ASSERT_TRUE(r.started) << r.output;
        EXPECT_EQ(c.exitCode, r.exitCode) << s.log();
        EXPECT_EQ(c.runs, s.runs().size());
        EXPECT_EQ("", instance.received());
        EXPECT_FALSE(instance.connected());
        const std::string log = s.log();
        const size_t refused = log.find("EprMode(): the port \"" + port +
                                        "\" is neither a number from 1 to 65535 nor a service name; no instance is "
                                        "looked for on it\r\n");
        ASSERT_NE(std::string::npos, refused) << log;
        EXPECT_NE(std::string::npos, log.find("Unable to connect to server!\r\n", refused)) << log;
    }
}

// Slow: an instance that never answers holds the start back for the 60-second
// reply time-out.
TEST(EprSlow, SilentInstanceDelaysTheStartBySixtySeconds) {
    Wine wine;
    Sandbox s(wine);
    Listener instance(Answer::Silent);
    s.writeLac(EprLac(instance.port()));
    s.control("exit=5\n");
    const auto started = std::chrono::steady_clock::now();
    Wine::Result r = s.run("open doc1", std::chrono::seconds(180));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(r.started) << r.output;
    EXPECT_EQ(5, r.exitCode);
    EXPECT_EQ(1u, s.runs().size());
    EXPECT_GE(took, std::chrono::seconds(59));
    EXPECT_LT(took, std::chrono::seconds(120));  // one time-out, not two (a busy machine starts Wine slowly)
    EXPECT_EQ(kCountAndPing, instance.received());
    EXPECT_NE(std::string::npos, s.log().find("No Ping reply received.  Error: 10060\n\r\n")) << s.log();
}
