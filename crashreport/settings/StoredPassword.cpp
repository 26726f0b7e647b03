/*
 * Turns a setting's plain text into its stored form and back, using two Blowfish keystream passes
 * keyed by server and account.
 */
#include "crashreport/settings/StoredPassword.h"

#include "crashreport/toolkit/files/QelCrypt.h"

#include <cstdint>

namespace {

constexpr std::uint64_t serverPassStart = 0x5A3C96E1;
constexpr std::uint64_t accountPassStart = 0x1E87D24B;
constexpr std::size_t blockSize = 8;

// The keystream mode works the same in both directions.
void applyKeystreams(std::string& data, const std::string& server, const std::string& account) {
    BlowfishCrypt(data.data(), data.size(), false, false, serverPassStart, server);
    BlowfishCrypt(data.data(), data.size(), false, false, accountPassStart, account);
}

} // namespace

std::string EncipherSetting(std::string plain, const std::string& server,
                            const std::string& account) {
    // The text is rounded up to a multiple of eight with zeros: 5 bytes become 8, while 8 and 0
    // stay as they are.
    plain.resize((plain.size() + blockSize - 1) / blockSize * blockSize, '\0');
    applyKeystreams(plain, server, account);
    return plain;
}

std::string DecipherSetting(std::string stored, const std::string& server,
                            const std::string& account) {
    applyKeystreams(stored, server, account);
    const auto end = stored.find_last_not_of('\0');
    // Every trailing zero byte is removed, so zeros that ended the plain text are removed too.
    stored.erase(end == std::string::npos ? 0 : end + 1);
    return stored;
}
