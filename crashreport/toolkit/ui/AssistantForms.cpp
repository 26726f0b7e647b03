#include "crashreport/toolkit/ui/AssistantForms.h"

#include <QFile>
#include <QMessageBox>

std::string AssistantFormStream(const std::string& resourceName) {
    QFile file(":/assistant/" + QString::fromStdString(resourceName));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

std::unique_ptr<NVAssistant> CreateAssistantFromResources(const std::string& title,
                                                          const std::vector<std::string>& forms,
                                                          void* exception, QWidget* parent) {
    auto assistant = CreateAssistant(title, forms, exception, AssistantFormStream);
    for (int i = 0; i < assistant->formCount(); ++i) {
        const std::string& error = assistant->form(i).readError();
        if (!error.empty()) {
            QMessageBox::critical(parent, "qelExcept", QString::fromStdString(error));
        }
    }
    return assistant;
}
