// Every registered effect under concurrent use: settings changing on one
// thread while another runs frames and a third reads statistics and
// settings; and many instances of every effect on many threads at once.
// Meant for ThreadSanitizer (./run tsan), clean under the other builds too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "EffectDriver.h"
#include "TestSupport.h"

namespace test {
namespace {

unsigned const VARIANTS = 4;

// Exceptions are allowed (a variant may be one an effect refuses); crashes,
// sanitizer reports and exceptions of other kinds are not.
template <class F>
void Tolerant(F const& call) {
    try {
        call();
    } catch (std::exception const&) {
    }
}

// Alternating format and size, so graphs are rebuilt mid-stream.
void RunOne(AnyEffect const& effect, RegisteredEffect const& entry, unsigned i) {
    if (entry.audio) {
        RunAudio(effect, i % 2 ? SampleFmt::S16 : SampleFmt::FLTP, i % 3 ? 48000 : 44100, 2, 512,
                 i);
    } else {
        bool const other = i % 3 == 2;
        RunVideo(effect, other ? PixFmt::RGBA : PixFmt::YUV420P, other ? 48 : 64, other ? 32 : 48,
                 i);
    }
}

TEST(ThreadStress, SettingsFramesAndReadersOnThreeThreads) {
    ASSERT_FALSE(RegisteredEffects().empty());
    for (RegisteredEffect const& entry : RegisteredEffects()) {
        SCOPED_TRACE(entry.classId);
        AnyEffect const effect = Create(entry);
        Tolerant([&] { ApplySettings(effect, entry, ActiveSettings(entry, 0), true); });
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
                    ApplySettings(effect, entry, ActiveSettings(entry, i % VARIANTS), i % 2 == 0);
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
        frames.join();
        changer.join();
        reader.join();

        // Once the changes stop, the next frame runs with the last settings:
        // the same description as a fresh effect given them.
        Core::Property const last = ActiveSettings(entry, 3);
        AnyEffect const fresh = Create(entry);
        Tolerant([&] { ApplySettings(effect, entry, last, true); });
        Tolerant([&] { ApplySettings(fresh, entry, last, true); });
        Tolerant([&] { RunOne(effect, entry, 0); });
        Tolerant([&] { RunOne(fresh, entry, 0); });
        auto options = [](AnyEffect const& e) {
            Core::Property const s = e->GetStatistic();
            return s.ChildExists("Options") ? s["Options"].GetString() : std::string();
        };
        EXPECT_EQ(options(effect), options(fresh));
    }
}

TEST(ThreadStress, ManyInstancesOnManyThreads) {
    unsigned const threads = std::max(4u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (RegisteredEffect const& entry : RegisteredEffects()) {
                AnyEffect const effect = Create(entry);
                Tolerant([&] {
                    ApplySettings(effect, entry, ActiveSettings(entry, t % VARIANTS), t % 2 == 0);
                });
                for (unsigned i = 0; i < 3; ++i)
                    Tolerant([&] { RunOne(effect, entry, t + i); });
                Tolerant([&] { effect->GetStatistic(); });
                Tolerant([&] { effect->GetSettings(); });
            }
        });
    }
    for (auto& w : workers)
        w.join();
}

}  // namespace
}  // namespace test
