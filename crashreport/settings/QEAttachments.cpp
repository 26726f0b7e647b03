/*
 * Keeps a lock-guarded list of attachments. Each change runs through change, which counts it only
 * when the work reports a change. It then turns the list into "source>sendAs>zip>field" entries
 * joined by '|', and hands number and text to the write-back after the lock is released.
 */
#include "crashreport/settings/QEAttachments.h"

#include "crashreport/system/ListGrowth.h"
#include "crashreport/system/ReportPaths.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <algorithm>

int TIQEAttachments::ItemCount() const {
    const std::lock_guard guard(lock_);
    return static_cast<int>(items_.size());
}

bool TIQEAttachments::GetItem(int index, TQEAttachment& item) const {
    const std::lock_guard guard(lock_);
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return false;
    }
    item = items_[index];
    return true;
}

bool TIQEAttachments::change(const std::function<bool()>& work) {
    std::uint64_t number = 0;
    std::string text;
    {
        const std::lock_guard guard(lock_);
        if (!work()) {
            return false;
        }
        // Number and text are taken under the same lock, so each text is the list as of its
        // number.
        number = ++changes_;
        for (const TQEAttachment& item : items_) {
            text += (text.empty() ? "" : "|") + item.sourceFile + ">" + item.sendAsName + ">" +
                    item.zipName + ">" + item.fieldName;
        }
    }
    writeBack_.Write(number, text);
    return true;
}

void TIQEAttachments::Add(const std::string& sourceFile, const std::string& sendAsName,
                          const std::string& zipName, const std::string& fieldName) {
    if (sourceFile.empty()) {
        return;
    }
    TQEAttachment item{sourceFile, sendAsName, zipName, fieldName};
    // Missing names are derived: the send-as name from the source's file name, the field name from
    // the send-as name without its extension.
    if (item.sendAsName.empty()) {
        item.sendAsName = ExtractName(sourceFile);
    }
    if (item.fieldName.empty()) {
        item.fieldName = RemoveExtension(item.sendAsName);
    }
    change([&] {
        GrowWhenFull(items_);
        items_.push_back(std::move(item));
        return true;
    });
}

bool TIQEAttachments::Delete(const std::string& sourceFile) {
    return change([&] {
        const auto found = std::find_if(items_.begin(), items_.end(), [&](const auto& item) {
            // Only the first source matching without regard to case is removed; no match changes
            // nothing and returns false.
            return SameTextFolded(item.sourceFile, sourceFile);
        });
        if (found == items_.end()) {
            return false;
        }
        items_.erase(found);
        return true;
    });
}

void TIQEAttachments::Clear() {
    change([&] {
        const bool hadItems = !items_.empty();
        items_.clear();
        // Clearing an empty list counts as no change, so nothing is written back.
        return hadItems;
    });
}

std::shared_ptr<TIQEAttachments> TIQEAttachments::Clone() const {
    auto copy = NewAttachments();
    const std::lock_guard guard(lock_);
    // Only the items are copied; no owner is set on the copy.
    copy->items_ = items_;
    return copy;
}

void TIQEAttachments::SetOwner(std::weak_ptr<TIQESettings> settings) {
    writeBack_.SetOwner(std::move(settings));
}

std::shared_ptr<TIQEAttachments> NewAttachments() {
    return std::make_shared<TIQEAttachments>();
}
