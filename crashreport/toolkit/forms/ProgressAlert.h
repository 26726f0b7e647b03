#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The window side of the "Please wait..." alert: a window in this process or the crash-UI
// helper's. Positions arrive already as the overall value 0..1000.
class ProgressAlertView {
public:
    virtual ~ProgressAlertView() = default;
    // texts: the current area's text first, then the later areas' (the window is sized for
    // all of them). False when the window is already shown.
    virtual bool show(const std::string& title, const std::vector<std::string>& texts, bool centred,
                      const std::string& icon) = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setOverall(int overall) = 0;
    // Lets the window repaint when called on its own thread; nothing elsewhere.
    virtual void processMessages() = 0;
    virtual void close() = 0;
};

// The progress over weighted areas: a caller reports 0..1000 inside the current area and the
// bar shows the progress over all of them. Any thread may call every operation.
class ProgressAlert {
public:
    // icon: a 40-byte info header and 32 × 32 pixels of blue, green, red, alpha; any other
    // size shows no icon.
    ProgressAlert(std::string title, std::string icon, std::shared_ptr<ProgressAlertView> view);
    ~ProgressAlert();
    ProgressAlert(const ProgressAlert&) = delete;
    ProgressAlert& operator=(const ProgressAlert&) = delete;

    std::string title() const;
    void setTitle(const std::string& title);
    int position() const;
    void setPosition(int position);
    // An empty text repeats the previous area's.
    void addArea(const std::string& text, std::int64_t weight);
    void clearAreas();
    void nextArea();
    int area() const;
    // One past the last area fills the bar and keeps the last area's text.
    void setArea(int index);
    void processMessages();
    // Adds the area "Please wait..." when there is none; false when already shown.
    bool show(bool centred);
    void close();

    // ((weight × position) div 1000 + start) × 1000 div total; 0 without areas.
    int overall() const;

private:
    struct Area {
        std::int64_t start;
        std::int64_t weight;
        std::string text;
    };
    int overallLocked() const;
    void setPositionLocked(int position, std::unique_lock<std::mutex>& lock);

    mutable std::mutex lock_;
    std::string title_;
    std::string icon_;
    std::shared_ptr<ProgressAlertView> view_;
    std::vector<Area> areas_;
    std::int64_t totalWeight_ = 0;
    int areaIndex_ = 0;
    int position_ = 0;
    bool shown_ = false;
};
