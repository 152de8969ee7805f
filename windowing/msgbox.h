#pragma once

#include "io/wintypes.h"

#include <QString>

class QWidget;

// A modal message box with one OK button, owned by pOwner (none: application-modal). The icon
// comes from nType (MB_ICONERROR, MB_ICONWARNING, MB_ICONINFORMATION; none given: no icon). Its
// nested event loop keeps delivering socket notifications and messages of other threads. A
// detail, when given, stands below the text (the box's informative text).
int AfxMessageBoxEx(QWidget* pOwner, const QString& text, const QString& caption, UINT nType,
                    const QString& detail = {});
// A box with string nIDPrompt, the application's name as caption and the warning icon.
int AfxMessageBox(UINT nIDPrompt);
