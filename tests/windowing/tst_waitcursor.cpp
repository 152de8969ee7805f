/*
 * Checks that a CWaitCursor puts up an application-wide override cursor of the wait shape for as
 * long as it lives, and that the end of a nested one leaves the outer one's effect in place.
 */
#include "support/testmain.h"

#include "windowing/waitcursor.h"

#include <QCursor>
#include <QGuiApplication>

class TstWaitCursor : public QObject {
    Q_OBJECT
private slots:
    void busyCursorForItsLifetimeAndNests();
};

void TstWaitCursor::busyCursorForItsLifetimeAndNests() {
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    {
        const CWaitCursor outer;
        QVERIFY(QGuiApplication::overrideCursor() != nullptr);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            const CWaitCursor inner;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        // The inner object alone has gone, so an override must still be there.
        QVERIFY(QGuiApplication::overrideCursor() != nullptr);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

VEXLIN_TEST_MAIN(TstWaitCursor)
#include "tst_waitcursor.moc"
