#pragma once

#include <QHash>
#include <QImage>
#include <QTextBrowser>
#include <QUrl>
#include <atomic>
#include <memory>
#include <vector>

class QThread;

// The Info Window's browser. Pages of the web service and their pictures are fetched over
// http or https by the program's own client on a worker thread; it runs no scripts, reads no
// local files, shows no context menu and offers no text selection. A page that fails to load
// leaves the browser as it was.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget* parent = nullptr);
    ~HelpBrowser() override;

    // Stops a load under way and loads `url`.
    void navigate(const QUrl& url);
    QUrl pageUrl() const { return pageUrl_; }

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    void pageLoaded();

private:
    struct Page;
    void showPage(const Page& page);
    void stopLoading();

    QUrl pageUrl_;
    QHash<QUrl, QImage> pictures_;
    std::shared_ptr<std::atomic<bool>> abort_;
    std::vector<QThread*> loads_;
};
