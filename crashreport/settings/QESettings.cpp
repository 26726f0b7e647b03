/*
 * Answers crash-reporter setting keys for one module. A read tries the own table (the module's
 * shared record or a private copy), then the main settings, then the built-in defaults; writes go
 * only into the own table. Free functions choose and cache the main settings and pick the object
 * for a module, an address or a stack frame. The object also builds, on first use, the lists
 * stored in AddFields and AddAttachs, and turns the AssistantN keys into assistants.
 */
#include "crashreport/settings/QESettings.h"

#include "crashreport/settings/BuiltInSettings.h"
#include "crashreport/settings/Placeholders.h"
#include "crashreport/system/ReporterSystem.h"
#include "crashreport/toolkit/process/ModuleInfo.h"
#include "crashreport/toolkit/process/SafeRead.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <cstring>
#include <execinfo.h>

namespace {

// An unknown key yields an entry that carries only the name, with the other members as
// SettingEntry leaves them.
SettingEntry builtInEntry(std::string_view name) {
    SettingEntry entry;
    entry.name = name;
    if (const BuiltInSetting* setting = FindBuiltInSetting(name)) {
        entry.kind = setting->kind;
        entry.boolValue = setting->boolValue;
        entry.intValue = setting->intValue;
        entry.stringValue = setting->stringValue;
    }
    return entry;
}

// The key in the module's own table, else its built-in default: what a module says before any
// main settings exist.
SettingEntry ownOrBuiltIn(std::uintptr_t module, std::string_view name) {
    ModuleSettingsRecord* record = AcquireModuleSettings(module);
    SettingEntry entry = builtInEntry(name);
    if (record) {
        {
            const std::lock_guard guard(SettingsBufferLock());
            const int index = record->table.FindSettingIndex(name);
            if (index >= 0) {
                entry = record->table.At(index);
            }
        }
        ReleaseModuleSettings(record);
    }
    return entry;
}

// Reads the module's own table rather than going through a settings object. lookUp calls
// GetMainSettings, whose lock is held while MainSettingsModule asks this, so falling back to the
// main settings would block on that lock.
bool saysNoSettings(std::uintptr_t module) {
    return ownOrBuiltIn(module, "NoSettings").boolValue;
}

// A zero-terminated text in the module's image; unreadable bytes end it.
std::string versionTextAt(std::uintptr_t address) {
    // At most 255 bytes are read into the zeroed buffer, and strnlen stops at the read count, so
    // the text never runs past what was read.
    char text[256] = {};
    const std::size_t read = ReadMemoryPrefix(address, text, sizeof text - 1);
    return std::string(text, strnlen(text, read));
}

bool usable(const std::shared_ptr<TIQESettings>& settings) {
    return settings && settings->IsValid() && !settings->GetNoSettings();
}

std::string withoutOuterSeparators(const std::string& list) {
    const auto first = list.find_first_not_of('|');
    if (first == std::string::npos) {
        return {};
    }
    return list.substr(first, list.find_last_not_of('|') - first + 1);
}

} // namespace

TIQESettings::TIQESettings(std::uintptr_t module, bool load)
    : module_(module == 0 ? ProgramModuleHandle() : module) {
    if (load) {
        record_ = AcquireModuleSettings(module_);
    }
    // Only a loaded record makes the object valid; made with load false it has no table, and every
    // read falls to the main settings or the built-ins.
    valid_ = record_ != nullptr;
    // Read from the module's own table only: the offset means nothing in another module.
    const std::int32_t versionVar = ownOrBuiltIn(module_, "VersionVar").intValue;
    if (versionVar != 0) {
        versionText_ = versionTextAt(module_ + static_cast<std::uint32_t>(versionVar));
    }
}

