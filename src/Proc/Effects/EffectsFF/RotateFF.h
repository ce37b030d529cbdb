#pragma once

#include "Proc/Effects/EffectsFF/EffectFF.h"
#include "Proc/Effects/EffectsFF/RotateDirect.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Interfaces/IEffectRotate.h"

namespace Tramid::Proc {

// Rotation by any angle. Whole quarter turns go to the host's transpose
// effect (exact, no interpolation); other angles run the rotate filter, whose
// description depends on the frame's size and format in some size modes, or
// its arithmetic on the rotate kernel where that gives the filter's bytes.
class RotateFF : public EffectVideoFF<IEffectRotate> {
public:
    struct Point {
        double x = 0, y = 0;
    };

    explicit RotateFF(boost::intrusive_ptr<IEffectFactory const> const& factory);

    static boost::intrusive_ptr<IEffectRotate> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

    Core::Property GetSettings() const override;
    Core::Property GetStatistic() const override;
    void SetSettings(Core::Property const& tree) override;
    void Reset() override;
    void SetSettings(Settings const& settings) override;
    void Process(boost::intrusive_ptr<IDataVideo>& frame) override;
    void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) override;
    void SetSettings(SettingsEffectRotate const& settings) override;
    SettingsEffectRotate const& GetSettings2() const override { return rotateSettings; }

    // Where the ray from the centre in direction d meets the line through a
    // and b, on absolute values.
    static Point ComputePointCrop(Point d, Point a, Point b);

protected:
    // Refuses output sizes FFmpeg cannot allocate.
    std::string DescriptionFor(PixFmt format, Conf::FrameInfo const& info) const override;

private:
    // Takes radians; removes whole turns. True (and a fresh transpose
    // effect) when what is left is a quarter-turn multiple.
    bool AnalyzeAngle(double& angle);
    void ParseSettings();

    SettingsEffectRotate rotateSettings;
    boost::intrusive_ptr<IEffectFactory const> factory;
    boost::intrusive_ptr<IOneInputEffectVideo> transpose;
    Conf::FrameInfo lastFrameInfo{0, 0, 0, 0};
    PixFmt lastPixelFormat = PixFmt::NONE;
    RotateDirect direct;
};

}  // namespace Tramid::Proc
