#pragma once

#include <map>

#include "Core/Interfaces/RefCountable.h"
#include "Proc/Effects/Resize.h"
#include "Proc/FFWrapper/SafeSwsContext.h"
#include "Proc/Interfaces/IEffectFactory.h"

namespace Tramid::Proc {

// Scales frames with libswscale to the size (and, as a complex resizer, the
// pixel format) the host's resizer base asks for. One context, kept while
// the input's format and geometry stay the same.
class ResizeFF : public Resize, public virtual IResizeComplex, public RefCountedBase {
public:
    static boost::intrusive_ptr<IResize> Create(
        boost::intrusive_ptr<IEffectFactory const> const& factory);
    static boost::intrusive_ptr<IResizeComplex> CreateComplex(
        boost::intrusive_ptr<IEffectFactory const> const& factory);

    ResizeFF() = default;
    ~ResizeFF() override;

    void Reset() override;
    int CheckResizeMethod(SettingsResizer::ResizeMethods method) const override;
    void InnerResize(boost::intrusive_ptr<IDataVideo> const& input,
                     boost::intrusive_ptr<IDataVideo> const& output) override;
    std::string GetImplName() const override;
    void SetOutputPixelFormat(PixFmt format) override;

    static std::map<SettingsResizer::ResizeMethods, int> const s_methods;

private:
    SafeSwsContext scaler;
    PixFmt scalerPixelFormat = PixFmt::NONE;
    Conf::FrameInfo scalerFrameInfo{0, 0, 0, 0};
};

}  // namespace Tramid::Proc
