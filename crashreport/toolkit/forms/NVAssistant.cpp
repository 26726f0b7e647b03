/*
 * Holds the model of the assistant pages and the logic behind them. Each item parses the text
 * properties a form stream gives it and, when a window is attached, reports its changes to that
 * window. A form owns its items, and the three default buttons always come first. A form raises
 * its actions to its own handler and then to the assistant's. showModal raises showing, may skip
 * the page, and otherwise hands the page to the runner; finish stores the result, keeps the edits'
 * texts on Continue and raises closed. The assistant shows its forms in order and stops at a
 * cancel. Page handlers are found by lowercased name in a map guarded by a mutex.
 */
#include "crashreport/toolkit/forms/NVAssistant.h"

#include "crashreport/toolkit/text/StringToolkit.h"

#include <cstdlib>
#include <map>
#include <mutex>

bool NVBoolValue(const std::string& text) {
    // Only "yes" or "true" in any case, or exactly "1", count as true. Anything else is false,
    // including "0", "no" and the empty string.
    return SameTextFolded(text, "yes") || SameTextFolded(text, "true") || text == "1";
}

namespace {

int intValue(const std::string& text) {
    // Text that does not start with a number gives 0, so "abc" becomes 0, while "12px" becomes 12.
    return std::atoi(text.c_str());
}

} // namespace

NVItem::NVItem(NVForm& form, Kind kind, std::string name)
    : form_(form), kind_(kind), name_(std::move(name)) {}

bool NVItem::setProperty(const std::string& name, const std::string& value) {
    if (name == "Spacing") {
        spacing_ = intValue(value);
    } else if (name == "Enabled") {
        enabled_ = NVBoolValue(value);
    } else if (name == "OutputType") {
        // The item takes its own section only when the search for "ownSection" in the value
        // returns a position above zero.
        ownSection_ = PosTextInRange("ownSection", value, 1, TextEnd) > 0;
    } else if (name == "OutputName") {
        outputName_ = value;
    } else {
        // An unknown name is reported rather than rejected, so subclasses can fall back here and
        // the reader can ignore it.
        return false;
    }
    return true;
}

void NVItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Without an attached view the new state is only stored, and the window picks it up when it is
    // built.
    changed();
}

void NVItem::setFocus() {
    // With no view attached the request is dropped.
    if (form_.view()) {
        form_.view()->focusItem(*this);
    }
}

void NVItem::changed() {
    if (form_.view()) {
        form_.view()->itemChanged(*this);
    }
}

NVButton::NVButton(NVForm& form, std::string name, std::string caption)
    : NVItem(form, Kind::Button, std::move(name)), caption_(std::move(caption)) {}

bool NVButton::setProperty(const std::string& name, const std::string& value) {
    if (name == "MinWidth") {
        minWidth_ = intValue(value);
    } else if (name == "Caption") {
        caption_ = value;
    } else if (name == "NoOwnerDraw") {
        noOwnerDraw_ = NVBoolValue(value);
    } else if (name == "Visible") {
        // Stored inverted, so that the default false means the button is visible.
        hidden_ = !NVBoolValue(value);
    } else {
        // Spacing, Enabled, OutputType and OutputName reach buttons through this fallback.
        return NVItem::setProperty(name, value);
    }
    return true;
}

void NVButton::setCaption(const std::string& caption) {
    caption_ = caption;
    changed();
}

bool NVLabel::setProperty(const std::string& name, const std::string& value) {
    if (name == "Caption") {
        caption_ = value;
        return true;
    }
    return NVItem::setProperty(name, value);
}

void NVLabel::setCaption(const std::string& caption) {
    caption_ = caption;
    changed();
}

bool NVLabel::endsLikeCaption() const {
    const std::string shown = caption();
    // This tests the shown caption, so an empty caption falls back to the name. "Name:" and "Why?"
    // pass, and an empty result fails.
    return !shown.empty() && (shown.back() == ':' || shown.back() == '?');
}

bool NVEdit::setProperty(const std::string& name, const std::string& value) {
    if (name == "Text") {
        text_ = value;
        // Each "%lf%" marker becomes a CRLF line break, so "a%lf%b" is stored as "a\r\nb".
        ReplaceAllText(text_, "%lf%", "\r\n", false);
    } else if (name == "Lines") {
        lines_ = intValue(value);
    } else if (name == "Optional") {
        optional_ = NVBoolValue(value);
    } else if (name == "Colored") {
        // Colored and Valid are stored negated, so the default false means colored and valid.
        notColored_ = !NVBoolValue(value);
    } else if (name == "Valid") {
        invalid_ = !NVBoolValue(value);
    } else {
        return NVItem::setProperty(name, value);
    }
    return true;
}

