#include "Diagnostics.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace WaterBasin {

namespace {

// The handler and the default's memory of written kinds: one per process, as the stderr it
// writes to. Made at first use and never destroyed, so that reports from teardown at exit
// still find it.
struct TDiagnosticsChannel {
  std::mutex lock;
  TDiagnosticHandler handler;
  std::set<std::string, std::less<>> writtenKinds;
};

TDiagnosticsChannel& Channel() {
  static TDiagnosticsChannel* const channel = new TDiagnosticsChannel();
  return *channel;
}

}  // namespace

TDiagnosticHandler SetDiagnosticHandler(TDiagnosticHandler handler) {
  TDiagnosticsChannel& channel = Channel();
  const std::lock_guard<std::mutex> hold(channel.lock);
  return std::exchange(channel.handler, std::move(handler));
}

void ReportDiagnostic(std::string_view kind, std::string_view message) {
  TDiagnosticsChannel& channel = Channel();
  const std::lock_guard<std::mutex> hold(channel.lock);
  if (channel.handler) {
    channel.handler(TDiagnostic{kind, message});
    return;
  }
  // Looked up before it is stored: a repeated report allocates nothing.
  if (channel.writtenKinds.find(kind) != channel.writtenKinds.end()) return;
  channel.writtenKinds.emplace(kind);
  std::fprintf(stderr, "WaterBasin: %.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace WaterBasin
