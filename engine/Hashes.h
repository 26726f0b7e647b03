#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Upper-case hexadecimal digests; callers fold case where a protocol wants it.
std::string sha256Hex(const std::string& text);
// Throws std::runtime_error when the file cannot be read.
std::string FileMd5Hex(const std::string& path);
// FNV-1 (multiply, then xor) over 32 bits; no bytes give the offset basis 2166136261.
std::uint32_t fnv1Hash32(const void* bytes, std::size_t length);
