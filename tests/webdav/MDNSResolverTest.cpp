/*
 * Tests the mDNS resolver first on datagrams built byte by byte, then against a responder thread
 * on the real port. The first tests need no network: small helpers assemble headers, names and
 * records, including malformed ones, and the parsing functions are called directly. The later
 * tests move into a network namespace of their own, start the responder and then let a resolver
 * send its query, so that the responder can hear it. Test and responder threads share the recorded
 * queries under a mutex and steer each other through two atomic flags.
 */
#include "webdav/MDNSResolver.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Music::MDNSResolver;

// Takes ints and keeps the low eight bits of each, so that header() can pass id >> 8 without
// narrowing errors.
void append(Bytes& bytes, std::initializer_list<int> values) {
    for (int value : values)
        bytes.push_back(static_cast<uint8_t>(value));
}

// Writes a name as length-prefixed labels with a closing zero: "a.bc" becomes 1 'a' 2 'b' 'c' 0.
// The last label has no dot behind it, so the end of the text serves as one, and start then passes
// the size and ends the loop.
void appendName(Bytes& bytes, const std::string& dotted) {
    size_t start = 0;
    while (start <= dotted.size()) {
        size_t dot = dotted.find('.', start);
        if (dot == std::string::npos)
            dot = dotted.size();
        bytes.push_back(static_cast<uint8_t>(dot - start));
        bytes.insert(bytes.end(), dotted.begin() + start, dotted.begin() + dot);
        start = dot + 1;
    }
    bytes.push_back(0);
}

// Twelve bytes with 16-bit fields, high byte first. 0x84 marks an authoritative response. The
// counts go into low bytes only, so they must stay below 256: header(7, 0, 1) gives 0 7 0x84 0,
// then 0 0 and 0 1 for the counts, then four zeros.
Bytes header(uint16_t id, int questions, int answers) {
    Bytes bytes;
    append(bytes, {id >> 8, id & 0xFF, 0x84, 0x00, 0, questions, 0, answers, 0, 0, 0, 0});
    return bytes;
}

// An answer record after its name: type, class IN, a time to live, the data.
void appendRecord(Bytes& bytes, int type, const Bytes& data) {
    // Type and data length are written as one low byte after a zero, so both must stay below 256.
    append(bytes, {0, type, 0, 1, 0, 0, 0, 120, 0, static_cast<int>(data.size())});
    bytes.insert(bytes.end(), data.begin(), data.end());
}

// The record's name starts directly after the header, at offset 12, because there is no question
// before it.
Bytes reply(uint16_t id, const std::string& name, const Bytes& ipv4) {
    Bytes bytes = header(id, 0, 1);
    appendName(bytes, name);
    appendRecord(bytes, 1, ipv4);
    return bytes;
}

const std::string kName = "Varel.abc.local";

