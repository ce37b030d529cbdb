#pragma once
// A video effect around one libavfilter description chosen by a traits class
// EffectActions<S>. Output pixel formats of negotiations are shared by all
// wrappers of the process, so a repeated negotiation builds no graph.

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "Conf/Interfaces/IFormatCodec.h"
#include "Core/Interfaces/RefCountable.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEGVideo.h"
#include "Proc/FFWrapper/CachedContext.h"
#include "Proc/Interfaces/IEffectFactory.h"
#include "Proc/Interfaces/IOneInputEffect.h"
#include "Proc/Settings/SettingsEffectDeshake.h"
#include "Proc/Settings/SettingsEffectFlip.h"
#include "Proc/Settings/SettingsEffectStabilizer.h"
#include "Proc/Settings/SettingsEffectTranspose.h"

template <class S>
struct EffectActions;

// What the actions of most effects share: the settings table's converter,
// active unless the settings are empty, and no change to the filtered frame
// or to the negotiated format. An instance adds GetFFString and hides what
// it does otherwise.
template <class S>
struct DefaultEffectActions {
    using SettingsType = S;
    static SettingsType Property2Settings(Tramid::Core::Property const& tree) {
        return Tramid::Proc::Property2Settings<S>(tree);
    }
    static bool IsActive(SettingsType const& s) { return !s.IsEmpty(); }
    static void PostProcess(SettingsType const&, boost::intrusive_ptr<Tramid::Proc::IDataVideo>&) {}
    static void PostUpdate(SettingsType const&,
                           boost::intrusive_ptr<Tramid::Conf::IFormatCodecVideo>&) {}
};

template <>
struct EffectActions<Tramid::Proc::SettingsEffectFlip>
    : DefaultEffectActions<Tramid::Proc::SettingsEffectFlip> {
    static std::string GetFFString(SettingsType const& s);
};

template <>
struct EffectActions<Tramid::Proc::SettingsEffectTranspose>
    : DefaultEffectActions<Tramid::Proc::SettingsEffectTranspose> {
    // Throws std::logic_error "Unsupported effect settings" for turns outside 0 to 3.
    static std::string GetFFString(SettingsType const& s);
    // Width and height trade places, so the pixel aspect becomes its reciprocal.
    static void PostProcess(SettingsType const& s,
                            boost::intrusive_ptr<Tramid::Proc::IDataVideo>& frame);
    static void PostUpdate(SettingsType const& s,
                           boost::intrusive_ptr<Tramid::Conf::IFormatCodecVideo>& format);
};

template <>
struct EffectActions<Tramid::Proc::SettingsEffectDeshake>
    : DefaultEffectActions<Tramid::Proc::SettingsEffectDeshake> {
    static std::string GetFFString(SettingsType const& s);
};

template <>
struct EffectActions<Tramid::Proc::SettingsEffectStabilizer>
    : DefaultEffectActions<Tramid::Proc::SettingsEffectStabilizer> {
    // Active (not empty) only in the correction step; the analysis step is
    // the caller's.
    static std::string GetFFString(SettingsType const& s);
};

template <class A>
class EffectFFWrapper : public Tramid::Proc::IOneInputEffectVideo, public Tramid::RefCountedBase {
public:
    using S = typename A::SettingsType;
    using IOneInputEffectVideo::SetSettings;

    EffectFFWrapper() = default;

    Tramid::Core::Property GetSettings() const override;
    void SetSettings(Tramid::Core::Property const& tree) override;
    void Reset() override;
    Tramid::Core::Property GetStatistic() const override;
    void SetSettings(Tramid::Proc::Settings const& base) override;
    Tramid::Proc::Settings const& GetSettingsBase() const override { return typedSettings; }
    void Process(boost::intrusive_ptr<Tramid::Proc::IDataVideo>& frame) override;
    void UpdateFormatCodec(boost::intrusive_ptr<Tramid::Conf::IFormatCodecVideo>& format) override;

    void SetSettings(S const& s);

private:
    using Lock = boost::unique_lock<boost::recursive_mutex>;

    S typedSettings;
    Tramid::Proc::CachedContext<Tramid::Proc::VideoInputKey,
                                boost::intrusive_ptr<Tramid::Proc::EffectFFMPEGVideo>>
        graph;
    int64_t statisticsValue = 0;
    uint64_t processedCount = 0;
    mutable boost::recursive_mutex mutex;
};

namespace Tramid::Proc {

using VideoEffectRef = boost::intrusive_ptr<IOneInputEffectVideo>;
VideoEffectRef CreateEffectFlip(boost::intrusive_ptr<IEffectFactory const> const& factory);
VideoEffectRef CreateEffectTranspose(boost::intrusive_ptr<IEffectFactory const> const& factory);
VideoEffectRef CreateEffectDeshake(boost::intrusive_ptr<IEffectFactory const> const& factory);
VideoEffectRef CreateEffectStabilizer(boost::intrusive_ptr<IEffectFactory const> const& factory);

}  // namespace Tramid::Proc
