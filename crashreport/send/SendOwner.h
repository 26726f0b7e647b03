#pragma once

#include <string>

// The window a send started from (the exception box): it tells the user what went wrong, and
// steps back so that a mail program's window can come over it. Calls may come from any thread.
class ISendOwner {
public:
    virtual ~ISendOwner() = default;
    // The window leaves the topmost order so that a window of another program can come over it.
    virtual void leaveTopmost() = 0;
    // An error message over the window; returns once the user closed it.
    virtual void showError(const std::string& text) = 0;
};
