#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

class EditorHost;

// The timed and deferred work of the editor, run by the main window's tick timer. Every step
// compares times first, so a tick with nothing due costs a few comparisons; `nextStepDue` tells
// the timer when a step has work next, so that it need not wake every millisecond.
class PeriodicTick {
public:
    static constexpr std::int64_t hintCheckMs = 200;
    static constexpr int hintRestChecks = 8;
    static constexpr int idleLimitSeconds = 60;
    static constexpr std::int64_t renameCheckMs = 500;
    static constexpr std::int64_t newVersionRepeatMs = 600000;
    static constexpr int blinkTimes = 8;
    static constexpr std::int64_t blinkMs = 500;
    static constexpr std::int64_t slowJobsMs = 100;
    static constexpr std::int64_t helpAfterShowingMs = 1000;
    // The longest the tick waits for the main window's first drawing (a window started
    // minimised is not drawn).
    static constexpr std::int64_t firstDrawingWaitMs = 1000;

    // What other code sets for the tick to act on, and what it keeps between ticks.
    struct State {
        bool showMainPending = true;
        std::int64_t mainShownTick = 0; // 0: not shown yet
        bool mainDrawn = false;         // or its wait for that ended
        QPoint lastWorkCursorPos;
        int idleSeconds = 0;
        std::int64_t lastShownWorkTime = -1;
        bool windowBoundsRecorded = false;
        std::int64_t hintDueTick = 0;
        int hintRestCount = 0;
        bool hintCursorRead = false;
        QPoint lastHintCursorPos;
        // The tool window the cursor last moved over (empty: none).
        QString hintMovedOver;
        QRect hintRect;
        std::int64_t renameCheckDueTick = 0;
        std::int64_t newVersionDueTick = 0;
        int blinkCount = 0;
        std::int64_t blinkDueTick = 0;
        std::int64_t slowJobsDueTick = 0;
        bool hueFieldPending = false; // the Color Select field is painted strip by strip
        int hueFieldStrip = 0;
        int hueFieldParam = 40;
        bool screenPickActive = false;
        bool lastShortcutsEnabled = false;
    };

    explicit PeriodicTick(EditorHost& host);

    // One timer message: runs the steps unless a tick or a load is already under way.
    void onTimer();
    void periodicTick();
    // The clock time from which the next tick has work (at or before `now`: at once); none
    // while a tick cannot run (a load or a web action holds it off).
    std::optional<std::int64_t> nextStepDue(std::int64_t now) const;

    State state;

private:
    template <typename Step> void guarded(Step step);
    bool infoWindowWaits() const;
    void infoWindowNavigation(std::int64_t now);
    void deferredJobs(std::int64_t now);
    void countWorkTime(std::int64_t now);
    void showWorkTime();
    void helpHint(std::int64_t now);
    bool firstShowing(std::int64_t now);
    bool waitsForFirstDrawing(std::int64_t now) const;
    void renameWatch(std::int64_t now);
    void restartReminder(std::int64_t now);
    void slowJobs(std::int64_t now);
    void screenColorPick();
    void updateChecks(std::int64_t now);
    void menuLock();

    EditorHost& host_;
    std::string lastFailure_;
};
