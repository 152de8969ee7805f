/*
 * Builds the per-user settings object directly in the caller, since QSettings cannot be copied.
 */
#include "support/programstore.h"

QSettings ProgramStore() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QStringLiteral("Quorvane Systems"), QStringLiteral("Vexlin"));
}
