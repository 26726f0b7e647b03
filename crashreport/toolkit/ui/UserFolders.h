#pragma once

#include <QString>

// Where files the user asks for are offered first: the desktop folder when the user has one,
// else the home folder (never the working folder, which is wherever the program started).
QString DesktopOrHomeFolder();
