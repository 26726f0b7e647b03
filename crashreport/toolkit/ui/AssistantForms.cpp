/*
 * Builds assistants whose page streams come from the program's Qt resources under ":/assistant/".
 * AssistantFormStream is the loader handed to CreateAssistant. RunAssistantHere then chains
 * creation, filling, modal display through an AssistantRunner and collecting the answer.
 */
#include "crashreport/toolkit/ui/AssistantForms.h"

#include "crashreport/toolkit/ui/AssistantPage.h"

#include <QFile>
#include <QMessageBox>

std::string AssistantFormStream(const std::string& resourceName) {
    QFile file(":/assistant/" + QString::fromStdString(resourceName));
    // A resource that is missing or cannot be opened yields an empty stream, not an exception.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

std::unique_ptr<NVAssistant> CreateAssistantFromResources(const std::string& title,
                                                          const std::vector<std::string>& forms,
                                                          AssistantException* exception,
                                                          QWidget* parent) {
    auto assistant = CreateAssistant(title, forms, exception, AssistantFormStream);
    // The assistant is returned even when a form failed to read. Each failure gets its own
    // blocking message box.
    for (int i = 0; i < assistant->formCount(); ++i) {
        const std::string& error = assistant->form(i).readError();
        if (!error.empty()) {
            QMessageBox::critical(parent, "qelExcept", QString::fromStdString(error));
        }
    }
    return assistant;
}

AssistantAnswer RunAssistantHere(const AssistantRequest& request, AssistantException* exception,
                                 QWidget* owner, quintptr foreignOwner) {
    auto assistant = CreateAssistantFromResources(request.title, request.forms, exception, owner);
    FillAssistantPages(*assistant, request.values);
    AssistantRunner runner(owner, foreignOwner);
    // showModal returns only after the pages are done, so the answer is read from the finished
    // assistant.
    assistant->showModal(runner);
    return AnswerOfAssistant(*assistant);
}
