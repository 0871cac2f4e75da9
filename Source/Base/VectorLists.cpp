// The growable vector, texture-point and integer lists: growth, insertion, bounds checks.
#include "VectorLists.h"

#include <string>

namespace WaterBasin {

void RaiseListError(const char* what, int value, TSourceLocation where) {
  RaiseAssertion(std::string(what) + " (" + std::to_string(value) + ")", where);
}

// Instantiated here so that every member of the three lists is compiled with the library.
template class TBaseVectorList<TAffineVector>;
template class TBaseVectorList<TTexPoint>;
template class TBaseVectorList<std::int32_t>;

}  // namespace WaterBasin
