/*
 * Keeps an ordered list of name/value fields in which each edit goes through change(). The edit
 * runs under the recursive list lock and takes a rising change number. Only after that lock is
 * left does notify() write the whole list back into the settings key and tell the exception owner.
 * Lock and Unlock wrap the owner's update count around the list lock. An insert position and a
 * writable flag decide where SetContent puts new names and whether anything may be added.
 */
#include "crashreport/settings/QEFields.h"

#include "crashreport/system/ListGrowth.h"
#include "crashreport/toolkit/text/StringToolkit.h"

#include <algorithm>

void FieldsNoticeGate::End() {
    // Only the call that closes the last open update gives the notice that Changed held back, once
    // for all changes made meanwhile.
    if (--updates_ == 0) {
        givePending();
    }
}

void FieldsNoticeGate::Changed() {
    pending_ = true;
    if (updates_ == 0) {
        givePending();
    }
}

void FieldsNoticeGate::givePending() {
    // The exchange clears the flag and tests it in one step, so two threads arriving together give
    // one notice, not two.
    if (pending_.exchange(false)) {
        notice_();
    }
}

std::shared_ptr<IQEFieldsOwner> TIQEFields::exceptionOwner() const {
    const std::lock_guard guard(ownerLock_);
    return exception_.lock();
}

void TIQEFields::Lock() {
    if (const auto owner = exceptionOwner()) {
        owner->BeginFieldsUpdate();
    }
    lock_.lock();
}

void TIQEFields::Unlock() {
    const auto owner = exceptionOwner();
    // The list is released before the owner's update ends, so a notice given from EndFieldsUpdate
    // runs without this list's lock held.
    lock_.unlock();
    if (owner) {
        owner->EndFieldsUpdate();
    }
}

int TIQEFields::ItemCount() const {
    const std::lock_guard guard(lock_);
    return static_cast<int>(items_.size());
}

std::string TIQEFields::ItemName(int index) const {
    const std::lock_guard guard(lock_);
    return index >= 0 && index < static_cast<int>(items_.size()) ? items_[index].name : "";
}

int TIQEFields::findItem(const std::string& name) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (SameTextFolded(items_[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TIQEFields::FindItem(const std::string& name) const {
    const std::lock_guard guard(lock_);
    return findItem(name);
}

std::string TIQEFields::GetContent(const std::string& name) const {
    const std::lock_guard guard(lock_);
    const int index = findItem(name);
    return index < 0 ? std::string() : items_[index].value;
}

void TIQEFields::change(const std::function<bool()>& work) {
    // The number stays 0 when the work reports no change, because changes_ starts at 0 and the
    // first change makes it 1; so notify runs only after real changes, and only after this
    // Lock/Unlock pair.
    std::uint64_t number = 0;
    Lock();
    if (work()) {
        number = ++changes_;
    }
    Unlock();
    if (number != 0) {
        notify(number);
    }
}

void TIQEFields::notify(std::uint64_t change) {
    if (writeBack_.HasOwner()) {
        std::string text;
        {
            const std::lock_guard guard(lock_);
            for (const Item& item : items_) {
                // Joins items as name=value with "|" between them, the form AddFields parses back:
                // [A=1, B=2] gives "A=1|B=2".
                text += (text.empty() ? "" : "|") + item.name + "=" + item.value;
            }
        }
        writeBack_.Write(change, text);
    }
    if (const auto owner = exceptionOwner()) {
        owner->FieldsChanged();
    }
}

void TIQEFields::SetItemName(int index, const std::string& name) {
    change([&] {
        // Names compare with case here, so renaming "host" to "Host" counts as a change, and no
        // other item's name is checked.
        if (index < 0 || index >= static_cast<int>(items_.size()) || items_[index].name == name) {
            return false;
        }
        items_[index].name = name;
        return true;
    });
}

bool TIQEFields::deleteItem(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return false;
    }
    items_.erase(items_.begin() + index);
    // An item removed before the insert position moves it back one, so it keeps pointing at the
    // same item: position 3, delete index 1, position 2.
    if (insertPosition_ > index) {
        --insertPosition_;
    }
    return true;
}

void TIQEFields::Delete(int index) {
    change([&] { return deleteItem(index); });
}

void TIQEFields::DeleteByName(const std::string& name) {
    change([&] { return deleteItem(findItem(name)); });
}

bool TIQEFields::insertItem(int index, const std::string& name, const std::string& rawValue) {
    const std::string value = TrimmedText(rawValue);
    if (value.empty() || !writable_) {
        return false;
    }
    index = std::clamp(index, 0, static_cast<int>(items_.size()));
    const int existing = findItem(name);
    if (existing >= 0) {
        if (existing == index && items_[existing].value == value) {
            return false;
        }
        deleteItem(existing);
        // Removing the old item shifted later ones down: in [a,b,c], inserting "a" at 2 deletes
        // index 0, the index becomes 1, giving [b,a,c].
        if (index > existing) {
            --index;
        }
    }
    GrowWhenFull(items_);
    items_.insert(items_.begin() + index, Item{name, value});
    // A position of 1 or more moves past the new item, so names added in turn by SetContent keep
    // their order: position 2, A goes to 2 and the position becomes 3, then B goes to 3. Position
    // 0 means the end and stays 0.
    if (insertPosition_ >= 1 && insertPosition_ >= index) {
        ++insertPosition_;
    }
    return true;
}

void TIQEFields::Insert(int index, const std::string& name, const std::string& value) {
    change([&] { return insertItem(index, name, value); });
}

bool TIQEFields::setContent(const std::string& name, const std::string& rawValue) {
    // Checked before the empty-value delete, so a list that is not writable loses nothing through
    // SetContent, while Delete, DeleteByName and SetItemName still work.
    if (!writable_) {
        return false;
    }
    const std::string value = TrimmedText(rawValue);
    const int index = findItem(name);
    if (value.empty()) {
        return deleteItem(index);
    }
    if (index < 0) {
        const int count = static_cast<int>(items_.size());
        return insertItem(insertPosition_ >= 1 ? insertPosition_ : count, name, value);
    }
    Item& item = items_[index];
    if (item.value == value && item.name == name) {
        return false;
    }
    // The name is replaced as well, so a name given in another case takes over the stored
    // spelling.
    item = Item{name, value};
    return true;
}

void TIQEFields::SetContent(const std::string& name, const std::string& value) {
    change([&] { return setContent(name, value); });
}

std::shared_ptr<TIQEFields> TIQEFields::Clone() const {
    auto copy = NewFields();
    const std::lock_guard guard(lock_);
    for (const Item& item : items_) {
        // The copy's insert position is 0, so items arrive at the end in source order; names equal
        // without regard to case end as one field, in the first one's place, holding the later
        // value.
        copy->SetContent(item.name, item.value);
    }
    return copy;
}

void TIQEFields::SetOwners(std::weak_ptr<IQEFieldsOwner> exception,
                           std::weak_ptr<TIQESettings> settings) {
    {
        const std::lock_guard guard(ownerLock_);
        exception_ = std::move(exception);
    }
    writeBack_.SetOwner(std::move(settings));
}

void TIQEFields::SetInsertPosition(int position) {
    const std::lock_guard guard(lock_);
    insertPosition_ = position;
}

void TIQEFields::SetWritable(bool writable) {
    const std::lock_guard guard(lock_);
    writable_ = writable;
}

std::shared_ptr<TIQEFields> NewFields() {
    // A list starts not writable, so one made directly refuses additions until SetWritable(true).
    auto fields = std::make_shared<TIQEFields>();
    fields->SetWritable(true);
    return fields;
}
