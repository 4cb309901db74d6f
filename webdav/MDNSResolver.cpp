/*
 * Looks a host name up with one multicast DNS query and waits for the reply on a second socket. A
 * lookup posts two jobs: one binds the multicast port and reads datagrams until an accepted answer
 * or a timeout, the other draws an id, records it as pending and sends the query. A reply counts
 * only if its id is pending, and its address is kept only if the name is still the one last asked
 * for. The name, the address and the pending ids are shared between the caller and the jobs, so
 * they are touched under the lock; the parsing functions work on their arguments alone.
 */
#include "webdav/MDNSResolver.h"

#include "toolkit/MVScopedRecursiveLock.h"
#include "toolkit/SimpleRunLoop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>

namespace Music {

namespace {

const char* const kResponseTag = "Music::MDNSResolver::doMDNSResponse";
const char* const kGroup = "224.0.0.251";
const uint16_t kPort = 5353;
const size_t kHeaderSize = 12;
const size_t kMaxDatagram = 2048;
// Limits each single wait for a datagram, not the whole job: a datagram that arrives and is not
// accepted starts the 15 seconds anew.
const int kListenTimeoutMs = 15000;

// Tracing for whoever debugs the lookup; it never reaches the program's log.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void printError(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Closes the socket when the job ends, on every path.
class SocketHandle {
public:
    // SOCK_CLOEXEC keeps the descriptor from being inherited by a program started through exec.
    SocketHandle() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~SocketHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time, by then perhaps one that belongs to
    // something else.
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // The size handed to the system is that of T, so the caller must pass exactly the type the
    // option expects: int for most, timeval for the timeout, ip_mreq for the membership.
    template <typename T>
    bool set(int level, int option, const T& value) {
        return ::setsockopt(fd_, level, option, &value, sizeof(value)) == 0;
    }

private:
    int fd_;
};

// Network byte order, high byte first: 0x14 0xE9 gives 5353. There is no bounds check here; the
// caller must have made sure that position + 1 lies inside the datagram.
uint16_t readUint16(const std::vector<uint8_t>& datagram, size_t position) {
    return static_cast<uint16_t>((datagram[position] << 8) | datagram[position + 1]);
}

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Collects labels until the zero byte. A compression pointer is followed by a recursive call that
// shares the visited set, yet the position returned is the end of the name where it began, not
// where the pointer led, so that the caller can go on with the record behind it.
std::optional<size_t> readNodeNameFrom(const std::vector<uint8_t>& datagram, size_t position, std::string& name,
                                       std::set<size_t>& visited) {
    while (true) {
        // Each length byte may be read once per name. Meeting one again means that pointers lead
        // in a circle, which would otherwise recurse without end.
        if (position >= datagram.size() || !visited.insert(position).second)
            return std::nullopt;
        const uint8_t length = datagram[position];
        if (length == 0)
            return position;
        if (!name.empty())
            name += ".";
        trace("%s: pResourceRecordData == 0x%X\n", "Music::readNodeName", length);
        // Two set top bits mark a pointer; the other six bits and the next byte are an offset from
        // the start of the datagram. 0xC1 0x2C leads to 0x012C, which is 300.
        if (length >= 192) {
            if (position + 1 >= datagram.size())
                return std::nullopt;
            const size_t target = (static_cast<size_t>(length & 0x3F) << 8) | datagram[position + 1];
            // Starts empty because the dot has already been added above. If name itself were
            // passed on, the first label behind the pointer would get a second dot.
            std::string rest;
            if (!readNodeNameFrom(datagram, target, rest, visited))
                return std::nullopt;
            name += rest;
            return position + 1;
        }
        // A label may reach exactly to the end of the datagram; the next round then finds no
        // terminating zero and gives up.
        if (position + 1 + length > datagram.size())
            return std::nullopt;
        name.append(reinterpret_cast<const char*>(&datagram[position + 1]), length);
        position += 1 + length;
    }
}

// A question's name: a label that does not fit, or a compression pointer,
// ends it. Returns the position after the name; empty when it runs outside.
std::optional<size_t> readQuestionName(const std::vector<uint8_t>& datagram, size_t position, std::string& name) {
    while (position < datagram.size()) {
        const uint8_t length = datagram[position];
        if (length == 0)
            return position + 1;
        // The pointer is skipped, not followed, so the name keeps just the labels before it. The
        // position returned may lie past the end; findAnswer checks it before reading on.
        if (length >= 192)
            return position + 2;
        trace("%s: pResourceRecordData size == %d\n", kResponseTag, length);
        // The length byte and its label take length + 1 bytes: with 5 bytes left, a label of 4
        // fits and one of 5 does not. The subtraction cannot wrap, since the loop keeps position
        // below the size.
        if (length >= datagram.size() - position) {
            trace("%s: size >= (result - (pResourceRecordData-buf)) %d\n", kResponseTag,
                  static_cast<int>(datagram.size() - position));
            return std::nullopt;
        }
        if (!name.empty())
            name += ".";
        name.append(reinterpret_cast<const char*>(&datagram[position + 1]), length);
        position += 1 + length;
    }
    return std::nullopt;
}

}  // namespace

std::vector<uint8_t> bytesFromHex(const std::string& text) {
    if (text.empty() || text.size() % 2 != 0)
        return {};
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const std::string piece = text.substr(i, 2);
        char* end = nullptr;
        const long value = std::strtol(piece.c_str(), &end, 16);
        // strtol by itself also accepts a leading space or sign, so " 5" and "+5" would pass as
        // numbers; the test of the first character stops them. The end pointer catches a bad
        // second character, as in "5g".
        if (!std::isxdigit(static_cast<unsigned char>(piece[0])) || end != piece.c_str() + 2)
            return {};
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    }
    return bytes;
}

