// The plug-in's entry point as a host calls it: order, kinds and arguments
// of the registrations, and the objects the creators build.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "Proc/Interfaces/IEffectBalanceChroma.h"
#include "Proc/Interfaces/IDeinterlace.h"
#include "Proc/Interfaces/IEffectBorder.h"
#include "Proc/Interfaces/IEffectColorBalance.h"
#include "Proc/Interfaces/IEffectColorChannelMixer.h"
#include "Proc/Interfaces/IEffectEdgeDetect.h"
#include "Proc/Interfaces/IEffectEmboss.h"
#include "Proc/Interfaces/IEffectNegateVideo.h"
#include "Proc/Interfaces/IEffectNoiseVideo.h"
#include "Proc/Interfaces/IEffectPosterize.h"
#include "Proc/Interfaces/IResample.h"
#include "Proc/Interfaces/IEffectRotate.h"
#include "Proc/Interfaces/IResize.h"
#include "Proc/Interfaces/IEffectSmartBlur.h"
#include "Proc/Interfaces/IEffectVignette.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"
#include "Proc/Settings/SettingsEffectDeshake.h"
#include "Proc/Settings/SettingsEffectFlip.h"
#include "Proc/Settings/SettingsEffectStabilizer.h"
#include "Proc/Settings/SettingsEffectTranspose.h"
#include "TestSupport.h"

