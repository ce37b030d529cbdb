/*
 * Turns interlaced frames into progressive ones in two stages: a converter brings the frame to an
 * accepted pixel format, then DeinterlacePicture writes the result into a newly created frame.
 * Process replaces the caller's frame pointer after each stage, so a failure in the second leaves
 * the first one's result. The functions in Deinterlacing keep no state of their own and also serve
 * DeinterlaceFFDoubleFPS. The class itself holds just the converter, whose accepted formats are
 * fixed at construction.
 */
#include "Proc/Effects/EffectsFF/DeinterlaceFF.h"

#include <algorithm>

#include <glog/logging.h>

#include "Kernels/EffectsFFKernels.h"
#include "Proc/Data/DataVideoFF.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"

namespace Tramid::Proc {

namespace Deinterlacing {

boost::intrusive_ptr<IOneInputEffectVideo> CreateConverter(
    boost::intrusive_ptr<IEffectFactory const> const& factory, std::vector<PixFmt> formats) {
    boost::intrusive_ptr<IOneInputEffectVideo> converter =
        factory->CreateEffect(SettingsColorspaceConverter::CLASS_ID, ImplNames::DEFAULT);
    SettingsColorspaceConverter settings(std::move(formats), true);
    settings.SetPadColor(0, 0, 0);
    converter->SetSettings(settings);
    return converter;
}

void CheckSettings(Core::Property const& tree, std::string const& implName) {
    if (tree.GetName() != IDeinterlace::CLASS_ID) {
        TRAMID_THROW(FilterException, "Deinterlacer was initialized with incorrect class!");
    }
    auto const type = tree.FindChild(Conf::IPreset::KEY_TYPE_ID);
    // The test against end() must come first, since the later operands dereference the iterator;
    // the string type is likewise checked before GetString.
    if (type == tree.end() || type->GetType() != Core::PROPERTY_STRING ||
        (type->GetString() != implName && type->GetString() != ImplNames::DEFAULT)) {
        TRAMID_THROW(FilterException, "Deinterlacer was initialized with incorrect type!");
    }
}

Core::Property MakeSettings(std::string const& implName) {
    Core::Property tree(IDeinterlace::CLASS_ID);
    tree.SetChildT(Conf::IPreset::KEY_TYPE_ID, implName);
    return tree;
}

boost::intrusive_ptr<IDataVideo> Deinterlaced(IDataVideo const& in) {
    AVFrame const* const src = in.GetAVFrame();
    int const* const lineSizes = src->linesize;
    // A negative line size means rows stored bottom-up, and such sizes are not handed to Create.
    // An unused plane's size of 0 counts as top-down, so three-plane and grey pictures pass this
    // test alike.
    bool const topDown = std::all_of(lineSizes, lineSizes + 4, [](int l) { return l >= 0; });
    boost::intrusive_ptr<IDataVideo> out =
        topDown ? DataVideoFF::Create(in.GetPixelFormat(), in.GetFrameInfo(), lineSizes)
                : DataVideoFF::Create(in.GetPixelFormat(), in.GetFrameInfo());
    AVFrame* const dst = out->GetWritableAVFrame();
    Conf::FrameInfo const info = in.GetFrameInfo();
    int const width = static_cast<int>(info.width), height = static_cast<int>(info.height);
    // Source and destination each bring their own line sizes, so the two layouts may differ, as
    // they do for a bottom-up source.
    if (::DeinterlacePicture(dst->data, dst->linesize, src->data, src->linesize,
                             PixelFormatFFMPEGFromTramid(in.GetPixelFormat()), width, height) < 0) {
        LOG(ERROR) << "Unsupported pixel format[" << src->format << "] or size[" << width << "x"
                   << height << "] of input image";
        return nullptr;
    }
    out->SetTime(in.GetTime());
    out->SetDuration(in.GetDuration());
    return out;
}

}  // namespace Deinterlacing

namespace {
// The formats the picture deinterlacer takes, in the converter's order.
std::vector<PixFmt> const ACCEPTED = {PixFmt::YUV420P, PixFmt::YUV422P, PixFmt::YUV444P,
                                      PixFmt::YUV411P, PixFmt::GRAY8};
}  // namespace

DeinterlaceFF::DeinterlaceFF(boost::intrusive_ptr<IEffectFactory const> const& factory)
    : converter(Deinterlacing::CreateConverter(factory, ACCEPTED)) {}

boost::intrusive_ptr<IDeinterlace> DeinterlaceFF::Create(
    boost::intrusive_ptr<IEffectFactory const> const& factory) {
    return new DeinterlaceFF(factory);
}

Core::Property DeinterlaceFF::GetSettings() const {
    return Deinterlacing::MakeSettings(DEINTERLACE_IMPL_STANDART_FFMPEG);
}

void DeinterlaceFF::SetSettings(Core::Property const& tree) {
    Deinterlacing::CheckSettings(tree, DEINTERLACE_IMPL_STANDART_FFMPEG);
}

void DeinterlaceFF::Reset() {
    converter->Reset();
}

// Announces the converter's output format for video, which is what interlaced frames leave Process
// in. Image formats stay as they are.
void DeinterlaceFF::UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) {
    if (format->IsImage()) {
        return;
    }
    converter->UpdateFormatCodec(format);
}

void DeinterlaceFF::Process(boost::intrusive_ptr<IDataVideo>& frame) {
    if (!frame || !frame->IsInterlaced()) {
        return;
    }
    converter->Process(frame);
    // The converter works on the caller's pointer and may leave it null, which must be caught
    // before the dereference below.
    if (!frame) {
        return;
    }
    // On refusal the frame stays as converted, still interlaced but in the converter's output
    // format, rather than going back to the caller's original.
    if (boost::intrusive_ptr<IDataVideo> out = Deinterlacing::Deinterlaced(*frame))
        frame = out;
}

}  // namespace Tramid::Proc
