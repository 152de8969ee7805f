#pragma once

#include "link/fileclaims.h"

#include <QString>

// Why the window's writer in role taker (None for a save) may not have strPath: holder, another
// of the window's writers, has it (FindClaim).
[[nodiscard]] QString TakenReason(const QString& strPath, EFileRole holder,
                                  EFileRole taker = EFileRole::None);
