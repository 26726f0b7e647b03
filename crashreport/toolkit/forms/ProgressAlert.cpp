/*
 * Keeps weighted progress areas under one mutex and passes changes on to a ProgressAlertView only
 * while the alert is shown. Each area stores its start, which is the sum of the weights before it,
 * and its own weight. The caller's position of 0..1000 inside the current area is mapped to
 * 0..1000 over all areas. Every call into the view happens with the mutex released, because the
 * view's message pump can re-enter this object. Updates made before show are only stored, and show
 * replays them.
 */
#include "crashreport/toolkit/forms/ProgressAlert.h"

ProgressAlert::ProgressAlert(std::string title, std::string icon,
                             std::shared_ptr<ProgressAlertView> view)
    : title_(std::move(title)), icon_(std::move(icon)), view_(std::move(view)) {}

ProgressAlert::~ProgressAlert() {
    // Closes a shown window; close returns at once when nothing is shown.
    close();
}

std::string ProgressAlert::title() const {
    const std::lock_guard lock(lock_);
    return title_;
}

void ProgressAlert::setTitle(const std::string& title) {
    std::unique_lock lock(lock_);
    if (title == title_) {
        return;
    }
    title_ = title;
    // shown_ is copied while locked so that the view can be called after unlocking.
    const bool shown = shown_;
    lock.unlock();
    if (shown) {
        view_->setTitle(title);
    }
}

int ProgressAlert::position() const {
    const std::lock_guard lock(lock_);
    return position_;
}

int ProgressAlert::overallLocked() const {
    // Without areas or weight there is nothing to divide by.
    if (areas_.empty() || totalWeight_ <= 0) {
        return 0;
    }
    const Area& a = areas_[std::size_t(areaIndex_)];
    // Example: weights 100 and 300 give a total of 400; in area 1 (start 100, weight 300) at
    // position 500 the result is (300*500/1000 + 100)*1000/400 = 625.
    return static_cast<int>(((a.weight * position_) / 1000 + a.start) * 1000 / totalWeight_);
}

int ProgressAlert::overall() const {
    const std::lock_guard lock(lock_);
    return overallLocked();
}

void ProgressAlert::setPositionLocked(int position, std::unique_lock<std::mutex>& lock) {
    position_ = position;
    // The position is kept even when the alert is hidden, so that show can push it to the view
    // later.
    if (areas_.empty() || totalWeight_ <= 0 || !shown_) {
        return;
    }
    const int value = overallLocked();
    // The view may pump messages that call back into this object. The lock is dropped around those
    // calls and taken again for the caller, whose state may have changed in between.
    lock.unlock();
    view_->setOverall(value);
    view_->processMessages();
    lock.lock();
}

void ProgressAlert::setPosition(int position) {
    std::unique_lock lock(lock_);
    setPositionLocked(position, lock);
}

void ProgressAlert::addArea(const std::string& text, std::int64_t weight) {
    const std::lock_guard lock(lock_);
    std::string shown = text;
    if (shown.empty() && !areas_.empty()) {
        // An empty text on the first area stays empty, since there is no earlier text to repeat.
        shown = areas_.back().text;
    }
    // The start is the total weight before this area is added.
    areas_.push_back({totalWeight_, weight, shown});
    totalWeight_ += weight;
}

void ProgressAlert::clearAreas() {
    const std::lock_guard lock(lock_);
    areas_.clear();
    totalWeight_ = 0;
    areaIndex_ = 0;
}

void ProgressAlert::nextArea() {
    setArea(area() + 1);
}

int ProgressAlert::area() const {
    const std::lock_guard lock(lock_);
    return areaIndex_;
}

void ProgressAlert::setArea(int index) {
    std::unique_lock lock(lock_);
    const int count = static_cast<int>(areas_.size());
    // count itself is accepted as one past the last area. Example: with 3 areas, setArea(3)
    // selects area 2 at position 1000.
    if (index == areaIndex_ || index < 0 || index > count || count == 0) {
        return;
    }
    if (index < count) {
        areaIndex_ = index;
        setPositionLocked(0, lock);
    } else {
        areaIndex_ = count - 1;
        // The bar is filled inside the last area, so the last area's text stays shown.
        setPositionLocked(1000, lock);
    }
    // The pump inside the position update may have cleared the areas meanwhile.
    if (shown_ && std::size_t(areaIndex_) < areas_.size()) {
        const std::string text = areas_[std::size_t(areaIndex_)].text;
        lock.unlock();
        view_->setText(text);
    }
}

void ProgressAlert::processMessages() {
    view_->processMessages();
}

bool ProgressAlert::show(bool centred) {
    std::unique_lock lock(lock_);
    if (shown_) {
        return false;
    }
    if (areas_.empty()) {
        // The default area gets weight 1000 so that overall has a nonzero total to divide by.
        areas_.push_back({totalWeight_, 1000, "Please wait..."});
        totalWeight_ += 1000;
        areaIndex_ = 0;
    }
    std::vector<std::string> texts;
    // Only the current and later areas are sent, which matches what the view expects to size the
    // window for.
    for (std::size_t i = std::size_t(areaIndex_); i < areas_.size(); ++i) {
        texts.push_back(areas_[i].text);
    }
    const std::string title = title_;
    lock.unlock();
    // When the view refuses, shown_ stays false and a later show can try again.
    if (!view_->show(title, texts, centred, icon_)) {
        return false;
    }
    lock.lock();
    shown_ = true;
    // Replays the stored position so that the bar opens at the current overall value.
    setPositionLocked(position_, lock);
    return true;
}

void ProgressAlert::close() {
    std::unique_lock lock(lock_);
    if (!shown_) {
        return;
    }
    // shown_ is cleared before unlocking, so a second close that runs at the same time returns
    // without calling the view again.
    shown_ = false;
    lock.unlock();
    view_->close();
}
