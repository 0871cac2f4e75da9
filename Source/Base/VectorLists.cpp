#include "VectorLists.h"

#include <string>

void RaiseListError(const char* what, int value, int line) {
  const std::string message = std::string(what) + " (" + std::to_string(value) + ")";
  RaiseAssertion(message.c_str(), "Source/Base/VectorLists", line);
}

// Instantiated here so that every member of the three lists is compiled with the library.
template class TBaseVectorList<TAffineVector>;
template class TBaseVectorList<TTexPoint>;
template class TBaseVectorList<std::int32_t>;
