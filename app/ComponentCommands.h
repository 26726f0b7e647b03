#pragma once

#include <QObject>
#include <functional>

// Connects the menu items, toolbar items and buttons named `name` among `root`'s children to
// `command`, run in `context`; returns how many it found. A name that finds none is a wiring
// mistake: it asserts in a Debug build and is logged in any build.
int connectCommand(const QObject& root, const char* name, QObject* context,
                   const std::function<void()>& command);
