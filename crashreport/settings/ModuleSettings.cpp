/*
 * Keeps one process-wide buffer, guarded by one mutex, that holds settings resources by module and
 * the loaded settings records. Module 0 maps to the program's handle, and the program falls back
 * to its compiled-in resource when none is registered. AcquireModuleSettings loads a record from
 * the resource on first use and counts each acquisition; ReleaseModuleSettings erases the record
 * when the count reaches zero. Loading deciphers the stored SMTP and HTTP passwords.
 */
#include "crashreport/settings/ModuleSettings.h"

#include "crashreport/settings/ProgramSettingsResource.h"
#include "crashreport/settings/StoredPassword.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/toolkit/files/QelCrypt.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>

namespace {

// One per process, never destroyed: settings objects may be released during exit.
struct SettingsBuffer {
    std::mutex lock;
    // A list, so a record's address handed out by AcquireModuleSettings stays valid while other
    // records are added or removed.
    std::list<ModuleSettingsRecord> records;
    std::map<std::uintptr_t, std::string> resources;
};

SettingsBuffer& buffer() {
    static auto* const instance = new SettingsBuffer;
    return *instance;
}

std::uintptr_t normalModule(std::uintptr_t module) {
    return module == 0 ? ProgramModuleHandle() : module;
}

// The resource of a module, or nullptr; the buffer's lock is held.
const std::string* resourceOf(SettingsBuffer& b, std::uintptr_t module) {
    // A registered stream wins over the compiled-in one, even for the program.
    static const std::string programResource(ProgramSettingsResource());
    const auto found = b.resources.find(module);
    if (found != b.resources.end()) {
        return &found->second;
    }
    return module == ProgramModuleHandle() ? &programResource : nullptr;
}

std::string stringOf(const SettingsTable& table, std::string_view name) {
    const int index = table.FindSettingIndex(name);
    return index < 0 ? std::string() : table.At(index).stringValue;
}

// Only a non-empty string setting is touched: its text is base64-decoded and deciphered with the
// server and account values as inputs, a missing one counting as empty.
void decipherPassword(SettingsTable& table, std::string_view password, std::string_view server,
                      std::string_view account) {
    const int index = table.FindSettingIndex(password);
    if (index < 0 || table.At(index).kind != SettingKind::String ||
        table.At(index).stringValue.empty()) {
        return;
    }
    table.At(index).stringValue =
        DecipherSetting(Base64Decode(table.At(index).stringValue), stringOf(table, server),
                        stringOf(table, account));
}

} // namespace

void RegisterSettingsResource(std::uintptr_t module, std::string stream) {
    SettingsBuffer& b = buffer();
    const std::lock_guard guard(b.lock);
    // Registering again replaces the module's stream; records already loaded keep their table
    // until reloaded.
    b.resources[normalModule(module)] = std::move(stream);
}

void UnregisterSettingsResource(std::uintptr_t module) {
    SettingsBuffer& b = buffer();
    const std::lock_guard guard(b.lock);
    b.resources.erase(normalModule(module));
}

bool HasSettingsResource(std::uintptr_t module) {
    SettingsBuffer& b = buffer();
    const std::lock_guard guard(b.lock);
    return resourceOf(b, normalModule(module)) != nullptr;
}

std::vector<std::uintptr_t> ModulesWithSettingsResource() {
    SettingsBuffer& b = buffer();
    const std::lock_guard guard(b.lock);
    std::vector<std::uintptr_t> modules;
    bool programListed = false;
    for (const auto& [module, stream] : b.resources) {
        modules.push_back(module);
        programListed = programListed || module == ProgramModuleHandle();
    }
    // The program always has a resource, so it is added at its sorted place when not registered;
    // the map already yields ascending handles.
    if (!programListed) {
        modules.insert(std::lower_bound(modules.begin(), modules.end(), ProgramModuleHandle()),
                       ProgramModuleHandle());
    }
    return modules;
}

SettingsTable LoadModuleSettings(std::string_view stream) {
    SettingsReadResult result = ReadSettingsResource(stream);
    if (!result.error.empty()) {
        // The error is only reported; the table the reader returned is still used.
        std::fprintf(stderr, "qelExcept: %s\n", result.error.c_str());
    }
    decipherPassword(result.table, "SmtpPassword", "SmtpServer", "SmtpAccount");
    decipherPassword(result.table, "HttpPassword", "HttpServer", "HttpAccount");
    return std::move(result.table);
}

ModuleSettingsRecord* AcquireModuleSettings(std::uintptr_t module) {
    module = normalModule(module);
    SettingsBuffer& b = buffer();
    const std::lock_guard guard(b.lock);
    const std::string* resource = resourceOf(b, module);
    if (!resource) {
        return nullptr;
    }
    auto record = std::find_if(b.records.begin(), b.records.end(),
                               [&](const ModuleSettingsRecord& r) { return r.module == module; });
    if (record == b.records.end()) {
        // Loading happens under the lock, once per record.
        record = b.records.emplace(b.records.end());
        record->module = module;
        record->table = LoadModuleSettings(*resource);
    }
    ++record->refCount;
    return &*record;
}

void ReleaseModuleSettings(ModuleSettingsRecord* record) {
    if (!record) {
        return;
    }
    SettingsBuffer& b = buffer();
    const std::lock_guard guard(b.lock);
    // At zero the record is erased, and the caller's pointer must not be used again.
    if (--record->refCount == 0) {
        b.records.remove_if([&](const ModuleSettingsRecord& r) { return &r == record; });
    }
}

void ReloadModuleSettings(std::uintptr_t module, ModuleSettingsRecord* record) {
    if (!record) {
        return;
    }
    SettingsBuffer& b = buffer();
    const std::lock_guard guard(b.lock);
    const std::string* resource = resourceOf(b, normalModule(module));
    // Without a resource, the record gets an empty table; its count is left alone.
    record->table = resource ? LoadModuleSettings(*resource) : SettingsTable();
}

std::mutex& SettingsBufferLock() {
    return buffer().lock;
}