TIQESettings::TIQESettings(const TIQESettings& source, PrivateCopy)
    : std::enable_shared_from_this<TIQESettings>(), valid_(source.valid_), module_(source.module_),
      privateTable_(std::make_unique<SettingsTable>()), versionText_(source.versionText_) {
    // The source's lock guards the copied table. This copy has no record, so it reads only the
    // copied table and builds its lists anew from that table's keys.
    const std::lock_guard guard(source.tableLock());
    if (source.privateTable_) {
        *privateTable_ = *source.privateTable_;
    } else if (source.record_) {
        *privateTable_ = source.record_->table;
    }
}

TIQESettings::~TIQESettings() {
    if (fields_) {
        fields_->SetOwners({}, {});
    }
    if (attachments_) {
        attachments_->SetOwner({});
    }
    ReleaseModuleSettings(record_);
}

std::mutex& TIQESettings::tableLock() const {
    // Every record shares the one buffer lock that ownOrBuiltIn also takes; a private table needs
    // only its own mutex.
    return privateTable_ ? privateLock_ : SettingsBufferLock();
}

void TIQESettings::Reload() {
    ReloadModuleSettings(module_, record_);
}

bool TIQESettings::findOwnEntry(std::string_view name, SettingEntry& entry) const {
    const std::lock_guard guard(tableLock());
    const SettingsTable* table = privateTable_ ? privateTable_.get()
                                 : record_     ? &record_->table
                                               : nullptr;
    const int index = table ? table->FindSettingIndex(name) : -1;
    if (index < 0) {
        return false;
    }
    entry = table->At(index);
    return true;
}

SettingEntry TIQESettings::lookUp(std::string_view name) const {
    SettingEntry entry;
    if (findOwnEntry(name, entry)) {
        return entry;
    }
    // The fallback goes one level only. For key X missing in module M, M's table is tried, then
    // the main module P's table; P finds that the main settings are itself and gives the built-in
    // X.
    const std::shared_ptr<TIQESettings> main = GetMainSettings();
    if (!main || main->module_ == module_) {
        return builtInEntry(name);
    }
    return main->lookUp(name);
}

bool TIQESettings::GetBool(std::string_view name) const {
    return lookUp(name).boolValue;
}

std::int32_t TIQESettings::GetInt(std::string_view name) const {
    return lookUp(name).intValue;
}

std::string TIQESettings::GetString(std::string_view name) const {
    return ExpandSettingText(GetUnexpandedString(name));
}

std::string TIQESettings::GetUnexpandedString(std::string_view name) const {
    return lookUp(name).stringValue;
}

std::string TIQESettings::ExpandSettingText(std::string text) const {
    ExpandPlaceholders(module_, text, "%exceptClass%", "%bugReport%", "%exceptMsg%");
    return text;
}

bool TIQESettings::store(const SettingEntry& value) {
    const std::lock_guard guard(tableLock());
    SettingsTable* table = privateTable_ ? privateTable_.get()
                           : record_     ? &record_->table
                                         : nullptr;
    // A key now answered by the main settings or the built-ins is never changed there; only the
    // own table receives the value.
    return table && table->Store(value);
}

bool TIQESettings::SetBool(std::string_view name, bool value) {
    SettingEntry entry{std::string(name), SettingKind::Boolean, value, 0, {}};
    return store(entry);
}

bool TIQESettings::SetInt(std::string_view name, std::int32_t value) {
    SettingEntry entry{std::string(name), SettingKind::Integer, false, value, {}};
    return store(entry);
}

bool TIQESettings::SetString(std::string_view name, const std::string& value) {
    SettingEntry entry{std::string(name), SettingKind::String, false, 0, value};
    return store(entry);
}

bool TIQESettings::IsPluginEnabled(const std::string& name) const {
    return ListHasItemText(GetString("Plugins"), name, '|');
}

bool TIQESettings::SetPluginEnabled(const std::string& name, bool enabled) {
    if (IsPluginEnabled(name) == enabled) {
        return true;
    }
    std::string list = GetString("Plugins");
    if (enabled) {
        list = list.empty() ? name : list + "|" + name;
    } else {
        // Wrapping in "|" lets the first and last items match as whole items: "A|B|C" without B
        // becomes "|A|C|", then "A|C"; "B" alone becomes "|", which the size check turns into
        // empty. The expanded text is what gets stored.
        list = "|" + list + "|";
        ReplaceAllText(list, "|" + name + "|", "|", true);
        list = list.size() < 2 ? std::string() : list.substr(1, list.size() - 2);
    }
    return SetString("Plugins", list);
}

