#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// CRC-32 of ZIP and PNG without the inversions: start with 0xFFFFFFFF and invert the result.
// Running it block by block gives the value of one call over the whole.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* buffer, std::size_t length);

// Raw deflate (no zlib header, no Adler-32 trailer) with a 32 KB window. The result is the
// number of bytes written, or nothing when the stream did not fit the destination or zlib
// failed. A source length × 11 / 10 + 12 is always enough room.
std::optional<std::size_t> CompressBuffer(const void* source, void* destination,
                                          std::size_t sourceLength,
                                          std::size_t destinationCapacity);
// Raw inflate; nothing unless the stream ends completely within both buffers.
std::optional<std::size_t> UncompressBuffer(const void* source, void* destination,
                                            std::size_t sourceLength,
                                            std::size_t destinationCapacity);

// The library's compressed-string container: uncompressed size, a second size that is not
// read, the CRC-32 of the text (all little-endian 32-bit), then raw deflate. Empty on any fault,
// also for a claimed size that no deflate stream of that length could produce.
std::string UncompressString(const std::string& container);
// The container of UncompressString; the second size is the deflate stream's length.
std::string CompressString(const std::string& text);

// Writes a ZIP archive of the files, each stored deflated under names[i] or, past the end of
// names, under its own name without the folder; names go in as UTF-8 (bytes that are not UTF-8
// are read as Windows-1252). Files that cannot be read, or that are too large for the format,
// are left out. The archive is created readable by its owner only and never through a link.
// True when it holds at least one file; otherwise, or on any write failure, no archive is left.
bool WriteZipArchive(const std::string& archive, const std::vector<std::string>& files,
                     const std::vector<std::string>& names = {});
