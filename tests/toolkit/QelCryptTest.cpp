/*
 * Checks QelCrypt's Blowfish in plain block order, in native word order and in counter mode, as
 * well as its padded and string forms and its Base64 encoder and decoder. encryptedBlock encrypts
 * a copy in place through BlowfishCrypt; fromHex and toHex turn the expected values into bytes and
 * back through QByteArray. Fixed vectors pin single blocks. A run of the Python cryptography
 * package's ECB Blowfish, with the three modes rebuilt around it, then cross-checks random keys,
 * data and counters in one batch.
 */
#include "crashreport/toolkit/files/QelCrypt.h"

#include "OutsideTools.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

std::string fromHex(const std::string& hex) {
    return QByteArray::fromHex(QByteArray::fromStdString(hex)).toStdString();
}

std::string toHex(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toHex().toUpper().toStdString();
}

std::string encryptedBlock(const std::string& key, const std::string& plain, bool nativeWords,
                           std::uint64_t vector = 0) {
    std::string data = plain;
    // The arguments are the data, its length, encrypt rather than decrypt, the word order, the
    // counter vector, and the key.
    BlowfishCrypt(data.data(), data.size(), true, nativeWords, vector, key);
    return data;
}

} // namespace

TEST(Blowfish, PublishedEcbVectors) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    };
    for (const auto& [key, plain, cipher] : cases) {
        const std::string encrypted = encryptedBlock(fromHex(key), fromHex(plain), false);
        EXPECT_EQ(toHex(encrypted), cipher) << key;
        std::string decrypted = encrypted;
        // The same call with the encrypt flag false must restore the plain block.
        BlowfishCrypt(decrypted.data(), decrypted.size(), false, false, 0, fromHex(key));
        EXPECT_EQ(toHex(decrypted), plain) << key;
    }
}

TEST(Blowfish, PublishedVariableKeyVectors) {
    // Each case keys with the first n bytes of this one key and encrypts the same block.
    const std::string key = fromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    const std::pair<std::size_t, const char*> cases[] = {
        {1, "F9AD597C49DB005E"},  {2, "E91D21C1D961A6D6"},  {3, "E9C2B70A1BC65CF3"},
        {4, "BE1E639408640F05"},  {5, "B39E44481BDB1E6E"},  {8, "E87A244E2CC85E82"},
        {16, "93142887EE3BE15C"}, {24, "05044B62FA52D080"},
    };
    for (const auto& [n, cipher] : cases) {
        EXPECT_EQ(toHex(encryptedBlock(key.substr(0, n), fromHex("FEDCBA9876543210"), false)),
                  cipher)
            << n;
    }
}

TEST(Blowfish, ModesAndKeys) {
    EXPECT_EQ(toHex(encryptedBlock("", std::string(8, '\0'), false)), "4EF997456198DD78");
    EXPECT_EQ(toHex(encryptedBlock(std::string(8, '\0'), std::string(8, '\0'), true)),
              "4597F94E78DD9861");
    EXPECT_EQ(toHex(encryptedBlock("password", "ABCDEFGH", false)), "80C0E580238ABC8F");
    // The same key and block give a different result once native order is chosen: each 4-byte half
    // is read in the machine's byte order instead of big-endian, as the Python swap below rebuilds
    // it.
    EXPECT_EQ(toHex(encryptedBlock("password", "ABCDEFGH", true)), "A962B9D07922FFAF");
    // The counter is incremented before the first block: E(01 00 00 00 00 00 00 01).
    EXPECT_EQ(toHex(encryptedBlock("password", std::string(8, '\0'), false, 1)),
              toHex(encryptedBlock("password", fromHex("0100000000000001"), false)));
    // Thirteen bytes make one whole block and five left over; the leftover "tail!" is not
    // encrypted.
    const std::string counter = encryptedBlock("password", "secret\x02\x02tail!", false, 1);
    EXPECT_EQ(toHex(counter), "160415DC6CDF377D" + toHex("tail!"));

    // Bytes 57 to 72 of the password count; later ones do not.
    std::string longKey(80, 'k');
    const std::string base = encryptedBlock(longKey, "ABCDEFGH", false);
    // Index 70 lies in the range that counts, and index 75 lies beyond it.
    longKey[70] = 'x';
    const std::string changed = encryptedBlock(longKey, "ABCDEFGH", false);
    EXPECT_NE(base, changed);
    longKey[75] = 'x';
    EXPECT_EQ(encryptedBlock(longKey, "ABCDEFGH", false), changed);
}

