#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Replaces the placeholders of a configurable text, without regard to case, in this order:
// %appname% %modname% %appversion% %modversion% %exceptClass% %exceptMsg% %bugReport% %LF%
// %date% %time% %datetime% %computerName% %userappdata% %commonappdata%.
// An empty exception message reads "Unknown". Date and time are local.
void ExpandPlaceholders(std::uintptr_t module, std::string& text, const std::string& exceptClass,
                        const std::string& bugReport, const std::string& exceptMsg);
void ExpandPlaceholders(std::uintptr_t module, std::string& text, const std::string& exceptClass,
                        const std::string& bugReport, const std::string& exceptMsg,
                        std::chrono::system_clock::time_point now);

// The version of a module for %appversion% / %modversion%: the version text of its settings,
// else the program's file version ("a.b.c.d"), else "?".
std::string ModuleVersion(std::uintptr_t module);
