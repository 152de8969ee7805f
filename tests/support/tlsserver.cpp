#include "support/tlsserver.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

CTlsServer::CTlsServer(const QString& certFile, const QString& keyFile, const QStringList& extra) {
    m_process.start(QStringLiteral("openssl"),
                    QStringList{QStringLiteral("s_server"), QStringLiteral("-accept"),
                                QStringLiteral("127.0.0.1:0"), QStringLiteral("-cert"), certFile,
                                QStringLiteral("-key"), keyFile, QStringLiteral("-rev")} +
                        extra);
    // It names its port once it listens: "ACCEPT 127.0.0.1:PORT".
    const QRegularExpression accept(QStringLiteral("^ACCEPT 127\\.0\\.0\\.1:(\\d+)$"),
                                    QRegularExpression::MultilineOption);
    QByteArray output;
    const QDeadlineTimer deadline(30000);
    while (m_nPort == 0 && m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = accept.match(QString::fromLatin1(output));
        m_nPort = match.hasMatch() ? match.captured(1).toInt() : 0;
    }
}

CTlsServer::~CTlsServer() {
    m_process.kill();
    m_process.waitForFinished();
}
