#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <functional>

// What one file dialog offered before the test answered it.
struct SeenFileDialog {
    QStringList filters;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptSave;
    QWidget* pOwner = nullptr;
    QString caption;
};

// Answers the file dialogs the code under test opens, in order: a path chooses that file, an
// empty string cancels. m_afterAccept runs once the dialog has been accepted, before the code
// under test reads the file.
class CFileDialogAnswerer : public QObject {
public:
    explicit CFileDialogAnswerer(QStringList answers) : m_answers(std::move(answers)) {
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this, &CFileDialogAnswerer::Look);
        m_timer.start();
    }
    [[nodiscard]] const QList<SeenFileDialog>& Seen() const { return m_seen; }
    std::function<void()> m_afterAccept;

private:
    void Look() {
        auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (pDialog == nullptr || !pDialog->isVisible()) {
            return;
        }
        m_seen << SeenFileDialog{pDialog->nameFilters(), pDialog->fileMode(), pDialog->acceptMode(),
                                 pDialog->parentWidget(), pDialog->windowTitle()};
        const QString answer = m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        if (answer.isEmpty()) {
            pDialog->reject();
            return;
        }
        // Typed into the dialog's name box, as a user does, then accepted.
        auto* pName = pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (pName != nullptr) {
            pName->setText(answer);
        } else {
            pDialog->selectFile(answer);
        }
        static_cast<QDialog*>(pDialog)->accept();
        if (m_afterAccept) {
            m_afterAccept();
        }
    }

    QTimer m_timer;
    QStringList m_answers;
    QList<SeenFileDialog> m_seen;
};
