// A minimal host: loads the installed plug-in, runs one generated frame
// through two effects created by the factory and prints their statistics.
#include <cstdio>
#include <cstring>

#include "Core/Interfaces/PropertyJson.h"
#include "Proc/Data/DataVideoFF.h"
#include "Proc/Factory/EffectFactory.h"
#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "Proc/Settings/SettingsEffectFlip.h"

using namespace Tramid;
using namespace Tramid::Proc;

int main(int argc, char** argv) {
    try {
        auto factory = EffectFactory::Create();
        // A path given on the command line, or the host's plug-in search.
        if (argc > 1)
            LoadPlugin(argv[1], *factory);
        else
            LoadPlugin(*factory);

        auto negate = factory->CreateEffect(IEffectNegateVideo::CLASS_ID, ImplNames::FFMPEG);
        SettingsEffectNegateVideo negateSettings;
        negateSettings.channels = 7;  // red, green and blue
        negate->SetSettings(negateSettings);

        auto flip = factory->CreateEffect(SettingsEffectFlip::CLASS_ID, ImplNames::FFMPEG);
        SettingsEffectFlip flipSettings;
        flipSettings.vertical = true;
        flip->SetSettings(flipSettings);

        // A 64x48 grey ramp in planar 4:2:0.
        boost::intrusive_ptr<IDataVideo> frame =
            DataVideoFF::Create(PixFmt::YUV420P, Conf::FrameInfo{64, 48, 1, 1});
        AVFrame* av = frame->GetAVFrame();
        for (int plane = 0; plane < 3; ++plane) {
            int const rows = plane == 0 ? 48 : 24;
            for (int y = 0; y < rows; ++y)
                std::memset(av->data[plane] + y * av->linesize[plane], plane ? 128 : 4 * y,
                            plane == 0 ? 64 : 32);
        }

        negate->Process(frame);
        flip->Process(frame);
        if (!frame)
            throw std::runtime_error("no frame came out");
        std::printf("output %ux%u, first luma byte %d\n", frame->GetWidth(), frame->GetHeight(),
                    frame->GetAVFrame()->data[0][0]);
        std::printf("%s\n%s\n", Core::PropertyToJson(negate->GetStatistic()).dump(2).c_str(),
                    Core::PropertyToJson(flip->GetStatistic()).dump(2).c_str());
        // Effects go before the factory that keeps the plug-in loaded.
        negate.reset();
        flip.reset();
        return 0;
    } catch (std::exception const& e) {
        std::fprintf(stderr, "minimal-host: %s\n", DescriptionOf(e).c_str());
        return 1;
    }
}
