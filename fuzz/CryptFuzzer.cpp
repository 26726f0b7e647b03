// Base64 and Blowfish on any bytes: decoding never fails hard, encoding what was decoded
// decodes to the same, and a string enciphered with a password deciphers back.
#include "FuzzCheck.h"
#include "crashreport/toolkit/files/QelCrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = bytesOf(data, size);
    const std::string decoded = Base64Decode(input);
    fuzzCheck(Base64Decode(Base64Encode(decoded)) == decoded, "Base64 round trip");

    // The first byte tells how much of the rest is the password.
    const std::size_t split = size == 0 ? 0 : std::min<std::size_t>(data[0], size - 1);
    const std::string password = input.substr(size == 0 ? 0 : 1, split);
    const std::string text = input.substr(std::min(size, split + 1));
    std::string ciphered = text;
    EncryptString(ciphered, password);
    DecryptString(ciphered, password);
    fuzzCheck(ciphered == text, "Blowfish round trip");
    std::string padded = text;
    DecryptPadded(padded, password, 0x0123456789ABCDEFull);
    return 0;
}
