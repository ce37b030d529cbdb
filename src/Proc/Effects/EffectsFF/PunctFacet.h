#pragma once

#include <iostream>
#include <locale>
#include <sstream>

namespace Tramid::Proc {

// Number punctuation whose only change from "C" is a fixed '.' decimal point,
// so filter descriptions never depend on the process locale.
template <class C>
class PunctFacet : public std::numpunct<C> {
protected:
    C do_decimal_point() const override { return C('.'); }
};

// A stream for filter descriptions and option strings: standard output's
// locale plus PunctFacet (which also drops any digit grouping).
class DescriptionStream : public std::ostringstream {
public:
    DescriptionStream() { imbue(std::locale(std::cout.getloc(), new PunctFacet<char>())); }
};

}  // namespace Tramid::Proc
