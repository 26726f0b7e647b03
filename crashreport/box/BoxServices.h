#pragma once

#include "crashreport/box/AssistantBridge.h"
#include "crashreport/box/ExceptionBoxHost.h"
#include "crashreport/flow/FlowServices.h"
#include "crashreport/send/SendBugReport.h"
#include "crashreport/system/ServiceSlot.h"

#include <memory>
#include <string>

// What the exception box reaches outside its own units: the handling's services (its ends, its
// exception times), the sends', and its own host, credit page and assistants.
struct TBoxServices {
    TBoxServices(TFlowServices& flowServices, TSendServices& sendServices)
        : flow(flowServices), send(sendServices) {}

    TFlowServices& flow;
    TSendServices& send;
    // Where the exception box runs (none: no box). Set once the crash-UI process runs, which
    // is started again when it has gone.
    TServiceSlot<TBoxHostMaker> boxHost;
    // The page the box's credit line opens; empty: none.
    TServiceSlot<std::string> creditPage;
    // Where assistants are shown (none: no assistant is made). Set by InstallExceptionBox.
    TServiceSlot<AssistantBridge> assistants;

    // A box host by boxHost's maker; nullptr without one.
    std::shared_ptr<IExceptionBoxHost> MakeBoxHost() const;
    // Puts the text on the clipboard, which the crash-UI process holds for the program;
    // nothing when there is no such process.
    void CopyToClipboard(const std::string& text) const;
};
