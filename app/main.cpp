// The water-basin demo: start-up in the order the engine's units expect.
#include <cstdio>
#include <exception>
#include <memory>

#include "Framework/Application.h"
#include "Unit1.h"
#include "UnitsInitialization.h"

using namespace WaterBasin;

namespace {

// The one handler of every start-up failure (no display, no usable OpenGL, a form that cannot
// be made): the reason on one line of stderr and exit status 1. Called in a catch block, after
// the application object and what it had made are gone.
int ReportStartupFailure() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "waterbasin: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "waterbasin: start-up failed with an unknown error\n");
  }
  return 1;
}

}  // namespace

int main() {
  try {
    InitializeUnits();
    const auto application = std::make_unique<TApplication>();
    application->Initialize();
    application->CreateForm(Form1);
    application->Run();
  } catch (...) {
    return ReportStartupFailure();
  }
  return 0;
}
