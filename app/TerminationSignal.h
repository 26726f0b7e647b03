#pragma once

class QWidget;

// A session that ends sends SIGTERM, a closing terminal SIGHUP and Ctrl+C there SIGINT: the
// window is then closed as if the user closed it, so that its close handler asks to save the
// work and saves the settings and layout. A signal ignored when the editor started stays ignored.
void closeOnTerminationSignal(QWidget& window);
