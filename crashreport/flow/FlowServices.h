#pragma once

#include "crashreport/capture/FallbackException.h"
#include "crashreport/flow/HandleException.h"
#include "crashreport/report/ReportServices.h"
#include "crashreport/system/ExceptionTimes.h"
#include "crashreport/system/ServiceSlot.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

// How long a failing thread waits for a sign of life of the handling thread unless told
// otherwise.
inline constexpr std::chrono::milliseconds DefaultGiveUpBound{30000};

// What the handling of a failure reaches outside its own units. Start-up hands it to the
// handling thread (StartHandleExceptionThread); failing threads read the same through the
// pointer that start stores, since a signal handler takes no arguments.
struct TFlowServices {
    // Handed to every exception the handling makes.
    std::shared_ptr<TReportServices> report = std::make_shared<TReportServices>();
    // The automatic actions. Set by InstallExceptionBox.
    TServiceSlot<TExceptionFlowActions> actions;
    // How a handling ends, by the rules or by the box.
    TServiceSlot<TFlowEnds> ends;
    // The exception object of a fault signal without one; read on the handling thread. Set by
    // InstallFallbackExceptClass unless the program set its own.
    std::atomic<TFallbackExceptCreator> fallbackExceptCreator{nullptr};
    // The times of the latest exceptions, for the automatic close and restart.
    TExceptionTimeTable exceptionTimes;

    // How long a failing thread waits for a sign of life of the handling thread; a user
    // reading the box or a send with its own time limits counts as one. Returns the bound it
    // replaces.
    std::chrono::milliseconds SetGiveUpBound(std::chrono::milliseconds bound) {
        return std::chrono::milliseconds(giveUpBoundMs.exchange(bound.count()));
    }
    std::int64_t GiveUpBoundMs() const { return giveUpBoundMs.load(); }

private:
    std::atomic<std::int64_t> giveUpBoundMs{DefaultGiveUpBound.count()};
};
