#pragma once
// The host's resizer base: settings, target size, output frames and time
// stamps. An implementation scales one frame into another (InnerResize) and
// maps the configured method to its own algorithm.

#include <optional>

#include <boost/thread/recursive_mutex.hpp>

#include "Proc/Data/DataVideoFF.h"
#include "Proc/Interfaces/IResize.h"

namespace Tramid::Proc {

class Resize : public virtual IResize {
public:
    using IResize::SetSettings;

    Core::Property GetSettings() const override;
    // A tree named IResizeComplex::EXTENDED_CLASS_ID may also set the output
    // pixel format (the resizer must then be an IResizeComplex).
    void SetSettings(Core::Property const& tree) override;
    void SetSettings(Settings const& settings) override;
    Core::Property GetStatistic() const override;
    Settings const& GetSettingsBase() const override;
    void Process(boost::intrusive_ptr<IDataVideo>& frame) override;
    void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) override;
    void SetSettings(SettingsResizer const& settings) override;
    SettingsResizer const& GetSettings2() const override;
    void Reset() override;

    virtual int CheckResizeMethod(SettingsResizer::ResizeMethods method) const = 0;
    // Scales the picture of `input` into `output`, allocated at the target
    // size and format; changes nothing else of either.
    virtual void InnerResize(boost::intrusive_ptr<IDataVideo> const& input,
                             boost::intrusive_ptr<IDataVideo> const& output) = 0;
    virtual std::string GetImplName() const = 0;

    struct Target {
        uint32_t width = 0, height = 0;
        PixFmt format = PixFmt::NONE;
        bool operator==(Target const& o) const {
            return width == o.width && height == o.height && format == o.format;
        }
    };
    // The output for an input of this geometry and format under the current
    // settings. Throws FilterException for a format the host does not know.
    Target TargetFor(Conf::FrameInfo const& input, PixFmt inputFormat) const;

protected:
    Resize() = default;

    mutable boost::recursive_mutex mutex;
    PixFmt outputPixelFormat = PixFmt::NONE;  // none: the input's

private:
    SettingsResizer settings_;
    // What the frames were last scaled to: a new target drops the context
    // (Reset), whatever the implementation's own reuse test says.
    std::optional<Target> lastTarget_;
    unsigned long processed_ = 0;
    // Output frames are overwritten whole: their buffers are recycled.
    VideoBufferPool outputs_;
};

}  // namespace Tramid::Proc
