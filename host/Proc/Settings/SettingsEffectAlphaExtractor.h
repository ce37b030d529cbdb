#pragma once

#include "Proc/Settings/SettingsTable.h"

namespace Tramid::Proc {

// The alpha extractor: a frame in, its alpha as one byte per pixel out.
class SettingsEffectAlphaExtractor : public SettingsBase<SettingsEffectAlphaExtractor> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectAlphaExtractor> const& Table();
};

// The extra alpha extractor: a one-byte alpha plane arranged as the planes
// of `format` are laid out (chroma grid, interleaving, packed components).
class SettingsEffectExtraAlphaExtractor : public SettingsBase<SettingsEffectExtraAlphaExtractor> {
public:
    static std::string const CLASS_ID;
    static SettingsTable<SettingsEffectExtraAlphaExtractor> const& Table();

    SettingsEffectExtraAlphaExtractor() = default;
    explicit SettingsEffectExtraAlphaExtractor(PixFmt format) : format(format) {}
    ~SettingsEffectExtraAlphaExtractor() override;

    PixFmt format = PixFmt::NONE;  // none: the plane as it is
};

}  // namespace Tramid::Proc