TEST(Blowfish, PaddedAndStringForms) {
    const std::string key = "password";
    std::string text = fromHex("160415DC6CDF377D");
    // The block holds "secret" followed by two bytes of value 2, which the padded decrypt strips.
    DecryptPadded(text, key, 1);
    EXPECT_EQ(text, "secret");

    // A last byte n from 1 to 8 is removed along with n - 1 bytes before it, but only when all n
    // are equal. \x02\x03, 9 and 0 are kept as they are. A lone byte is shorter than a block and
    // so is never encrypted, and \x05 asks for more bytes than there are.
    const std::pair<std::string, std::string> pads[] = {
        {std::string("abcde\x03\x03\x03", 8), "abcde"},
        {std::string("abcdef\x02\x03", 8), std::string("abcdef\x02\x03", 8)},
        {std::string(8, '\x08'), ""},
        {std::string("abcdefg\x09", 8), std::string("abcdefg\x09", 8)},
        {std::string("abcdefg\x00", 8), std::string("abcdefg\x00", 8)},
        {std::string("\x05"), std::string("\x05")}, // shorter than its pad: nothing before it
        {std::string("\x01"), ""},
    };
    for (const auto& [plain, expected] : pads) {
        std::string data = plain;
        BlowfishCrypt(data.data(), data.size(), true, false, 0, key);
        DecryptPadded(data, key, 0);
        EXPECT_EQ(toHex(data), toHex(expected)) << toHex(plain);
    }

    std::string thirteen = "0123456789abc";
    EncryptString(thirteen, key);
    // Only the whole first block changes; the five leftover bytes pass through unchanged and come
    // back intact.
    EXPECT_EQ(thirteen.substr(8), "89abc");
    EXPECT_NE(thirteen.substr(0, 8), "01234567");
    DecryptString(thirteen, key);
    EXPECT_EQ(thirteen, "0123456789abc");
}

