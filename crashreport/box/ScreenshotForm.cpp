#include "crashreport/box/ScreenshotForm.h"

#include "crashreport/box/ImageEditor.h"
#include "crashreport/report/ReportTempFolder.h"
#include "crashreport/toolkit/pictures/Screenshot.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// When the file was last written, as finely as the file system tells; an editor that writes
// twice within a second is still seen.
struct FileStamp {
    timespec modified{};
    off_t size = 0;
    ino_t inode = 0;

    bool operator==(const FileStamp& other) const {
        return modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && size == other.size &&
               inode == other.inode;
    }
};

bool stampOf(const std::string& file, FileStamp& stamp) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return false;
    }
    stamp = {info.st_mtim, info.st_size, info.st_ino};
    return true;
}

// The page's user data from the first click until the page closes.
struct EditSession {
    FileStamp stamp;
    pid_t editor = 0;
};

EditSession* sessionOf(const NVForm& form) {
    return static_cast<EditSession*>(form.data());
}

void showScreenshot(NVForm& form, const INVBitmap& screenshot) {
    if (auto* image = form.itemByName<NVImage>("ScrShotImg")) {
        image->setBitmap(screenshot);
    }
}

void pageBuilt(NVForm& form, AssistantException& exception) {
    showScreenshot(form, exception.Screenshot());
    if (auto* check = form.itemByName<NVCheckBox>("AttachCheck")) {
        check->setChecked(exception.AttachScreenshot());
    }
}

// The screenshot goes to the file once, when the page has no session yet.
EditSession* startSession(NVForm& form, AssistantException& exception, const std::string& file) {
    const INVBitmap screenshot = exception.Screenshot();
    FileStamp stamp;
    if (!screenshot || !screenshot->saveBmp(file) || !stampOf(file, stamp)) {
        return nullptr;
    }
    auto* session = new EditSession{stamp, 0};
    form.setData(session);
    return session;
}

void imageClicked(NVForm& form, AssistantException& exception) {
    const std::string file = ScreenshotEditFile();
    if (file.empty()) {
        return;
    }
    EditSession* session = sessionOf(form);
    if (!session && !(session = startSession(form, exception, file))) {
        return;
    }
    if (session->editor != 0 && ImageEditorEnded(session->editor)) {
        session->editor = 0;
    }
    if (session->editor == 0) {
        session->editor = StartImageEditor(file);
        if (session->editor == 0 && form.view()) {
            form.view()->beep();
        }
    }
}

void timerTicked(NVForm& form, AssistantException& exception) {
    EditSession* session = sessionOf(form);
    const std::string file = ScreenshotEditFile();
    FileStamp stamp;
    if (!session || file.empty() || !stampOf(file, stamp) || stamp == session->stamp) {
        return;
    }
    // A file the editor is still writing may not read yet: then the next tick tries again.
    if (const INVBitmap edited = LoadBitmapFile(file)) {
        session->stamp = stamp;
        exception.SetScreenshot(edited);
        showScreenshot(form, edited);
    }
}

void pageClosed(NVForm& form, AssistantException& exception) {
    if (EditSession* session = sessionOf(form)) {
        form.setData(nullptr);
        // An editor that still runs keeps running; the file goes all the same.
        if (session->editor != 0) {
            ReleaseImageEditor(session->editor);
        }
        delete session;
        const std::string file = ScreenshotEditFile();
        if (!file.empty()) {
            ::unlink(file.c_str());
        }
    }
    if (const auto* check = form.itemByName<NVCheckBox>("AttachCheck")) {
        exception.SetAttachScreenshot(check->checked());
    }
}

} // namespace

std::string ScreenshotEditFile() {
    const std::string folder = GetReportTempFolder();
    return folder.empty() ? std::string() : folder + "screenShot.bmp";
}

void HandleScreenshotForm(NVForm& form, int action, NVItem* item, AssistantException* exception) {
    if (!exception) {
        return;
    }
    switch (action) {
    case NVActionBuilt:
        pageBuilt(form, *exception);
        break;
    case NVActionEvent:
        if (!item) {
            timerTicked(form, *exception);
        } else if (item->name() == "ScrShotImg") {
            imageClicked(form, *exception);
        }
        break;
    case NVActionClosed:
        pageClosed(form, *exception);
        break;
    default:
        break;
    }
}