std::shared_ptr<TIQEFields> TIQESettings::AddFields() {
    const std::lock_guard guard(listsLock_);
    if (!fields_) {
        fields_ = NewFields();
        // Items are "name=value" between "|"; SetContent trims the values and drops empty ones.
        const std::string text = GetString("AddFields");
        for (int i = 1; i <= CountItems(text, '|'); ++i) {
            const std::string item = GetListItem(text, i, '|');
            fields_->SetContent(GetListItem(item, 1, '='), GetListItem(item, 2, '='));
        }
        // The owner is set only after loading, so filling the list does not write the key back
        // item by item.
        fields_->SetOwners({}, weak_from_this());
    }
    return fields_;
}

std::shared_ptr<TIQEAttachments> TIQESettings::AddAttachs() {
    const std::lock_guard guard(listsLock_);
    if (!attachments_) {
        attachments_ = NewAttachments();
        const std::string text = GetString("AddAttachs");
        for (int i = 1; i <= CountItems(text, '|'); ++i) {
            const std::string item = GetListItem(text, i, '|');
            attachments_->Add(GetListItem(item, 1, '>'), GetListItem(item, 2, '>'),
                              GetListItem(item, 3, '>'), GetListItem(item, 4, '>'));
        }
        attachments_->SetOwner(weak_from_this());
    }
    return attachments_;
}

std::optional<AssistantDefinition>
TIQESettings::FindAssistantDefinition(const std::string& name) const {
    std::string definition;
    // The first empty AssistantN ends the search with no result, so a gap in the numbering hides
    // later definitions.
    for (int i = 1;; ++i) {
        definition = GetString("Assistant" + std::to_string(i));
        if (definition.empty()) {
            return std::nullopt;
        }
        if (SameTextFolded(GetListItem(definition, 1, '|'), name)) {
            break;
        }
    }
    if (ScreenshotSuppressed() || GetScrShotDepth() == 0) {
        definition = "|" + definition + "|";
        // For example, "Main|Title|Page1|ScrShotForm" becomes "|Main|Title|Page1|" and then
        // "Main|Title|Page1".
        ReplaceAllText(definition, "|ScrShotForm|", "|", true);
        definition = withoutOuterSeparators(definition);
    }
    AssistantDefinition result;
    result.name = GetListItem(definition, 1, '|');
    result.title = GetListItem(definition, 2, '|');
    for (int i = 3; i <= CountItems(definition, '|'); ++i) {
        result.forms.push_back(GetListItem(definition, i, '|'));
    }
    return result;
}

std::shared_ptr<INVAssistant> TIQESettings::GetAssistant(const std::string& name,
                                                         AssistantBridge bridge) {
    std::optional<AssistantDefinition> definition = FindAssistantDefinition(name);
    if (!definition || !bridge.show) {
        return nullptr;
    }
    auto assistant = std::make_shared<INVAssistant>(std::move(*definition),
                                                    AssistantExceptionLink(), std::move(bridge));
    FillAssistant(*assistant);
    return assistant;
}

std::shared_ptr<TIQEFields> TIQESettings::AssistantValues() const {
    const std::lock_guard guard(listsLock_);
    return assistantValues_;
}

// The pages themselves take the values where they are shown.
void TIQESettings::FillAssistant(INVAssistant& assistant) {
    const std::shared_ptr<TIQEFields> values = AssistantValues();
    if (!values) {
        return;
    }
    AssistantItemValues filling;
    values->Lock();
    // Holding the values list's Lock keeps the count, names and contents from one state while they
    // are read item by item.
    for (int i = 0; i < values->ItemCount(); ++i) {
        const std::string name = values->ItemName(i);
        filling.emplace_back(name, values->GetContent(name));
    }
    values->Unlock();
    assistant.SetValues(std::move(filling));
}

