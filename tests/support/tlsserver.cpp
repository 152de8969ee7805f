/*
 * Starts openssl s_server as a child process, waits in the constructor until its output shows that
 * it listens, and ends it in the destructor.
 */
#include "support/tlsserver.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

CTlsServer::CTlsServer(const QString& certFile, const QString& keyFile, const QStringList& extra,
                       int nPort) {
    m_process.start(QStringLiteral("openssl"),
                    QStringList{QStringLiteral("s_server"), QStringLiteral("-accept"),
                                QStringLiteral("127.0.0.1:%1").arg(nPort), QStringLiteral("-cert"),
                                certFile, QStringLiteral("-key"), keyFile, QStringLiteral("-rev")} +
                        extra);
    // It says when it listens: "ACCEPT", with the address and port when it chose the port.
    const QRegularExpression accept(QStringLiteral("^ACCEPT(?: 127\\.0\\.0\\.1:(\\d+))?$"),
                                    QRegularExpression::MultilineOption);
    QByteArray output;
    const QDeadlineTimer deadline(30000);
    // The line may arrive in pieces, so output is gathered over the reads; they share one
    // 30-second deadline.
    while (m_nPort == 0 && m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = accept.match(QString::fromLatin1(output));
        if (match.hasMatch()) {
            m_nPort = nPort != 0 ? nPort : match.captured(1).toInt();
        }
    }
}

CTlsServer::~CTlsServer() {
    m_process.kill();
    m_process.waitForFinished();
}
