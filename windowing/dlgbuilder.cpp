#include "windowing/dlgbuilder.h"

#include "windowing/comboaccessible.h"
#include "windowing/progressctrl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// Rounds n * mul / div to the nearest integer, halves away from zero.
int MulDiv(int n, int mul, int div) {
    const long long product = static_cast<long long>(n) * mul;
    const long long half = div / 2;
    return static_cast<int>((product >= 0 ? product + half : product - half) / div);
}

// The text a screen reader speaks for a control's text: no mnemonic marks ("&&" is a literal
// ampersand), one line.
QString SpokenText(const QString& text) {
    QString spoken;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && ++i == text.size()) {
            break;
        }
        spoken += text[i] == QLatin1Char('\n') ? QLatin1Char(' ') : text[i];
    }
    return spoken;
}

bool HasText(const DlgItem& item) {
    return item.pszText != nullptr && *item.pszText != '\0';
}

QWidget* MakeLabel(const DlgItem& item, QWidget* pParent) {
    auto* pLabel = new QLabel(QString::fromUtf8(item.pszText), pParent);
    pLabel->setTextFormat(Qt::PlainText);
    const Qt::Alignment horizontal =
        (item.style & Style::Center) != 0 ? Qt::AlignHCenter : Qt::AlignLeft;
    pLabel->setAlignment(horizontal | Qt::AlignTop);
    // A label tall enough for two lines wraps its words as static text does; a one-line label
    // keeps its line whole.
    pLabel->setWordWrap(item.cy >= 16);
    if ((item.style & Style::Sunken) != 0) {
        pLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    return pLabel;
}

QWidget* MakeEdit(const DlgItem& item, QWidget* pParent) {
    auto* pEdit = new QLineEdit(pParent);
    if ((item.style & Style::Right) != 0) {
        pEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else if ((item.style & Style::Center) != 0) {
        pEdit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    pEdit->setReadOnly((item.style & Style::ReadOnly) != 0);
    pEdit->setFrame((item.style & Style::Border) != 0);
    return pEdit;
}

QWidget* MakeCheckBox(const DlgItem& item, QWidget* pParent) {
    const QString text = QString::fromUtf8(item.pszText);
    QAbstractButton* pButton = nullptr;
    if ((item.style & Style::PushLike) != 0) {
        pButton = new QPushButton(text, pParent);
        pButton->setCheckable(true);
    } else {
        pButton = new QCheckBox(text, pParent);
    }
    if (text.contains(QLatin1Char('\n'))) {
        pButton->setAccessibleName(SpokenText(text));
    }
    return pButton;
}

QWidget* MakeDropList(const DlgItem& item, QWidget* pParent) {
    QStringList items;
    for (const char* pszItem : item.items) {
        items << QString::fromUtf8(pszItem);
    }
    if ((item.style & Style::Sorted) != 0) {
        std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
    }
    // Announced by its label, which CNeighbourNamer makes its accessible name.
    InstallComboAccessible();
    auto* pCombo = new QComboBox(pParent);
    pCombo->setEditable(item.kind == CtlKind::DropDown);
    pCombo->setInsertPolicy(QComboBox::NoInsert); // typed text is a value, not a new item
    pCombo->addItems(items);
    return pCombo;
}

// A progress bar or an icon shows no text of its own: the template's text names it for a screen
// reader.
QWidget* Named(QWidget* pWidget, const DlgItem& item) {
    if (HasText(item)) {
        pWidget->setAccessibleName(QString::fromUtf8(item.pszText));
    }
    return pWidget;
}

QWidget* MakeIcon(const QRect& rect, QWidget* pParent) {
    auto* pLabel = new QLabel(pParent);
    const int nSide = std::min(rect.width(), rect.height());
    pLabel->setPixmap(QApplication::windowIcon().pixmap(QSize(nSide, nSide)));
    return pLabel;
}

} // namespace

QRect DialogUnitsToPixels(const QRect& dlu, const QFont& font) {
    static const QString s_alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    const int nBaseX = (metrics.horizontalAdvance(s_alphabet) / 26 + 1) / 2;
    const int nBaseY = metrics.height();
    // The edges are converted, not the size: controls that meet in the template meet in pixels
    // too, without a rounded size making one cover the other.
    const QPoint topLeft(MulDiv(dlu.x(), nBaseX, 4), MulDiv(dlu.y(), nBaseY, 8));
    const QPoint end(MulDiv(dlu.x() + dlu.width(), nBaseX, 4),
                     MulDiv(dlu.y() + dlu.height(), nBaseY, 8));
    return {topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())};
}

QWidget* CreateStandardControl(const DlgItem& item, const QRect& rect, QWidget* pParent) {
    switch (item.kind) {
    case CtlKind::GroupBox:
        return new QGroupBox(QString::fromUtf8(item.pszText), pParent);
    case CtlKind::Label:
        return MakeLabel(item, pParent);
    case CtlKind::Edit:
        return MakeEdit(item, pParent);
    case CtlKind::PushButton:
    case CtlKind::DefPushButton:
        return new QPushButton(QString::fromUtf8(item.pszText), pParent);
    case CtlKind::CheckBox:
        return MakeCheckBox(item, pParent);
    case CtlKind::DropList:
    case CtlKind::DropDown:
        return MakeDropList(item, pParent);
    case CtlKind::Progress:
        return Named(new CProgressCtrl(pParent), item);
    case CtlKind::Icon:
        return Named(MakeIcon(rect, pParent), item);
    }
    return nullptr;
}

// Where a control goes, from its template rectangle in pixels. The template's height of a list
// includes its dropped-down part; the closed box is as high as the font needs. A one-line label
// whose text is wider than the template allows (the desktop's font is not the one the dialog was
// laid out in) grows to show its text whole, keeping its left edge, or its centre when centred; a
// wrapping label grows downwards until all its lines fit.
QRect ControlRect(QRect rect, const DlgItem& item, const QWidget* pWidget) {
    if (item.kind == CtlKind::DropList || item.kind == CtlKind::DropDown) {
        rect.setHeight(pWidget->sizeHint().height());
    }
    const auto* pLabel = qobject_cast<const QLabel*>(pWidget);
    if (item.kind == CtlKind::Label && pLabel != nullptr && !pLabel->wordWrap()) {
        const int nExtra = pLabel->sizeHint().width() - rect.width();
        if (nExtra > 0) {
            const int nLeft = (item.style & Style::Center) != 0 ? nExtra / 2 : 0;
            rect.adjust(-nLeft, 0, nExtra - nLeft, 0);
        }
    }
    if (item.kind == CtlKind::Label && pLabel != nullptr && pLabel->wordWrap()) {
        rect.setHeight(std::max(rect.height(), pLabel->heightForWidth(rect.width())));
    }
    return rect;
}

void CNeighbourNamer::Next(const DlgItem& item, QWidget* pWidget) {
    const bool bTextlessCheck = item.kind == CtlKind::CheckBox && !HasText(item);
    const bool bNamed = item.kind == CtlKind::Edit || item.kind == CtlKind::DropList ||
                        item.kind == CtlKind::DropDown || bTextlessCheck;
    if (m_pLabel != nullptr && bNamed) {
        m_pLabel->setBuddy(pWidget);
        pWidget->setAccessibleName(SpokenText(m_pLabel->text()));
    } else if (!m_strCheckName.isEmpty() && item.kind == CtlKind::Edit) {
        pWidget->setAccessibleName(m_strCheckName);
    }
    m_pLabel = item.kind == CtlKind::Label ? qobject_cast<QLabel*>(pWidget) : nullptr;
    m_strCheckName = bTextlessCheck ? pWidget->accessibleName() : QString();
}
