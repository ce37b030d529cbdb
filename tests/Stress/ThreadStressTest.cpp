// Every registered effect under concurrent use: settings changing on one
// thread while another runs frames, a third reads statistics and settings
// and a fourth calls Reset, with valid settings and with settings the effect
// must refuse; and many instances of every effect on many threads at once.
// What the effects give afterwards is compared with single-thread runs.
// Meant for ThreadSanitizer (./run tsan), clean under the other builds too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include <boost/exception/exception.hpp>

#include "EffectDriver.h"
#include "TestSupport.h"

namespace test {
namespace {

unsigned const VARIANTS = 4;

// The library's own refusals are answers (a variant may be one an effect
// refuses, an input one it cannot take): it raises every one through
// boost::throw_exception. Any other exception is a fault and fails the test.
template <class F>
void Tolerant(F const& call) {
    try {
        call();
    } catch (boost::exception const&) {
    }
}

// Alternating format, size and field order, so graphs are rebuilt
// mid-stream and the deinterlacers have interlaced frames to work on.
void RunOne(AnyEffect const& effect, RegisteredEffect const& entry, unsigned i) {
    if (entry.audio) {
        RunAudio(effect, i % 2 ? SampleFmt::S16 : SampleFmt::FLTP, i % 3 ? 48000 : 44100, 2, 512,
                 i);
    } else {
        bool const other = i % 3 == 2;
        Field const field =
            i % 3 == 0 ? Field::Progressive : (i % 3 == 1 ? Field::TopFirst : Field::BottomFirst);
        RunVideo(effect, other ? PixFmt::RGBA : PixFmt::YUV420P, other ? 48 : 64, other ? 32 : 48,
                 i, field);
    }
}

// What an effect gives for a fixed short stream in a format and size the
// races never use (so every graph is built for it afresh), drained to the
// end, and how far its frame count moved.
struct Result {
    std::vector<Output> outputs;
    long long counted = 0;
};

long long Count(AnyEffect const& effect) {
    Core::Property const stats = effect->GetStatistic();
    return stats.ChildExists("Count") ? stats["Count"].GetInt64() : 0;
}

Result FixedStream(AnyEffect const& effect, RegisteredEffect const& entry) {
    Result r;
    long long const before = Count(effect);
    for (uint32_t i = 0; i < 3; ++i) {
        r.outputs.push_back(entry.audio ? RunAudio(effect, SampleFmt::S16, 16000, 2, 480, 1000 + i)
                                        : RunVideo(effect, PixFmt::RGBA, 40, 32, 1000 + i,
                                                   i % 2 ? Field::BottomFirst : Field::TopFirst));
    }
    for (int n = 0; n < 4; ++n) {
        r.outputs.push_back(Drain(effect));
        if (!r.outputs.back().present)
            break;
    }
    r.counted = Count(effect) - before;
    return r;
}

std::string Text(Output const& o) {
    if (!o.present)
        return "nothing";
    return std::string(o.ownPicture ? "own " : "input ") + std::to_string(o.width) + "x" +
           std::to_string(o.height) + " format " + std::to_string(o.format) + " at " +
           std::to_string(o.time);
}

bool SameShape(Output const& a, Output const& b) {
    return a.present == b.present && a.ownPicture == b.ownPicture && a.time == b.time &&
           a.width == b.width && a.height == b.height && a.format == b.format;
}

// The single-thread result of a fresh effect with the valid settings of
// `variant`, and whether the effect gives the same pictures every time (the
// posterizer seeds itself at random).
struct Reference {
    Result result;
    bool repeatable = false;
};

// elbg picks its codebook from a random seed unless one is given.
bool DrawsItsOwnSeed(AnyEffect const& effect) {
    Core::Property const stats = effect->GetStatistic();
    if (!stats.ChildExists("Options"))
        return false;
    std::string const description = stats["Options"].GetString();
    return description.find("elbg") != std::string::npos &&
           description.find("seed") == std::string::npos;
}

Reference MakeReference(RegisteredEffect const& entry, unsigned variant) {
    Reference ref;
    Core::Property const tree = MakeSettings(entry, variant, Family::Valid);
    Result runs[2];
    bool seeded = false;
    for (Result& run : runs) {
        AnyEffect const effect = Create(entry);
        EXPECT_NO_THROW(ApplySettings(effect, entry, tree, true)) << "variant " << variant;
        EXPECT_NO_THROW(run = FixedStream(effect, entry)) << "variant " << variant;
        seeded = seeded || DrawsItsOwnSeed(effect);
    }
    ref.result = runs[0];
    // vid.stab's OpenMP threads may round a sample differently from run to
    // run, however rarely: its pictures are compared by shape only, as are
    // those of a filter that draws its own seed (two runs may agree by chance).
    ref.repeatable = !seeded && runs[0].outputs == runs[1].outputs && !Create(entry).leaksInLibrary;
    return ref;
}

void ExpectLike(Result const& got, Reference const& ref) {
    EXPECT_EQ(got.counted, ref.result.counted);
    ASSERT_EQ(got.outputs.size(), ref.result.outputs.size());
    for (size_t i = 0; i < got.outputs.size(); ++i) {
        EXPECT_TRUE(SameShape(got.outputs[i], ref.result.outputs[i]))
            << "output " << i << ": " << Text(got.outputs[i]) << " against "
            << Text(ref.result.outputs[i]);
        if (ref.repeatable) {
            EXPECT_EQ(got.outputs[i].checksum, ref.result.outputs[i].checksum) << "output " << i;
        }
    }
}

std::vector<Reference> const& References(RegisteredEffect const& entry) {
    static std::map<std::string, std::vector<Reference>> all;
    std::string const key = entry.classId + "/" + entry.implName;
    auto it = all.find(key);
    if (it == all.end()) {
        std::vector<Reference> refs;
        for (unsigned v = 0; v < VARIANTS; ++v)
            refs.push_back(MakeReference(entry, v));
        it = all.emplace(key, std::move(refs)).first;
    }
    return it->second;
}

TEST(ThreadStress, ValidSettingsMakeEveryEffectWork) {
    ASSERT_EQ(RegisteredEffects().size(), 22u);
    for (RegisteredEffect const& entry : RegisteredEffects()) {
        SCOPED_TRACE(entry.classId + "/" + entry.implName);
        int own = 0;
        for (Reference const& ref : References(entry))
            for (Output const& o : ref.result.outputs)
                own += o.ownPicture;
        EXPECT_GT(own, 0) << "no variant of valid settings made the effect give a picture";
    }
}

TEST(ThreadStress, SettingsFramesReadersAndResetOnFourThreads) {
    ASSERT_FALSE(RegisteredEffects().empty());
    for (RegisteredEffect const& entry : RegisteredEffects()) {
        for (Family family : {Family::Valid, Family::Invalid}) {
            SCOPED_TRACE(entry.classId + "/" + entry.implName +
                         (family == Family::Valid ? " valid" : " invalid"));
            AnyEffect const effect = Create(entry);
            Tolerant([&] { ApplySettings(effect, entry, MakeSettings(entry, 0, family), true); });
            std::atomic<bool> framesDone{false};
            std::atomic<bool> changesDone{false};

            std::thread frames([&] {
                for (unsigned i = 0; i < 12; ++i)
                    Tolerant([&] { RunOne(effect, entry, i); });
                Tolerant([&] { Drain(effect); });
                framesDone = true;
            });
            std::thread changer([&] {
                for (unsigned i = 1; !framesDone || i < 8; ++i) {
                    Tolerant([&] {
                        ApplySettings(effect, entry, MakeSettings(entry, i % VARIANTS, family),
                                      i % 2 == 0);
                    });
                    // A mutex need not be fair: leave the frames a chance.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                changesDone = true;
            });
            std::thread reader([&] {
                for (unsigned n = 0; !changesDone || n < 8; ++n) {
                    Tolerant([&] { effect->GetStatistic(); });
                    Tolerant([&] { effect->GetSettings(); });
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            });
            std::thread resetter([&] {
                for (unsigned n = 0; !changesDone || n < 4; ++n) {
                    Tolerant([&] { effect->Reset(); });
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                }
            });
            frames.join();
            changer.join();
            reader.join();
            resetter.join();

            // Once the changes stop and the effect is reset, it gives what a
            // fresh effect given the same settings gives on one thread.
            unsigned const last = VARIANTS - 1;
            ApplySettings(effect, entry, MakeSettings(entry, last, Family::Valid), true);
            effect->Reset();
            ExpectLike(FixedStream(effect, entry), References(entry)[last]);
        }
    }
}

TEST(ThreadStress, ManyInstancesOnManyThreads) {
    for (RegisteredEffect const& entry : RegisteredEffects())
        References(entry);  // made on this thread, read-only from here
    unsigned const threads = std::max(4u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (RegisteredEffect const& entry : RegisteredEffects()) {
                SCOPED_TRACE(entry.classId + "/" + entry.implName + " thread " + std::to_string(t));
                unsigned const variant = t % VARIANTS;
                try {
                    AnyEffect const effect = Create(entry);
                    ApplySettings(effect, entry, MakeSettings(entry, variant, Family::Valid), true);
                    ExpectLike(FixedStream(effect, entry), References(entry)[variant]);
                    Tolerant([&] { effect->GetSettings(); });
                } catch (Tramid::Exception const& e) {
                    ADD_FAILURE() << "thrown: " << DescriptionOf(e);
                } catch (std::exception const& e) {
                    ADD_FAILURE() << "thrown: " << e.what();
                }
            }
        });
    }
    for (auto& w : workers)
        w.join();
}

}  // namespace
}  // namespace test
