#pragma once

#include "crashreport/toolkit/channel/CrashUiChannel.h"

#include <memory>
#include <string>
#include <thread>

// Starts the helper from a plain worker thread, as the crash reporter's handling thread does.
inline std::shared_ptr<CrashUiHelper> startFromWorker(const std::string& program,
                                                      std::string& why) {
    std::shared_ptr<CrashUiHelper> helper;
    std::thread worker([&] { helper = CrashUiHelper::start(program, 0, &why); });
    worker.join();
    return helper;
}
