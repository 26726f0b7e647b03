#pragma once

#include "crashreport/settings/SettingsTable.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The settings of one module that has a settings resource, shared by every settings object of
// that module in the process and counted by them.
struct ModuleSettingsRecord {
    int refCount = 0;
    std::uintptr_t module = 0;
    SettingsTable table;
};

// Settings resources by module. The program's own is compiled in; a library that carries the
// reporter's settings, and tests, register theirs. Module 0 stands for the program.
void RegisterSettingsResource(std::uintptr_t module, std::string stream);
void UnregisterSettingsResource(std::uintptr_t module);
bool HasSettingsResource(std::uintptr_t module);
// Modules with a settings resource, in address order.
std::vector<std::uintptr_t> ModulesWithSettingsResource();

// The module's record, loaded on first use; nullptr when the module has no settings resource.
ModuleSettingsRecord* AcquireModuleSettings(std::uintptr_t module);
void ReleaseModuleSettings(ModuleSettingsRecord* record);
// Reads the module's resource again into the record.
void ReloadModuleSettings(std::uintptr_t module, ModuleSettingsRecord* record);

// Guards the record list and every record's table. Nothing is called while it is held.
std::mutex& SettingsBufferLock();

// Reads a stream into a table and deciphers the stored passwords; an invalid stream is
// reported on the standard error output.
SettingsTable LoadModuleSettings(std::string_view stream);
