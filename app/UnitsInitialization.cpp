#include "UnitsInitialization.h"

#include "Base/OpenGL1x.h"

using namespace WaterBasin;

void InitializeUnits() {
  // Drivers and divisions by zero give infinities and NaNs, never traps.
  SetFloatingPointControl();
}