bool NVEdit::check() const {
    // An optional edit always passes, even when empty or marked invalid. Any other edit needs to
    // be valid and have non-empty text, which is read from the window while one is attached.
    if (optional_) {
        return true;
    }
    return !invalid_ && !text().empty();
}

std::string NVEdit::text() const {
    // While the page is shown the window holds the live text, and text_ may be stale.
    return form().view() ? form().view()->editText(*this) : text_;
}

void NVEdit::setText(const std::string& text) {
    text_ = text;
    if (form().view()) {
        form().view()->setEditText(*this, text);
    }
    // The event is raised after both copies are updated, so handlers already read the new text.
    form().raise(NVActionEvent, this);
}

void NVEdit::setColored(bool colored) {
    notColored_ = !colored;
    changed();
}

void NVEdit::setValid(bool valid) {
    invalid_ = !valid;
    changed();
    // Continue is recomputed after every validity change, so marking an edit invalid can disable
    // it at once.
    form().recheck();
}

bool NVCheckBox::setProperty(const std::string& name, const std::string& value) {
    if (name == "Caption") {
        caption_ = value;
    } else if (name == "Text") {
        text_ = value;
    } else if (name == "Checked") {
        checked_ = NVBoolValue(value);
    } else {
        return NVItem::setProperty(name, value);
    }
    return true;
}

void NVCheckBox::setCaption(const std::string& caption) {
    caption_ = caption;
    changed();
}

void NVCheckBox::setChecked(bool checked) {
    checked_ = checked;
    changed();
}

bool NVImage::setProperty(const std::string& name, const std::string& value) {
    if (name == "Width") {
        width_ = intValue(value);
    } else if (name == "Height") {
        height_ = intValue(value);
    } else if (name == "File") {
        file_ = value;
    } else if (name == "Clickable") {
        clickable_ = NVBoolValue(value);
    } else if (name == "Border") {
        border_ = NVBoolValue(value);
    } else {
        return NVItem::setProperty(name, value);
    }
    return true;
}

void NVImage::setBitmap(INVBitmap bitmap) {
    bitmap_ = std::move(bitmap);
    changed();
}

NVForm::NVForm(NVAssistant* assistant, std::string name, const std::string& stream)
    : assistant_(assistant), name_(std::move(name)) {
    // The default buttons are added before the stream is read, so they hold indices 0, 1 and 2.
    // continueButton, skipButton, cancelButton, the reader's button lookup and inputAccepted all
    // depend on this.
    addItem(std::make_unique<NVButton>(*this, "ContinueBtn", "Next >"));
    addItem(std::make_unique<NVButton>(*this, "SkipBtn", "Skip"));
    addItem(std::make_unique<NVButton>(*this, "CancelBtn", "Cancel"));
    // The page's handler reaches the exception from the built action on.
    if (assistant_) {
        title_ = assistant_->title();
        exception_ = assistant_->exception();
    }
    // The stream may set OnAction, so the built action is raised only after reading to reach that
    // handler.
    readError_ = ReadFormStream(stream, *this);
    raise(NVActionBuilt, nullptr);
}

int NVForm::pageNumber() const {
    // A form without an assistant counts as page 1 of 1.
    return assistant_ ? assistant_->indexOf(*this) + 1 : 1;
}

int NVForm::pageCount() const {
    return assistant_ ? assistant_->formCount() : 1;
}

NVItem* NVForm::addItem(std::unique_ptr<NVItem> item) {
    // The index is the item's position in items_, taken before the append.
    item->index_ = itemCount();
    items_.push_back(std::move(item));
    return items_.back().get();
}

bool NVForm::setProperty(const std::string& name, const std::string& value) {
    if (name == "MinWidth") {
        minWidth_ = intValue(value);
    } else if (name == "Message") {
        message_ = value;
    } else if (name == "ActiveControl") {
        activeControl_ = value;
    } else if (name == "Timer") {
        timer_ = intValue(value);
    } else if (name == "OnAction") {
        // An unknown handler name gives an empty handler, which raise then skips.
        onAction_ = PageHandlerNamed(value);
    } else {
        return false;
    }
    return true;
}

void NVForm::raise(int action, NVItem* item) {
    if (onAction_) {
        // The page handler gets the page's own exception pointer, and the assistant handler gets
        // the assistant's. The two can differ after setException.
        onAction_(*this, action, item, exception_);
    }
    if (assistant_ && assistant_->onAction()) {
        assistant_->onAction()(*this, action, item, assistant_->exception());
    }
}

