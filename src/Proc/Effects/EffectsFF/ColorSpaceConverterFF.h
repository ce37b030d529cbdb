#pragma once

#include <cstdint>

#include <boost/thread/recursive_mutex.hpp>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "Core/Interfaces/RefCountable.h"
#include "Proc/Data/DataVideoFF.h"
#include "Proc/FFWrapper/SafeSwsContext.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"

// Brings every frame into one of a list of acceptable pixel formats: frames
// already in one pass untouched, others are converted into the nearest one.
// Palette output is quantized to 255 colours; alpha that the target cannot
// hold is premultiplied into its colours (the picture over black).
class ColorSpaceConverterFF : public Tramid::Proc::IOneInputEffectVideo,
                              public Tramid::RefCountedBase {
public:
    using VideoRef = boost::intrusive_ptr<Tramid::Proc::IDataVideo>;
    using EffectRef = boost::intrusive_ptr<Tramid::Proc::IOneInputEffectVideo>;

    explicit ColorSpaceConverterFF(
        boost::intrusive_ptr<Tramid::Proc::IEffectFactory const> const& factory);
    ~ColorSpaceConverterFF() override;

    using IOneInputEffectVideo::SetSettings;
    Tramid::Core::Property GetSettings() const override;
    void SetSettings(Tramid::Core::Property const& tree) override;
    void Reset() override;
    Tramid::Core::Property GetStatistic() const override;
    void SetSettings(Tramid::Proc::Settings const& settings) override;
    Tramid::Proc::Settings const& GetSettingsBase() const override { return settings; }
    void Process(VideoRef& frame) override;
    void UpdateFormatCodec(boost::intrusive_ptr<Tramid::Conf::IFormatCodecVideo>& format) override;

    // The acceptable format nearest to `source`.
    AVPixelFormat GetNearestFormat(AVPixelFormat source);

private:
    void Premultiply(VideoRef const& input, VideoRef const& output);

    // Settings may change on another thread while frames are converted: the
    // scaler, the palette frame and the cached input must not be replaced
    // under a conversion.
    mutable boost::recursive_mutex mutex;
    int64_t statisticsValue = 0;
    uint64_t processedCount = 0;
    Tramid::Proc::SettingsColorspaceConverter settings;
    uint32_t cachedWidth = 0;
    uint32_t cachedHeight = 0;
    AVPixelFormat cachedInputFormat = AV_PIX_FMT_NONE;
    AVPixelFormat outputFormat = AV_PIX_FMT_NONE;
    Tramid::Proc::SafeSwsContext scaler;
    bool paletteMode = false;
    VideoRef intermediate;
    EffectRef alphaExtractor;
    EffectRef extraAlphaExtractor;
    // Output frames are overwritten whole: their buffers are recycled.
    Tramid::Proc::VideoBufferPool outputs;
};

namespace Tramid::Proc {
boost::intrusive_ptr<IOneInputEffectVideo> CreateColorspaceConverter(
    boost::intrusive_ptr<IEffectFactory const> const& factory);
}  // namespace Tramid::Proc
