#pragma once

#include <string>

// Upper-case hexadecimal digests; callers fold case where a protocol wants it.
std::string sha256Hex(const std::string& text);
// Throws std::runtime_error when the file cannot be read.
std::string FileMd5Hex(const std::string& path);
