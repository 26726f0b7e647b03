#pragma once

#include "crashreport/settings/SettingsWriteBack.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What an exception object offers the field list it owns: its update counter, and the notice
// that its fields changed.
class IQEFieldsOwner {
public:
    virtual ~IQEFieldsOwner() = default;
    virtual void BeginFieldsUpdate() = 0;
    virtual void EndFieldsUpdate() = 0;
    virtual void FieldsChanged() = 0;
};

// The update counter of a fields owner: a change while updates are open waits, and one notice
// is given when the last update ends.
class FieldsNoticeGate {
public:
    explicit FieldsNoticeGate(std::function<void()> notice) : notice_(std::move(notice)) {}

    void Begin() { ++updates_; }
    void End();
    void Changed();

private:
    void givePending();

    std::function<void()> notice_;
    std::atomic<int> updates_ = 0;
    std::atomic<bool> pending_ = false;
};

// A thread-safe list of name/value fields; names compare without regard to case. Every change
// is passed on after the list's lock is left: written back into the AddFields key of an owning
// settings object, or told to an owning exception object.
class TIQEFields {
public:
    TIQEFields() = default;
    TIQEFields(const TIQEFields&) = delete;
    TIQEFields& operator=(const TIQEFields&) = delete;

    // Holds the list (and the owning exception object's notices) across several calls.
    void Lock();
    void Unlock();

    int ItemCount() const;
    std::string ItemName(int index) const; // "" outside 0..count-1
    void SetItemName(int index, const std::string& name);
    int FindItem(const std::string& name) const; // -1 when none
    std::string GetContent(const std::string& name) const;
    // Trims the value; an empty one deletes the field. A new name goes to the insert position
    // (when it is 1 or more) or to the end.
    void SetContent(const std::string& name, const std::string& value);
    // Puts the field at the index (clamped), moving an existing field of that name there.
    void Insert(int index, const std::string& name, const std::string& value);
    void Delete(int index);
    void DeleteByName(const std::string& name);
    // A writable copy without owners.
    std::shared_ptr<TIQEFields> Clone() const;

    void SetOwners(std::weak_ptr<IQEFieldsOwner> exception, std::weak_ptr<TIQESettings> settings);
    void SetInsertPosition(int position);
    void SetWritable(bool writable);

private:
    struct Item {
        std::string name;
        std::string value;
    };

    // Runs a change under the lock; the notice follows when it reports a change.
    void change(const std::function<bool()>& work);
    int findItem(const std::string& name) const;
    bool deleteItem(int index);
    bool insertItem(int index, const std::string& name, const std::string& value);
    bool setContent(const std::string& name, const std::string& value);
    void notify(std::uint64_t change);
    std::shared_ptr<IQEFieldsOwner> exceptionOwner() const;

    mutable std::recursive_mutex lock_;
    std::vector<Item> items_;
    int insertPosition_ = 0;
    bool writable_ = false;
    std::uint64_t changes_ = 0;
    // Apart from the list's lock: Lock counts the owner's update before it waits for the list.
    mutable std::mutex ownerLock_;
    std::weak_ptr<IQEFieldsOwner> exception_;
    SettingsWriteBack writeBack_{"AddFields"};
};

// A field list that nothing owns, writable.
std::shared_ptr<TIQEFields> NewFields();
