/*
 * Encrypts and decrypts buffers in place with the Blowfish block cipher and converts bytes to and
 * from standard Base64 text. The Blowfish class derives its subkeys from at most the first 72
 * password bytes. BlowfishCrypt either encrypts each 8-byte block on its own, with words loaded
 * little-endian or big-endian, or, when a nonzero vector is given, XORs the data with a counter
 * keystream. DecryptPadded adds removal of trailing pad bytes on top of BlowfishCrypt, and the
 * string helpers fix its word order.
 */
#include "crashreport/toolkit/files/QelCrypt.h"

#include "crashreport/toolkit/files/BlowfishTables.h"
#include "crashreport/toolkit/files/ByteOrder.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr int keyBytesUsed = 72;

class Blowfish {
public:
    explicit Blowfish(const std::string& password) {
        std::memcpy(p_, blowfishInitialP, sizeof p_);
        std::memcpy(s_, blowfishInitialS, sizeof s_);
        // An empty password keys the cipher as one zero byte, so the cycling index below never
        // divides by a zero size.
        const std::string key = password.empty() ? std::string(1, '\0') : password;
        std::size_t k = 0;
        // The key bytes are cycled four at a time, read big-endian, into each of the 18 subkeys:
        // the key "abc" yields words from a b c a, then b c a b, and so on.
        for (std::uint32_t& word : p_) {
            std::uint32_t keyWord = 0;
            for (int i = 0; i < 4; ++i) {
                keyWord = keyWord << 8 | static_cast<unsigned char>(key[k]);
                k = (k + 1) % key.size();
            }
            word ^= keyWord;
        }
        std::uint32_t l = 0;
        std::uint32_t r = 0;
        // An all-zero block is then encrypted repeatedly, each output replacing the next pair of
        // subkeys and then of S-box entries, so each later encryption already uses the entries
        // replaced before it.
        for (int i = 0; i < 18; i += 2) {
            encrypt(l, r);
            p_[i] = l;
            p_[i + 1] = r;
        }
        for (auto& box : s_) {
            for (int i = 0; i < 256; i += 2) {
                encrypt(l, r);
                box[i] = l;
                box[i + 1] = r;
            }
        }
    }

    // Runs sixteen rounds, two per iteration, then whitens with the last two subkeys and swaps the
    // halves; decrypt runs the same steps with the subkeys in reverse order and so undoes encrypt.
    void encrypt(std::uint32_t& l, std::uint32_t& r) const {
        for (int i = 0; i < 16; i += 2) {
            l ^= p_[i];
            r ^= f(l);
            r ^= p_[i + 1];
            l ^= f(r);
        }
        l ^= p_[16];
        r ^= p_[17];
        std::swap(l, r);
    }

    void decrypt(std::uint32_t& l, std::uint32_t& r) const {
        for (int i = 17; i > 1; i -= 2) {
            l ^= p_[i];
            r ^= f(l);
            r ^= p_[i - 1];
            l ^= f(r);
        }
        l ^= p_[1];
        r ^= p_[0];
        std::swap(l, r);
    }

private:
    std::uint32_t f(std::uint32_t x) const {
        return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) +
               s_[3][x & 0xFF];
    }

    std::uint32_t p_[18];
    std::uint32_t s_[4][256];
};

template <bool nativeWords>
void cipherBlocks(const Blowfish& cipher, unsigned char* data, std::size_t blocks, bool encrypt) {
    constexpr auto load = nativeWords ? loadLittle32 : loadBig32;
    constexpr auto store = nativeWords ? storeLittle32 : storeBig32;
    // Only whole 8-byte blocks are processed; the caller passes length / 8, so a tail shorter than
    // a block is left as it is.
    for (unsigned char* block = data; block != data + blocks * 8; block += 8) {
        std::uint32_t l = load(block);
        std::uint32_t r = load(block + 4);
        if (encrypt) {
            cipher.encrypt(l, r);
        } else {
            cipher.decrypt(l, r);
        }
        store(block, l);
        store(block + 4, r);
    }
}

void applyCounterKeystream(const Blowfish& cipher, unsigned char* data, std::size_t blocks,
                           std::uint64_t vector) {
    // The vector is written least significant byte first. Before each block the eight bytes are
    // incremented as a big-endian number, carrying from byte 7 toward byte 0, so even the first
    // block uses the incremented counter; with vector 1 the first counter block is 01 00 00 00 00
    // 00 00 01.
    unsigned char counter[8];
    for (int i = 0; i < 8; ++i) {
        counter[i] = static_cast<unsigned char>(vector >> (8 * i));
    }
    for (unsigned char* block = data; block != data + blocks * 8; block += 8) {
        for (int i = 7; i >= 0 && ++counter[i] == 0; --i) {
        }
        std::uint32_t l = loadBig32(counter);
        std::uint32_t r = loadBig32(counter + 4);
        // Each keystream block is the encrypted counter, stored big-endian and XORed into the
        // data; because XOR undoes itself, the same call both encrypts and decrypts.
        cipher.encrypt(l, r);
        unsigned char keystream[8];
        storeBig32(keystream, l);
        storeBig32(keystream + 4, r);
        for (int i = 0; i < 8; ++i) {
            block[i] ^= keystream[i];
        }
    }
}

