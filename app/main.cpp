// The water-basin demo: start-up in the order the engine's units expect.
#include <cstdio>
#include <memory>

#include "Framework/Application.h"
#include "Unit1.h"
#include "UnitsInitialization.h"

using namespace WaterBasin;

int main() {
  InitializeUnits();
  std::unique_ptr<TApplication> application;
  try {
    application = std::make_unique<TApplication>();
  } catch (const EDisplayError& e) {
    std::fprintf(stderr, "waterbasin: %s\n", e.what());
    return 1;
  }
  application->Initialize();
  application->CreateForm(Form1);
  application->Run();
  return 0;
}
