#pragma once
// Lower layers of the filter-string effects' template stack: statistics,
// implementation name, default settings tree and the class check.

#include <atomic>
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Conf/Interfaces/IFormatCodec.h"
#include "Core/Interfaces/Exception.h"
#include "Core/Interfaces/Statistics.h"
#include "Proc/Interfaces/IOneInputEffect.h"

namespace Tramid::Proc {

template <class T>
class OneInputEffectStatistics : public virtual T {
public:
    // Counts only frames that went through without an exception. The count
    // is atomic: it grows outside the effect's lock, and statistics may be
    // read on another thread.
    void Process(boost::intrusive_ptr<IDataVideo>& frame) override {
        ProcessInternal(frame);
        ++processedCount;
    }

    Core::Property GetStatistic() const override {
        Core::Property tree =
            Core::MakeStatistics("GetStatistic", statisticsValue, processedCount.load());
        tree.SetChildT(Core::PerformanceTimer::IMPL_NAME, GetImplName());
        UpdateStatistic(tree);
        return tree;
    }

    virtual std::string GetImplName() const = 0;
    virtual void ProcessInternal(boost::intrusive_ptr<IDataVideo>& frame) = 0;
    virtual void UpdateStatistic(Core::Property&) const {}

protected:
    int64_t statisticsValue = 0;
    std::atomic<uint64_t> processedCount{0};
};

template <class T>
class EffectFFBase : public virtual OneInputEffectStatistics<T> {
public:
    std::string GetImplName() const override { return T::CLASS_ID + "_" + ImplNames::FFMPEG; }

    virtual Core::Property CreateSettings() const {
        Core::Property tree(T::CLASS_ID);
        tree.SetChildT(Conf::IPreset::KEY_TYPE_ID, ImplNames::FFMPEG);
        return tree;
    }

    virtual void CheckSettings(Core::Property const& tree) {
        if (tree.GetName() != T::CLASS_ID) {
            TRAMID_THROW(EffectException, T::CLASS_ID + " was initialized with incorrect class!");
        }
    }
};

}  // namespace Tramid::Proc
