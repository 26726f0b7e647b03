/*
 * Fetches a page and its pictures on a worker thread with HttpClient, then hands the finished Page
 * to the GUI thread through a queued call to showPage. Pictures reach the document only through
 * loadResource, from that page's fetched set. Each navigate sets the previous abort flag and makes
 * a new one, so an overtaken load stops and shows nothing. Threads stay in loads_ until they
 * finish, and the destructor waits for any still running.
 */
#include "app/HelpBrowser.h"

#include "app/ObjectNames.h"
#include "web/HttpClient.h"

#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <exception>

namespace {

inline constexpr int maxPicturesPerPage = 32;

HttpLimits helpLimits() {
    return {10000, 20000, 4 * 1024 * 1024};
}

bool isWebAddress(const QUrl& url) {
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The web addresses of the page's pictures, resolved against the page.
std::vector<QUrl> pictureAddresses(const QUrl& page, const QString& html) {
    // Captures the src value of each img tag, quoted with either quote mark, in any letter case.
    static const QRegularExpression source(
        QStringLiteral(R"(<img\b[^>]*\bsrc\s*=\s*["']([^"']+)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<QUrl> found;
    // Stops at 32 distinct web addresses; duplicates and non-web addresses do not count towards
    // the limit.
    for (auto it = source.globalMatch(html); it.hasNext() && found.size() < maxPicturesPerPage;) {
        const QUrl url = page.resolved(QUrl(it.next().captured(1)));
        if (isWebAddress(url) && std::find(found.begin(), found.end(), url) == found.end()) {
            found.push_back(url);
        }
    }
    return found;
}

} // namespace

struct HelpBrowser::Page {
    QUrl url;
    QString html;
    QHash<QUrl, QImage> pictures;
};

HelpBrowser::HelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QString::fromLatin1(names::helpBrowser));
    setOpenLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::ClickFocus);
    // Links resolve against the shown page; since openLinks is off, a non-web link does nothing.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        const QUrl url = pageUrl_.resolved(link);
        if (isWebAddress(url)) {
            navigate(url);
        }
    });
}

// The flag is set first so that running loads stop early, and each thread is waited for before
// deletion, so none still uses this browser.
HelpBrowser::~HelpBrowser() {
    stopLoading();
    for (QThread* load : loads_) {
        load->wait();
        delete load;
    }
}

void HelpBrowser::stopLoading() {
    if (abort_) {
        abort_->store(true);
    }
}

void HelpBrowser::navigate(const QUrl& url) {
    stopLoading();
    if (!isWebAddress(url)) {
        return;
    }
    // Each load gets its own flag, and the lambda holds its own reference to it, so the flag
    // outlives the replacement of abort_.
    abort_ = std::make_shared<std::atomic<bool>>(false);
    QThread* load = QThread::create([this, url, abort = abort_] {
        try {
            HttpClient client(helpLimits());
            client.setAbortFlag(abort.get());
            // A failure fetching the page itself throws to the outer catch, and nothing is shown.
            Page page{url, QString::fromUtf8(client.get(url.toString().toStdString()).body), {}};
            for (const QUrl& picture : pictureAddresses(url, page.html)) {
                try {
                    const std::string bytes = client.get(picture.toString().toStdString()).body;
                    page.pictures.insert(picture,
                                         QImage::fromData(QByteArray::fromStdString(bytes)));
                } catch (const HttpError&) {
                    // A failed picture is skipped, unless the load was aborted, in which case the
                    // whole load ends there.
                    if (abort->load()) {
                        return;
                    }
                }
            }
            // Checked after the pictures, so a load overtaken by a newer navigate never replaces
            // the page.
            if (!abort->load()) {
                // Queued to this, so showPage runs on the GUI thread and not on the worker.
                QMetaObject::invokeMethod(
                    this, [this, page] { showPage(page); }, Qt::QueuedConnection);
            }
        } catch (const std::exception&) {
            // A page that cannot be loaded is not shown; the next change of page tries again.
        }
    });
    connect(load, &QThread::finished, this, [this, load] {
        // Runs on the GUI thread, the browser being the context; the thread leaves loads_ before
        // it is deleted.
        std::erase(loads_, load);
        load->deleteLater();
    });
    loads_.push_back(load);
    load->start();
}

void HelpBrowser::showPage(const Page& page) {
    pageUrl_ = page.url;
    // The pictures are stored before setHtml, because setHtml asks loadResource for the page's
    // images.
    pictures_ = page.pictures;
    document()->setBaseUrl(page.url);
    setHtml(page.html);
    emit pageLoaded();
}

// Only pictures fetched with the page are shown; nothing is read from disk or elsewhere.
QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource) {
        // The name is resolved against the page as the keys were in pictureAddresses, so relative
        // and absolute sources find the same entry.
        const auto found = pictures_.constFind(pageUrl_.resolved(name));
        if (found != pictures_.constEnd()) {
            return *found;
        }
    }
    return {};
}
