#include "crashreport/ReporterServices.h"

#include "crashreport/box/BoxActions.h"
#include "crashreport/flow/ProgramRestart.h"

#include <unistd.h>

TFlowEnds ProgramEnds() {
    TFlowEnds ends;
    ends.finish = FinishBugReport;
    ends.restart = [](TIQEException&) { RestartProgram(); };
    ends.endProcess = [](int exitCode) { ::_exit(exitCode); };
    return ends;
}

ReporterServices& Services() {
    static auto* const services = new ReporterServices;
    return *services;
}

std::shared_ptr<IExceptionBoxHost> ReporterServices::MakeBoxHost() const {
    const TBoxHostMaker maker = boxHost.Get();
    return maker ? maker() : nullptr;
}

std::shared_ptr<ProgressAlertView> ReporterServices::MakeProgressView() const {
    const TProgressViewMaker maker = progressView.Get();
    return maker ? maker() : nullptr;
}

std::shared_ptr<IReportStackTracer> ReporterServices::StackTracer() const {
    static const auto standIn = std::make_shared<TStandInStackTracer>();
    std::shared_ptr<IReportStackTracer> tracer = stackTracer.Get();
    return tracer ? tracer : standIn;
}
