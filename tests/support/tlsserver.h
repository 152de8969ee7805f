#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// `openssl s_server` on 127.0.0.1 and the port given (0: one the system chooses), presenting the
// certificate and key given, and answering each line a caller sends with the line reversed
// ("abc\n" gives "cba\n"). It takes callers one after the other until it is destroyed.
class CTlsServer {
public:
    // extra: more arguments of s_server (another certificate for a name: -servername ...).
    CTlsServer(const QString& certFile, const QString& keyFile, const QStringList& extra = {},
               int nPort = 0);
    ~CTlsServer();
    CTlsServer(const CTlsServer&) = delete;
    CTlsServer& operator=(const CTlsServer&) = delete;

    // 0 when the server did not start.
    [[nodiscard]] int Port() const { return m_nPort; }

private:
    QProcess m_process;
    int m_nPort = 0;
};
