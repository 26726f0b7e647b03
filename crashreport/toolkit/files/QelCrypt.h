#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Blowfish in the crash reporter's modes. Every call keys its own context from the password;
// only the first 72 password bytes count, used cyclically, and an empty password keys like a
// single zero byte. Only whole 8-byte blocks are processed: a shorter tail stays as it is.
//
// Without a vector (0) the blocks are ciphered one by one, as two big-endian 32-bit halves or,
// with nativeWords, as the two little-endian words they are in memory. With a vector the data
// is XORed with a keystream: the vector's eight bytes in memory order are a big-endian counter
// that is incremented before each block and then enciphered, whatever the direction flag says.
void BlowfishCrypt(void* data, std::size_t length, bool encrypt, bool nativeWords,
                   std::uint64_t vector, const std::string& password);
// Deciphers with big-endian halves, then removes a pad of n bytes of value n (1 <= n <= 8) when
// the text ends in one; any other ending is left as it is.
void DecryptPadded(std::string& text, const std::string& password, std::uint64_t vector);
// Native-word blocks without vector or pad.
void EncryptString(std::string& text, const std::string& password);
void DecryptString(std::string& text, const std::string& password);

// Base64 on one line, with "=" padding.
std::string Base64EncodeBuf(const void* buffer, std::size_t length);
std::string Base64Encode(const std::string& bytes);
// Empty unless count is a positive multiple of 4. Decoding ends at the first character outside
// the alphabet: "=" as the third or fourth character of the last group shortens the result by
// two or one bytes; anywhere else only the groups before it are returned.
std::string Base64DecodeBuf(const char* text, std::size_t count);
std::string Base64Decode(const std::string& text);
