#pragma once

#include <boost/intrusive_ptr.hpp>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "Conf/Interfaces/IFormatCodec.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEG.h"
#include "Proc/Interfaces/IData.h"

namespace Tramid::Proc {

// What a video graph's source was built for: the input's pixel format and
// its geometry (size and pixel aspect).
struct VideoInputKey {
    PixFmt format = PixFmt::NONE;
    Conf::FrameInfo info{0, 0, 0, 0};

    static VideoInputKey Of(IDataVideo const& frame) {
        return {frame.GetPixelFormat(), frame.GetFrameInfo()};
    }
    bool operator==(VideoInputKey const& o) const { return format == o.format && info == o.info; }
};

// A graph's description and the input it was built for.
struct VideoGraphKey {
    std::string description;
    VideoInputKey input;

    bool operator==(VideoGraphKey const& o) const {
        return description == o.description && input == o.input;
    }
};

// Runs host video frames through one configured graph. Time stamps do not
// travel through the graph: each output carries the time and duration of the
// input of the same call.
class EFFECTSFF_EXPORT EffectFFMPEGVideo : private virtual EffectFFMPEG, public RefCountedBase {
public:
    static boost::intrusive_ptr<EffectFFMPEGVideo> Create(std::string const& description,
                                                          AVPixelFormat inputFormat,
                                                          Conf::FrameInfo const& info,
                                                          AVPixelFormat outputFormat);
    static boost::intrusive_ptr<EffectFFMPEGVideo> Create(
        std::string const& description,
        boost::intrusive_ptr<Conf::IFormatCodecVideo const> const& format,
        AVPixelFormat outputFormat);
    // A graph whose sink accepts the input's own pixel format.
    static boost::intrusive_ptr<EffectFFMPEGVideo> Create(std::string const& description,
                                                          VideoInputKey const& input);

    // Replaces `frame` by the filtered frame, or null when the graph holds
    // it back. A null frame returns at once.
    virtual void Process(boost::intrusive_ptr<IDataVideo>& frame);
    // Writes the graph's output geometry, aspect and pixel format.
    virtual void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format);

    // Throws EffectException unless FFmpeg can allocate frames of this size
    // (av_image_check_size2), so a graph is never built for one it cannot.
    // Sizes of 0 or less are left to the filters, which refuse them.
    static void CheckOutputSize(double width, double height, AVPixelFormat format);

    // The buffer source's option string for a frame of this format and size.
    static std::string SourceArguments(AVPixelFormat inputFormat, Conf::FrameInfo const& info);

protected:
    EffectFFMPEGVideo(std::string const& description, std::string const& arguments,
                      AVPixelFormat inputFormat, AVPixelFormat outputFormat);
    ~EffectFFMPEGVideo() override = default;
};

}  // namespace Tramid::Proc
