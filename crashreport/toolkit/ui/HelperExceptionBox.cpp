/*
 * Dispatches the exception box's packets from the failing process and implements
 * ExceptionBoxSession by writing packets back on the same descriptor. show replaces any earlier
 * box, and each box reports its end with a BoxClosed packet. The error and file-choice messages
 * block in a modal dialog and then send a Reply, which the failing process waits for.
 */
#include "crashreport/toolkit/ui/HelperExceptionBox.h"

#include "crashreport/toolkit/ui/ReportFileDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <cstdlib>

HelperExceptionBox::~HelperExceptionBox() {
    // box_ is a QPointer, so a box already deleted on close leaves it null and this delete does
    // nothing.
    delete box_;
}

bool HelperExceptionBox::handle(const CrashUiPacket& packet) {
    const auto& f = packet.fields;
    switch (packet.type) {
    case CrashUiMessage::BoxShow:
        show(f);
        return true;
    case CrashUiMessage::BoxReport:
        setReport(f);
        return true;
    case CrashUiMessage::BoxClose:
        if (box_) {
            box_->closeWithoutAction();
        }
        return true;
    case CrashUiMessage::BoxDetails:
        if (box_) {
            box_->requestDetails();
        }
        return true;
    case CrashUiMessage::BoxActionDone:
        // Needs exactly two fields, the code and the proceed flag, with "1" meaning true.
        if (box_ && f.size() == 2) {
            box_->actionDone(std::atoi(f[0].c_str()), f[1] == "1");
        }
        return true;
    case CrashUiMessage::BoxLeaveTopmost:
        if (box_) {
            box_->leaveTopmost();
        }
        return true;
    case CrashUiMessage::BoxError:
        // The title comes from the second field and the text from the first; either may be
        // missing.
        QMessageBox::critical(box_, f.size() > 1 ? QString::fromStdString(f[1]) : QString(),
                              f.empty() ? QString() : QString::fromStdString(f[0]));
        reply({});
        return true;
    case CrashUiMessage::BoxChooseFile:
        // Needs exactly three fields, with a third field of "1" setting the flag. Any other count
        // gets an empty answer, so the waiting side still receives its Reply.
        if (f.size() == 3) {
            reply({ChooseReportFile(box_, QString::fromStdString(f[0]),
                                    QString::fromStdString(f[1]), f[2] == "1")
                       .toStdString()});
        } else {
            reply({""});
        }
        return true;
    case CrashUiMessage::Clipboard:
        if (!f.empty()) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(f[0]));
        }
        return true;
    default:
        return false;
    }
}

void HelperExceptionBox::show(const std::vector<std::string>& fields) {
    const std::optional<ExceptionBoxContent> content = BoxContentFromFields(fields);
    // Content that cannot be decoded is reported as closed at once, with no details requested.
    if (!content) {
        post(CrashUiMessage::BoxClosed, {"0"});
        return;
    }
    // Any earlier box is destroyed before the new one is made.
    delete box_;
    box_ = new ExceptionBox(*content, *this);
    box_->setAttribute(Qt::WA_DeleteOnClose);
    ExceptionBox* box = box_;
    // The connection is tied to the box itself, so it ends with it. The field is "1" when details
    // were requested.
    QObject::connect(box, &QDialog::finished, box, [this, box] {
        post(CrashUiMessage::BoxClosed, {box->detailsRequested() ? "1" : "0"});
    });
    box_->show();
}

void HelperExceptionBox::setReport(const std::vector<std::string>& fields) {
    if (!box_ || fields.empty()) {
        return;
    }
    std::vector<ReportSection> parts;
    // After the report text in fields[0], each complete group of three fields becomes a section,
    // with a third field of "1" meaning true. An incomplete tail is dropped: six fields after the
    // text give two sections, five give one.
    for (std::size_t i = 1; i + 2 < fields.size(); i += 3) {
        parts.push_back({fields[i], fields[i + 1], fields[i + 2] == "1"});
    }
    box_->setReport(fields[0], parts);
}

void HelperExceptionBox::requestAction(int code) {
    post(CrashUiMessage::BoxAction, {std::to_string(code)});
}

void HelperExceptionBox::ideJump(const std::string& line) {
    post(CrashUiMessage::BoxIdeJump, {line});
}

void HelperExceptionBox::reply(const std::vector<std::string>& fields) {
    post(CrashUiMessage::Reply, fields);
}

void HelperExceptionBox::post(CrashUiMessage type, const std::vector<std::string>& fields) {
    WriteCrashUiPacket(fd_, {type, fields});
}
