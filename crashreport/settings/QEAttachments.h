#pragma once

#include "crashreport/settings/SettingsWriteBack.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One file sent with a report: where it is, the name it is sent as, the archive it is packed
// into (empty: none) and the form field of an HTTP upload.
struct TQEAttachment {
    std::string sourceFile;
    std::string sendAsName;
    std::string zipName;
    std::string fieldName;
};

// A thread-safe list of attachments. A list owned by a settings object writes every change
// back into its AddAttachs key, after the list's lock is left.
class TIQEAttachments {
public:
    TIQEAttachments() = default;
    TIQEAttachments(const TIQEAttachments&) = delete;
    TIQEAttachments& operator=(const TIQEAttachments&) = delete;

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

    int ItemCount() const;
    bool GetItem(int index, TQEAttachment& item) const; // false outside 0..count-1
    // Nothing for an empty source file. An empty send-as name becomes the source's file name,
    // an empty field name the send-as name without its extension. Duplicates are kept.
    void Add(const std::string& sourceFile, const std::string& sendAsName,
             const std::string& zipName, const std::string& fieldName);
    // Removes the first item of that source file, compared without regard to case.
    bool Delete(const std::string& sourceFile);
    void Clear();
    // A copy without owner.
    std::shared_ptr<TIQEAttachments> Clone() const;

    void SetOwner(std::weak_ptr<TIQESettings> settings);

private:
    bool change(const std::function<bool()>& work);

    mutable std::recursive_mutex lock_;
    std::vector<TQEAttachment> items_;
    std::uint64_t changes_ = 0;
    SettingsWriteBack writeBack_{"AddAttachs"};
};

std::shared_ptr<TIQEAttachments> NewAttachments();
