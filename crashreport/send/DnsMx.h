#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the mail-exchanger lookup asks. The program uses the system's name servers; tests
// point it at a stand-in on the loopback.
struct TDnsConfig {
    std::vector<std::string> servers;
    std::uint16_t port = 53;
    int replyMs = 5000;
    // Asked when there are no name servers: the Internet's root servers lettered A and K.
    std::vector<std::string> rootServers{"a.root-servers.net", "k.root-servers.net"};
};

// The IPv4 "nameserver" entries of a resolver configuration file, in order, without repeats.
TDnsConfig SystemDnsConfig(const std::string& resolvConf = "/etc/resolv.conf");

constexpr std::uint16_t dnsTypeA = 1;
constexpr std::uint16_t dnsTypeNs = 2;
constexpr std::uint16_t dnsTypeMx = 15;

// The names a reply gives: the answers of the asked type, and for name-server queries the
// servers a referral names (authority names and additional addresses, as dotted text).
struct TDnsAnswer {
    std::vector<std::string> answers;
    std::vector<std::string> referrals;
};

// A recursive query for name; empty when the name cannot be written as labels.
std::vector<std::uint8_t> BuildDnsQuery(std::uint16_t id, const std::string& name,
                                        std::uint16_t type);
// False when the packet is no well-formed answer to exactly this query (id, question, type).
// An answer that reports an error is one without names.
bool ReadDnsReply(const std::uint8_t* data, std::size_t size, std::uint16_t id,
                  const std::string& name, std::uint16_t type, TDnsAnswer& answer);
// Asks every server (names resolved first) and reads up to as many replies; the first reply
// that gives a name wins.
TDnsAnswer DnsQuery(const std::vector<std::string>& servers, const std::string& name,
                    std::uint16_t type, const TDnsConfig& config);
// The mail exchanger of the address's domain (its last three labels when the domain has
// none); empty when none is found.
std::string LookupMxHost(const std::string& address, const TDnsConfig& config);
