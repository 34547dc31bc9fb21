// The framework's own version record and the report of every component's version at engine creation.
#pragma once

#include "portiva/version.h"

namespace portiva::framework {

const QVERSION& FrameworkVersion();
// One line per component, in the order hosts' logs have always shown them.
void LogComponentVersions();

}  // namespace portiva::framework
