#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

// Runs one step on each modal page as it comes up, in order. A step that fails fatally (an
// ASSERT returns from it) closes its page and drops the steps after it, so that the modal loop
// ends and the test can report instead of hanging.
class PageScript {
public:
    explicit PageScript(std::vector<std::function<void(QWidget&)>> steps)
        : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* page = QApplication::activeModalWidget();
            // A page that was run and destroyed leaves the pointer empty.
            if (!page || page == current_ || steps_.empty()) {
                return;
            }
            current_ = page;
            auto step = steps_.front();
            steps_.erase(steps_.begin());
            step(*page);
            if (::testing::Test::HasFatalFailure()) {
                steps_.clear();
                if (current_) {
                    current_->close();
                }
            }
        });
        timer_.start(5);
    }

private:
    std::vector<std::function<void(QWidget&)>> steps_;
    QPointer<QWidget> current_;
    QTimer timer_;
};
