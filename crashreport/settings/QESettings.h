#pragma once

#include "crashreport/settings/INVAssistant.h"
#include "crashreport/settings/ModuleSettings.h"
#include "crashreport/settings/QEAttachments.h"
#include "crashreport/settings/QEFields.h"
#include "crashreport/settings/SettingsKeys.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// Reading settings by key name: what other settings objects ask the main settings.
class IQESettingsByName {
public:
    virtual ~IQESettingsByName() = default;
    virtual bool GetBool(std::string_view name) const = 0;
    virtual std::int32_t GetInt(std::string_view name) const = 0;
    virtual std::string GetString(std::string_view name) const = 0;
    std::int32_t GetInteger(std::string_view name) const { return GetInt(name); }
    virtual void StoreAssistantOutput(INVAssistant& assistant) = 0;
    virtual void FillAssistant(INVAssistant& assistant) = 0;
};

// The crash reporter's options of one module. A key is read from the module's own table, else
// from the main settings, else from the built-in defaults. Writes go to the module's shared
// record, seen by every settings object of that module; a private copy (what an exception
// object holds) writes only into itself.
class TIQESettings : public IQESettingsByName, public std::enable_shared_from_this<TIQESettings> {
public:
    // With load set, the module's record is acquired; valid when the module has a resource.
    TIQESettings(std::uintptr_t module, bool load);
    ~TIQESettings() override;
    TIQESettings(const TIQESettings&) = delete;
    TIQESettings& operator=(const TIQESettings&) = delete;

    std::uintptr_t Module() const { return module_; }
    bool IsValid() const { return valid_; }
    void Reload();

    bool GetBool(std::string_view name) const override;
    std::int32_t GetInt(std::string_view name) const override;
    // Placeholders are expanded, but the exception's class, message and bug report stay.
    std::string GetString(std::string_view name) const override;
    // The stored text, for a caller with its own rule for some placeholders.
    std::string GetUnexpandedString(std::string_view name) const;
    // `text` with the placeholders expanded as GetString does.
    std::string ExpandSettingText(std::string text) const;
    void StoreAssistantOutput(INVAssistant& assistant) override;
    void FillAssistant(INVAssistant& assistant) override;

    // True when stored; false for a key of another kind or settings without a table.
    bool SetBool(std::string_view name, bool value);
    bool SetInt(std::string_view name, std::int32_t value);
    bool SetString(std::string_view name, const std::string& value);

#define QE_GETTER_Bool(Name)                                                                       \
    bool Get##Name() const {                                                                       \
        return GetBool(#Name);                                                                     \
    }
#define QE_GETTER_Int(Name)                                                                        \
    std::int32_t Get##Name() const {                                                               \
        return GetInt(#Name);                                                                      \
    }
#define QE_GETTER_Str(Name)                                                                        \
    std::string Get##Name() const {                                                                \
        return GetString(#Name);                                                                   \
    }
#define QE_SETTER_Bool(Name)                                                                       \
    bool Set##Name(bool value) {                                                                   \
        return SetBool(#Name, value);                                                              \
    }
#define QE_SETTER_Int(Name)                                                                        \
    bool Set##Name(std::int32_t value) {                                                           \
        return SetInt(#Name, value);                                                               \
    }
#define QE_SETTER_Str(Name)                                                                        \
    bool Set##Name(const std::string& value) {                                                     \
        return SetString(#Name, value);                                                            \
    }
#define QE_ACCESS_RW(Name, Kind) QE_GETTER_##Kind(Name) QE_SETTER_##Kind(Name)
#define QE_ACCESS_RO(Name, Kind) QE_GETTER_##Kind(Name)
#define QE_ACCESS_BY_NAME(Name, Kind)
#define QE_ACCESSORS(Name, Access, Kind, Default) QE_ACCESS_##Access(Name, Kind)
#define QE_ACCESSORS_ND(Name, Access, Kind) QE_ACCESS_##Access(Name, Kind)
    QE_SETTING_KEYS(QE_ACCESSORS, QE_ACCESSORS_ND)
#undef QE_ACCESSORS_ND
#undef QE_ACCESSORS
#undef QE_ACCESS_BY_NAME
#undef QE_ACCESS_RO
#undef QE_ACCESS_RW
#undef QE_SETTER_Str
#undef QE_SETTER_Int
#undef QE_SETTER_Bool
#undef QE_GETTER_Str
#undef QE_GETTER_Int
#undef QE_GETTER_Bool

    // True when a non-empty value is configured.
    bool GetMinDebugInfo() const {
        return !GetString("MinDebugInfo").empty();
    }

    // Plug-in names are whole "|"-items of Plugins, compared without regard to case.
    bool IsPluginEnabled(const std::string& name) const;
    bool SetPluginEnabled(const std::string& name, bool enabled);

    // The version text the module's VersionVar points to, read when the object was made.
    const std::string& GetVersionText() const {
        return versionText_;
    }

    // The lists of AddFields and AddAttachs, read on the first call; every later change of
    // them is written back into the key.
    std::shared_ptr<TIQEFields> AddFields();
    std::shared_ptr<TIQEAttachments> AddAttachs();

    // The definition of Assistant1, Assistant2, ... whose name matches; without a screenshot
    // its "ScrShotForm" page is left out.
    std::optional<AssistantDefinition> FindAssistantDefinition(const std::string& name) const;
    // The assistant built from that definition and pre-filled, shown through the bridge;
    // nullptr when there is none or the bridge shows nothing.
    std::shared_ptr<INVAssistant> GetAssistant(const std::string& name, AssistantBridge bridge);
    // What the finished assistants left, by item name; nullptr before the first was stored.
    std::shared_ptr<TIQEFields> AssistantValues() const;

protected:
    struct PrivateCopy {};
    // A copy of the source's own table that only this object reads and writes.
    TIQESettings(const TIQESettings& source, PrivateCopy);
    // An exception without a screenshot says so.
    virtual bool ScreenshotSuppressed() const {
        return false;
    }
    // What the handlers of an assistant's pages reach; an exception object gives itself.
    virtual std::shared_ptr<AssistantException> AssistantExceptionLink() {
        return nullptr;
    }

private:
    // The own table's entry, or false when the key is not in it.
    bool findOwnEntry(std::string_view name, SettingEntry& entry) const;
    SettingEntry lookUp(std::string_view name) const;
    bool store(const SettingEntry& value);
    std::mutex& tableLock() const;

    bool valid_ = false;
    std::uintptr_t module_ = 0;
    ModuleSettingsRecord* record_ = nullptr;
    std::unique_ptr<SettingsTable> privateTable_;
    mutable std::mutex privateLock_;
    std::string versionText_;
    mutable std::mutex listsLock_;
    std::shared_ptr<TIQEAttachments> attachments_;
    std::shared_ptr<TIQEFields> fields_;
    std::shared_ptr<TIQEFields> assistantValues_;
};

// The module whose settings are the process's main settings, if any module has a resource.
std::optional<std::uintptr_t> MainSettingsModule();
std::shared_ptr<TIQESettings> GetMainSettings();
// The module's own settings when it has them and they do not say NoSettings; else the main
// settings when those are valid and do not say NoSettings; else the module's own.
std::shared_ptr<TIQESettings> GetModuleSettings(std::uintptr_t module);
// The settings of the module that holds a code address.
std::shared_ptr<TIQESettings> GetAddressSettings(std::uintptr_t address);
std::shared_ptr<TIQESettings> GetCallerSettings();
// Of the return address `level` frames up the caller's stack.
std::shared_ptr<TIQESettings> GetFrameSettings(int level);
