#pragma once

#include <string>

// Small per-user values of the crash reporter (the contact form's name and e-mail), kept where
// the system keeps such things on Windows. Here they are an INI file in the user's
// configuration folder; the key path's "\" separate its groups. Values of the whole machine
// are read from the system configuration folders and cannot be written.
enum class TRegRoot { CurrentUser, LocalMachine };

// Empty when the key or value is missing or empty.
std::string RegReadString(TRegRoot root, const std::string& keyPath, const std::string& valueName);
bool RegWriteString(TRegRoot root, const std::string& keyPath, const std::string& valueName,
                    const std::string& text);
bool RegDeleteValue(TRegRoot root, const std::string& keyPath, const std::string& valueName);
