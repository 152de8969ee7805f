#pragma once

#include <QAccessibleWidget>

class CSelEdit;

// Installs, once per process, the factory that gives every CSelEdit its accessible interface.
void InstallSelEditAccessible();

// What assistive tools see of a CSelEdit: a read-only multi-line text with its selection and
// caret. Text is handed out by range, never as a whole unless the whole is asked for; the value
// is the whole text only while it is small.
class CSelEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CSelEditAccessible(CSelEdit* pEdit);

    void* interface_cast(QAccessible::InterfaceType type) override;
    [[nodiscard]] QAccessible::State state() const override;
    [[nodiscard]] QString text(QAccessible::Text type) const override;

    void selection(int nSelectionIndex, int* pStart, int* pEnd) const override;
    [[nodiscard]] int selectionCount() const override;
    void addSelection(int nStart, int nEnd) override;
    void removeSelection(int nSelectionIndex) override;
    void setSelection(int nSelectionIndex, int nStart, int nEnd) override;
    [[nodiscard]] int cursorPosition() const override;
    void setCursorPosition(int nPosition) override;
    [[nodiscard]] QString text(int nStart, int nEnd) const override;
    QString textBeforeOffset(int nOffset, QAccessible::TextBoundaryType boundary, int* pStart,
                             int* pEnd) const override;
    QString textAfterOffset(int nOffset, QAccessible::TextBoundaryType boundary, int* pStart,
                            int* pEnd) const override;
    QString textAtOffset(int nOffset, QAccessible::TextBoundaryType boundary, int* pStart,
                         int* pEnd) const override;
    [[nodiscard]] int characterCount() const override;
    [[nodiscard]] QRect characterRect(int nOffset) const override;
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int nStart, int nEnd) override;
    QString attributes(int nOffset, int* pStart, int* pEnd) const override;

private:
    [[nodiscard]] CSelEdit* Edit() const;
    // The unit of kind boundary that holds nOffset, as [nStart, nEnd); empty at the text's end.
    void Segment(int nOffset, QAccessible::TextBoundaryType boundary, int& nStart, int& nEnd) const;
    bool SegmentAround(int nOffset, QAccessible::TextBoundaryType boundary, int& nStart, int& nEnd,
                       int* pStart, int* pEnd) const;
    QString Answer(int nStart, int nEnd, int* pStart, int* pEnd) const;
};
