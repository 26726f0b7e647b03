/*
 * Finds the mail exchanger of a mail domain with a small DNS client over UDP. LookupMxHost asks
 * the system's name servers from SystemDnsConfig. Without them, it first walks NS referrals down
 * from the root servers to the base domain's name servers. DnsQuery sends one query made by
 * BuildDnsQuery to every server at once and checks replies with ReadDnsReply, which parses names
 * with readDnsName and records with readRecords, every read bounds-checked through Packet. Query
 * ids come from one shared, mutex-guarded generator.
 */
#include "crashreport/send/DnsMx.h"

#include "crashreport/send/NetSocket.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/socket.h>

namespace {

// The fixed DNS header length; the question name starts right after it.
constexpr std::size_t headerSize = 12;
constexpr std::size_t maxNameLength = 255;
// Replies are read into a buffer of this size; recvfrom cuts a longer datagram to it.
constexpr std::size_t maxPacket = 512;

struct Packet {
    const std::uint8_t* data;
    std::size_t size;

    bool has(std::size_t offset, std::size_t count) const {
        // Checking offset first and then comparing count with size - offset keeps offset + count
        // from overflowing; e.g. size 12, offset 10, count 4 fails because 4 > 2.
        return offset <= size && count <= size - offset;
    }
    std::uint16_t word(std::size_t offset) const {
        // A big-endian 16-bit field; every caller first checks with has() that both bytes are
        // inside the packet.
        return std::uint16_t(data[offset] << 8 | data[offset + 1]);
    }
};

// Host names only: the name goes on to the resolver and into the mail dialogue.
bool isHostLabel(const std::uint8_t* label, std::size_t length) {
    return std::all_of(label, label + length, [](std::uint8_t c) {
        // Dots are not accepted inside a label, so the joined text always has exactly as many
        // levels as the packet has labels.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// Reads a name at offset and moves offset past it. Compression pointers may only point
// backwards, before the label that holds them, so a name can never loop, and every byte read
// lies inside the packet.
bool readDnsName(const Packet& packet, std::size_t& offset, std::string& name) {
    name.clear();
    std::size_t at = offset;
    bool jumped = false;
    for (;;) {
        if (!packet.has(at, 1)) {
            return false;
        }
        const std::uint8_t length = packet.data[at];
        // Per the DNS format, a length byte with both top bits set is a compression pointer whose
        // low 14 bits give the offset where the name goes on.
        if ((length & 0xC0) == 0xC0) {
            if (!packet.has(at, 2)) {
                return false;
            }
            const std::size_t target = std::size_t(packet.word(at) & 0x3FFF);
            // Each jump must land strictly before the pointer, so the walk always ends; e.g. a
            // pointer at offset 40 to offset 40 or 50 is refused.
            if (target >= at) {
                return false;
            }
            // Only the first pointer decides where the caller resumes: two bytes past it, because
            // the part of the name written in place ends there.
            if (!jumped) {
                offset = at + 2;
                jumped = true;
            }
            at = target;
            continue;
        }
        // The remaining top-bit patterns are not plain label lengths, so the name is refused.
        if (length & 0xC0) {
            return false;
        }
        // The zero-length root label ends the name; when no jump was taken, the caller resumes
        // just past it.
        if (length == 0) {
            if (!jumped) {
                offset = at + 1;
            }
            return true;
        }
        // The 255 limit counts the joined text, including the dot each label adds; e.g. a name
        // already 250 long cannot take a 5-byte label, since 250 + 5 + 1 > 255.
        if (!packet.has(at + 1, length) || name.size() + length + 1 > maxNameLength ||
            !isHostLabel(packet.data + at + 1, length)) {
            return false;
        }
        if (!name.empty()) {
            name += '.';
        }
        name.append(reinterpret_cast<const char*>(packet.data + at + 1), length);
        at += 1 + length;
    }
}

std::string dottedAddress(const std::uint8_t* bytes) {
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

// Reads count records; names of the wanted type go to names, A records to addresses.
bool readRecords(const Packet& packet, std::size_t& offset, int count, std::uint16_t wanted,
                 std::vector<std::string>* names, std::vector<std::string>* addresses) {
    // Each record is an owner name, then ten fixed bytes with the type at 0 and the data length at
    // 8, then the data.
    for (int i = 0; i < count; ++i) {
        std::string owner;
        if (!readDnsName(packet, offset, owner) || !packet.has(offset, 10)) {
            return false;
        }
        const std::uint16_t type = packet.word(offset);
        const std::uint16_t length = packet.word(offset + 8);
        offset += 10;
        if (!packet.has(offset, length)) {
            return false;
        }
        const std::size_t end = offset + length;
        if (names && type == wanted) {
            // MX data starts with a two-byte preference before the exchange name, so reading
            // starts two bytes in; other names start at once. The name may continue elsewhere
            // through compression, but its in-place part must end inside the record.
            std::size_t at = offset + (type == dnsTypeMx ? 2 : 0);
            std::string target;
            if (at > end || !readDnsName(packet, at, target) || at > end) {
                return false;
            }
            // A root name reads as empty text and is dropped.
            if (!target.empty()) {
                names->push_back(target);
            }
        } else if (addresses && type == dnsTypeA && length == 4) {
            addresses->push_back(dottedAddress(packet.data + offset));
        }
        // Jumping to the record's end skips any data left unread, so the next record starts in the
        // right place.
        offset = end;
    }
    return true;
}

std::string withoutTrailingDot(const std::string& name) {
    return !name.empty() && name.back() == '.' ? name.substr(0, name.size() - 1) : name;
}

// Splits on dots after dropping one trailing dot; "mail.example.org." gives mail, example and org.
// A doubled or leading dot, or empty text, yields an empty label, which BuildDnsQuery refuses.
std::vector<std::string> labelsOf(const std::string& name) {
    std::vector<std::string> labels;
    const std::string rest = withoutTrailingDot(name);
    std::size_t start = 0;
    while (start <= rest.size()) {
        const auto dot = rest.find('.', start);
        labels.push_back(
            rest.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    return labels;
}

// Concurrent lookups share one generator, seeded once and guarded by the lock; a reply is read
// only if it echoes this id.
std::uint16_t randomQueryId() {
    static std::mutex lock;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard guard(lock);
    return std::uint16_t(generator());
}

void appendUnique(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

// One datagram of at most maxPacket bytes within timeoutMs; -1 when none comes.
ssize_t receiveDatagram(int socket, std::uint8_t (&packet)[maxPacket], sockaddr_in& source,
                        int timeoutMs) {
    const std::int64_t deadline = NetClockMs() + timeoutMs;
    for (;;) {
        // Datagrams that keep arriving do not hold the lookup past its deadline.
        const std::int64_t left = deadline - NetClockMs();
        if (left <= 0) {
            return -1;
        }
        pollfd entry{socket, POLLIN, 0};
        // poll waits only for the time left, so one call never outlasts timeoutMs; after EINTR it
        // waits again for what remains.
        const int ready = poll(&entry, 1, int(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return -1;
        }
        socklen_t length = sizeof source;
        // The source address is filled in so that DnsQuery can take replies only from servers it
        // asked.
        return recvfrom(socket, packet, maxPacket, 0, reinterpret_cast<sockaddr*>(&source),
                        &length);
    }
}

bool wasAsked(const std::vector<sockaddr_in>& asked, const sockaddr_in& source) {
    return std::any_of(asked.begin(), asked.end(), [&](const sockaddr_in& server) {
        // Address and port are compared; the family is not, since every entry here is IPv4.
        return server.sin_addr.s_addr == source.sin_addr.s_addr &&
               server.sin_port == source.sin_port;
    });
}

// Keeps the last three labels by finding the third dot from the end; e.g. "a.b.example.co.uk"
// gives "example.co.uk". A domain with fewer than three dots, such as "mail.example.org", comes
// back whole.
std::string baseDomainOf(const std::string& domain) {
    std::size_t cut = domain.size();
    for (int dots = 0; dots < 3; ++dots) {
        cut = cut == 0 ? std::string::npos : domain.rfind('.', cut - 1);
        if (cut == std::string::npos) {
            return domain;
        }
    }
    return domain.substr(cut + 1);
}

std::string mxOf(const std::vector<std::string>& servers, const std::string& domain,
                 const std::string& baseDomain, const TDnsConfig& config) {
    // The base domain is asked only when the full domain gives no MX; the first exchanger in reply
    // order is taken.
    TDnsAnswer found = DnsQuery(servers, domain, dnsTypeMx, config);
    if (found.answers.empty() && baseDomain != domain) {
        found = DnsQuery(servers, baseDomain, dnsTypeMx, config);
    }
    return found.answers.empty() ? std::string() : found.answers.front();
}

// Walks down from the root servers to the name servers of the base domain.
std::vector<std::string> nameServersFromRoot(const std::string& baseDomain,
                                             const TDnsConfig& config) {
    // Each round asks the servers the last referral named, by address or by name, for the base
    // domain's NS records. The walk ends on an answer, on a reply without referrals, or after ten
    // rounds.
    TDnsAnswer found = DnsQuery(config.rootServers, baseDomain, dnsTypeNs, config);
    for (int round = 0; round < 10 && found.answers.empty() && !found.referrals.empty(); ++round) {
        found = DnsQuery(found.referrals, baseDomain, dnsTypeNs, config);
    }
    return found.answers;
}

} // namespace

// Only lines whose first word is nameserver and whose second word parses as IPv4 count. A missing
// file gives no servers, which sends LookupMxHost to the root servers.
TDnsConfig SystemDnsConfig(const std::string& resolvConf) {
    TDnsConfig config;
    std::ifstream file(resolvConf);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string keyword;
        std::string server;
        in_addr parsed{};
        if (words >> keyword >> server && keyword == "nameserver" &&
            inet_pton(AF_INET, server.c_str(), &parsed) == 1) {
            appendUnique(config.servers, server);
        }
    }
    return config;
}

std::vector<std::uint8_t> BuildDnsQuery(std::uint16_t id, const std::string& name,
                                        std::uint16_t type) {
    // The twelve header bytes start with the id and announce one question; the name follows as
    // length-prefixed labels.
    std::vector<std::uint8_t> packet = {
        std::uint8_t(id >> 8), std::uint8_t(id), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    for (const std::string& label : labelsOf(name)) {
        // DNS allows at most 63 bytes in a label; an empty label comes from a stray dot or from
        // empty text.
        if (label.empty() || label.size() > 63) {
            return {};
        }
        packet.push_back(std::uint8_t(label.size()));
        packet.insert(packet.end(), label.begin(), label.end());
    }
    packet.push_back(0);
    // The written name, with its length bytes and closing zero, must fit in 255 bytes.
    if (packet.size() - headerSize > maxNameLength) {
        return {};
    }
    // The asked type, then the class that ReadDnsReply requires of the echoed question.
    packet.insert(packet.end(), {std::uint8_t(type >> 8), std::uint8_t(type), 0, 1});
    return packet;
}

bool ReadDnsReply(const std::uint8_t* data, std::size_t size, std::uint16_t id,
                  const std::string& name, std::uint16_t type, TDnsAnswer& answer) {
    const Packet packet{data, size};
    answer = {};
    // The reply must echo the id, have the response bit set and carry exactly one question.
    if (!packet.has(0, headerSize) || packet.word(0) != id || !(data[2] & 0x80) ||
        packet.word(4) != 1) {
        return false;
    }
    std::size_t offset = headerSize;
    std::string asked;
    // The echoed question must match name (case folded, trailing dot ignored), type and class, so
    // a reply to any other query is refused.
    if (!readDnsName(packet, offset, asked) || !packet.has(offset, 4) ||
        !SameTextFolded(asked, withoutTrailingDot(name)) || packet.word(offset) != type ||
        packet.word(offset + 2) != 1) {
        return false;
    }
    offset += 4;
    // A failure (no such name, server failure, refusal) answers the query without names.
    if ((data[3] & 0x0F) != 0) {
        return true;
    }
    const bool ns = type == dnsTypeNs;
    std::vector<std::string> authorities;
    // Answer, authority and additional sections follow in that order, with their counts at header
    // offsets 6, 8 and 10. For NS queries, authority names and additional A addresses become
    // referrals; for other types those sections are only read through to check the packet.
    if (!readRecords(packet, offset, packet.word(6), type, &answer.answers, nullptr) ||
        !readRecords(packet, offset, packet.word(8), type, ns ? &authorities : nullptr, nullptr) ||
        !readRecords(packet, offset, packet.word(10), type, nullptr,
                     ns ? &answer.referrals : nullptr)) {
        answer = {};
        return false;
    }
    answer.referrals.insert(answer.referrals.end(), authorities.begin(), authorities.end());
    return true;
}

TDnsAnswer DnsQuery(const std::vector<std::string>& servers, const std::string& name,
                    std::uint16_t type, const TDnsConfig& config) {
    // One socket and one id serve every server, and each server gets the same query.
    const std::uint16_t id = randomQueryId();
    const std::vector<std::uint8_t> query = BuildDnsQuery(id, name, type);
    TNetSocket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (query.empty() || !socket.valid()) {
        return {};
    }
    std::vector<sockaddr_in> asked;
    for (const std::string& server : servers) {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(config.port);
        target.sin_addr.s_addr = ResolveHostAddress(server);
        // A server is left out when its name gives no address, when its address was already asked
        // or when the send fails, so asked holds only servers that may reply.
        if (target.sin_addr.s_addr != INADDR_NONE && !wasAsked(asked, target) &&
            sendto(socket.fd(), query.data(), query.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&target),
                   sizeof target) == ssize_t(query.size())) {
            asked.push_back(target);
        }
    }
    // A datagram that fails a check (another source, another id, garbage) is no reply: it
    // neither ends the wait nor extends it.
    std::size_t replies = 0;
    std::int64_t deadline = NetClockMs() + config.replyMs;
    // Each counted reply restarts the replyMs wait, so the whole wait can reach one replyMs per
    // asked server.
    while (replies < asked.size()) {
        std::uint8_t packet[maxPacket];
        sockaddr_in source{};
        const ssize_t got = receiveDatagram(
            socket.fd(), packet, source, int(std::max<std::int64_t>(0, deadline - NetClockMs())));
        if (got < 0) {
            break;
        }
        TDnsAnswer answer;
        if (!wasAsked(asked, source) ||
            !ReadDnsReply(packet, std::size_t(got), id, name, type, answer)) {
            continue;
        }
        // The first reply with answers or referrals wins, even while other servers have not
        // replied.
        if (!answer.answers.empty() || !answer.referrals.empty()) {
            return answer;
        }
        ++replies;
        deadline = NetClockMs() + config.replyMs;
    }
    // Every asked server replied without names, or time ran out.
    return {};
}

std::string LookupMxHost(const std::string& address, const TDnsConfig& config) {
    const auto at = address.find('@');
    if (at == std::string::npos) {
        return {};
    }
    std::string domain = address.substr(at + 1);
    if (!domain.empty() && domain.back() == '>') {
        domain.pop_back();
    }
    domain = withoutTrailingDot(TrimmedText(domain));
    const std::string baseDomain = baseDomainOf(domain);
    // System servers are sent the recursive query directly; without them, the base domain's own
    // name servers are found from the root and asked instead.
    if (!config.servers.empty()) {
        return mxOf(config.servers, domain, baseDomain, config);
    }
    const std::vector<std::string> nameServers = nameServersFromRoot(baseDomain, config);
    return nameServers.empty() ? std::string() : mxOf(nameServers, domain, baseDomain, config);
}
