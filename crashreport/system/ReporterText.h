#pragma once

#include <string>

// True for an ASCII identifier: a letter or "_", then letters, digits or "_".
bool IsIdentifier(const std::string& text);
// Trailing "." and "!" removed and one "." appended.
std::string EndWithPeriod(const std::string& text);
// Turns ";" into ",", drops blanks and empty items around the separators and returns the
// number of addresses left.
int CountMailAddresses(std::string& addresses);
// "<address>" for a bare address; an address with "<" whole (keepName) or from the "<" on.
std::string AngleAddress(const std::string& address, bool keepName);
