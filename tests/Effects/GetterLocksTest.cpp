// The getters of every effect that keeps a lock wait for a frame in
// progress: a frame that holds the effect inside Process (it blocks while
// the effect reads it) keeps GetStatistic and GetSettings from returning.
// Without the lock they would return at once and read what the frame step
// writes; this shows it in the plain run, not only under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "EffectDriver.h"
#include "Proc/Interfaces/IDeinterlace.h"
#include "Proc/Settings/SettingsColorspaceConverter.h"
#include "TestSupport.h"

namespace test {
namespace {

// A frame that, the first time the effect asks for its geometry, says so
// and waits to be let go.
class HoldingFrame : public DataVideoFF {
public:
    using DataVideoFF::DataVideoFF;

    Conf::FrameInfo GetFrameInfo() const override {
        std::unique_lock<std::mutex> lock(m);
        if (!entered) {
            entered = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
        }
        return DataVideoFF::GetFrameInfo();
    }
    // True once the effect is inside; false if its frame step ended
    // without reading the frame.
    bool WaitEntered() const {
        std::unique_lock<std::mutex> lock(m);
        changed.wait(lock, [this] { return entered || done; });
        return entered;
    }
    void Done() const {
        std::lock_guard<std::mutex> lock(m);
        done = true;
        changed.notify_all();
    }
    void LetGo() const {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        changed.notify_all();
    }

private:
    mutable std::mutex m;
    mutable std::condition_variable changed;
    mutable bool entered = false, released = false, done = false;
};

boost::intrusive_ptr<HoldingFrame> MakeHoldingFrame() {
    VideoRef const picture = MakeNoiseFrame(PixFmt::YUV420P, 64, 48, 7);
    AVFramePtr copy(av_frame_clone(picture->GetAVFrame()));
    return new RefCounted<HoldingFrame>(PixFmt::YUV420P, std::move(copy));
}

TEST(GetterLocks, GettersWaitForAFrameInProgress) {
    using namespace std::chrono_literals;
    int observed = 0;
    for (RegisteredEffect const& entry : RegisteredEffects()) {
        // These guard their frames against settings and Reset only; their
        // getters do not wait for a frame.
        if (entry.audio || entry.classId == IDeinterlace::CLASS_ID ||
            entry.classId == SettingsColorspaceConverter::CLASS_ID)
            continue;
        std::string const what = entry.classId;
        AnyEffect const effect = Create(entry);
        if (!entry.parameters.empty())
            ApplySettings(effect, entry, WorkingSettings(entry), true);
        boost::intrusive_ptr<HoldingFrame> const held = MakeHoldingFrame();
        std::thread frames([&] {
            VideoRef frame = held;
            EXPECT_EQ("", ThrownDescription([&] { effect.video->Process(frame); })) << what;
            held->Done();
        });
        // An effect that never reads the frame (idle settings) shows nothing.
        if (!held->WaitEntered()) {
            frames.join();
            continue;
        }
        ++observed;
        auto statistic = std::async(std::launch::async, [&] { effect->GetStatistic(); });
        auto settings = std::async(std::launch::async, [&] { effect->GetSettings(); });
        // Far longer than an unlocked getter takes; a locked one cannot
        // return early however long the wait.
        EXPECT_EQ(statistic.wait_for(100ms), std::future_status::timeout) << what << " statistic";
        EXPECT_EQ(settings.wait_for(10ms), std::future_status::timeout) << what << " settings";
        held->LetGo();
        frames.join();
        statistic.get();
        settings.get();
    }
    // The template stack, the wrapped effects and the resizers.
    EXPECT_GE(observed, 15);
}

}  // namespace
}  // namespace test
