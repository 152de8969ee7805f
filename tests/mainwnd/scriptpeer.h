#pragma once

// A far end that follows a script on the test's own thread, from its event loop, so that the
// window under test handles its link meanwhile: "read N" waits for N bytes, "write TEXT" writes
// them (Latin-1, \r and \n escaped), "pause MS" waits that long, "close" closes the link.

#include "mainwnd/loopback.h"

#include <QList>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <fcntl.h>

#include <memory>

class CScriptPeer {
public:
    CScriptPeer(CFd fd, QStringList script) : m_fd(std::move(fd)), m_script(std::move(script)) {
        ::fcntl(m_fd.Get(), F_SETFL, ::fcntl(m_fd.Get(), F_GETFL) | O_NONBLOCK);
        m_pNotifier = std::make_unique<QSocketNotifier>(m_fd.Get(), QSocketNotifier::Read);
        m_pNotifier->setEnabled(false);
        QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, [this] { Take(); });
        Next();
    }

    // The script ran to its end.
    [[nodiscard]] bool Done() const { return m_nStep >= m_script.size() && !m_bPausing; }
    [[nodiscard]] const QByteArray& Received() const { return m_received; }
    [[nodiscard]] int Fd() const { return m_fd.Get(); }

private:
    void Next() {
        while (m_nStep < m_script.size()) {
            const QString step = m_script[m_nStep++];
            const QString verb = step.section(u' ', 0, 0);
            const QString arg = step.section(u' ', 1);
            if (verb == "read") {
                m_nWanted += arg.toLongLong();
                if (m_received.size() < m_nWanted) {
                    m_pNotifier->setEnabled(true);
                    return;
                }
            } else if (verb == "write") {
                QString text = arg;
                text.replace(QStringLiteral("\\r"), QStringLiteral("\r"))
                    .replace(QStringLiteral("\\n"), QStringLiteral("\n"));
                WriteAll(m_fd.Get(), text.toLatin1());
            } else if (verb == "pause") {
                m_bPausing = true;
                QTimer::singleShot(arg.toInt(), Qt::PreciseTimer, [this] {
                    m_bPausing = false;
                    Next();
                });
                return;
            } else if (verb == "close") {
                m_pNotifier.reset();
                m_fd.Reset();
            }
        }
    }
    void Take() {
        char chunk[4096];
        const ssize_t n = ::recv(m_fd.Get(), chunk, sizeof chunk, 0);
        if (n <= 0) {
            m_pNotifier->setEnabled(false);
            return;
        }
        m_received.append(chunk, n);
        if (m_received.size() >= m_nWanted) {
            m_pNotifier->setEnabled(false);
            Next();
        }
    }

    CFd m_fd;
    QStringList m_script;
    qsizetype m_nStep = 0;
    qsizetype m_nWanted = 0;
    bool m_bPausing = false;
    QByteArray m_received;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
};
