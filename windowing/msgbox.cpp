#include "windowing/msgbox.h"

#include "resources/dlgtemplate.h"
#include "windowing/captionwidth.h"
#include "windowing/wnd.h"

#include <QCoreApplication>
#include <QGridLayout>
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

// A row under the box's contents as wide as the caption needs, so that the box is at least that
// wide when it sizes itself.
void FitCaption(QMessageBox* pBox) {
    auto* pGrid = qobject_cast<QGridLayout*>(pBox->layout());
    if (pGrid == nullptr) {
        return;
    }
    const QMargins margins = pGrid->contentsMargins();
    const int nWidth = CaptionWidth(pBox, pBox->windowTitle()) - margins.left() - margins.right();
    pGrid->addItem(new QSpacerItem(nWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                   pGrid->rowCount(), 0, 1, pGrid->columnCount());
}

} // namespace

int AfxMessageBoxEx(QWidget* pOwner, const QString& text, const QString& caption, UINT nType,
                    const QString& detail) {
    // On the heap behind a guard: the nested loop may destroy the owner, and the box with it (see
    // docs/ARCHITECTURE.md).
    QPointer<QMessageBox> pBox =
        new QMessageBox(IconFor(nType), caption, text, QMessageBox::Ok, pOwner);
    // Texts carry host names and paths the user typed; never read them as markup.
    pBox->setTextFormat(Qt::PlainText);
    if (!detail.isEmpty()) {
        pBox->setInformativeText(detail);
    }
    FitCaption(pBox);
    pBox->exec();
    delete pBox.data();
    return IDOK;
}

int AfxMessageBox(UINT nIDPrompt) {
    return AfxMessageBoxEx(AfxGetMainWnd(), LoadStringResource(nIDPrompt),
                           QCoreApplication::applicationName(), MB_ICONWARNING);
}
