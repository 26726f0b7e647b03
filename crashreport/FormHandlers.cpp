/*
 * Registers the contact form and screenshot form handlers under the page names that route to them.
 */
#include "crashreport/FormHandlers.h"

#include "crashreport/ContactForm.h"
#include "crashreport/ScreenshotForm.h"

void InstallFormHandlers() {
    InstallPageHandler("qelExcept.HandleContactForm", HandleContactForm);
    InstallPageHandler("qelExcept.HandleScreenshotForm", HandleScreenshotForm);
}
