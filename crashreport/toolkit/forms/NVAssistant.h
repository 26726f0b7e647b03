#pragma once

#include "crashreport/toolkit/forms/AssistantException.h"
#include "crashreport/toolkit/pictures/NVBitmap.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The crash reporter's assistants: short sequences of modal pages (contact, details,
// screenshot) built from form streams. This is the pages' model and logic; the windows that
// show a page are written against NVFormView and NVPageRunner and live in the UI library.

class NVAssistant;
class NVForm;
class NVItem;

enum NVAction { NVActionBuilt = 0, NVActionShowing = 1, NVActionClosed = 2, NVActionEvent = 3 };
enum NVModalResult { NVResultNone = 0, NVResultContinue = 1, NVResultSkip = 2, NVResultCancel = 3 };

// (page, action, item or nullptr, the exception passed through or nullptr).
using NVActionHandler = std::function<void(NVForm&, int, NVItem*, AssistantException*)>;

// What an open page window does for the model.
class NVFormView {
public:
    virtual ~NVFormView() = default;
    virtual std::string editText(const NVItem& edit) const = 0;
    // A caption, state, colouring or picture changed.
    virtual void itemChanged(const NVItem& item) = 0;
    virtual void setEditText(const NVItem& edit, const std::string& text) = 0;
    virtual void setContinueAllowed(bool allowed) = 0;
    virtual void focusItem(const NVItem& item) = 0;
    // A short sound: something the user asked for cannot be done.
    virtual void beep() = 0;
};

// Shows one page modally and returns after NVForm::finish has run.
class NVPageRunner {
public:
    virtual ~NVPageRunner() = default;
    virtual void runPage(NVForm& form) = 0;
};

bool NVBoolValue(const std::string& text);

class NVItem {
public:
    enum class Kind { Button, Label, Edit, CheckBox, Image };

    NVItem(NVForm& form, Kind kind, std::string name);
    virtual ~NVItem() = default;
    NVItem(const NVItem&) = delete;
    NVItem& operator=(const NVItem&) = delete;

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    NVForm& form() const { return form_; }
    int index() const { return index_; }

    // Every value arrives as text; true when the name was one of this item's properties.
    virtual bool setProperty(const std::string& name, const std::string& value);
    virtual bool check() const { return true; }

    int spacing() const { return spacing_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool ownSection() const { return ownSection_; }
    const std::string& outputName() const { return outputName_; }
    void setOutputName(const std::string& name) { outputName_ = name; }
    void setFocus();

protected:
    void changed();
    // An empty caption shows as the item's name.
    std::string shownCaption(const std::string& caption) const {
        return caption.empty() ? name_ : caption;
    }

    bool ownSection_ = false;

private:
    friend class NVForm;
    NVForm& form_;
    Kind kind_;
    std::string name_;
    int index_ = 0;
    int spacing_ = 0;
    bool enabled_ = true;
    std::string outputName_;
};

class NVButton : public NVItem {
public:
    NVButton(NVForm& form, std::string name, std::string caption = {});
    bool setProperty(const std::string& name, const std::string& value) override;
    std::string caption() const { return shownCaption(caption_); }
    void setCaption(const std::string& caption);
    int minWidth() const { return minWidth_; }
    bool noOwnerDraw() const { return noOwnerDraw_; }
    bool hidden() const { return hidden_; }

private:
    std::string caption_;
    int minWidth_ = 0;
    bool noOwnerDraw_ = false;
    bool hidden_ = false;
};

class NVLabel : public NVItem {
public:
    NVLabel(NVForm& form, std::string name) : NVItem(form, Kind::Label, std::move(name)) {}
    bool setProperty(const std::string& name, const std::string& value) override;
    std::string caption() const { return shownCaption(caption_); }
    void setCaption(const std::string& caption);
    // A one-line caption for the next control ends in ":" or "?".
    bool endsLikeCaption() const;

private:
    std::string caption_;
};

class NVEdit : public NVItem {
public:
    NVEdit(NVForm& form, std::string name) : NVItem(form, Kind::Edit, std::move(name)) {}
    bool setProperty(const std::string& name, const std::string& value) override;
    bool check() const override;

    int lines() const { return lines_; }
    bool optional() const { return optional_; }
    // From the window while the page is shown; what Continue kept otherwise.
    std::string text() const;
    // Raises the event action for the edit.
    void setText(const std::string& text);
    bool colored() const { return !notColored_; }
    void setColored(bool colored);
    bool valid() const { return !invalid_; }
    // Repaints and checks the page again.
    void setValid(bool valid);
    // Only edits of two or more lines take a section of their own.
    void setOwnSection(bool own) { ownSection_ = own && lines_ >= 2; }
    // Continue keeps the window's text in the item.
    void keepText(const std::string& text) { text_ = text; }
    const std::string& keptText() const { return text_; }

private:
    int lines_ = 1;
    bool optional_ = false;
    std::string text_;
    bool notColored_ = false;
    bool invalid_ = false;
};

class NVCheckBox : public NVItem {
public:
    NVCheckBox(NVForm& form, std::string name) : NVItem(form, Kind::CheckBox, std::move(name)) {}
    bool setProperty(const std::string& name, const std::string& value) override;
    std::string caption() const { return shownCaption(caption_); }
    void setCaption(const std::string& caption);
    const std::string& text() const { return text_; }
    bool checked() const { return checked_; }
    void setChecked(bool checked);

private:
    std::string caption_;
    std::string text_;
    bool checked_ = false;
};

class NVImage : public NVItem {
public:
    NVImage(NVForm& form, std::string name) : NVItem(form, Kind::Image, std::move(name)) {}
    bool setProperty(const std::string& name, const std::string& value) override;
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& file() const { return file_; }
    bool clickable() const { return clickable_; }
    bool border() const { return border_; }
    const INVBitmap& bitmap() const { return bitmap_; }
    void setBitmap(INVBitmap bitmap);

private:
    int width_ = 0;
    int height_ = 0;
    std::string file_;
    bool clickable_ = false;
    bool border_ = false;
    INVBitmap bitmap_;
};

class NVForm {
public:
    // Builds the page from a form stream (anything that is not one gives only the three
    // buttons) and raises the built action. A fault in the stream is kept in readError().
    NVForm(NVAssistant* assistant, std::string name, const std::string& stream);
    NVForm(const NVForm&) = delete;
    NVForm& operator=(const NVForm&) = delete;

