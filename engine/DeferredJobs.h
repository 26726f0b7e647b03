#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The jobs that events put off for the periodic tick, so that a burst of events does the work
// once.
enum class DeferredJob : std::uint8_t {
    Refresh,
    UsedColors,
    TilePreview,
    TileBackground,
    LayerList
};

// When each deferred job is due, in clock milliseconds. Scheduling a job again moves its due
// time; every operation costs the same whatever is pending, so an idle tick stays cheap. The
// tile preview and the tile background run once the clock has passed their due time, the other
// jobs once it has reached it.
class DeferredJobs {
public:
    void schedule(DeferredJob job, std::int64_t dueMs);
    void cancel(DeferredJob job);
    bool pending(DeferredJob job) const;
    // The due time as scheduled; nothing when the job is not pending.
    std::optional<std::int64_t> dueMs(DeferredJob job) const;
    // The first clock time at which `takeDue` hands the job out; nothing when it is not pending.
    std::optional<std::int64_t> nextDue(DeferredJob job) const;
    // True once when the job is pending and due at `now`; it is then no longer pending.
    bool takeDue(DeferredJob job, std::int64_t now);

private:
    static constexpr std::size_t jobCount = 5;
    std::array<std::optional<std::int64_t>, jobCount> due_{};
};