namespace test {
namespace {

// Records every registration; keeps copies of the callables.
class RecordingFactory : public IEffectFactory {
public:
    // One recorded registration. Just one of the two creators is filled, and audio tells which, so
    // code reading a row must look at audio before it calls a creator.
    struct Row {
        std::string classId, implName;
        bool audio;
        int flags;
        AudioCreator audioCreator;
        VideoCreator videoCreator;
    };
    void RegisterCreator(std::string const& classId, std::string const& implName,
                         AudioCreator const& creator, int flags) override {
        // The empty braces stand for the video creator. The video overload below mirrors this and
        // leaves the audio creator empty instead.
        rows.push_back({classId, implName, true, flags, creator, {}});
    }
    void RegisterCreator(std::string const& classId, std::string const& implName,
                         VideoCreator const& creator, int flags) override {
        rows.push_back({classId, implName, false, flags, {}, creator});
    }
    boost::intrusive_ptr<IOneInputEffectVideo> CreateEffect(
        std::string const& classId, std::string const& implName) const override {
        // Lookups are answered by LoadedFactory() and not from rows, so a creator that asks the
        // factory it was given for another effect gets it from there, while this class only
        // records.
        return LoadedFactory().CreateEffect(classId, implName);
    }
    boost::intrusive_ptr<IOneInputEffectAudio> CreateEffectAudio(
        std::string const& classId, std::string const& implName) const override {
        return LoadedFactory().CreateEffectAudio(classId, implName);
    }
    std::vector<Row> rows;
};

using Registrator = void (*)(IEffectFactory*);

// Gets the entry point by its unmangled name through the dynamic loader. The handle is not closed,
// so the returned pointer and the creators recorded through it stay valid for the whole run.
Registrator FindRegistrator() {
    // RTLD_NOLOAD loads nothing: it yields a handle only if the library is already in the process.
    // The second dlopen, without that flag, loads it when this one returns null.
    void* handle = dlopen(EFFECTSFF_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(EFFECTSFF_PLUGIN_PATH, RTLD_NOW);
    return reinterpret_cast<Registrator>(dlsym(handle, "Registrator"));
}

// What a row must show. Flags are left out because the test expects 0 for all of them.
struct Expected {
    std::string classId, implName;
    bool audio;
};

// The registration order hosts rely on.
std::vector<Expected> ExpectedRows() {
    // Rows are compared by position, so a new registration needs its entry at the same place here.
    // IResample is the one audio row. The two IDeinterlace rows share a class id and differ only
    // in the implementation name.
    return {
        {SettingsEffectFlip::CLASS_ID, ImplNames::FFMPEG, false},
        {SettingsEffectTranspose::CLASS_ID, ImplNames::FFMPEG, false},
        {SettingsEffectDeshake::CLASS_ID, ImplNames::FFMPEG, false},
        {SettingsEffectStabilizer::CLASS_ID, ImplNames::FFMPEG, false},
        {SettingsColorspaceConverter::CLASS_ID, ImplNames::FFMPEG, false},
        {IEffectRotate::CLASS_ID, ImplNames::FFMPEG, false},
        {IResize::CLASS_ID, ImplNames::FFMPEG, false},
        {IResample::CLASS_ID, ImplNames::FFMPEG, true},
        {IResizeComplex::EXTENDED_CLASS_ID, ImplNames::FFMPEG, false},
        {IEffectColorBalance::CLASS_ID, ImplNames::FFMPEG, false},
        {IEffectSmartBlur::CLASS_ID, ImplNames::FFMPEG, false},
        {IEffectBalanceChroma::CLASS_ID, ImplNames::FFMPEG, false},
        {IEffectColorChannelMixer::CLASS_ID, ImplNames::FFMPEG, false},
        {IEffectPosterize::CLASS_ID, ImplNames::FFMPEG, false},
        {IEffectVignette::CLASS_ID, ImplNames::FFMPEG, false},
        {IEffectNoiseVideo::CLASS_ID, ImplNames::FFMPEG, false},
        {IEffectEmboss::CLASS_ID, ImplNames::FFMPEG, false},
        {IEffectNegateVideo::CLASS_ID, ImplNames::FFMPEG, false},
        {IEffectEdgeDetect::CLASS_ID, ImplNames::FFMPEG, false},
        {IEffectBorder::CLASS_ID, ImplNames::FFMPEG, false},
        {IDeinterlace::CLASS_ID, IDeinterlace::DEINTERLACE_IMPL_STANDART_FFMPEG, false},
        {IDeinterlace::CLASS_ID, IDeinterlace::DEINTERLACE_IMPL_DOUBLE_FPS_FFMPEG, false},
    };
}

// Checks the recorded rows first, then the objects their creators build, then a second call on the
// same factory.
TEST(Registration, RegistersEveryCreatorInOrder) {
    Registrator registrator = FindRegistrator();
    ASSERT_NE(registrator, nullptr);
    // The smart pointer holds the only reference, so the count of 1 expected after the call shows
    // that the entry point left it balanced.
    boost::intrusive_ptr<RecordingFactory> factory(new RefCounted<RecordingFactory>());
    registrator(factory.get());
    EXPECT_EQ(factory->GetRefCount(), 1);  // no reference taken or kept

    auto const expected = ExpectedRows();
    // Must stop the test on a mismatch, because the loop below indexes rows by the length of the
    // expected list.
    ASSERT_EQ(factory->rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Messages count rows from 1, so "row 8" is index 7, the IResample entry.
        auto const& row = factory->rows[i];
        EXPECT_EQ(row.classId, expected[i].classId) << "row " << i + 1;
        EXPECT_EQ(row.implName, expected[i].implName) << "row " << i + 1;
        EXPECT_EQ(row.audio, expected[i].audio) << "row " << i + 1;
        EXPECT_EQ(row.flags, 0) << "row " << i + 1;
    }

    // Every creator builds an independent object owned by the caller alone.
    IEffectFactory::FactoryRef const ref(factory);
    for (auto const& row : factory->rows) {
        if (row.audio) {
            // Both objects are alive at the same time, so different addresses prove two objects;
            // one freed before the other was built could have lent it its address.
            auto a = row.audioCreator(ref), b = row.audioCreator(ref);
            ASSERT_TRUE(a && b) << row.classId;
            EXPECT_NE(a.get(), b.get());
            // A count of 1 means that neither the creator nor the factory kept a reference besides
            // the one returned.
            EXPECT_EQ(a->GetRefCount(), 1);
        } else {
            auto a = row.videoCreator(ref), b = row.videoCreator(ref);
            ASSERT_TRUE(a && b) << row.classId;
            EXPECT_NE(a.get(), b.get());
            EXPECT_EQ(a->GetRefCount(), 1) << row.classId;
        }
    }

    // A second call repeats everything.
    registrator(factory.get());
    // The second call appends to the same vector: with 22 expected rows there are now 44, and row
    // i of the repeat sits at 22 + i.
    ASSERT_EQ(factory->rows.size(), 2 * expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(factory->rows[expected.size() + i].classId, expected[i].classId);
}

}  // namespace
}  // namespace test
