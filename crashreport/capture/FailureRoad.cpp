/*
 * Keeps the road's five function pointers in process-wide atomics, so the hooks can read them
 * without arguments or locks. Each end loads its pointer once and calls it only when set;
 * otherwise it gives 0, false or nothing. Laying the road again replaces all five, and a null
 * field switches that end off.
 */
#include "crashreport/capture/FailureRoad.h"

#include <atomic>

namespace {

std::atomic<THandleFailure> handleOnRoad{nullptr};
std::atomic<bool (*)()> hiddenWantedOnRoad{nullptr};
std::atomic<void (*)(const std::exception_ptr&, std::uintptr_t)> reportHiddenOnRoad{nullptr};
std::atomic<bool (*)()> reportPendingOnRoad{nullptr};
std::atomic<void (*)()> savePendingOnRoad{nullptr};

} // namespace

void LayFailureRoad(const TFailureRoad& road) {
    // Each field is stored on its own, so a hook running during a relay may see some old and some
    // new pointers.
    handleOnRoad = road.handle;
    hiddenWantedOnRoad = road.hiddenWanted;
    reportHiddenOnRoad = road.reportHidden;
    reportPendingOnRoad = road.reportPending;
    savePendingOnRoad = road.savePendingReport;
}

std::int32_t HandFailureOn(TExceptionKind kind, std::exception_ptr exceptObject,
                           std::uintptr_t exceptAddr, bool canContinue, std::uintptr_t stackPointer,
                           std::uintptr_t framePointer, const void* context, std::uint8_t source,
                           std::uint32_t value9, std::uint32_t value10, std::string* bugReportOut) {
    // Loading the pointer once into a local means the null check and the call use the same
    // function, even if the road is laid again in between.
    const THandleFailure handle = handleOnRoad.load();
    return handle ? handle(kind, std::move(exceptObject), exceptAddr, canContinue, stackPointer,
                           framePointer, context, source, value9, value10, bugReportOut)
                  : 0;
}

bool HiddenFailuresWanted() {
    // A relaxed load suffices because only the pointer itself is read, with no other data
    // published alongside it.
    const auto wanted = hiddenWantedOnRoad.load(std::memory_order_relaxed);
    return wanted && wanted();
}

void HandHiddenFailureOn(const std::exception_ptr& object, std::uintptr_t address) {
    if (const auto report = reportHiddenOnRoad.load()) {
        report(object, address);
    }
}

bool FailureReportPending() {
    const auto pending = reportPendingOnRoad.load();
    return pending && pending();
}

void SavePendingFailureReport() {
    if (const auto save = savePendingOnRoad.load()) {
        save();
    }
}
