// What runs before the demo creates its application: the start-up work of the engine's units
// that must be done by the program. The program and the tests that build its form call it.
#pragma once

void InitializeUnits();
