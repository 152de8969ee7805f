#include "platform/msgbox.h"

#include "platform/dlgtemplate.h"
#include "platform/wnd.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

namespace {

constexpr UINT kIconMask = 0xF0;

[[nodiscard]] QMessageBox::Icon IconFor(UINT nType) {
    switch (nType & kIconMask) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int AfxMessageBoxEx(QWidget* pOwner, const QString& text, const QString& caption, UINT nType,
                    const QString& detail) {
    // On the heap behind a guard: code run by the nested loop may destroy the owner, and the box
    // with it.
    QPointer<QMessageBox> pBox =
        new QMessageBox(IconFor(nType), caption, text, QMessageBox::Ok, pOwner);
    // Texts carry host names and paths the user typed; never read them as markup.
    pBox->setTextFormat(Qt::PlainText);
    if (!detail.isEmpty()) {
        pBox->setInformativeText(detail);
    }
    pBox->exec();
    delete pBox.data();
    return IDOK;
}

int AfxMessageBox(UINT nIDPrompt) {
    return AfxMessageBoxEx(AfxGetMainWnd(), LoadStringResource(nIDPrompt),
                           QCoreApplication::applicationName(), MB_ICONWARNING);
}
