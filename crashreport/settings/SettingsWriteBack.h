#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TIQESettings;

// Writes a list's text back into a key of the settings object that owns the list. A list
// numbers its changes under its own lock and writes outside it; a text older than the last one
// written is dropped, so concurrent changes never leave a stale text behind.
class SettingsWriteBack {
public:
    explicit SettingsWriteBack(const char* key) : key_(key) {}

    void SetOwner(std::weak_ptr<TIQESettings> owner);
    bool HasOwner() const;
    void Write(std::uint64_t change, const std::string& text);

private:
    const char* key_;
    mutable std::mutex lock_;
    std::weak_ptr<TIQESettings> owner_;
    std::uint64_t written_ = 0;
};
