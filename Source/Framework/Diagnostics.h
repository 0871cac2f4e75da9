// The diagnostics channel: how the engine tells a program about a misuse it survives but
// whose result is surely not what the program meant (a camera that is in no scene, a light
// beyond the eighth, a texture with a picture that is switched off). Errors that stop an
// operation are exceptions; these are not, because the call itself is legal and some
// programs do it on purpose.
//
// Every report has a kind (a short stable name such as "camera-not-in-scene") and a
// message that names the cause and the fix. The handler receives every report. The default
// handler writes the first report of each kind to stderr, prefixed "WaterBasin: ", and
// drops the repeats, so a per-frame misuse costs one line. The handler runs on the thread
// that reports, under a lock; it must not report itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace WaterBasin {

struct TDiagnostic {
  std::string_view Kind;
  std::string_view Message;
};

using TDiagnosticHandler = std::function<void(const TDiagnostic& diagnostic)>;

// Replaces the handler for the whole process and answers the previous one; an empty handler
// restores the default. The default's memory of the kinds it has written is kept.
TDiagnosticHandler SetDiagnosticHandler(TDiagnosticHandler handler);

// Hands a report to the handler.
void ReportDiagnostic(std::string_view kind, std::string_view message);

}  // namespace WaterBasin
