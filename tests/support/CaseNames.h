// Names for the cases of parameterised suites. A case type prints as its name (a PrintTo
// beside its definition), so that GoogleTest's messages say "GetParam() = Landscape" rather
// than a dump of bytes; PrintedCaseName makes that text the case's test name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace WaterBasin::Testing {

// `text` as a test name: letters and digits kept, quotes dropped, every other character
// one '_' (so that "1." and ".1" stay apart); "Empty" when nothing is left.
std::string CaseIdentifier(std::string_view text);

// The name generator of INSTANTIATE_TEST_SUITE_P: the printed case as an identifier.
struct PrintedCaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return CaseIdentifier(::testing::PrintToString(info.param));
  }
};

}  // namespace WaterBasin::Testing
