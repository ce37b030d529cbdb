/*
 * Holds integer red, green and blue shifts for shadows, midtones and highlights, and declares the
 * table that describes them.
 */
#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

// Colour shifts per tone range, in percent of the filter's -1 to 1.
class SettingsEffectBalanceChroma : public SettingsBase<SettingsEffectBalanceChroma> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectBalanceChroma> const& Table();

    int32_t shadowsRed = 0;
    int32_t shadowsGreen = 0;
    int32_t shadowsBlue = 0;
    int32_t midtonesRed = 0;
    int32_t midtonesGreen = 0;
    int32_t midtonesBlue = 0;
    int32_t highlightsRed = 0;
    int32_t highlightsGreen = 0;
    int32_t highlightsBlue = 0;

    // Empty means that every shift is zero; opposite shifts such as 10 and -10 do not cancel out.
    // A new field has to join this test as well as the table.
    bool IsEmpty() const override {
        return shadowsRed == 0 && shadowsGreen == 0 && shadowsBlue == 0 && midtonesRed == 0 &&
               midtonesGreen == 0 && midtonesBlue == 0 && highlightsRed == 0 &&
               highlightsGreen == 0 && highlightsBlue == 0;
    }
};

}  // namespace Tramid::Proc