void TIQESettings::StoreAssistantOutput(INVAssistant& assistant) {
    std::shared_ptr<TIQEFields> values;
    {
        const std::lock_guard guard(listsLock_);
        // Made on the first store; listsLock_ is left before the SetContent calls below.
        if (!assistantValues_) {
            assistantValues_ = NewFields();
        }
        values = assistantValues_;
    }
    for (const AssistantItemOutcome& item : assistant.Items()) {
        // Only items whose page ended with NVResultContinue are kept, and an empty value removes
        // the item through SetContent.
        if (item.pageResult == NVResultContinue) {
            values->SetContent(item.item, item.value);
        }
    }
}

std::optional<std::uintptr_t> MainSettingsModule() {
    std::optional<std::uintptr_t> choice;
    // The program module wins when it has a resource and does not say NoSettings. Otherwise the
    // first listed module that does not say NoSettings is taken. When every module says it, the
    // choice is the program module if it had a resource, else the first listed module.
    if (HasSettingsResource(ProgramModuleHandle())) {
        choice = ProgramModuleHandle();
    }
    if (choice && !saysNoSettings(*choice)) {
        return choice;
    }
    for (const std::uintptr_t module : ModulesWithSettingsResource()) {
        if (!choice || !saysNoSettings(module)) {
            choice = module;
        }
        if (!saysNoSettings(*choice)) {
            break;
        }
    }
    return choice;
}

std::shared_ptr<TIQESettings> GetMainSettings() {
    static std::mutex lock;
    // The heap-held pointer is never destroyed, so calls made while static objects are torn down
    // at exit still find it. Nothing is cached while no module has a resource, so later calls try
    // again.
    static auto* const cached = new std::shared_ptr<TIQESettings>;
    const std::lock_guard guard(lock);
    if (!*cached) {
        if (const std::optional<std::uintptr_t> module = MainSettingsModule()) {
            *cached = std::make_shared<TIQESettings>(*module, true);
        }
    }
    return *cached;
}

std::shared_ptr<TIQESettings> GetModuleSettings(std::uintptr_t module) {
    auto own = std::make_shared<TIQESettings>(module, true);
    // An invalid own object is returned as it is; only a valid one that says NoSettings falls back
    // to the main settings.
    if (!own->IsValid() || !own->GetNoSettings()) {
        return own;
    }
    std::shared_ptr<TIQESettings> main = GetMainSettings();
    return usable(main) ? main : own;
}

std::shared_ptr<TIQESettings> GetAddressSettings(std::uintptr_t address) {
    TModuleInfo module;
    if (FindModuleOfAddress(address, module) && module.handle != ProgramModuleHandle() &&
        HasSettingsResource(module.handle)) {
        auto own = std::make_shared<TIQESettings>(module.handle, true);
        if (usable(own)) {
            return own;
        }
    }
    std::shared_ptr<TIQESettings> main = GetMainSettings();
    // Without main settings no module has a resource, so this program-module object has no record
    // and answers every key from the built-ins.
    return main ? main : std::make_shared<TIQESettings>(ProgramModuleHandle(), true);
}

// noinline keeps this a frame of its own, so its return address lies in the code that called it.
[[gnu::noinline]] std::shared_ptr<TIQESettings> GetCallerSettings() {
    return GetAddressSettings(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

[[gnu::noinline]] std::shared_ptr<TIQESettings> GetFrameSettings(int level) {
    void* frames[64];
    // frames[0] lies in this function and frames[1] in its caller, so level n needs n+2 frames and
    // takes frames[n+1]; level 1 takes frames[2], the caller's caller.
    const int wanted = std::min(std::max(level, 0) + 2, 64);
    const int count = ::backtrace(frames, wanted);
    // A stack shallower than asked falls back to the main settings.
    if (count < wanted) {
        return GetMainSettings();
    }
    return GetAddressSettings(reinterpret_cast<std::uintptr_t>(frames[wanted - 1]));
}
