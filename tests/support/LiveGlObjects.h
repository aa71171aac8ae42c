// The GL object census the tests share with `ffgl-host validate`, under the tests' names.
#pragma once

#include "tools/ffgl-host/validate/LiveGlObjects.h"

namespace qivtest {

using ffglhost::countLiveGlObjects;
using ffglhost::describe;
using ffglhost::LiveGlObjects;

}  // namespace qivtest