    NVAssistant* assistant() const { return assistant_; }
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message) { message_ = message; }
    int pageNumber() const;
    int pageCount() const;

    int itemCount() const { return static_cast<int>(items_.size()); }
    NVItem& item(int index) const { return *items_[std::size_t(index)]; }
    NVButton& continueButton() const { return static_cast<NVButton&>(item(0)); }
    NVButton& skipButton() const { return static_cast<NVButton&>(item(1)); }
    NVButton& cancelButton() const { return static_cast<NVButton&>(item(2)); }
    NVItem* addItem(std::unique_ptr<NVItem> item);
    template <typename T> T* itemByName(const std::string& name) const {
        for (const auto& i : items_) {
            if (auto* typed = dynamic_cast<T*>(i.get()); typed && i->name() == name) {
                return typed;
            }
        }
        return nullptr;
    }

    // Page properties: MinWidth, Message, ActiveControl, Timer, OnAction.
    bool setProperty(const std::string& name, const std::string& value);
    const std::string& activeControl() const { return activeControl_; }
    void setActiveControl(const std::string& name) { activeControl_ = name; }
    int timer() const { return timer_; }
    int minWidth() const { return minWidth_; }
    void setOnAction(NVActionHandler handler) { onAction_ = std::move(handler); }
    AssistantException* exception() const { return exception_; }
    void setException(AssistantException* exception) { exception_ = exception; }
    void* data() const { return data_; }
    void setData(void* data) { data_ = data; }
    const std::string& readError() const { return readError_; }

    // The page handler first, then the assistant's.
    void raise(int action, NVItem* item);
    int modalResult() const { return modalResult_; }
    void skipPage() { skipPage_ = true; }
    // Raises the showing action and runs the page unless a handler skipped it.
    int showModal(NVPageRunner& runner);
    // Ends a shown page: Continue keeps the edits' texts; then the closed action.
    void finish(int modalResult);

    // Items from the fourth on all accept their input.
    bool inputAccepted() const;
    // Tells the window whether Continue may be pressed.
    void recheck();
    void attachView(NVFormView* view) { view_ = view; }
    NVFormView* view() const { return view_; }

private:
    NVAssistant* assistant_;
    std::string name_;
    std::string title_;
    std::string message_;
    std::vector<std::unique_ptr<NVItem>> items_;
    std::string activeControl_;
    int timer_ = 0;
    int minWidth_ = 0;
    NVActionHandler onAction_;
    AssistantException* exception_ = nullptr;
    void* data_ = nullptr;
    int modalResult_ = NVResultNone;
    bool skipPage_ = false;
    NVFormView* view_ = nullptr;
    std::string readError_;
};

class NVAssistant {
public:
    explicit NVAssistant(std::string title) : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    // Also the title of every page.
    void setTitle(const std::string& title);
    int formCount() const { return static_cast<int>(forms_.size()); }
    NVForm& form(int index) const { return *forms_[std::size_t(index)]; }
    // The last page of that name, without regard to case.
    NVForm* formByName(const std::string& name) const;
    NVForm& addForm(const std::string& name, const std::string& stream);
    int indexOf(const NVForm& form) const;

    int modalResult() const { return modalResult_; }
    const NVActionHandler& onAction() const { return onAction_; }
    void setOnAction(NVActionHandler handler) { onAction_ = std::move(handler); }
    AssistantException* exception() const { return exception_; }
    void setException(AssistantException* exception) { exception_ = exception; }
    std::uint32_t userValue() const { return userValue_; }
    void setUserValue(std::uint32_t value) { userValue_ = value; }

    // Pages in order; Cancel ends with 3, otherwise the result is 1.
    int showModal(NVPageRunner& runner);

private:
    std::string title_;
    std::vector<std::unique_ptr<NVForm>> forms_;
    int modalResult_ = NVResultNone;
    NVActionHandler onAction_;
    AssistantException* exception_ = nullptr;
    std::uint32_t userValue_ = 0;
};

// "TQE" and the form name in upper case.
std::string FormResourceName(const std::string& formName);

// Builds an assistant of the named pages from the form streams that streamOf gives for their
// resource names (empty for a missing one).
using NVFormStreamLookup = std::function<std::string(const std::string& resourceName)>;
std::unique_ptr<NVAssistant> CreateAssistant(const std::string& title,
                                             const std::vector<std::string>& formNames,
                                             AssistantException* exception,
                                             const NVFormStreamLookup& streamOf);

// Page handlers come from this fixed table of the program, never from a symbol lookup.
void InstallPageHandler(const std::string& onActionName, NVActionHandler handler);
NVActionHandler PageHandlerNamed(const std::string& onActionName);

// Reads a form stream into the page: the root's properties go to the page, child objects
// configure the default buttons or become items. Empty when the stream was read to its end,
// else the message for the fault; what was read before it stays.
std::string ReadFormStream(const std::string& stream, NVForm& form);
