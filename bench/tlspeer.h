#pragma once

// The TLS flood's far end: a self-signed certificate for 127.0.0.1 that the openssl command makes,
// and a peer process that sends the benchmark stream over TLS with it.

#include "bench/loopbackpeer.h"

#include <openssl/ssl.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace bench {

struct CTlsIdentity {
    std::string strCertFile;
    std::string strKeyFile;
};

// Makes the certificate and key in strFolder with the openssl command; empty names when it failed.
inline CTlsIdentity MakeTlsIdentity(const std::string& strFolder) {
    const CTlsIdentity identity{strFolder + "/cert.pem", strFolder + "/key.pem"};
    const std::string strCommand =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
        "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        identity.strKeyFile + "' -out '" + identity.strCertFile + "' 2>/dev/null";
    return std::system(strCommand.c_str()) == 0 ? identity : CTlsIdentity{};
}

// As StartPeer, but the caller gets the stream through a TLS session (the server's defaults:
// TLS 1.3 and the cipher the caller prefers), which the peer ends with a close_notify.
inline CPeer StartTlsPeer(std::uint64_t nBytes, const CTlsIdentity& identity) {
    return ForkPeer([nBytes, &identity](int fd) {
        std::signal(SIGPIPE, SIG_IGN);
        SSL_CTX* pContext = SSL_CTX_new(TLS_server_method());
        SSL* pSsl = nullptr;
        if (SSL_CTX_use_certificate_file(pContext, identity.strCertFile.c_str(),
                                         SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(pContext, identity.strKeyFile.c_str(), SSL_FILETYPE_PEM) !=
                1 ||
            (pSsl = SSL_new(pContext)) == nullptr || SSL_set_fd(pSsl, fd) != 1 ||
            SSL_accept(pSsl) != 1) {
            return false;
        }
        std::vector<char> chunk;
        for (std::uint64_t nChunk = 0; nChunk * kChunk < nBytes; ++nChunk) {
            FillChunk(nChunk, chunk);
            const auto nLength =
                static_cast<int>(std::min<std::uint64_t>(kChunk, nBytes - nChunk * kChunk));
            if (SSL_write(pSsl, chunk.data(), nLength) != nLength) {
                return false;
            }
        }
        return SSL_shutdown(pSsl) >= 0;
    });
}

} // namespace bench
