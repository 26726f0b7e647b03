#pragma once

#include "web/HttpClient.h"

#include <chrono>
#include <functional>

// The longest an editor action may wait for the web service, time token and post together:
// well under the crash reporter's freeze limit of 60 s.
std::chrono::milliseconds webActionLimit();
// Tests shorten it; zero restores the default.
void setWebActionLimit(std::chrono::milliseconds limit);

// Runs the requests of one editor action on a thread of their own, with a client whose requests
// all end by the action's limit. The calling thread, when it runs the application's events,
// keeps painting meanwhile; user input waits until the action is over. Returns the reply, or
// throws what the requests threw.
HttpReply runWebAction(const std::function<HttpReply(HttpClient&)>& requests);

// True while an action waits: the main window must not close under it.
bool webActionWaiting();
