/*
 * Small helpers: a machine id hashed from a system file, random ids from one shared locked
 * generator, a reversible keyed byte scrambler, an hh:mm:ss formatter and a colour replacer.
 */
#include "engine/GeneralRoutines.h"

#include "engine/Bitmap32.h"
#include "engine/Hashes.h"
#include "engine/Vars.h"

#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <mutex>
#include <random>

namespace {

constexpr std::uint32_t machineIdModulus = 2147483647u;
constexpr char idAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Seeded once: ids made in the same clock tick must still differ.
std::mt19937_64& idGenerator() {
    // Seeded from four random_device draws; the static initialiser runs once even with several
    // threads.
    static std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return generator;
}

// The generator's state changes with every draw, so randomId holds this lock for all the draws of
// one id.
std::mutex idGeneratorLock;

unsigned char scrambleByte(unsigned char c, unsigned char k) {
    // XOR with the key masked below the range's top bit keeps the byte in its range: 100 lies in
    // 64–127 and only its low six bits change, so the same key restores it.
    if (c >= 128) {
        return c ^ (k & 0x7F);
    }
    if (c >= 64) {
        return c ^ (k & 0x3F);
    }
    if (c >= 32) {
        return c ^ (k & 0x1F);
    }
    return c;
}

} // namespace

std::int32_t getMachineId() {
    return getMachineId({"/etc/machine-id", "/var/lib/dbus/machine-id"});
}

std::int32_t getMachineId(const std::vector<std::string>& candidateFiles) {
    for (const std::string& path : candidateFiles) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray id = file.readAll().trimmed();
        // The modulus keeps the hash non-negative as int32; only the first file that opens counts.
        return std::int32_t(fnv1Hash32(id.constData(), std::size_t(id.size())) % machineIdModulus);
    }
    return 0;
}

std::string randomId(int n) {
    if (n <= 0) {
        return {};
    }
    // sizeof includes the terminating NUL, so indices 0 to 61 cover the 62 letters and digits.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(idAlphabet) - 2);
    std::string id(std::size_t(n), ' ');
    const std::lock_guard lock(idGeneratorLock);
    for (char& c : id) {
        c = idAlphabet[pick(idGenerator())];
    }
    return id;
}

std::string scrambleWithKey(const std::string& text) {
    return scrambleWithKey(text, vars().services.service.apiKey);
}

std::string scrambleWithKey(const std::string& text, const std::string& key) {
    if (text.empty() || key.empty()) {
        return {};
    }
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = char(scrambleByte(static_cast<unsigned char>(out[i]),
                                   static_cast<unsigned char>(key[i % key.size()])));
    }
    return out;
}

std::string formatSeconds(std::int64_t seconds) {
    const std::int64_t hours = seconds / 3600;
    // Example: 3725 seconds gives hours 1, minutes 62 - 60 = 2 and rest 5, so "01:02:05".
    const std::int64_t minutes = seconds / 60 - 60 * hours;
    const std::int64_t rest = seconds % 60;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(rest));
    return text;
}

void replaceColor(TColor from, TColor to, Bitmap32& bitmap) {
    // Only RGB is compared; fully transparent pixels are left alone whatever their colour.
    const TColor32 fromRgb = toColor32(from, 0) & 0x00FFFFFF;
    const TColor32 replacement = toColor32(to, 0xFF);
    TColor32* p = bitmap.bits();
    for (std::size_t i = 0, n = bitmap.pixelCount(); i < n; ++i) {
        if (alphaOf(p[i]) != 0 && (p[i] & 0x00FFFFFF) == fromRgb) {
            p[i] = replacement;
        }
    }
}