// Our modes rebuilt from an outside ECB implementation over random keys, data and vectors.
TEST(Blowfish, AgreesWithOutsideImplementation) {
    // The fixed seed makes every run use the same keys, data and vectors.
    std::mt19937 random(9);
    std::ostringstream requests;
    std::vector<std::string> ours;
    // Lengths 0 to 3 need help on the Python side, which does not accept keys that short, and 56
    // is the longest the library accepts there.
    const std::size_t keyLengths[] = {0, 1, 2, 3, 4, 7, 8, 16, 33, 56};
    const std::size_t dataLengths[] = {8, 13, 64, 1029};
    for (const std::size_t keyLength : keyLengths) {
        for (const std::size_t dataLength : dataLengths) {
            for (const char* mode : {"std", "native", "ctr"}) {
                std::string key(keyLength, '\0'), data(dataLength, '\0');
                for (char& c : key) {
                    c = static_cast<char>(random());
                }
                for (char& c : data) {
                    c = static_cast<char>(random());
                }
                const bool counter = std::string(mode) == "ctr";
                // Two 32-bit draws fill the 64-bit vector.
                std::uint64_t vector = counter ? (std::uint64_t(random()) << 32 | random()) : 0;
                if (counter && dataLength == 64) {
                    // The vector is 0xFEFFFFFFFFFFFFFF; read as little-endian bytes and then as a
                    // big-endian counter it is 0xFFFFFFFFFFFFFFFE, so the eight blocks of 64 bytes
                    // pass 2^64 - 1 and wrap to 0.
                    vector = ~std::uint64_t(0) - 0x0100000000000000; // carries through all bytes
                }
                // The "k" keeps a zero-length key as a word of its own, since split() would
                // otherwise lose it; Python strips it with key[1:].
                requests << mode << " k" << toHex(key) << ' ' << toHex(data) << ' ' << vector
                         << '\n';
                ours.push_back(
                    toHex(encryptedBlock(key, data, std::string(mode) == "native", vector)));
            }
        }
    }
    // One interpreter handles every request and prints one line for each, in the order they were
    // written.
    const std::string outside = runPython(R"(
import sys, warnings
warnings.filterwarnings('ignore')
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
for line in sys.stdin:
    mode, key, data, vector = line.split()
    key, data, vector = bytes.fromhex(key[1:]), bytearray(bytes.fromhex(data)), int(vector)
    if len(key) < 4:  # a key cycles, so a repeat to 48 bytes keys the same
        key = (key or b'\0') * (48 // len(key or b'\0'))
    ecb = Cipher(algorithms.Blowfish(key), modes.ECB()).encryptor()
    blocks = len(data) // 8 * 8
    if mode == 'ctr':
        counter = int.from_bytes(vector.to_bytes(8, 'little'), 'big')
        for i in range(0, blocks, 8):
            counter = (counter + 1) % 2**64
            stream = ecb.update(counter.to_bytes(8, 'big'))
            for j in range(8):
                data[i + j] ^= stream[j]
    else:
        swap = (lambda b: b[3::-1] + b[7:3:-1]) if mode == 'native' else (lambda b: b)
        for i in range(0, blocks, 8):
            data[i:i + 8] = swap(ecb.update(swap(bytes(data[i:i + 8]))))
    print(data.hex().upper())
)",
                                          {}, requests.str());
    std::istringstream lines(outside);
    // Line i of Python's output must equal request i's result from this code.
    for (const std::string& expected : ours) {
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, expected);
    }
}

TEST(Base64, EncodesAndDecodes) {
    const std::pair<std::string, std::string> rfc[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : rfc) {
        EXPECT_EQ(Base64Encode(plain), encoded);
        EXPECT_EQ(Base64Decode(encoded), plain);
    }
    // 7 is odd, so i * 7 + 3 taken modulo 256 visits each of the 256 byte values once.
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<char>(i * 7 + 3);
    }
    // 356 bytes leave 2 over a multiple of 3, so the encoding ends in one "=".
    all += all.substr(0, 100);
    const std::string encoded = Base64Encode(all);
    EXPECT_EQ(encoded, runPython("import base64,sys; sys.stdout.write(base64.b64encode("
                                 "sys.stdin.buffer.read()).decode())",
                                 {}, all));
    EXPECT_EQ(Base64Decode(encoded), all);
    // 100 bytes form 34 groups of up to three, each encoded as four characters: 136.
    EXPECT_EQ(Base64Encode(std::string(100, 'x')).size(), 136u);
}

TEST(Base64, StrictDecoderKeepsOnlyDecodedBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9", ""},           // not a multiple of 4
        {"Zm9vYg=", ""},       // not a multiple of 4
        {"Zm9v====", "foo"},   // "=" first in the last group
        {"Zm9vY===", "foo"},   // "=" second in the last group
        {"Zm9vYg=A", "foob"},  // decoding ends at the third character
        {"Zm=vYmFy", ""},      // an early "=" keeps only the groups before it
        {"Zm9v*mFy", "foo"},   // so does a character outside the alphabet
        {"Zm9vYm\nF", "foob"}, // any character outside the alphabet ends decoding
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Base64Decode(text), expected) << text;
    }
    // A null buffer decodes to nothing even with a non-zero length.
    EXPECT_EQ(Base64DecodeBuf(nullptr, 4), "");
}
