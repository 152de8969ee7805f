#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

// Watches for a device path to be there again, for a limited time after Start. It looks a few
// times a second (a path is there when it, or what its links lead to, exists) and says Present
// each time it finds it, until Stop; when the time is up it stops by itself and says Expired.
class CPortWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kLookIntervalMs = 250;

    explicit CPortWatch(std::chrono::milliseconds limit, QObject* pParent = nullptr);

    // Watches strPath from now on, instead of whatever was watched before.
    void Start(const QString& strPath);
    void Stop();
    [[nodiscard]] bool IsWatching() const { return m_timer.isActive(); }

signals:
    void Present();
    void Expired();

private:
    void Look();

    std::chrono::milliseconds m_limit;
    QString m_strPath;
    QTimer m_timer;
    QElapsedTimer m_since;
};
