#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace MV {
class SimpleRunLoop;
}

namespace Music {

// Hexadecimal text to bytes, two digits per byte; odd-length or empty text,
// and text with a character that is no hexadecimal digit, give no bytes.
std::vector<uint8_t> bytesFromHex(const std::string& text);

// Each byte as exactly two hexadecimal digits.
std::string bytesToHex(const std::vector<uint8_t>& bytes, bool upperCase);

// Reads the DNS name that starts at the position into dotted text (appended to
// name) and returns the position of its last byte: the terminating zero or the
// second byte of a compression pointer. Empty when the name leads outside the
// datagram or a pointer chain loops.
std::optional<size_t> readNodeName(const std::vector<uint8_t>& datagram, size_t position, std::string& name);

// Looks a host name up on the local network with one multicast DNS query and
// keeps the IPv4 address of the first matching answer.
class MDNSResolver : public std::enable_shared_from_this<MDNSResolver> {
public:
    // The first A record of a reply whose name matches.
    struct Answer {
        uint16_t id = 0;
        // Empty when the address could not be converted to text.
        std::optional<std::string> address;
    };

    static std::shared_ptr<MDNSResolver> create();

    MDNSResolver(const MDNSResolver&) = delete;
    MDNSResolver& operator=(const MDNSResolver&) = delete;

    // Records the name and starts one lookup in the background.
    void resolve(const std::string& name);

    // The last answer, as dotted IPv4 text.
    std::optional<std::string> resolvedAddress() const;

    // The query datagram for an A record of the name.
    static std::vector<uint8_t> buildQuery(uint16_t id, const std::string& name);

    // Reads the header, the questions and the answer records of a reply; the
    // first A record of the name (letters compared without regard to case)
    // with at least four bytes of data. Empty for a datagram of 12 bytes or
    // fewer, without answers, without such a record, or malformed.
    static std::optional<Answer> findAnswer(const std::vector<uint8_t>& datagram, const std::string& name);

private:
    MDNSResolver();

    void sendQuery(const std::string& name);
    void doMDNSResponse(const std::string& name);
    // True when the datagram carried an accepted answer, which ends the job.
    bool handleDatagram(const std::vector<uint8_t>& datagram, const std::string& name);

    std::shared_ptr<MV::SimpleRunLoop> senderLoop_;
    std::shared_ptr<MV::SimpleRunLoop> listenerLoop_;
    mutable std::recursive_mutex lock_;
    std::string serviceName;
    std::optional<std::string> address;
    std::set<uint16_t> pendingIds;
};

}  // namespace Music
