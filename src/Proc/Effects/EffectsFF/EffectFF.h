#pragma once
// Upper layers of the template stack: settings and description
// (EffectFF), the per-frame graph step (EffectVideoFF) and typed settings
// (TypedSettingsEffectVideoFF). A concrete effect adds a constructor and
// SetSettingsImpl, which rewrites filterDescription from its settings.

#include <string>

#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/lock_types.hpp>
#include <glog/logging.h>

#include "Proc/Effects/EffectsFF/EffectFFBase.h"
#include "Proc/Effects/EffectsFF/EffectFFMPEGVideo.h"
#include "Proc/FFWrapper/CachedContext.h"

namespace Tramid::Proc {

template <class T>
class EffectFF : public virtual EffectFFBase<T>, public RefCountedBase {
public:
    using Lock = boost::unique_lock<boost::recursive_mutex>;
    using IEffect::SetSettings;

    // Maps an integer setting linearly onto a filter's range.
    template <class In, class Out>
    struct Linear {
        double inLow, outLow, inHigh, outHigh;
        Out operator()(In v) const {
            return static_cast<Out>((v - inLow) * (outHigh - outLow) / (inHigh - inLow) + outLow);
        }
    };

    explicit EffectFF(std::string const& name)
        : settings(""), filterName(name), filterDescription(name) {}

    // Getters lock too: settings may change on another thread, and a string
    // being replaced cannot be copied safely.
    Core::Property GetSettings() const override {
        Lock lock(mutex);
        return settings;
    }

    // The typed form, where the interface has one, is implemented by the
    // class that knows the settings' type; clang would warn that this hides it.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    void SetSettings(Core::Property const& tree) override {
        Lock lock(mutex);
        EffectFFBase<T>::CheckSettings(tree);
        settings = tree;
        SetSettingsImpl();
        VLOG(30) << T::CLASS_ID << " settings: " << filterDescription;
    }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

    void Reset() override {
        Lock lock(mutex);
    }

    Core::Property GetStatistic() const override {
        Lock lock(mutex);
        Core::Property tree = OneInputEffectStatistics<T>::GetStatistic();
        tree.SetChildT("Options", filterDescription);
        return tree;
    }

    virtual void SetSettingsImpl() {}

protected:
    Core::Property settings;
    std::string filterName;
    std::string filterDescription;
    mutable boost::recursive_mutex mutex;
};

template <class T>
class EffectVideoFF : public EffectFF<T> {
public:
    using Lock = typename EffectFF<T>::Lock;

    explicit EffectVideoFF(std::string const& name) : EffectFF<T>(name) {}

    // An existing graph answers as it is, even if built for an older
    // description or input format.
    void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) override {
        Lock lock(this->mutex);
        // Recorded for no input: the first frame builds its own graph.
        if (!graph.Current()) {
            graph.Adopt(EffectFFMPEGVideo::Create(
                DescriptionFor(format->GetPixelFormat(), format->GetFrameInfo()), format,
                AV_PIX_FMT_NONE));
        }
        graph.Current()->UpdateFormatCodec(format);
    }

    void ProcessInternal(boost::intrusive_ptr<IDataVideo>& frame) override {
        Lock lock(this->mutex);
        if (!frame)
            return;  // nothing to filter; a null frame stays null
        auto const& runner = graph.Get(
            {this->filterDescription, VideoInputKey::Of(*frame)}, [this](VideoGraphKey const& key) {
                return EffectFFMPEGVideo::Create(DescriptionFor(key.input.format, key.input.info),
                                                 key.input);
            });
        VLOG(30) << T::CLASS_ID << " apply with: " << this->filterDescription;
        runner->Process(frame);
    }

protected:
    // What a graph for this input is built from: the description itself,
    // unless the effect must refuse the input (it throws) or fit the text to
    // it. A function of the description and the input only, so the graph's
    // key still tells when it can be reused.
    virtual std::string DescriptionFor(PixFmt, Conf::FrameInfo const&) const {
        return this->filterDescription;
    }

    CachedContext<VideoGraphKey, boost::intrusive_ptr<EffectFFMPEGVideo>> graph;
};

template <class T>
class TypedSettingsEffectVideoFF : public EffectVideoFF<T> {
public:
    using SettingsType = typename T::SettingsType;
    using Lock = typename EffectFF<T>::Lock;

    explicit TypedSettingsEffectVideoFF(std::string const& name) : EffectVideoFF<T>(name) {}

    Core::Property GetSettings() const override {
        Lock lock(this->mutex);
        Core::Property tree = T::Settings2Property(typedSettings);
        tree.SetChildT(Conf::IPreset::KEY_TYPE_ID, ImplNames::FFMPEG);
        return tree;
    }

    void SetSettings(Core::Property const& tree) override {
        SetSettings(T::Property2Settings(tree));
    }

    void SetSettings(Settings const& settings) override {
        SetSettings(dynamic_cast<SettingsType const&>(settings));
    }

    void SetSettings(SettingsType const& settings) override {
        Lock lock(this->mutex);
        typedSettings = settings;
        this->SetSettingsImpl();
        VLOG(30) << T::CLASS_ID << " settings: " << this->filterDescription;
    }

    // Settings that ask for nothing pass formats through untouched, as they
    // pass frames, so a host can negotiate a chain holding such an effect.
    void UpdateFormatCodec(boost::intrusive_ptr<Conf::IFormatCodecVideo>& format) override {
        Lock lock(this->mutex);
        if (typedSettings.IsEmpty())
            return;
        EffectVideoFF<T>::UpdateFormatCodec(format);
    }

    SettingsType const& GetSettings2() const override { return typedSettings; }
    Settings const& GetSettingsBase() const override { return GetSettings2(); }

    void ProcessInternal(boost::intrusive_ptr<IDataVideo>& frame) override {
        Lock lock(this->mutex);
        VLOG(30) << this->GetImplName() << " starts";
        if (typedSettings.IsEmpty()) {
            VLOG(30) << this->GetImplName() << " is empty";
            return;
        }
        EffectVideoFF<T>::ProcessInternal(frame);
        VLOG(30) << this->GetImplName() << " done";
    }

protected:
    SettingsType typedSettings;
};

}  // namespace Tramid::Proc