constexpr char base64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> makeBase64Values() {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(base64Alphabet[i])] = static_cast<signed char>(i);
    }
    return values;
}

constexpr std::array<signed char, 256> base64Values = makeBase64Values();

} // namespace

void BlowfishCrypt(void* data, std::size_t length, bool encrypt, bool nativeWords,
                   std::uint64_t vector, const std::string& password) {
    const std::size_t blocks = length / 8;
    if (blocks == 0) {
        return;
    }
    const Blowfish cipher(password.substr(0, keyBytesUsed));
    auto* bytes = static_cast<unsigned char*>(data);
    // A zero vector selects block-by-block mode in the word order asked for; any other vector
    // selects the counter keystream, which ignores both encrypt and nativeWords.
    if (vector == 0) {
        if (nativeWords) {
            cipherBlocks<true>(cipher, bytes, blocks, encrypt);
        } else {
            cipherBlocks<false>(cipher, bytes, blocks, encrypt);
        }
    } else {
        applyCounterKeystream(cipher, bytes, blocks, vector);
    }
}

void DecryptPadded(std::string& text, const std::string& password, std::uint64_t vector) {
    if (text.empty()) {
        return;
    }
    // With vector 0 this decrypts big-endian blocks; with a vector the keystream applies either
    // way. The last byte n then gives the pad length, which is removed only when n is 1 to 8 and
    // the last n bytes all equal n; a text ending 03 03 03 loses three bytes, and otherwise it
    // stays whole.
    BlowfishCrypt(text.data(), text.size(), vector != 0, false, vector, password);
    const auto n = static_cast<unsigned char>(text.back());
    if (n < 1 || n > 8 || n > text.size()) {
        return;
    }
    for (std::size_t i = text.size() - n; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) != n) {
            return;
        }
    }
    text.erase(text.size() - n);
}

void EncryptString(std::string& text, const std::string& password) {
    // Both string helpers use little-endian words in block mode and leave any tail shorter than 8
    // bytes untouched.
    BlowfishCrypt(text.data(), text.size(), true, true, 0, password);
}

void DecryptString(std::string& text, const std::string& password) {
    BlowfishCrypt(text.data(), text.size(), false, true, 0, password);
}

std::string Base64EncodeBuf(const void* buffer, std::size_t length) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    // The output is sized for whole groups and prefilled with '=', so padding needs no separate
    // write: the single byte "M" gives group 0x4D0000, indices 19 and 16, and "TQ==".
    std::string out((length + 2) / 3 * 4, '=');
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3, o += 4) {
        const std::uint32_t group =
            std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8 | std::uint32_t(in[i + 2]);
        o[0] = base64Alphabet[group >> 18];
        o[1] = base64Alphabet[(group >> 12) & 63];
        o[2] = base64Alphabet[(group >> 6) & 63];
        o[3] = base64Alphabet[group & 63];
    }
    if (i < length) {
        const bool two = i + 1 < length;
        const std::uint32_t group = std::uint32_t(in[i]) << 16 | (two ? in[i + 1] << 8 : 0);
        o[0] = base64Alphabet[group >> 18];
        o[1] = base64Alphabet[(group >> 12) & 63];
        if (two) {
            o[2] = base64Alphabet[(group >> 6) & 63];
        }
    }
    return out;
}

std::string Base64Encode(const std::string& bytes) {
    return Base64EncodeBuf(bytes.data(), bytes.size());
}

std::string Base64DecodeBuf(const char* text, std::size_t count) {
    // Only lengths that are a nonzero multiple of 4 are decoded; any other length yields an empty
    // string.
    if (text == nullptr || count < 1 || count % 4 != 0) {
        return {};
    }
    std::string out(count / 4 * 3, '\0');
    std::size_t produced = 0;
    for (std::size_t g = 0; g < count; g += 4) {
        std::uint32_t group = 0;
        int valid = 0;
        while (valid < 4) {
            // A character outside the alphabet, '=' included, ends the group early. Only the last
            // group may stop after two or three characters; anywhere else, decoding stops with the
            // bytes produced so far.
            const signed char v = base64Values[static_cast<unsigned char>(text[g + valid])];
            if (v < 0) {
                break;
            }
            group = group << 6 | static_cast<std::uint32_t>(v);
            ++valid;
        }
        const bool lastGroup = g + 4 == count;
        if (valid < 4 && !(lastGroup && valid >= 2)) {
            break;
        }
        // Missing characters are shifted in as zeros and valid - 1 bytes are kept: "TQ==" has two
        // valid characters, giving group 19<<18 | 16<<12 and the single byte 0x4D.
        group <<= 6 * (4 - valid);
        const int bytes = valid - 1;
        for (int b = 0; b < bytes; ++b) {
            out[produced++] = static_cast<char>(group >> (16 - 8 * b));
        }
        if (valid < 4) {
            break;
        }
    }
    out.resize(produced);
    return out;
}

std::string Base64Decode(const std::string& text) {
    return Base64DecodeBuf(text.data(), text.size());
}
