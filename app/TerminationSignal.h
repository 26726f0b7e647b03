#pragma once

class QWidget;

// A session that ends sends SIGTERM: the window is then closed as if the user closed it, so
// that its close handler saves the settings and layout.
void closeOnTerminationSignal(QWidget& window);
