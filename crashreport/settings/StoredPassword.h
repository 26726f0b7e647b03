#pragma once

#include <string>

// The stored passwords of the reporter's settings: two keystream passes, keyed by the server
// and by the account, each with its own start value; the plain text is padded with zeros to a
// whole cipher block, and the pad is dropped again when deciphering.
std::string EncipherSetting(std::string plain, const std::string& server,
                            const std::string& account);
std::string DecipherSetting(std::string stored, const std::string& server,
                            const std::string& account);