std::string bytesToHex(const std::vector<uint8_t>& bytes, bool upperCase) {
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    const char* digits = upperCase ? upper : lower;
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::optional<size_t> readNodeName(const std::vector<uint8_t>& datagram, size_t position, std::string& name) {
    std::set<size_t> visited;
    return readNodeNameFrom(datagram, position, name, visited);
}

MDNSResolver::MDNSResolver() = default;

std::shared_ptr<MDNSResolver> MDNSResolver::create() {
    // The constructor is private, which rules out make_shared. The object has to be owned by a
    // shared_ptr from the start, because resolve() calls shared_from_this().
    std::shared_ptr<MDNSResolver> resolver(new MDNSResolver());
    resolver->senderLoop_ = MV::SimpleRunLoop::create();
    resolver->listenerLoop_ = MV::SimpleRunLoop::create();
    return resolver;
}

void MDNSResolver::resolve(const std::string& name) {
    MVScopedRecursiveLock lock(lock_);
    // An address found earlier stays visible while the same name is looked up again; only another
    // name drops it at once, so that the caller never gets the old device's address for the new
    // name.
    if (!sameName(name, serviceName) && address)
        address.reset();
    serviceName = name;
    // Both jobs hold the resolver, which therefore outlives its last outside owner until they are
    // done. The listener blocks while it waits, so the query is posted to a loop of its own.
    std::shared_ptr<MDNSResolver> self = shared_from_this();
    listenerLoop_->post([self, name] { self->doMDNSResponse(name); });
    senderLoop_->post([self, name] { self->sendQuery(name); });
}

std::optional<std::string> MDNSResolver::resolvedAddress() const {
    MVScopedRecursiveLock lock(lock_);
    return address;
}

std::vector<uint8_t> MDNSResolver::buildQuery(uint16_t id, const std::string& name) {
    // The header: the id, flags of zero, one question, and zero for the three record counts.
    std::vector<uint8_t> datagram = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id & 0xFF), 0, 0, 0, 1,
                                     0, 0, 0, 0, 0, 0};
    std::istringstream labels(name);
    std::string label;
    // Each label goes in behind its length: "a.local" becomes 01 'a' 05 'local'. A trailing dot
    // adds nothing, because getline yields no empty piece after the last separator.
    while (std::getline(labels, label, '.')) {
        // A label is at most 63 bytes; a longer one would read as a pointer.
        label.resize(std::min<size_t>(label.size(), 63));
        datagram.push_back(static_cast<uint8_t>(label.size()));
        datagram.insert(datagram.end(), label.begin(), label.end());
    }
    // The zero that ends the name, then type 1 (A) and class 1 (IN), two bytes each.
    datagram.insert(datagram.end(), {0, 0, 1, 0, 1});
    return datagram;
}

