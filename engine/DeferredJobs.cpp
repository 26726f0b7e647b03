/*
 * Keeps one optional due time per job in an array indexed by the enum's value, so each operation
 * touches a single slot; takeDue clears the slot, so a job is handed out once per schedule.
 */
#include "engine/DeferredJobs.h"

namespace {

std::size_t indexOf(DeferredJob job) {
    return std::size_t(job);
}

bool runsAfterDue(DeferredJob job) {
    return job == DeferredJob::TilePreview || job == DeferredJob::TileBackground;
}

} // namespace

void DeferredJobs::schedule(DeferredJob job, std::int64_t dueMs) {
    due_[indexOf(job)] = dueMs;
}

void DeferredJobs::cancel(DeferredJob job) {
    due_[indexOf(job)].reset();
}

bool DeferredJobs::pending(DeferredJob job) const {
    return due_[indexOf(job)].has_value();
}

std::optional<std::int64_t> DeferredJobs::dueMs(DeferredJob job) const {
    return due_[indexOf(job)];
}

std::optional<std::int64_t> DeferredJobs::nextDue(DeferredJob job) const {
    const auto due = due_[indexOf(job)];
    if (!due) {
        return std::nullopt;
    }
    // TilePreview and TileBackground need now > due: scheduled at 100, Refresh is taken at 100 and
    // TilePreview first at 101.
    return runsAfterDue(job) ? *due + 1 : *due;
}

bool DeferredJobs::takeDue(DeferredJob job, std::int64_t now) {
    const auto first = nextDue(job);
    if (!first || now < *first) {
        return false;
    }
    cancel(job);
    return true;
}
