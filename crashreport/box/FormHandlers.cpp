/*
 * Registers the contact and screenshot page handlers with the assistant engine under the names
 * their forms call.
 */
#include "crashreport/box/FormHandlers.h"

#include "crashreport/box/ContactForm.h"
#include "crashreport/box/ScreenshotForm.h"

void InstallFormHandlers() {
    InstallPageHandler("qelExcept.HandleContactForm", HandleContactForm);
    InstallPageHandler("qelExcept.HandleScreenshotForm", HandleScreenshotForm);
}
