/*
 * Builds a modal warning box, runs it and turns the clicked button into a yes or no. A box
 * destroyed while it was open counts as a refusal.
 */
#include "mainwnd/certificatebox.h"

#include "io/tlssession.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

bool AskToTrustCertificate(QWidget* pOwner, const QString& strHost, const STlsPeer& peer) {
    // On the heap behind a guard: the nested loop may destroy the owner, and the box with it.
    QPointer<QMessageBox> pBox =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("TLS"),
                        QStringLiteral("The certificate of %1 could not be verified.").arg(strHost),
                        QMessageBox::NoButton, pOwner);
    // Keeps Qt from reading markup in the host name or the peer's texts, which come from outside.
    pBox->setTextFormat(Qt::PlainText);
    // The two-argument arg() fills both places in one pass, so a "%2" inside strProblem stays as
    // it is.
    pBox->setInformativeText(
        QStringLiteral("%1\nSHA-256 fingerprint: %2").arg(peer.strProblem, peer.strFingerprint));
    QPushButton* pTrust = pBox->addButton(QStringLiteral("Trust"), QMessageBox::AcceptRole);
    QPushButton* pCancel = pBox->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    pBox->setDefaultButton(pCancel);
    pBox->setEscapeButton(pCancel);
    pBox->exec();
    const bool bTrusted = pBox != nullptr && pBox->clickedButton() == pTrust;
    // Deletes nothing if the box went with its owner, as the guard is then null.
    delete pBox.data();
    return bTrusted;
}