int NVForm::showModal(NVPageRunner& runner) {
    modalResult_ = NVResultNone;
    raise(NVActionShowing, nullptr);
    // A handler that called skipPage during the showing action prevents the runner from running at
    // all.
    if (skipPage_) {
        modalResult_ = NVResultSkip;
        return modalResult_;
    }
    // The runner returns only after finish has run, so modalResult_ holds the result finish
    // stored.
    runner.runPage(*this);
    return modalResult_;
}

void NVForm::finish(int modalResult) {
    modalResult_ = modalResult;
    // Only Continue with an attached window copies the texts. After Cancel or Skip the edits keep
    // their earlier text_.
    if (modalResult == NVResultContinue && view_) {
        for (const auto& item : items_) {
            if (auto* edit = dynamic_cast<NVEdit*>(item.get())) {
                edit->keepText(view_->editText(*edit));
            }
        }
    }
    raise(NVActionClosed, nullptr);
}

bool NVForm::inputAccepted() const {
    // Starts at 3 to pass over the default buttons. The base check always accepts, so among these
    // classes only edits can refuse.
    for (std::size_t i = 3; i < items_.size(); ++i) {
        if (!items_[i]->check()) {
            return false;
        }
    }
    return true;
}

void NVForm::recheck() {
    if (view_) {
        view_->setContinueAllowed(inputAccepted());
    }
}

void NVAssistant::setTitle(const std::string& title) {
    title_ = title;
    for (const auto& form : forms_) {
        form->setTitle(title);
    }
}

NVForm* NVAssistant::formByName(const std::string& name) const {
    // Searching from the back makes the last page of a duplicate name win.
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
        if (SameTextFolded((*it)->name(), name)) {
            return it->get();
        }
    }
    return nullptr;
}

NVForm& NVAssistant::addForm(const std::string& name, const std::string& stream) {
    // The empty slot is pushed before the form is built, so during its constructor formCount
    // already counts it and indexOf's fallback returns its index. For example, with two pages
    // present the third sees indexOf 2, pageNumber 3 and pageCount 3.
    forms_.push_back(nullptr);
    forms_.back() = std::make_unique<NVForm>(this, name, stream);
    return *forms_.back();
}

int NVAssistant::indexOf(const NVForm& form) const {
    for (std::size_t i = 0; i < forms_.size(); ++i) {
        if (forms_[i].get() == &form) {
            return static_cast<int>(i);
        }
    }
    // A page still being built is the one about to be appended.
    return formCount() - 1;
}

int NVAssistant::showModal(NVPageRunner& runner) {
    // Skipped and continued pages leave the result at Continue, and only a Cancel changes it.
    modalResult_ = NVResultContinue;
    for (const auto& form : forms_) {
        if (form->showModal(runner) == NVResultCancel) {
            modalResult_ = NVResultCancel;
            break;
        }
    }
    return modalResult_;
}

std::string FormResourceName(const std::string& formName) {
    // For example, "Contact" gives "TQECONTACT".
    return "TQE" + UpperText(formName);
}

namespace {

std::mutex handlersLock;

std::map<std::string, NVActionHandler>& pageHandlers() {
    static std::map<std::string, NVActionHandler> handlers;
    return handlers;
}

} // namespace

void InstallPageHandler(const std::string& onActionName, NVActionHandler handler) {
    const std::lock_guard lock(handlersLock);
    // The key is lowercased, so lookups ignore case, and installing the same name again replaces
    // the handler.
    pageHandlers()[LowerText(onActionName)] = std::move(handler);
}

NVActionHandler PageHandlerNamed(const std::string& onActionName) {
    const std::lock_guard lock(handlersLock);
    const auto it = pageHandlers().find(LowerText(onActionName));
    // A copy of the handler is returned, so the caller runs it after the lock is released.
    return it == pageHandlers().end() ? NVActionHandler{} : it->second;
}

std::unique_ptr<NVAssistant> CreateAssistant(const std::string& title,
                                             const std::vector<std::string>& formNames,
                                             AssistantException* exception,
                                             const NVFormStreamLookup& streamOf) {
    auto assistant = std::make_unique<NVAssistant>(title);
    // The exception is set before the forms are added, so each form's constructor copies it into
    // the form.
    assistant->setException(exception);
    for (const std::string& name : formNames) {
        // A missing resource yields an empty stream, and that page gets only the three buttons.
        assistant->addForm(name, streamOf(FormResourceName(name)));
    }
    return assistant;
}
