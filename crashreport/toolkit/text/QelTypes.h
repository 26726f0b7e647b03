#pragma once

#include <bitset>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The exception the toolkit and the crash reporter raise for their own failures. It lives in
// the global namespace on purpose: class filters compare the demangled name "QelException".
class QelException : public std::exception {
public:
    explicit QelException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }

private:
    std::string message_;
};

using TDAInteger = std::vector<std::int32_t>;
using TDACardinal = std::vector<std::uint32_t>;
using TDASmallInt = std::vector<std::int16_t>;
using TDAAnsiString = std::vector<std::string>;
using TDAUnicodeString = std::vector<std::u16string>;

// A set of 8-bit characters, passed by value to the set-based string routines.
class TCharSet {
public:
    TCharSet() = default;
    static TCharSet of(std::string_view chars) {
        TCharSet set;
        for (const char c : chars) {
            set.add(c);
        }
        return set;
    }
    static TCharSet range(unsigned char first, unsigned char last) {
        TCharSet set;
        for (unsigned c = first; c <= last; ++c) {
            set.bits_.set(c);
        }
        return set;
    }

    TCharSet& add(char c) {
        bits_.set(static_cast<unsigned char>(c));
        return *this;
    }
    TCharSet& remove(char c) {
        bits_.reset(static_cast<unsigned char>(c));
        return *this;
    }
    bool contains(char c) const { return bits_.test(static_cast<unsigned char>(c)); }

private:
    std::bitset<256> bits_;
};
