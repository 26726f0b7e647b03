#include "crashreport/report/ReportServices.h"

std::shared_ptr<ProgressAlertView> TReportServices::MakeProgressView() const {
    const TProgressViewMaker maker = progressView.Get();
    return maker ? maker() : nullptr;
}

std::shared_ptr<IReportStackTracer> TReportServices::StackTracer() const {
    static const auto standIn = std::make_shared<TStandInStackTracer>();
    std::shared_ptr<IReportStackTracer> tracer = stackTracer.Get();
    return tracer ? tracer : standIn;
}
