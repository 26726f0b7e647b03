/*
 * Delivers numbered list texts to the owning settings object, one key per instance, guarded by a
 * mutex.
 */
#include "crashreport/settings/SettingsWriteBack.h"

#include "crashreport/settings/QESettings.h"

void SettingsWriteBack::SetOwner(std::weak_ptr<TIQESettings> owner) {
    const std::lock_guard guard(lock_);
    owner_ = std::move(owner);
}

bool SettingsWriteBack::HasOwner() const {
    const std::lock_guard guard(lock_);
    return !owner_.expired();
}

void SettingsWriteBack::Write(std::uint64_t change, const std::string& text) {
    const std::lock_guard guard(lock_);
    const std::shared_ptr<TIQESettings> owner = owner_.lock();
    // Change numbers must rise. If 5 is written and then 4 arrives, 4 is dropped. An expired owner
    // drops the text without advancing written_.
    if (!owner || change <= written_) {
        return;
    }
    written_ = change;
    owner->SetString(key_, text);
}
