#pragma once

#include <string>
#include <vector>

#include "Proc/Interfaces/IDeinterlace.h"
#include "Proc/Interfaces/IEffectFactory.h"

namespace Tramid::Proc {

// One deinterlaced picture per interlaced frame, same time, duration and
// size. Input is first brought by an inner converter into a format the
// picture deinterlacer takes, and leaves in that format; progressive frames
// pass untouched.
class DeinterlaceFF : public virtual IDeinterlace, public RefCountedBase {
public:
    using IEffect::SetSettings;

    explicit DeinterlaceFF(boost::intrusive_ptr<IEffectFactory const> const& factory);

    static boost::intrusive_ptr<IDeinterlace> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

    Core::Property GetSettings() const override;
    // Checks only: there is nothing to set.
    void SetSettings(Core::Property const& tree) override;
    void Reset() override;
    void Process(boost::intrusive_ptr<IDataVideo>& frame) override;
    void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) override;

protected:
    ~DeinterlaceFF() override = default;

private:
    boost::intrusive_ptr<IOneInputEffectVideo> converter;
};

// What both deinterlacers share.
namespace Deinterlacing {

// The factory's converter (ImplNames::DEFAULT) set to emit one of `formats`.
boost::intrusive_ptr<IOneInputEffectVideo> CreateConverter(
    boost::intrusive_ptr<IEffectFactory const> const& factory, std::vector<PixFmt> formats);

// Refuses a tree of another class, or one naming neither `implName` nor
// ImplNames::DEFAULT.
void CheckSettings(Core::Property const& tree, std::string const& implName);
Core::Property MakeSettings(std::string const& implName);

// A new frame holding `in` deinterlaced, with `in`'s time and duration (and
// its line sizes, unless its rows run bottom-up), or null for a picture the
// deinterlacer refuses, which is logged.
boost::intrusive_ptr<IDataVideo> Deinterlaced(IDataVideo const& in);

}  // namespace Deinterlacing

}  // namespace Tramid::Proc