std::optional<MDNSResolver::Answer> MDNSResolver::findAnswer(const std::vector<uint8_t>& datagram,
                                                             const std::string& name) {
    if (datagram.size() <= kHeaderSize)
        return std::nullopt;
    const uint16_t id = readUint16(datagram, 0);
    const uint16_t questions = readUint16(datagram, 4);
    const uint16_t answers = readUint16(datagram, 6);
    if (answers == 0)
        return std::nullopt;

    trace("%s: number of questions %d\n", kResponseTag, questions);
    size_t position = kHeaderSize;
    // Used for the trace only; the answer does not depend on it.
    std::string deviceNode;
    for (uint16_t i = 0; i < questions; ++i) {
        std::string question;
        const std::optional<size_t> end = readQuestionName(datagram, position, question);
        // Type and class, four bytes, follow the name and must be inside too, as they are read or
        // skipped below.
        if (!end || *end + 4 > datagram.size())
            return std::nullopt;
        position = *end;
        trace("%s: query name node %s type=%d\n", kResponseTag, question.c_str(), readUint16(datagram, position));
        position += 4;
        if (deviceNode.empty() && !question.empty()) {
            deviceNode = question;
            trace("%s: device node name %s\n", kResponseTag, deviceNode.c_str());
        }
    }

    for (uint16_t i = 0; i < answers; ++i) {
        std::string recordName;
        const std::optional<size_t> last = readNodeName(datagram, position, recordName);
        // The name's last byte is followed by ten fixed bytes: type, class, a four-byte lifetime
        // and the data length. If the name ends at 41, the type is at 42, the length at 50 and the
        // data at 52.
        if (!last || *last + 1 + 10 > datagram.size())
            return std::nullopt;
        position = *last + 1;
        const uint16_t type = readUint16(datagram, position);
        const uint16_t length = readUint16(datagram, position + 8);
        const size_t data = position + 10;
        if (data + length > datagram.size())
            return std::nullopt;
        // Moved on before the record is judged, so that each continue below finds the next record
        // in the right place.
        position = data + length;
        trace("%s: response record node name %s\n", kResponseTag, recordName.c_str());
        if (!sameName(recordName, name)) {
            trace("%s: received name '%s' != service name '%s'\n", kResponseTag, recordName.c_str(), name.c_str());
            continue;
        }
        if (type != 1) {
            trace("%s: response type is not equal IPv4. rt = %d\n", kResponseTag, type);
            continue;
        }
        // Longer data is accepted; the first four bytes are taken as the address.
        if (length < 4) {
            trace("%s: IPv4 size < 4. size = %d\n", kResponseTag, length);
            continue;
        }
        Answer answer;
        answer.id = id;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &datagram[data], text, sizeof(text))) {
            trace("%s: inet_ntop converted to address %s\n", kResponseTag, text);
            answer.address = text;
        } else {
            trace("%s: failed to convert address using inet_ntop\n", kResponseTag);
        }
        return answer;
    }
    return std::nullopt;
}

void MDNSResolver::sendQuery(const std::string& name) {
    SocketHandle socket;
    if (!socket.valid())
        return;
    if (!socket.set(SOL_SOCKET, SO_BROADCAST, 1)) {
        printError("Error: Could not open set socket to broadcast mode");
        return;
    }
    if (!socket.set(SOL_SOCKET, SO_REUSEADDR, 1)) {
        printError("Error: ipv4_socket - setsockopt failed for SO_REUSEADDR");
        return;
    }

    std::mt19937 generator(static_cast<std::mt19937::result_type>(std::time(nullptr)));
    // Zero is left out of the range, so a datagram with id 0 matches no pending query.
    const uint16_t id = static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 65535)(generator));
    {
        // Recorded before the query leaves: handleDatagram drops a reply with an unknown id, and a
        // quick one could arrive before an id recorded later.
        MVScopedRecursiveLock lock(lock_);
        pendingIds.insert(id);
    }

    const std::vector<uint8_t> datagram = buildQuery(id, name);
    sockaddr_in group = {};
    group.sin_family = AF_INET;
    group.sin_port = htons(kPort);
    ::inet_pton(AF_INET, kGroup, &group.sin_addr);
    if (::sendto(socket.fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&group),
                 sizeof(group)) < 0)
        printError("Error: Could not open send broadcast.");
}

