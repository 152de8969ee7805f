#pragma once

#include "io/waitmonitor.h"
#include "windowing/closerequest.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

// The small window of a long wait: a caption, a line of text, and a Cancel button. The caller
// (the main window) creates one on the stack for each operation that may wait, and hands it to the
// waiting code as its monitor. It appears only once that code has been waiting for kDelayMs since
// its first wait began, and only while it waits, so an operation that never waits that long
// never shows it. While it shows it is application-modal: only it takes user input. Cancel,
// Escape and the window's close box all cancel; the window stays up until it is destroyed, which
// hides it. A request to close the owner meanwhile (its close box, which the modality would
// otherwise swallow, or File > Exit) is refused and cancels too; OwnerCloseRequested then tells
// the owner to close once the operation has ended.
class CWaitWindow : public QDialog, public IWaitMonitor {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 1000;

    CWaitWindow(QWidget* pOwner, const QString& caption, const QString& text = {});
    ~CWaitWindow() override;

    // The line shown; also what Progress replaces.
    void SetText(const QString& text);
    // How Progress words its counts: "%1" is what is done, "%2" the total, both in plain digits
    // (for example "Sent %1 of %2 bytes"). Without one, Progress changes nothing.
    void SetProgressFormat(const QString& format) { m_progressFormat = format; }

    void WaitBegins(std::function<void()> wake) override;
    void WaitEnds() override;
    void Progress(std::int64_t nDone, std::int64_t nTotal) override;
    [[nodiscard]] bool IsCancelled() const override { return m_bCancelled; }
    [[nodiscard]] bool TakesUserInput() const override { return isVisible(); }

    // Escape and the close box end here: they cancel.
    void reject() override;
    // Whether the owner was asked to close while this window was there.
    [[nodiscard]] bool OwnerCloseRequested() const { return m_bOwnerCloseRequested; }

private:
    void OnDelayOver();
    void ShowNow();
    void Cancel();
    void WakeTheWait() const;

    QLabel* m_pLabel = nullptr;
    QPushButton* m_pCancel = nullptr;
    QTimer m_delay;
    QString m_text;
    QString m_progressFormat;
    std::function<void()> m_wake;
    bool m_bDelayStarted = false;
    bool m_bDelayOver = false;
    bool m_bCancelled = false;
    bool m_bOwnerCloseRequested = false;
    CCloseRequestWatch m_ownerClose;
};