TEST(MDNSResolverTest, BytesFromHex) {
    struct Case {
        const char* text;
        // Empty for text that is not valid hex: an odd length or a foreign character rejects the
        // whole text, not just its end. "+f" and "0x" are included because strtol-like parsing
        // would accept them. Empty text gives the same result.
        Bytes bytes;
    } cases[] = {
        {"0aFF", {10, 255}}, {"abc", {}}, {"", {}}, {"00017f", {0, 1, 127}}, {"zz", {}}, {"+f", {}}, {"0x", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Music::bytesFromHex(c.text), c.bytes) << c.text;
    EXPECT_EQ(Music::bytesToHex({10, 255, 0}, true), "0AFF00");
    EXPECT_EQ(Music::bytesToHex({10, 255, 0}, false), "0aff00");
}

TEST(MDNSResolverTest, QueryCarriesOneQuestionForTheARecord) {
    Bytes expected = {0x12, 0x34, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    append(expected, {5, 'V', 'a', 'r', 'e', 'l', 3, 'a', 'b', 'c', 5, 'l', 'o', 'c', 'a', 'l', 0, 0, 1, 0, 1});
    const Bytes query = MDNSResolver::buildQuery(0x1234, kName);
    // 12 bytes of header, 17 for the name (5 + 3 + 5 letters, three lengths and the closing zero)
    // and 4 for type and class.
    EXPECT_EQ(query.size(), 33u);
    EXPECT_EQ(query, expected);
}

TEST(MDNSResolverTest, FindsTheFirstMatchingARecord) {
    // A question for the name, then the answers that point back to it.
    Bytes withPointer = header(7, 1, 1);
    appendName(withPointer, kName);
    // Type and class end the question. 0xC0, 12 then stands for the answer's name: a compression
    // pointer to offset 12, where the question's name begins.
    append(withPointer, {0, 1, 0, 1, 0xC0, 12});
    appendRecord(withPointer, 1, {192, 168, 1, 20});

    Bytes shortThenFull = header(7, 0, 2);
    appendName(shortThenFull, kName);
    // Three bytes cannot be an IPv4 address. The record must be passed over without ending the
    // search, so that the second one is found.
    appendRecord(shortThenFull, 1, {1, 2, 3});
    appendName(shortThenFull, kName);
    appendRecord(shortThenFull, 1, {10, 0, 0, 9});

    Bytes otherTypeAndName = header(7, 0, 3);
    appendName(otherTypeAndName, kName);
    // The first record fits the name but not the type, the second the type but not the name; only
    // the third fits both.
    appendRecord(otherTypeAndName, 28, Bytes(16, 1));
    appendName(otherTypeAndName, "other.abc.local");
    appendRecord(otherTypeAndName, 1, {10, 0, 0, 1});
    appendName(otherTypeAndName, kName);
    appendRecord(otherTypeAndName, 1, {10, 0, 0, 2});

    Bytes truncated = reply(7, kName, {10, 0, 0, 3});
    // The record still announces four bytes of data, but only three are left.
    truncated.pop_back();

    Bytes pointerLoop = header(7, 0, 1);
    // The pointer stands at offset 12 and points to offset 12, so following it without a limit
    // would never end.
    append(pointerLoop, {0xC0, 12});
    appendRecord(pointerLoop, 1, {10, 0, 0, 4});

    Bytes pointerOutside = header(7, 0, 1);
    // The low 14 bits give offset 0x3FF, which is 1023 and far beyond the end of this datagram.
    append(pointerOutside, {0xC3, 0xFF});
    appendRecord(pointerOutside, 1, {10, 0, 0, 5});

    Bytes noAnswers = header(7, 0, 0);
    // One byte more than the header, so this case does not depend on a length check but on the
    // answer count of 0.
    noAnswers.push_back(0);

    Bytes labelOutside = header(7, 1, 1);
    // The label announces 40 bytes and only two follow.
    append(labelOutside, {40, 'V', 'a'});

    struct Case {
        const char* what;
        Bytes datagram;
        // Null when no answer may be found.
        const char* address;
    } cases[] = {
        {"plain", reply(7, kName, {192, 168, 1, 2}), "192.168.1.2"},
        {"letter case differs", reply(7, "VAREL.ABC.Local", {10, 1, 2, 3}), "10.1.2.3"},
        {"pointer to the question", withPointer, "192.168.1.20"},
        {"short record skipped", shortThenFull, "10.0.0.9"},
        {"other type and name skipped", otherTypeAndName, "10.0.0.2"},
        {"other name only", reply(7, "Varel.abc.local.x", {10, 0, 0, 1}), nullptr},
        {"no answers", noAnswers, nullptr},
        {"header only", header(7, 0, 1), nullptr},
        {"record beyond the end", truncated, nullptr},
        {"pointer loop", pointerLoop, nullptr},
        {"pointer outside", pointerOutside, nullptr},
        {"question label outside", labelOutside, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<MDNSResolver::Answer> answer = MDNSResolver::findAnswer(c.datagram, kName);
        if (!c.address) {
            EXPECT_FALSE(answer) << c.what;
            continue;
        }
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->id, 7) << c.what;
        EXPECT_EQ(answer->address, std::optional<std::string>(c.address)) << c.what;
    }
}

TEST(MDNSResolverTest, ReadNodeNameReturnsTheNamesLastByte) {
    Bytes datagram = header(1, 0, 0);
    appendName(datagram, "a.bc");  // offsets 12..17
    append(datagram, {3, 'x', 'y', 'z', 0xC0, 12});  // offsets 18..23
    std::string name;
    // The result is the offset of the name's last byte, here the closing zero at 17, and not the
    // offset after it.
    EXPECT_EQ(Music::readNodeName(datagram, 12, name), std::optional<size_t>(17));
    EXPECT_EQ(name, "a.bc");
    name.clear();
    // After a pointer, the result is the pointer's second byte at 23 and not a place within the
    // name it leads to, so a caller can go on reading behind it. The name joins "xyz" with the
    // labels found at offset 12.
    EXPECT_EQ(Music::readNodeName(datagram, 18, name), std::optional<size_t>(23));
    EXPECT_EQ(name, "xyz.a.bc");
    name.clear();
    datagram.pop_back();
    EXPECT_FALSE(Music::readNodeName(datagram, 18, name)) << "a pointer cut off by the end";
}

// A responder on the mDNS port of a network namespace of the test's own, in
// which only the loopback interface exists and carries the multicast route.
class MDNSNamespaceTest : public testing::Test {
protected:
    // Creating a namespace usually needs privileges, so a refusal skips the test instead of
    // failing it.
    void SetUp() override {
        const std::string problem = enterNetworkNamespace();
        if (!problem.empty())
            GTEST_SKIP() << "no network namespace of our own for mDNS: " << problem;
    }

    // Also runs after a skipped SetUp, hence the checks for a thread and a socket. The flag is set
    // before the join, which would otherwise not return, and the socket is closed last because the
    // responder still polls it; its 50 ms timeout keeps the wait short.
    void TearDown() override {
        stop_ = true;
        if (responder_.joinable())
            responder_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }

    // unshare moves only the calling thread, and threads it starts later inherit the namespace, so
    // this must run before the responder and the resolver exist. Returns an empty string on
    // success, otherwise the step that failed with its system error.
    static std::string enterNetworkNamespace() {
        if (::unshare(CLONE_NEWNET) != 0)
            return std::string("unshare: ") + std::strerror(errno);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request = {};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        // The loopback interface of a new namespace starts out down.
        request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING | IFF_MULTICAST;
        std::string problem;
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            problem = std::string("loopback up: ") + std::strerror(errno);
        rtentry route = {};
        auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
        destination->sin_family = AF_INET;
        ::inet_pton(AF_INET, "224.0.0.0", &destination->sin_addr);
        auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
        mask->sin_family = AF_INET;
        ::inet_pton(AF_INET, "240.0.0.0", &mask->sin_addr);
        char device[] = "lo";
        route.rt_dev = device;
        route.rt_flags = RTF_UP;
        if (problem.empty() && ::ioctl(fd, SIOCADDRT, &route) != 0)
            problem = std::string("multicast route: ") + std::strerror(errno);
        ::close(fd);
        return problem;
    }

    // Answers the latest query for the name: first a reply under another id
    // and a bare header, which the resolver must ignore, then the answer. It
    // answers each query at once and repeats the answer whenever 50 ms pass
    // without a datagram, until the test ends, since the resolver may bind its
    // listener only after the query went out. The responder hears its own
    // answers too: answering those would flood its socket until the next
    // query found no room.
    void startResponder(const std::string& name, const Bytes& address) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd_, 0);
        const int one = 1;
        // Must be set before bind. On Linux, UDP sockets can share a port this way only if each of
        // them sets it, and the resolver's listener needs 5353 too.
        ASSERT_EQ(::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)), 0);
        sockaddr_in any = {};
        any.sin_family = AF_INET;
        any.sin_port = htons(5353);
        ASSERT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
        ip_mreq membership = {};
        ::inet_pton(AF_INET, "224.0.0.251", &membership.imr_multiaddr);
        ASSERT_EQ(::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)), 0);
        // Started after the group was joined, so no query sent from here on is missed. Name and
        // address are copied, as the thread outlives the arguments.
        responder_ = std::thread([this, name, address] { respond(name, address); });
    }

    void respond(const std::string& name, const Bytes& address) {
        sockaddr_in group = {};
        group.sin_family = AF_INET;
        group.sin_port = htons(5353);
        ::inet_pton(AF_INET, "224.0.0.251", &group.sin_addr);
        std::optional<uint16_t> id;
        while (!stop_) {
            pollfd wait = {fd_, POLLIN, 0};
            // Stays true when poll times out, which is what repeats the last answer during a quiet
            // spell.
            bool due = true;
            if (::poll(&wait, 1, 50) > 0) {
                Bytes buffer(2048);
                const ssize_t size = ::recv(fd_, buffer.data(), buffer.size(), 0);
                buffer.resize(size > 0 ? static_cast<size_t>(size) : 0);
                // Byte 7 is the low byte of the answer count: 0 in a query, 1 in the three
                // datagrams sent below. This is how the responder leaves its own replies
                // unrecorded and unanswered.
                due = buffer.size() > 12 && buffer[7] == 0;
                if (due) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    queries_.push_back(buffer);
                    id = static_cast<uint16_t>((buffer[0] << 8) | buffer[1]);
                }
            }
            // Before the first query there is no id to answer with. While answering_ is false,
            // queries are still recorded and the latest id is kept, so answers can begin as soon
            // as it turns true.
            if (!due || !id || !answering_)
                continue;
            // A neighbouring id that differs from the real one: 7 gives 8, and 65535 gives 1,
            // which avoids 0.
            const uint16_t otherId = static_cast<uint16_t>(*id == 65535 ? 1 : *id + 1);
            for (const Bytes& datagram :
                 {reply(otherId, name, {10, 9, 9, 9}), header(*id, 0, 1), reply(*id, name, address)})
                ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&group),
                         sizeof(group));
        }
    }

    // The inodes of the sockets bound to the mDNS port in this namespace,
    // other than the responder's.
    std::set<unsigned long> listenerSockets() {
        // A socket's inode number also appears in the system's UDP table, which lets the
        // responder's own entry be told from the resolver's.
        struct stat own = {};
        ::fstat(fd_, &own);
        std::set<unsigned long> inodes;
        std::ifstream table("/proc/self/net/udp");
        std::string line;
        // The first line holds the column titles.
        std::getline(table, line);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // The table shows local endpoints as address:port in hex, and 5353 is 14E9.
            if (local.size() > 5 && local.substr(local.size() - 5) == ":14E9" && inode != own.st_ino)
                inodes.insert(inode);
        }
        return inodes;
    }

    std::vector<Bytes> queries() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under the lock, so the caller can read the result while the responder goes on
        // adding queries.
        return queries_;
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> answering_{true};
    std::thread responder_;
    std::mutex mutex_;
    std::vector<Bytes> queries_;
};