void MDNSResolver::doMDNSResponse(const std::string& name) {
    SocketHandle socket;
    if (!socket.valid()) {
        printError("Error: listenForPackets - socket() failed.");
        return;
    }
    timeval timeout = {};
    timeout.tv_sec = kListenTimeoutMs / 1000;
    timeout.tv_usec = (kListenTimeoutMs % 1000) * 1000;
    if (!socket.set(SOL_SOCKET, SO_RCVTIMEO, timeout)) {
        printError("Error: listenForPackets - setsockopt failed for SO_RCVTIMEO");
        trace("%s: setsockopt failed for option SO_RCVTIMEO\n", kResponseTag);
        return;
    }
    if (!socket.set(SOL_SOCKET, SO_BROADCAST, 1)) {
        printError("Error: Could not open set socket to broadcast mode");
        return;
    }
    // Has to precede bind() to have an effect. It lets this socket share port 5353 with another
    // one on the machine that also allows reuse.
    if (!socket.set(SOL_SOCKET, SO_REUSEADDR, 1)) {
        printError("Error: listenForPackets - setsockopt failed for SO_REUSEADDR");
        return;
    }
    ip_mreq membership = {};
    ::inet_pton(AF_INET, kGroup, &membership.imr_multiaddr);
    membership.imr_interface.s_addr = htonl(INADDR_ANY);
    // Without joining the group, datagrams sent to the multicast address need not be delivered to
    // this socket, even though the port is bound.
    if (!socket.set(IPPROTO_IP, IP_ADD_MEMBERSHIP, membership)) {
        printError("Error: listenForPackets - setsockopt failed for IP_ADD_MEMBERSHIP");
        return;
    }
    if (!socket.set(IPPROTO_IP, IP_MULTICAST_LOOP, static_cast<unsigned char>(1))) {
        printError("Error: listenForPackets - setsockopt failed for IP_MULTICAST_LOOP");
        return;
    }
    sockaddr_in any = {};
    any.sin_family = AF_INET;
    any.sin_port = htons(kPort);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0) {
        printError("Error: listenForPackets - bind() failed.");
        return;
    }

    std::vector<uint8_t> buffer(kMaxDatagram);
    while (true) {
        const ssize_t received = ::recvfrom(socket.fd(), buffer.data(), buffer.size(), 0, nullptr, nullptr);
        // A wait that runs out also ends here, as -1 from recvfrom, and finishes the job without
        // an answer.
        if (received <= 0) {
            // Saved first, because the output in trace() may change errno.
            const int error = errno;
            trace("%s: recvfrom returned error %d\n", kResponseTag, static_cast<int>(received));
            trace("%s: last error code %d\n", kResponseTag, error);
            return;
        }
        // The copy has exactly the received length. The size checks in the parser rely on this;
        // the whole buffer would also show them bytes left from an earlier, longer datagram.
        if (handleDatagram(std::vector<uint8_t>(buffer.begin(), buffer.begin() + received), name))
            return;
    }
}

// Runs the cheap tests first: length, answer count, then id. The lock is released while the
// records are parsed and taken again to store the result.
bool MDNSResolver::handleDatagram(const std::vector<uint8_t>& datagram, const std::string& name) {
    if (datagram.size() <= kHeaderSize) {
        trace("%s: reseived packet with length <= %d\n", kResponseTag, static_cast<int>(kHeaderSize));
        return false;
    }
    trace("%s: received data (size=%d) '%s'\n", kResponseTag, static_cast<int>(datagram.size()),
          bytesToHex(datagram, true).c_str());
    // Bytes 6 and 7 hold the answer count; zero there is typical of queries, which arrive on this
    // port as well.
    if (readUint16(datagram, 6) == 0)
        return false;
    {
        MVScopedRecursiveLock lock(lock_);
        if (pendingIds.count(readUint16(datagram, 0)) == 0)
            return false;
    }
    const std::optional<Answer> answer = findAnswer(datagram, name);
    if (!answer)
        return false;
    MVScopedRecursiveLock lock(lock_);
    // The id is used up even if the name has changed since, so a second reply to the same query is
    // ignored.
    pendingIds.erase(answer->id);
    // A job still running for a name given up meanwhile must not hand the
    // caller the address of another device.
    if (sameName(name, serviceName))
        address = answer->address;
    return true;
}

}  // namespace Music