TEST_F(MDNSNamespaceTest, TakesTheAddressFromTheAnswerToItsOwnQuery) {
    // The responder spells the name in another letter case than kName, so the match must ignore
    // case.
    startResponder("varel.ABC.local", {192, 168, 7, 42});
    std::shared_ptr<MDNSResolver> resolver = MDNSResolver::create();
    EXPECT_FALSE(resolver->resolvedAddress());
    resolver->resolve(kName);

    ASSERT_TRUE(testsupport::waitFor([&] { return resolver->resolvedAddress().has_value(); }));
    EXPECT_EQ(resolver->resolvedAddress(), std::optional<std::string>("192.168.7.42"));
    const std::vector<Bytes> sent = queries();
    // No second query was needed: the repeated answers reach a listener that was bound late.
    ASSERT_EQ(sent.size(), 1u);
    const uint16_t id = static_cast<uint16_t>((sent[0][0] << 8) | sent[0][1]);
    EXPECT_NE(id, 0);
    // Rebuilding the query from the id it carried checks the remaining bytes as well.
    EXPECT_EQ(sent[0], MDNSResolver::buildQuery(id, kName));

    // The same name keeps the answer; another one drops it at once.
    resolver->resolve("VAREL.abc.local");
    EXPECT_EQ(resolver->resolvedAddress(), std::optional<std::string>("192.168.7.42"));
    ASSERT_TRUE(testsupport::waitFor([&] { return queries().size() == 2; }));
    resolver->resolve("other.abc.local");
    EXPECT_FALSE(resolver->resolvedAddress());
}

TEST_F(MDNSNamespaceTest, KeepsNoAnswerForANameGivenUpMeanwhile) {
    // Set before the responder starts, so the first name cannot be resolved before it is given up.
    answering_ = false;
    startResponder("first.abc.local", {10, 0, 0, 1});
    std::shared_ptr<MDNSResolver> resolver = MDNSResolver::create();
    resolver->resolve("first.abc.local");
    std::set<unsigned long> firstListener;
    // Query and listener may appear in either order, so both are awaited. The one inode found
    // identifies the first listener from here on.
    ASSERT_TRUE(testsupport::waitFor([&] {
        firstListener = listenerSockets();
        return firstListener.size() == 1 && queries().size() == 1;
    }));
    resolver->resolve("second.abc.local");
    ASSERT_TRUE(testsupport::waitFor([&] { return queries().size() == 2; }));

    // The first listening job takes the answer for its own name and ends.
    answering_ = true;
    ASSERT_TRUE(testsupport::waitFor([&] { return listenerSockets().count(*firstListener.begin()) == 0; }));
    // The responder only ever answers for the first name, so an address here could only come from
    // the job that was given up.
    EXPECT_FALSE(resolver->resolvedAddress());
}

}  // namespace
